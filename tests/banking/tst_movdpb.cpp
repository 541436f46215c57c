// The group's own deposits and their editor, opened from the menu against the stand-in.
#include "banking/movdpb.h"
#include "banking/movdpb_e.h"
#include "bankfixture.h"
#include "core/dates.h"

#include <QAction>
#include <QComboBox>

using banking::movdpb;
using banking::movdpb_e;
using namespace banktest;

namespace {
const QString kIncomplete = QStringLiteral("Datos incompletos. No se pudo actualizar el registro.     ");
const QString kExists = QStringLiteral("Registro ya existe. No se pudo actualizar el registro.     ");
const QString kProcessed = QStringLiteral("Registro ya procesado. No se pudo actualizar el registro.     ");
const QString kProcessedDelete = QStringLiteral("Registro ya procesado. No puede ser eliminado.     ");
const QString kInvalidAmount = QStringLiteral("Monto no es válido.          ");
const QString kAskDelete = QStringLiteral("¿Desea eliminar el registro seleccionado?     ");

QString iso(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

int groupDeposits(server::Server& s) { return scalar(s, "SELECT count(*) FROM deposits WHERE codven = 'B01'").toInt(); }

int rowOfNumber(const QTreeWidget* list, const QString& number)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(2).trimmed() == number) return i;
    return -1;
}
} // namespace

class TestMovdpb : public QObject {
    Q_OBJECT
    Fixture fx_;

    movdpb* open() { return fx_.open<movdpb>(QStringLiteral("mov_dpb")); }

    // Incluir with the boxes typed as given; returns whether the editor closed.
    bool include(movdpb* w, const QString& account, const QString& number, const QString& amount)
    {
        bool closed = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<movdpb_e*>(d);
            focusBox(e->tx_codbco);
            typeText(e->tx_codbco, account);
            retype(e->tx_nummov, number);
            retype(e->tx_monto, amount);
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
            closed = !e->isVisible();
            if (!closed) d->reject();
        });
        w->b_incluir_Click();
        return closed;
    }

