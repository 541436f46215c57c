// The blocked numbers list and its insert dialog against the stand-in.
#include "core/look.h"
#include "core/mainwindow.h"
#include "core/signos.h"
#include "core/windows.h"
#include "operations/movblo.h"
#include "operations/movblo_e.h"
#include "salesfixture.h"
#include "support/keys.h"

#include <QAction>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTreeWidget>

using namespace salestest;
using operations::movblo;
using operations::movblo_e;

namespace {
QStringList shownRow(QTreeWidget* list, int i)
{
    QStringList out;
    for (int c = 0; c < 4; ++c) out << list->topLevelItem(i)->text(c);
    return out;
}
QTreeWidgetItem* itemOf(QTreeWidget* list, const QString& lottery, const QString& number)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = list->topLevelItem(i);
        if (item->text(0) == lottery && item->text(1).trimmed() == number) return item;
    }
    return nullptr;
}
QStringList stored(server::Server& s)
{
    QStringList out;
    s.run([&](server::Call& c) {
        QSqlQuery q = c.exec(QStringLiteral("SELECT codlot, numero, monto, factor FROM blocks WHERE grp = 'B01' ORDER BY codlot, numero"));
        while (q.next())
            out << QStringLiteral("%1|%2|%3|%4").arg(q.value(0).toString(), q.value(1).toString(), q.value(2).toString(),
                                                     q.value(3).toString());
    });
    return out;
}
int listRow(QListWidget* list, const QString& start)
{
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith(start)) return i;
    return -1;
}
void check(movblo_e* d, const QString& start, bool on = true)
{
    d->lista->item(listRow(d->lista, start))->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}
QStringList checked(movblo_e* d)
{
    QStringList out;
    for (int i = 0; i < d->lista->count(); ++i)
        if (d->lista->item(i)->checkState() == Qt::Checked) out << d->lista->item(i)->text().left(5);
    return out;
}
} // namespace

class TestMovblo : public QObject {
    Q_OBJECT
    testenv::MainFixture fx_;

    movblo* open() { return openFromMenu<movblo>(QStringLiteral("mov_blo")); }
    // Runs the insert dialog; `act` works inside it, then it is cancelled.
    void insertDialog(movblo* w, const std::function<void(movblo_e*)>& act)
    {
        ui::test::queueDialogAction([&](QDialog* d) {
            act(qobject_cast<movblo_e*>(d));
            d->reject();
        });
        w->b_incluir_Click();
        QCOMPARE(ui::test::unansweredDialogs(), 0);
    }
    // Runs the insert dialog with lottery 001 checked, in the display mode of JUGADA_SYS /
    // SYSTEM_MOD = `quotient`.
    void insertInMode(double quotient, const std::function<void(movblo_e*)>& act)
    {
        const double before = core::JUGADA_SYS;
        core::JUGADA_SYS = core::SYSTEM_MOD * quotient;
        movblo* w = open();
        insertDialog(w, [&](movblo_e* d) {
            check(d, QStringLiteral("001"));
            act(d);
        });
        core::JUGADA_SYS = before;
    }
    void setEndpoint(bool up)
    {
        fx_.server().setEndpoint(QString::fromLatin1(server::demo::kAddress), QString::fromLatin1(server::demo::kPort), up);
    }

private slots:
    void initTestCase() { core::cargar_signos(); }
    void init()
    {
        fx_.startMain();
        fx_.env->logIn(QStringLiteral("B01"), QStringLiteral("BANCA DEMO"));
        core::symbolCodes = {1, 1, 1, 1};
        core::symbolNumbers = {QStringLiteral("0"), QStringLiteral("99"), QStringLiteral("05"), QStringLiteral("11")};
        core::symbolNames = {QStringLiteral("DELFIN"), QStringLiteral("DELFIN"), QStringLiteral("LEON"), QStringLiteral("TIGRE")};
    }
    void cleanup() { fx_.stop(); }

