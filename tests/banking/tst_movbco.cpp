// The bank movements list and the movement editor, opened from the menu against the
// stand-in.
#include "banking/movbco.h"
#include "banking/movbco_e.h"
#include "bankfixture.h"
#include "core/dates.h"

#include <QAction>
#include <QComboBox>

using banking::movbco;
using banking::movbco_e;
using namespace banktest;

namespace {
const QString kIncomplete = QStringLiteral("Datos incompletos. No se pudo actualizar el registro.     ");
const QString kExists = QStringLiteral("Registro ya existe. No se pudo actualizar el registro.     ");
const QString kInvalidAmount = QStringLiteral("Monto no es válido.          ");
const QString kNoConnection = QStringLiteral("No hay conexión con el servidor.          ");
const QString kAskDelete = QStringLiteral("¿Desea eliminar el registro seleccionado?     ");

QString iso(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// Numbers of the stored movements of account 001, type "DP", on a date.
QStringList storedNumbers(server::Server& s, const QDate& date)
{
    return scalar(s, "SELECT group_concat(nummov, ',') FROM (SELECT nummov FROM bank_movements WHERE grp = 'B01' "
                     "AND codbco = '001' AND tipmov = 'DP' AND fecha = ? ORDER BY nummov)",
                  {iso(date)})
        .toString()
        .split(QLatin1Char(','), Qt::SkipEmptyParts);
}

int storedCount(server::Server& s, const QDate& date)
{
    return scalar(s, "SELECT count(*) FROM bank_movements WHERE grp = 'B01' AND fecha = ?", {iso(date)}).toInt();
}

void selectNumber(movbco* w, const QString& number)
{
    for (int i = 0; i < w->lista->topLevelItemCount(); ++i)
        if (w->lista->topLevelItem(i)->text(2).trimmed() == number) w->lista->setCurrentItem(w->lista->topLevelItem(i));
}

// Leaves a box by giving the focus to another one, as a Tab would.
// The heartbeat's recovery: the connection answers again, the list has not reloaded.
void reconnect()
{
    core::abrir_cox();
    core::connectionLost = 0;
}

void leave(QWidget* box, QWidget* next)
{
    focusBox(box);
    focusBox(next);
}
} // namespace

class TestMovbco : public QObject {
    Q_OBJECT
    Fixture fx_;

    movbco* open() { return fx_.open<movbco>(QStringLiteral("mov_bco")); }

private slots:
    void init()
    {
        fx_.start();
        core::workDate = QDate::currentDate();
    }
    void cleanup() { fx_.stop(); }

    void showsTheWorkDatesMovements()
    {
        movbco* w = open();
        QVERIFY(w);
        QCOMPARE(w->tx_fech->date(), core::workDate);
        QCOMPARE(w->rowsDate(), core::workDate);
        QCOMPARE(w->lista->topLevelItemCount(), 22);
        const QStringList accounts = columnTexts(w->lista, 0);
        QVERIFY(accounts.contains(QStringLiteral("004 - BANCO FOMENTO")));
        const int reverse = columnTexts(w->lista, 2).indexOf(QStringLiteral("ND-02     "));
        QVERIFY(reverse >= 0);
        QCOMPARE(w->lista->topLevelItem(reverse)->text(4), QStringLiteral("120.00"));
        QCOMPARE(w->lista->topLevelItem(reverse)->text(5), QStringLiteral("011 - TRES ESQUINAS       "));
        QCOMPARE(widthTwips(w->lista, 3), 2160);
        QCOMPARE(currentRow(w->lista), 0);
        grabTo(w, QStringLiteral("movbco"));

        // A date change reloads once.
        fx_.server().clearCounters();
        w->tx_fech->stepBy(-1);
        QCOMPARE(fx_.server().executions("dspmbc"), 1);
        QCOMPARE(w->lista->topLevelItemCount(), 5);
        QCOMPARE(w->rowsDate(), core::workDate.addDays(-1));
        QCOMPARE(widthTwips(w->lista, 3), 2400);
    }