private slots:
    void init()
    {
        fx_.start();
        core::workDate = QDate::currentDate();
    }
    void cleanup() { fx_.stop(); }

    void menuOpensTheList()
    {
        movdpb* w = open();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Depósitos Banca"));
        const QStringList numbers = columnTexts(w->lista, 2);
        QCOMPARE(numbers.size(), 12);
        QCOMPARE(numbers.first(), QStringLiteral("G-000101  "));
        QCOMPARE(w->lista->topLevelItem(0)->text(0), core::showDate(core::workDate.addDays(-6)));
        QCOMPARE(w->lista->topLevelItem(0)->text(1), QStringLiteral("001 - BANCO UNO"));
        QCOMPARE(w->lista->topLevelItem(rowOfNumber(w->lista, "G-000202"))->text(3), QStringLiteral("2750.50"));
        QCOMPARE(widthTwips(w->lista, 1), 2760);
        QCOMPARE(currentRow(w->lista), 0);
        grabTo(w, QStringLiteral("movdpb"));
    }

    void insertAddsARow()
    {
        movdpb* w = open();
        QVERIFY(w);
        QVERIFY(include(w, QStringLiteral("001"), QStringLiteral("n-9"), QStringLiteral("12.5")));
        QVERIFY(ui::test::messages().empty());
        QCOMPARE(scalar(fx_.server(), "SELECT monto || '|' || fecmov FROM deposits WHERE numero = 'N-9' AND codbco = '001'")
                     .toString(),
                 QString::number(qint64(1250000000)) + "|" + iso(core::workDate));
        QCOMPARE(w->lista->topLevelItemCount(), 13);
        QCOMPARE(currentRow(w->lista), 0);
    }

    void editorAnswers_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("message");
        QTest::newRow("1: account that takes no deposits") << "003" << "N-1" << kIncomplete;
        QTest::newRow("2: existing deposit") << "001" << "G-000107" << kExists;
    }
    void editorAnswers()
    {
        QFETCH(QString, account);
        QFETCH(QString, number);
        QFETCH(QString, message);
        movdpb* w = open();
        QVERIFY(w);
        fx_.server().clearCounters();
        QVERIFY(include(w, account, number, QStringLiteral("10")));
        EXPECT_ONE_MESSAGE(message, ui::Icon::Warning);
        QCOMPARE(fx_.server().executions("dspdpo"), 1);
        QCOMPARE(groupDeposits(fx_.server()), 12);
    }

    void modifyChangesTheAmountOnly_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("shorter");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("selected");
        QTest::newRow("saved") << "G-000104" << false << "" << 5;
        QTest::newRow("list got shorter") << "G-000107" << true << "" << 0;
        QTest::newRow("3: processed") << "G-000101" << false << kProcessed << 0;
    }
    void modifyChangesTheAmountOnly()
    {
        QFETCH(QString, number);
        QFETCH(bool, shorter);
        QFETCH(QString, message);
        QFETCH(int, selected);
        movdpb* w = open();
        QVERIFY(w);
        const int row = rowOfNumber(w->lista, number);
        w->lista->setCurrentItem(w->lista->topLevelItem(row));
        const QVariant before = scalar(fx_.server(), "SELECT monto FROM deposits WHERE numero = ?", {number});
        const QString rowAmount = w->lista->topLevelItem(row)->text(3);
        QString caption;
        QList<bool> enabled;
        QString amountShown;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<movdpb_e*>(d);
            caption = e->windowTitle();
            enabled = {e->tx_codbco->isEnabled(), e->tx_fech->isEnabled(), e->tx_nummov->isEnabled(), e->tx_monto->isEnabled()};
            amountShown = e->tx_monto->text();
            grabTo(e, QStringLiteral("movdpb_e"));
            retype(e->tx_monto, QStringLiteral("77.7"));
            if (shorter) exec(fx_.server(), "DELETE FROM deposits WHERE codven = 'B01' AND numero > 'G-000200'");
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
        });
        QTest::mouseClick(w->b_modificar, Qt::LeftButton);
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QCOMPARE(caption, QStringLiteral("Depósitos Banca - Modificar"));
        QCOMPARE(enabled, (QList<bool>{false, false, false, true}));
        QCOMPARE(amountShown, rowAmount);
        const qint64 after = scalar(fx_.server(), "SELECT monto FROM deposits WHERE numero = ?", {number}).toLongLong();
        if (message.isEmpty()) {
            QVERIFY(ui::test::messages().empty());
            QCOMPARE(after, qint64(7770000000));
        } else {
            EXPECT_ONE_MESSAGE(message, ui::Icon::Warning);
            QCOMPARE(after, before.toLongLong());
        }
        QCOMPARE(currentRow(w->lista), selected);
    }

    void untouchedAmountIsSavedAsStored()
    {
        exec(fx_.server(), "UPDATE deposits SET monto = 123450000001 WHERE numero = 'G-000104'");
        movdpb* w = open();
        QVERIFY(w);
        w->lista->setCurrentItem(w->lista->topLevelItem(rowOfNumber(w->lista, "G-000104")));
        ui::test::queueDialogAction([](QDialog* d) { QTest::mouseClick(qobject_cast<movdpb_e*>(d)->b_aceptar, Qt::LeftButton); });
        w->b_modificar_Click();
        QVERIFY(ui::test::messages().empty());
        QCOMPARE(scalar(fx_.server(), "SELECT monto FROM deposits WHERE numero = 'G-000104'").toLongLong(), qint64(123450000001));
    }

    void deleteRow_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("left");
        QTest::addColumn<QStringList>("texts");
        QTest::newRow("cancel") << "G-000105" << false << 12 << QStringList{kAskDelete};
        QTest::newRow("ok") << "G-000105" << true << 11 << QStringList{kAskDelete};
        QTest::newRow("processed") << "G-000201" << true << 12 << QStringList{kAskDelete, kProcessedDelete};
    }
    void deleteRow()
    {
        QFETCH(QString, number);
        QFETCH(bool, ok);
        QFETCH(int, left);
        QFETCH(QStringList, texts);
        movdpb* w = open();
        QVERIFY(w);
        w->lista->setCurrentItem(w->lista->topLevelItem(rowOfNumber(w->lista, number)));
        fx_.server().clearCounters();
        ui::test::queueAnswer(ok ? ui::Answer::Ok : ui::Answer::Cancel);
        QTest::mouseClick(w->b_eliminar, Qt::LeftButton);
        QCOMPARE(testenv::messageTexts(), texts);
        QCOMPARE(fx_.server().executions("actdpo"), ok ? 1 : 0);
        QCOMPARE(groupDeposits(fx_.server()), left);
        QCOMPARE(w->lista->topLevelItemCount(), left);
        QCOMPARE(rowOfNumber(w->lista, number) >= 0, left == 12);
    }

    // Typed key by key, or pasted over a typed 8: a paste goes in as typed, or leaves the
    // box as it was. A decimal comma, from the keyboard or the keypad, stays as typed.
    void amountBox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<qlonglong>("stored");  // 0: "Monto no es válido.", nothing sent
        QTest::addColumn<bool>("pasted");
        QTest::newRow("decimal comma") << "1234,50" << "1234,50" << 123450000000LL << false;
        QTest::newRow("the keypad's decimal comma") << testenv::onKeypad("1234,50") << "1234,50" << 123450000000LL << false;
        QTest::newRow("a comma after a point") << "1.2,3" << "1.2,3" << 0LL << false;
        QTest::newRow("second point") << "1.2.3" << "1.2.3" << 0LL << false;
        QTest::newRow("a point then three digits") << "4.567" << "4.567" << 456700000000LL << false;
        QTest::newRow("minus") << "-5" << "5" << 500000000LL << false;
        QTest::newRow("letters") << "a1b2" << "12" << 1200000000LL << false;
        QTest::newRow("zero with decimals") << "0.00" << "0.0" << 0LL << false;
        QTest::newRow("point") << "." << "." << 0LL << false;
        QTest::newRow("empty") << "" << "" << 0LL << false;
        QTest::newRow("pasted amount") << "125.50" << "125.50" << 12550000000LL << true;
        QTest::newRow("pasted amount in blanks") << " 75.25\r\n" << "75.25" << 7525000000LL << true;
        QTest::newRow("pasted decimal comma") << "1234,50" << "1234,50" << 123450000000LL << true;
        QTest::newRow("pasted thousands comma") << "1,250.00" << "1,250.00" << 0LL << true;
        QTest::newRow("pasted thousands point") << "4.567" << "4.567" << 456700000000LL << true;
        QTest::newRow("pasted letters") << "BAN" << "8" << 800000000LL << true;
        QTest::newRow("pasted zero") << "0.0" << "0.0" << 0LL << true;
    }
    void amountBox()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(qlonglong, stored);
        QFETCH(bool, pasted);
        const bool valid = stored != 0;
        movdpb* w = open();
        QVERIFY(w);
        QString text;
        bool stayedOpen = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<movdpb_e*>(d);
            focusBox(e->tx_codbco);
            typeText(e->tx_codbco, QStringLiteral("002"));
            retype(e->tx_nummov, QStringLiteral("M-1"));
            if (pasted) {
                retype(e->tx_monto, QStringLiteral("8"));
                e->tx_monto->selectAll();
                testenv::pasteInto(e->tx_monto, QStringLiteral("Ctrl+V"), typed);
            } else {
                retype(e->tx_monto, typed);
            }
            text = e->tx_monto->text();
            fx_.server().clearCounters();
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
            stayedOpen = e->isVisible();
            if (stayedOpen) d->reject();
        });
        w->b_incluir_Click();
        QCOMPARE(text, shown);
        QCOMPARE(stayedOpen, !valid);
        if (valid) {
            QCOMPARE(scalar(fx_.server(), "SELECT monto FROM deposits WHERE numero = 'M-1'").toLongLong(), stored);
        } else {
            EXPECT_ONE_MESSAGE(kInvalidAmount, ui::Icon::Warning);
            QCOMPARE(fx_.server().executions("actdpo"), 0);
        }
    }

    // Tab and Shift+Tab go from "Fecha" to the next and the previous box, and into it select
    // its day; the arrow keys walk the date's parts and leave the focus and the date alone.
    void dateBoxKeys()
    {
        movdpb* w = open();
        QVERIFY(w);
        QStringList steps;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<movdpb_e*>(d);
            const QDate shown = e->tx_fech->date();
            const auto press = [&](const QString& name, Qt::Key key, Qt::KeyboardModifiers modifiers = {}) {
                QTest::keyClick(QApplication::focusWidget(), key, modifiers);
                const QWidget* at = QApplication::focusWidget();
                QString where = at ? at->objectName() : QStringLiteral("-");
                if (at == e->tx_fech) where += QLatin1Char(' ') + e->tx_fech->sectionText(e->tx_fech->currentSection());
                steps << name + QStringLiteral(": ") + where;
            };
            focusBox(e->tx_codbco);
            press(QStringLiteral("Tab"), Qt::Key_Tab);
            press(QStringLiteral("Tab"), Qt::Key_Tab);
            press(QStringLiteral("Shift+Tab"), Qt::Key_Backtab, Qt::ShiftModifier);
            press(QStringLiteral("Right"), Qt::Key_Right);
            press(QStringLiteral("Right"), Qt::Key_Right);
            press(QStringLiteral("Right"), Qt::Key_Right);
            press(QStringLiteral("Left"), Qt::Key_Left);
            press(QStringLiteral("Left"), Qt::Key_Left);
            press(QStringLiteral("Left"), Qt::Key_Left);
            press(QStringLiteral("Shift+Tab"), Qt::Key_Tab, Qt::ShiftModifier);
            steps << QStringLiteral("date kept: %1").arg(e->tx_fech->date() == shown);
            d->reject();
        });
        core::workDate = QDate(2026, 3, 7);
        w->b_incluir_Click();
        QCOMPARE(steps, (QStringList{"Tab: tx_fech 07", "Tab: tx_nummov", "Shift+Tab: tx_fech 07", "Right: tx_fech 03",
                                     "Right: tx_fech 2026", "Right: tx_fech 2026", "Left: tx_fech 03", "Left: tx_fech 07",
                                     "Left: tx_fech 07", "Shift+Tab: tx_codbco", "date kept: 1"}));
    }

    void accountMatch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("code") << "001" << "001 - BANCO UNO";
        QTest::newRow("code and more") << "001xyz" << "001 - BANCO UNO";
        QTest::newRow("unpadded") << "1" << "";
        QTest::newRow("an account of no deposits") << "003" << "";
        QTest::newRow("typed in lower case") << "b" << "";
    }
    void accountMatch()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        movdpb* w = open();
        QVERIFY(w);
        QString text;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<movdpb_e*>(d);
            focusBox(e->tx_codbco);
            typeText(e->tx_codbco, typed);
            if (typed == "b") text = e->tx_codbco->currentText();  // turned to upper case as typed
            focusBox(e->tx_nummov);
            text += "|" + e->tx_codbco->currentText();
            d->reject();
        });
        w->b_incluir_Click();
        QCOMPARE(text, (typed == "b" ? QStringLiteral("B") : QString()) + "|" + shown);
    }

    void enterInTheAccountBoxSendsNoAccount()
    {
        movdpb* w = open();
        QVERIFY(w);
        bool closed = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<movdpb_e*>(d);
            retype(e->tx_nummov, QStringLiteral("E-1"));
            retype(e->tx_monto, QStringLiteral("5"));
            focusBox(e->tx_codbco);
            typeText(e->tx_codbco, QStringLiteral("1"));
            fx_.server().clearCounters();
            QTest::keyClick(e->tx_codbco, Qt::Key_Return);
            closed = !e->isVisible();
            if (!closed) d->reject();
        });
        w->b_incluir_Click();
        // "1" was never matched: it went out as no account, and the server refused it.
        QVERIFY(closed);
        EXPECT_ONE_MESSAGE(kIncomplete, ui::Icon::Warning);
        QCOMPARE(fx_.server().executions("actdpo"), 1);
        QCOMPARE(groupDeposits(fx_.server()), 12);
    }

    void lostConnectionAtOpening()
    {
        fx_.server().failNext(2, server::FailMode::BeforeServer);
        movdpb* w = open();
        QVERIFY(w);
        QCOMPARE(w->lista->topLevelItemCount(), 0);
        QCOMPARE(widthTwips(w->lista, 1), 2000 / 15 * 15);
        for (QPushButton* b : {w->b_incluir, w->b_modificar, w->b_eliminar}) QVERIFY(!b->isEnabled());
        ui::test::clearMessages();
        core::mainPopupItem(QStringLiteral("dpb_modificar"))->trigger();
        // A double click on the empty list is "Modificar" too.
        QTest::mouseDClick(w->lista->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        QCOMPARE(testenv::messageTexts(), QStringList(2, QStringLiteral("No hay registros para modificar.          ")));
    }
};

QTEST_MAIN(TestMovdpb)
#include "tst_movdpb.moc"