    void listShowsEveryKindOfBlock()
    {
        // Besides the demo's blocks, the symbol 0 as an operator's server may store it.
        exec(fx_.server(), "INSERT INTO blocks (grp, codlot, numero, monto, factor) VALUES ('B01', '040', '0a', 300000000, 5)");
        movblo* w = open();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Bloqueos"));
        QCOMPARE(w->lista->topLevelItemCount(), 28);
        QCOMPARE(shownRow(w->lista, 0), (QStringList{"TODAS", "13 Todos", "40", "1.5"}));
        QCOMPARE(shownRow(w->lista, 1), (QStringList{"TODAS", "777", "50", " "}));
        QCOMPARE(shownRow(w->lista, itemOf(w->lista, "010", "123 Aries") ? w->lista->indexOfTopLevelItem(itemOf(w->lista, "010", "123 Aries")) : 0),
                 (QStringList{"010", "123 Aries      ", "15", " "}));
        QVERIFY(itemOf(w->lista, "010", "123 Todos"));
        QCOMPARE(itemOf(w->lista, "010", "123 Todos")->text(2), QStringLiteral("15.5"));
        QCOMPARE(itemOf(w->lista, "010", "123 Todos")->text(3), QStringLiteral("5.0"));
        QCOMPARE(itemOf(w->lista, "010", "12 Tauro")->text(3), QStringLiteral("1.5"));
        QCOMPARE(itemOf(w->lista, "010", "12 Todos")->text(3), QStringLiteral("1.0"));
        QVERIFY(itemOf(w->lista, "010", "*2 Aries"));
        QVERIFY(itemOf(w->lista, "020", "12 MedioCacho"));
        QVERIFY(itemOf(w->lista, "020", "123 DobleCacho"));
        QVERIFY(itemOf(w->lista, "030", "1234"));
        QVERIFY(itemOf(w->lista, "040", "05-LEON"));
        QVERIFY(itemOf(w->lista, "040", "0-DELFIN"));
        QCOMPARE(w->lista->columnWidth(0), core::px(2260));
        QCOMPARE(w->lista->topLevelItem(0)->textAlignment(2) & Qt::AlignRight, int(Qt::AlignRight));
        testenv::grabTo(w, QStringLiteral("movblo"));
    }

    void nameColumnByRowCount_data()
    {
        QTest::addColumn<int>("keep");
        QTest::addColumn<int>("width");
        QTest::newRow("24 rows") << 24 << 2520;
        QTest::newRow("25 rows") << 25 << 2260;
    }
    void nameColumnByRowCount()
    {
        QFETCH(int, keep);
        QFETCH(int, width);
        exec(fx_.server(), "DELETE FROM blocks WHERE rowid IN (SELECT rowid FROM blocks ORDER BY rowid DESC LIMIT ?)", {27 - keep});
        movblo* w = open();
        QCOMPARE(w->lista->topLevelItemCount(), keep);
        QCOMPARE(w->lista->columnWidth(0), core::px(width));
    }