    void aNullAmountShowsAnEmptyCell()
    {
        testenv::dropConstraints(fx_.server(), QStringLiteral("bank_movements"));
        exec(fx_.server(), "UPDATE bank_movements SET monto = NULL WHERE nummov = '100001'");
        movbco* w = open();
        QVERIFY(w);
        QCOMPARE(w->lista->topLevelItemCount(), 22);
        selectNumber(w, QStringLiteral("100001"));
        QVERIFY(w->lista->currentItem());
        QCOMPARE(w->lista->currentItem()->text(4), QString());
        const std::optional<banking::BankMovement> row = w->currentMovement();
        QVERIFY(row);
        QVERIFY(row->monto.isNull());
        // The other rows keep their amounts.
        selectNumber(w, QStringLiteral("ND-02"));
        QCOMPARE(w->lista->currentItem()->text(4), QStringLiteral("120.00"));
    }

    // Values the demo does not hold: a bank name longer than the 20 characters the list shows
    // of it, and a negative amount, which the editor lets a user save.
    void unusualValues_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("cell");
        QTest::newRow("a bank name longer than 20: cut")
            << "UPDATE bank_accounts SET nombco = 'BANCO INTERNACIONAL DE FOMENTO' WHERE grp = 'B01' AND codbco = '004'"
            << "400001" << 0 << "004 - BANCO INTERNACIONAL ";
        QTest::newRow("a negative amount: its sign")
            << "UPDATE bank_movements SET monto = -monto WHERE nummov = 'ND-02'" << "ND-02" << 4 << "-120.00";
    }
    void unusualValues()
    {
        QFETCH(QString, change);
        QFETCH(QString, number);
        QFETCH(int, column);
        QFETCH(QString, cell);
        exec(fx_.server(), change);
        movbco* w = open();
        QVERIFY(w);
        selectNumber(w, number);
        QVERIFY(w->lista->currentItem());
        QCOMPARE(w->lista->currentItem()->text(column), cell);
    }

    void conceptNarrowsAboveTwentyRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("twips");
        QTest::newRow("20 rows") << 20 << 2400;
        QTest::newRow("21 rows") << 21 << 2160;
    }
    void conceptNarrowsAboveTwentyRows()
    {
        QFETCH(int, rows);
        QFETCH(int, twips);
        exec(fx_.server(), "DELETE FROM bank_movements WHERE rowid IN (SELECT rowid FROM bank_movements WHERE grp = 'B01' "
                           "AND fecha = ? ORDER BY codbco DESC, tipmov DESC LIMIT ?)",
             {iso(core::workDate), 22 - rows});
        movbco* w = open();
        QVERIFY(w);
        QCOMPARE(w->lista->topLevelItemCount(), rows);
        QCOMPARE(widthTwips(w->lista, 3), twips);
    }

    void saveOutcomes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("number");      // typed into the number box; "" leaves it
        QTest::addColumn<bool>("noAgency");       // the agency box emptied (the server answers 1)
        QTest::addColumn<int>("forcedAnswer");    // the server's answer forced; -1 its own
        QTest::addColumn<bool>("oldGoneMeanwhile");
        QTest::addColumn<int>("calls");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("open");
        QTest::addColumn<QStringList>("stored");  // account 001 "DP" numbers afterwards

        const QStringList demo = {"100001", "100002", "100003"};
        QTest::newRow("insert saved") << 1 << "N1" << false << -1 << false << 1 << "" << false
                                      << QStringList{"100001", "100002", "100003", "N1"};
        QTest::newRow("insert incomplete") << 1 << "N1" << true << -1 << false << 1 << kIncomplete << true << demo;
        QTest::newRow("insert exists") << 1 << "100002" << false << -1 << false << 1 << kExists << true << demo;
        QTest::newRow("update saved") << 2 << "" << false << -1 << false << 1 << "" << false << demo;
        QTest::newRow("update incomplete") << 2 << "" << true << -1 << false << 1 << kIncomplete << true << demo;
        QTest::newRow("update answered 2") << 2 << "" << false << 2 << false << 1 << "" << false << demo;
        QTest::newRow("key change saved") << 2 << "N1" << false << -1 << false << 2 << "" << false
                                          << QStringList{"100002", "100003", "N1"};
        QTest::newRow("key change incomplete") << 2 << "N1" << true << -1 << false << 1 << kIncomplete << true << demo;
        QTest::newRow("key change exists") << 2 << "100002" << false << -1 << false << 1 << kExists << true << demo;
        QTest::newRow("key change, delete refused") << 2 << "N1" << false << -1 << true << 2 << kIncomplete << true
                                                    << QStringList{"100002", "100003", "OLD"};
    }
    void saveOutcomes()
    {
        QFETCH(int, mode);
        QFETCH(QString, number);
        QFETCH(bool, noAgency);
        QFETCH(int, forcedAnswer);
        QFETCH(bool, oldGoneMeanwhile);
        QFETCH(int, calls);
        QFETCH(QString, message);
        QFETCH(bool, open);
        QFETCH(QStringList, stored);
        if (oldGoneMeanwhile) {
            // Another user renumbers the movement while the editor is open: the old key's
            // delete finds nothing, and the new movement must not be kept beside it.
            stored.replace(2, QStringLiteral("OLD"));
            std::sort(stored.begin(), stored.end());
        }
        movbco* w = this->open();
        QVERIFY(w);
        selectNumber(w, QStringLiteral("100001"));
        bool stayedOpen = false;
        QString caption;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<movbco_e*>(d);
            caption = e->windowTitle();
            if (mode == 1) {
                focusBox(e->tx_codbco);
                typeText(e->tx_codbco, QStringLiteral("001"));
                focusBox(e->tx_tipmov);
                typeText(e->tx_tipmov, QStringLiteral("dp"));
                retype(e->tx_concep, QStringLiteral("nuevo"));
                retype(e->tx_monto, QStringLiteral("25.5"));
                focusBox(e->tx_codven);
                typeText(e->tx_codven, QStringLiteral("002"));
            }
            if (!number.isEmpty()) retype(e->tx_nummov, number);
            if (noAgency) e->tx_codven->setEditText(QString());
            if (mode == 2) retype(e->tx_concep, QStringLiteral("cambiado"));
            if (forcedAnswer >= 0) fx_.server().overrideReturn(QStringLiteral("actmbc"), forcedAnswer);
            if (oldGoneMeanwhile)
                exec(fx_.server(), "UPDATE bank_movements SET nummov = 'OLD' WHERE grp = 'B01' AND nummov = '100001'");
            fx_.server().clearCounters();
            ui::test::clearMessages();
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
            stayedOpen = e->isVisible();
            if (stayedOpen) d->reject();
        });
        if (mode == 1)
            QTest::mouseClick(w->b_incluir, Qt::LeftButton);
        else
            QTest::mouseClick(w->b_modificar, Qt::LeftButton);
        fx_.server().clearFaults();
        QCOMPARE(caption, mode == 1 ? QStringLiteral("Movimientos Bancarios - Incluir")
                                    : QStringLiteral("Movimientos Bancarios - Modificar"));
        QCOMPARE(fx_.server().executions("actmbc"), calls);
        if (message.isEmpty()) {
            QVERIFY(ui::test::messages().empty());
        } else {
            EXPECT_ONE_MESSAGE(message, ui::Icon::Warning);
        }
        QCOMPARE(stayedOpen, open);
        QCOMPARE(storedNumbers(fx_.server(), core::workDate), stored);
        if (mode == 1 && message.isEmpty())
            QCOMPARE(scalar(fx_.server(), "SELECT concep || '|' || monto || '|' || codven FROM bank_movements "
                                          "WHERE nummov = 'N1'")
                         .toString(),
                     QStringLiteral("NUEVO|2550000000|002"));
        if (mode == 2 && !open && number.isEmpty())
            QCOMPARE(scalar(fx_.server(), "SELECT concep || '|' || monto FROM bank_movements WHERE nummov = '100001'")
                         .toString(),
                     QStringLiteral("CAMBIADO|150050000000"));
    }

    void modifyFillsTheBoxesFromTheRow()
    {
        exec(fx_.server(), "UPDATE bank_movements SET monto = 150050000001 WHERE nummov = '100001'");
        movbco* w = open();
        QVERIFY(w);
        selectNumber(w, QStringLiteral("100001"));
        QStringList boxes;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<movbco_e*>(d);
            boxes << e->tx_codbco->currentText() << e->tx_tipmov->currentText() << e->tx_nummov->text()
                  << e->tx_concep->text() << e->tx_monto->text() << e->tx_codven->currentText();
            grabTo(e, QStringLiteral("movbco_e"));
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
        });
        w->b_modificar_Click();
        QCOMPARE(boxes, (QStringList{"001 - BANCO UNO", "DP", "100001", "DEPOSITO LA FORTUNA", "1500.50",
                                     "001 - LA FORTUNA"}));
        // Untouched, the amount is written back exactly as stored.
        QCOMPARE(scalar(fx_.server(), "SELECT monto FROM bank_movements WHERE nummov = '100001'").toLongLong(),
                 qint64(150050000001));
        QCOMPARE(storedCount(fx_.server(), core::workDate), 22);
    }

    void invalidAmounts_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("empty") << "";
        QTest::newRow("zero") << "0";
        QTest::newRow("point") << ".";
        QTest::newRow("zero point") << "0.";
        QTest::newRow("zero point zero zero") << "0.00";
    }
    void invalidAmounts()
    {
        QFETCH(QString, typed);
        movbco* w = open();
        QVERIFY(w);
        bool stayedOpen = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<movbco_e*>(d);
            retype(e->tx_nummov, QStringLiteral("X1"));
            retype(e->tx_monto, typed);
            fx_.server().clearCounters();
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
            stayedOpen = e->isVisible();
            d->reject();
        });
        w->b_incluir_Click();
        EXPECT_ONE_MESSAGE(kInvalidAmount, ui::Icon::Warning);
        QCOMPARE(fx_.server().executions("actmbc"), 0);
        QVERIFY(stayedOpen);
    }

    // The amount box refuses a sign and letters, keeps a decimal comma as typed, and keeps
    // the caret at the end.
    void amountBoxKeys()
    {
        movbco* w = open();
        QVERIFY(w);
        QString afterRefused, afterCaret;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<movbco_e*>(d);
            retype(e->tx_monto, QStringLiteral("-1,a2"));
            afterRefused = e->tx_monto->text();
            for (Qt::Key k : {Qt::Key_Left, Qt::Key_Home, Qt::Key_Delete, Qt::Key_PageUp}) QTest::keyClick(e->tx_monto, k);
            typeText(e->tx_monto, QStringLiteral("3"));
            afterCaret = e->tx_monto->text();
            d->reject();
        });
        w->b_incluir_Click();
        QCOMPARE(afterRefused, QStringLiteral("1,2"));
        QCOMPARE(afterCaret, QStringLiteral("1,23"));
    }

    void comboMatching_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("whole code") << "tx_codbco" << "001" << "001 - BANCO UNO";
        QTest::newRow("short code") << "tx_codbco" << "00" << "";
        QTest::newRow("unpadded") << "tx_codbco" << "1" << "";
        QTest::newRow("type in lower case") << "tx_tipmov" << "dp" << "DP";
        QTest::newRow("one letter") << "tx_tipmov" << "D" << "";
        QTest::newRow("agency") << "tx_codven" << "a01" << "A01 - AGENCIA MOVIL                 ";
    }
    void comboMatching()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        movbco* w = open();
        QVERIFY(w);
        QString text;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<movbco_e*>(d);
            auto* combo = e->findChild<QComboBox*>(box);
            focusBox(combo);
            typeText(combo, typed);
            leave(combo, e->tx_concep);
            text = combo->currentText();
            d->reject();
        });
        w->b_incluir_Click();
        QCOMPARE(text, shown);
    }

    void deleteSendsTheRowsKey_data()
    {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("rowsAfter");
        QTest::newRow("cancel") << false << 0 << 22;
        QTest::newRow("ok") << true << 1 << 21;
    }
    void deleteSendsTheRowsKey()
    {
        QFETCH(bool, ok);
        QFETCH(int, calls);
        QFETCH(int, rowsAfter);
        movbco* w = open();
        QVERIFY(w);
        selectNumber(w, QStringLiteral("ND-02"));
        fx_.server().clearCounters();
        ui::test::queueAnswer(ok ? ui::Answer::Ok : ui::Answer::Cancel);
        QTest::mouseClick(w->b_eliminar, Qt::LeftButton);
        QCOMPARE(testenv::messageTexts(), QStringList{kAskDelete});
        QCOMPARE(fx_.server().executions("actmbc"), calls);
        QCOMPARE(storedCount(fx_.server(), core::workDate), rowsAfter);
        QCOMPARE(scalar(fx_.server(), "SELECT count(*) FROM bank_movements WHERE nummov = 'ND-02'").toInt(), ok ? 0 : 1);
        QCOMPARE(w->lista->topLevelItemCount(), rowsAfter);
    }

    void rowsActOnTheDateTheyWereLoadedFor()
    {
        movbco* w = open();
        QVERIFY(w);
        // The reload of the day before loses the connection: today's rows stay.
        fx_.server().failNext(2, server::FailMode::BeforeServer);
        w->tx_fech->stepBy(-1);
        EXPECT_ONE_MESSAGE(kNoConnection, ui::Icon::Critical);
        QCOMPARE(w->lista->topLevelItemCount(), 22);
        QCOMPARE(w->rowsDate(), core::workDate);
        for (QPushButton* b : {w->b_incluir, w->b_modificar, w->b_eliminar, w->b_depositos}) QVERIFY(!b->isEnabled());
        QVERIFY(w->b_salir->isEnabled());
        reconnect();

        // Modificar edits the row on the date it was loaded for; the reload after it shows
        // the picked date.
        QDate editorDate;
        ui::test::queueDialogAction([&](QDialog* d) {
            editorDate = qobject_cast<movbco_e*>(d)->movementDate();
            d->reject();
        });
        core::mainPopupItem(QStringLiteral("mbc_modificar"))->trigger();
        QCOMPARE(editorDate, core::workDate);
        QCOMPARE(w->rowsDate(), core::workDate.addDays(-1));

        // Back to today, lost again: the rows of the day before stay, and their delete
        // names the day before.
        fx_.server().failNext(2, server::FailMode::BeforeServer);
        w->tx_fech->stepBy(1);
        QCOMPARE(w->lista->topLevelItemCount(), 5);
        reconnect();
        selectNumber(w, QStringLiteral("4999"));
        ui::test::queueAnswer(ui::Answer::Ok);
        core::mainPopupItem(QStringLiteral("mbc_eliminar"))->trigger();
        QCOMPARE(storedCount(fx_.server(), core::workDate.addDays(-1)), 4);
        QCOMPARE(scalar(fx_.server(), "SELECT count(*) FROM bank_movements WHERE nummov = '4999'").toInt(), 0);
        QCOMPARE(storedCount(fx_.server(), core::workDate), 22);
    }

    void modifyOnAShorterListSelectsTheLastRow()
    {
        movbco* w = open();
        QVERIFY(w);
        w->lista->setCurrentItem(w->lista->topLevelItem(20));
        ui::test::queueDialogAction([&](QDialog* d) {
            exec(fx_.server(), "DELETE FROM bank_movements WHERE codbco = '001' AND fecha = ?", {iso(core::workDate)});
            d->reject();
        });
        w->b_modificar_Click();
        QCOMPARE(w->lista->topLevelItemCount(), 15);
        QCOMPARE(currentRow(w->lista), 14);
    }
};

QTEST_MAIN(TestMovbco)
#include "tst_movbco.moc"