    void deletesExactlyTheSelectedBlocks()
    {
        exec(fx_.server(), "INSERT INTO blocks (grp, codlot, numero, monto, factor) VALUES ('B01', '010', '*2B', 100000000, 0)");
        exec(fx_.server(), "INSERT INTO blocks (grp, codlot, numero, monto, factor) VALUES ('B01', '040', '0', 100000000, 0)");
        movblo* w = open();
        const QStringList before = stored(fx_.server());
        const QList<QPair<QString, QString>> picks = {{"010", "123 Aries"}, {"010", "12 Todos"}, {"040", "05-LEON"},
                                                      {"001", "1*3"},       {"010", "*2 Tauro"}, {"TODAS", "777"}};
        for (const auto& [lot, num] : picks) {
            QTreeWidgetItem* item = itemOf(w->lista, lot, num);
            QVERIFY2(item, qPrintable(num));
            item->setSelected(true);
        }
        // The symbol "0" row shows "0-" like 0a; pick it by its raw number.
        for (int i = 0; i < w->lista->topLevelItemCount(); ++i)
            if (core::rawValue(w->lista->topLevelItem(i), 1).toString().trimmed() == QLatin1String("0"))
                w->lista->topLevelItem(i)->setSelected(true);
        ui::test::queueAnswer(ui::Answer::Ok);
        w->b_eliminar_Click();
        QCOMPARE(ui::test::messages().back().text, QStringLiteral("¿Desea eliminar los registros seleccionados?     "));
        QStringList expected = before;
        for (const char* gone : {"010|123A|", "010|12x|", "040|05|", "001|1*3|", "010|*2B|", "***|777|", "040|0|"})
            expected.erase(std::remove_if(expected.begin(), expected.end(), [&](const QString& s) { return s.startsWith(QLatin1String(gone)); }),
                           expected.end());
        QCOMPARE(expected.size(), before.size() - 7);
        QCOMPARE(stored(fx_.server()), expected);
        QCOMPARE(w->lista->topLevelItemCount(), expected.size());
    }

    // The number goes back to the server as the list received it, blanks included.
    void deleteSendsTheNumberAsDelivered()
    {
        exec(fx_.server(), "INSERT INTO blocks (grp, codlot, numero, monto, factor) VALUES ('B01', '010', ' 77', 100000000, 0)");
        movblo* w = open();
        const QStringList before = stored(fx_.server());
        QVERIFY(before.contains(QStringLiteral("010| 77|100000000|0")));
        QTreeWidgetItem* item = itemOf(w->lista, QStringLiteral("010"), QStringLiteral("77"));
        QVERIFY(item);
        item->setSelected(true);
        ui::test::queueAnswer(ui::Answer::Ok);
        w->b_eliminar_Click();
        QStringList expected = before;
        expected.removeAll(QStringLiteral("010| 77|100000000|0"));
        QCOMPARE(stored(fx_.server()), expected);
    }

    void deleteCancelledOrWithoutSelection()
    {
        movblo* w = open();
        const QStringList before = stored(fx_.server());
        w->lista->topLevelItem(3)->setSelected(true);
        fx_.server().clearCounters();
        ui::test::queueAnswer(ui::Answer::Cancel);
        w->b_eliminar_Click();
        QCOMPARE(fx_.server().executions(QStringLiteral("actblv")), 0);
        QCOMPARE(fx_.server().executions(QStringLiteral("dspblv")), 0);
        w->lista->clearSelection();
        ui::test::queueAnswer(ui::Answer::Ok);
        w->b_eliminar_Click();
        QCOMPARE(fx_.server().executions(QStringLiteral("actblv")), 0);
        QCOMPARE(fx_.server().executions(QStringLiteral("dspblv")), 1);
        QCOMPARE(stored(fx_.server()), before);
    }

    void deleteOnAnEmptyList()
    {
        exec(fx_.server(), "DELETE FROM blocks");
        movblo* w = open();
        fx_.server().clearCounters();
        w->b_eliminar_Click();
        EXPECT_ONE_MESSAGE(QStringLiteral("No hay registros para eliminar.          "), ui::Icon::Information);
        QCOMPARE(fx_.server().executions(QStringLiteral("actblv")), 0);
    }

    void lostLoadKeepsRowsAndPopupItemsWork()
    {
        movblo* w = open();
        setEndpoint(false);
        w->x_datos();
        QCOMPARE(w->lista->topLevelItemCount(), 27);
        QVERIFY(!w->b_incluir->isEnabled());
        QVERIFY(!w->b_eliminar->isEnabled());
        setEndpoint(true);
        w->x_datos();  // reopens the connection
        w->lista->clearSelection();
        w->lista->topLevelItem(1)->setSelected(true);
        ui::test::queueAnswer(ui::Answer::Ok);
        QVERIFY(core::invokeMenuHandler(QStringLiteral("blo_eliminar")));
        QVERIFY(!stored(fx_.server()).contains(QStringLiteral("***|777|5000000000|0")));
        QCOMPARE(w->lista->topLevelItemCount(), 26);
    }

    void dialogCheckRules_data()
    {
        QTest::addColumn<QStringList>("sequence");  // "+code" checks, "-code" unchecks
        QTest::addColumn<QStringList>("checkedSet");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("signs");
        QTest::newRow("TODAS then a lottery") << QStringList{"+TODAS", "+001"} << QStringList{"001 -"} << 3 << false;
        QTest::newRow("a lottery then TODAS") << QStringList{"+010", "+TODAS"} << QStringList{"TODAS"} << 3 << true;
        QTest::newRow("kind 9 lottery stays with TODAS") << QStringList{"+TODAS", "+060"} << QStringList{"TODAS", "060 -"} << 3 << true;
        QTest::newRow("doblete unchecks plain") << QStringList{"+001", "+002", "+030"} << QStringList{"030 -"} << 4 << false;
        QTest::newRow("symbol lotteries, one unchecked") << QStringList{"+040", "+050", "-050"} << QStringList{"040 -"} << 2
                                                          << false;
        QTest::newRow("tripleta like a plain lottery") << QStringList{"+031"} << QStringList{"031 -"} << 3 << false;
        QTest::newRow("zodiacal enables the sign") << QStringList{"+001", "+010"} << QStringList{"001 -", "010 -"} << 3 << true;
    }
    void dialogCheckRules()
    {
        QFETCH(QStringList, sequence);
        QFETCH(QStringList, checkedSet);
        QFETCH(int, length);
        QFETCH(bool, signs);
        // 060 sells every game: give it the doblete and symbol flags too, so its kind is 9.
        exec(fx_.server(), "UPDATE lotteries SET stasim = 1 WHERE codlot = '060'");
        movblo* w = open();
        insertDialog(w, [&](movblo_e* d) {
            QVERIFY(d);
            QCOMPARE(d->windowTitle(), QStringLiteral("Bloqueos - Incluir"));
            QVERIFY(!d->tx_numero->isEnabled());
            for (const QString& step : sequence) check(d, step.mid(1), step.startsWith(QLatin1Char('+')));
            QCOMPARE(checked(d), checkedSet);
            QCOMPARE(d->numberLength(), length);
            QCOMPARE(d->tx_signo->isEnabled(), signs);
            QVERIFY(d->tx_numero->isEnabled());
            QVERIFY(d->tx_monto->isEnabled());
        });
    }

    // The lottery check list is the first thing in its frame, right under the frame's
    // caption, at its size; the boxes' labels stand below it.
    void checkListTopsTheFrame()
    {
        movblo* w = open();
        QVERIFY(w);
        int listTop = -1, contentTop = -2, labelsAbove = -1;
        QSize listSize;
        insertDialog(w, [&](movblo_e* d) {
            auto* frame = d->findChild<QGroupBox*>(QStringLiteral("Framex"));
            if (!frame || !QTest::qWaitForWindowExposed(d)) return;
            listTop = d->lista->y();
            contentTop = frame->layout()->contentsRect().top();
            labelsAbove = 0;
            for (const QLabel* l : frame->findChildren<QLabel*>())
                if (l->geometry().top() < d->lista->geometry().bottom()) ++labelsAbove;
            listSize = d->lista->size();
            testenv::grabTo(d, QStringLiteral("movblo_e-list"));
        });
        QCOMPARE(listTop, contentTop);
        QCOMPARE(labelsAbove, 0);
        QCOMPARE(listSize, QSize(core::px(4890), core::px(2700)));
    }

    void threeLotteriesThreeInserts()
    {
        movblo* w = open();
        fx_.server().clearCounters();
        insertDialog(w, [&](movblo_e* d) {
            for (const char* code : {"003", "001", "002"}) check(d, QString::fromLatin1(code));
            d->tx_numero->setFocus();
            QTest::keyClicks(d->tx_numero, QStringLiteral("4a*56"));
            QCOMPARE(d->tx_numero->currentText(), QStringLiteral("4*5"));
            d->tx_monto->setFocus();
            QTest::keyClicks(d->tx_monto, QStringLiteral("12"));
            d->tx_factor->setFocus();
            QTest::keyClicks(d->tx_factor, QStringLiteral("01.05"));
            QCOMPARE(d->tx_factor->text(), QStringLiteral("1.5"));
            testenv::grabTo(d, QStringLiteral("movblo_e"));
            d->b_aceptar->click();
            QCOMPARE(d->tx_numero->currentText(), QString());
            QCOMPARE(fx_.server().executions(QStringLiteral("actblv")), 3);
        });
        const QStringList now = stored(fx_.server());
        for (const char* code : {"001", "002", "003"})
            QVERIFY(now.contains(QStringLiteral("%1|4*5|1200000000|15").arg(QString::fromLatin1(code))));
        QVERIFY(itemOf(w->lista, "001", "4*5"));
    }

    // Text pasted over a box's whole text goes in as the box's keys would type it, or
    // leaves the box as it was; the insert sends what the boxes hold.
    void pastedBoxes_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("row");  // lottery 001's stored block
        QTest::newRow("a number with a star") << "tx_numero" << "1*3" << "1*3" << "001|1*3|500000000|2";
        QTest::newRow("a number with a letter") << "tx_numero" << "12A" << "77" << "001|77|500000000|2";
        QTest::newRow("an amount") << "tx_monto" << "25" << "25" << "001|77|2500000000|2";
        QTest::newRow("letters for the amount") << "tx_monto" << "BAN" << "5" << "001|77|500000000|2";
        QTest::newRow("a factor") << "tx_factor" << "2.5" << "2.5" << "001|77|500000000|25";
        QTest::newRow("a factor below one") << "tx_factor" << "0.5" << "2" << "001|77|500000000|2";
        QTest::newRow("a factor in blanks") << "tx_factor" << " 1.5\n" << "1.5" << "001|77|500000000|15";
        QTest::newRow("an amount with a decimal comma") << "tx_monto" << "5,5" << "5.5" << "001|77|550000000|2";
        QTest::newRow("a factor with a decimal comma") << "tx_factor" << "2,5" << "2.5" << "001|77|500000000|25";
    }
    void pastedBoxes()
    {
        QFETCH(QString, box);
        QFETCH(QString, pasted);
        QFETCH(QString, held);
        QFETCH(QString, row);
        movblo* w = open();
        insertDialog(w, [&](movblo_e* d) {
            check(d, QStringLiteral("001"));
            QTest::keyClicks(d->tx_numero, QStringLiteral("77"));
            QTest::keyClicks(d->tx_monto, QStringLiteral("5"));
            QTest::keyClicks(d->tx_factor, QStringLiteral("2"));
            auto* target = d->findChild<QWidget*>(box);
            QVERIFY(target);
            auto* combo = qobject_cast<QComboBox*>(target);
            QLineEdit* edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(target);
            edit->selectAll();
            testenv::pasteInto(target, QStringLiteral("Ctrl+V"), pasted);
            QCOMPARE(edit->text(), held);
            d->b_aceptar->click();
        });
        QVERIFY(stored(fx_.server()).contains(row));
    }

    // A decimal comma typed into the amount (a quota box) and the factor, from the keyboard
    // or the keypad, is the point; where the display mode refuses the point, the comma too.
    void decimalCommaTyped_data()
    {
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("factor");
        QTest::addColumn<double>("quotient");  // JUGADA_SYS / SYSTEM_MOD
        QTest::addColumn<QString>("held");     // the two boxes' texts
        QTest::addColumn<QString>("row");      // lottery 001's stored block
        QTest::newRow("keyboard") << "5,5" << "2,5" << 1.0 << "5.5|2.5" << "001|77|550000000|25";
        QTest::newRow("keypad") << testenv::onKeypad("5,5") << testenv::onKeypad("2,5") << 1.0 << "5.5|2.5"
                                << "001|77|550000000|25";
        QTest::newRow("grouped: no comma in the amount") << testenv::onKeypad("5,5") << "2,5" << 1e6 << "55|2.5"
                                                         << "001|77|5500000000|25";
    }
    void decimalCommaTyped()
    {
        QFETCH(QString, amount);
        QFETCH(QString, factor);
        QFETCH(double, quotient);
        QFETCH(QString, held);
        QFETCH(QString, row);
        QString typed;
        insertInMode(quotient, [&](movblo_e* d) {
            QTest::keyClicks(d->tx_numero, QStringLiteral("77"));
            testenv::typeText(d->tx_monto, amount);
            testenv::typeText(d->tx_factor, factor);
            typed = d->tx_monto->text() + u'|' + d->tx_factor->text();
            d->b_aceptar->click();
        });
        QCOMPARE(typed, held);
        const QStringList now = stored(fx_.server());
        QVERIFY2(now.contains(row), qPrintable(now.join(u' ')));
    }

    // The amount box is a quota box: typing stops at the display mode's length and never
    // passes 10 characters.
    void amountBoxLength_data()
    {
        QTest::addColumn<double>("quotient");
        QTest::addColumn<int>("length");
        QTest::newRow("quotient 1: 4 characters") << 1.0 << 4;
        QTest::newRow("quotient 1000000: 10 characters") << 1e6 << 10;
        QTest::newRow("quotient 1000000000: still 10 characters") << 1e9 << 10;
    }
    void amountBoxLength()
    {
        QFETCH(double, quotient);
        QFETCH(int, length);
        QString typed;
        insertInMode(quotient, [&](movblo_e* d) {
            d->tx_monto->setFocus();
            QTest::keyClicks(d->tx_monto, QStringLiteral("12345678901234"));
            typed = d->tx_monto->text();
        });
        QCOMPARE(typed.size(), length);
    }

    void factorAndPickedSymbol()
    {
        movblo* w = open();
        insertDialog(w, [&](movblo_e* d) {
            check(d, QStringLiteral("040"));
            QCOMPARE(d->tx_numero->count(), 4);  // 0, 05, 11 and 99 have names
            QCOMPARE(d->tx_numero->itemText(1), QStringLiteral("05-LEON"));
            d->tx_numero->setCurrentIndex(1);
            d->tx_monto->setText(QStringLiteral("3"));
            d->tx_factor->setFocus();
            QTest::keyClicks(d->tx_factor, QStringLiteral("5"));
            d->b_aceptar->click();
            // Nothing checked sends nothing.
            check(d, QStringLiteral("040"), false);
            fx_.server().clearCounters();
            d->b_aceptar->click();
            QCOMPARE(fx_.server().executions(QStringLiteral("actblv")), 0);
            QCOMPARE(fx_.server().executions(QStringLiteral("dspblv")), 1);
        });
        QVERIFY(stored(fx_.server()).contains(QStringLiteral("040|05|300000000|5")));
    }

    void aFailedInsertStoresNone()
    {
        movblo* w = open();
        const QStringList before = stored(fx_.server());
        exec(fx_.server(), "CREATE TRIGGER refuse_002 BEFORE INSERT ON blocks WHEN NEW.codlot = '002' "
                             "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        insertDialog(w, [&](movblo_e* d) {
            for (const char* code : {"001", "002", "003"}) check(d, QString::fromLatin1(code));
            d->tx_numero->setEditText(QStringLiteral("987"));
            d->tx_monto->setText(QStringLiteral("1"));
            d->b_aceptar->click();
            QCOMPARE(d->tx_numero->currentText(), QString());
        });
        QCOMPARE(stored(fx_.server()), before);
        QCOMPARE(w->lista->topLevelItemCount(), 27);
    }
};

QTEST_MAIN(TestMovblo)
#include "tst_movblo.moc"
