// The sales monitor window against the stand-in, the server clock fixed.
#include "monitorfixture.h"
#include "support/datetyping.h"

using namespace salestest;
using operations::promnt;

namespace {
const QString kDay = QStringLiteral("2026-03-14");

void fixtureDay(server::Server& s)
{
    addTicket(s, kDay, "001", "09:00:00", "000001", {{"001", "TP", "123", 150}, {"010", "ZT", "123A", 200}});
    addTicket(s, kDay, "002", "09:30:00", "000001", {{"001", "TP", "123", 1000}, {"001", "TR", "99", 50}});
    addTicket(s, kDay, "001", "09:45:00", "000002", {{"001", "TR", "00", 300}, {"001", "TP", "007", 225}});
    addTicket(s, QStringLiteral("2026-03-13"), "001", "09:00:00", "000001", {{"001", "TP", "123", 9900}});
}

QList<int> enabledOptions(promnt* w)
{
    QList<int> out;
    for (int index : operations::kGameOptions)
        if (w->option(index)->isEnabled()) out << index;
    return out;
}
} // namespace

class TestPromnt : public QObject {
    Q_OBJECT
    MonitorFixture fx_;

private slots:
    void init()
    {
        fx_.start();
        fixtureDay(fx_.server());
    }
    void cleanup() { fx_.stop(); }

    void opensWithEverythingAtRest()
    {
        promnt* w = fx_.open();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Ventas en Línea"));
        QCOMPARE(w->lt_lote->currentText(), QStringLiteral("VENTA GLOBAL"));
        QCOMPARE(w->lt_vend->currentText(), QStringLiteral("VENTA GLOBAL"));
        // 099 sells no game and is not offered.
        QCOMPARE(w->lt_lote->count(), 17);
        QCOMPARE(w->lt_lote->itemText(1), QStringLiteral("001  ORIENTE 1 PM"));
        QCOMPARE(itemStarting(w->lt_lote, QStringLiteral("099")), -1);
        QCOMPARE(w->lt_vend->count(), 1 + int(testenv::agencyCodes(fx_.server()).size()));
        QCOMPARE(w->lt_vend->itemText(1), QStringLiteral("001  LA FORTUNA"));
        QVERIFY(enabledOptions(w).isEmpty());
        QCOMPARE(w->selectedOption(), -1);
        QVERIFY(!w->tx_num->isEnabled());
        QVERIFY(!w->tx_mon->isEnabled());
        QCOMPARE(core::boxColour(w->tx_num), core::kLockedColour);
        QCOMPARE(w->lista->count(), 0);
        QVERIFY(w->monitorReady());
        QVERIFY(w->timex->isActive());
        QCOMPARE(w->timex->interval(), 10000);
        QCOMPARE(w->tx_fech->date(), kWorkDate);
        QCOMPARE(w->lista->font().family(), QStringLiteral("Courier New"));
        QCOMPARE(w->lista->font().pointSizeF(), 9.75);
        QVERIFY(!w->lista->font().bold());
        testenv::grabTo(w, QStringLiteral("promnt_open"));
    }

    // In the main window of a 1280x800 screen the window is shortened to the client area:
    // its bottom edge shows, and its list scrolls instead.
    void fitsAShortScreen()
    {
        fx_.main->resize(1280, 800);
        QApplication::processEvents();
        promnt* w = fx_.open();
        QVERIFY(w);
        auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
        QVERIFY(frame);
        QTest::keyClick(w->lista, Qt::Key_Return);  // a refresh fills the list
        QApplication::processEvents();
        testenv::grabTo(fx_.main.get(), QStringLiteral("promnt_1280"));
        const int room = frame->mdiArea()->viewport()->height();
        QVERIFY2(frame->geometry().bottom() < room, qPrintable(QStringLiteral("%1 >= %2").arg(frame->geometry().bottom()).arg(room)));
        const QRect list(w->lista->mapTo(frame->mdiArea()->viewport(), QPoint(0, 0)), w->lista->size());
        QVERIFY(list.bottom() < room);
        QVERIFY2(w->lista->height() > 300, qPrintable(QString::number(w->lista->height())));  // still most of the window
    }

    void keysAndMenuItem()
    {
        promnt* w = fx_.open();
        QVERIFY(w);
        QTest::keyClick(w->lista, Qt::Key_Return);
        QStringList lines = listLines(w);
        QCOMPARE(lines.size(), 2 + 2 + 2);
        QVERIFY(lines.at(2).startsWith(QLatin1String("001 - ORIENTE 1 PM")));
        // The menu item again (F8) brings it forward without loading it again.
        const int loads = fx_.server().executions(QStringLiteral("dsxlot"));
        QVERIFY(core::invokeMenuHandler(QStringLiteral("pro_mnt")));
        QCOMPARE(core::existing<promnt>(), w);
        QCOMPARE(fx_.server().executions(QStringLiteral("dsxlot")), loads);
        QCOMPARE(listLines(w), lines);
        QPointer<promnt> guard(w);
        QTest::keyClick(w->lista, Qt::Key_Escape);
        QTRY_VERIFY(guard.isNull());
    }

    void lotteryOptions_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QList<int>>("enabled");
        QTest::addColumn<int>("chosen");
        QTest::addColumn<int>("length");
        QTest::newRow("only triple") << "004" << QList<int>{0} << 0 << 3;
        QTest::newRow("triple and terminal") << "001" << QList<int>{0, 1} << 0 << 3;
        QTest::newRow("codsit with terminal: tripleta") << "032" << QList<int>{6} << 6 << 2;
        QTest::newRow("zodiacal only") << "011" << QList<int>{3, 4} << 3 << 3;
        QTest::newRow("doblete") << "030" << QList<int>{5} << 5 << 4;
    }
    void lotteryOptions()
    {
        QFETCH(QString, code);
        QFETCH(QList<int>, enabled);
        QFETCH(int, chosen);
        QFETCH(int, length);
        promnt* w = fx_.open();
        QVERIFY(w);
        chooseLottery(w, code);
        QCOMPARE(enabledOptions(w), enabled);
        QCOMPARE(w->selectedOption(), chosen);
        QVERIFY(w->tx_num->isEnabled());
        QCOMPARE(core::boxColour(w->tx_num), core::kOpenColour);
        // The number box takes the option's length.
        w->tx_num->setFocus();
        QTest::keyClicks(w->tx_num, QStringLiteral("123456789"));
        QCOMPARE(w->tx_num->text().size(), length);
        QVERIFY(w->lista->count() > 0);
        // Back to every lottery: options off, boxes grey, typed text kept.
        choose(w->lt_lote, 0);
        QVERIFY(enabledOptions(w).isEmpty());
        QCOMPARE(w->selectedOption(), -1);
        QVERIFY(!w->tx_num->isEnabled());
        QCOMPARE(w->tx_num->text().size(), length);
    }

    void numberBoxesTakeDigitsOnly()
    {
        promnt* w = fx_.open();
        chooseLottery(w, QStringLiteral("001"));
        w->tx_mon->setFocus();
        QTest::keyClicks(w->tx_mon, QStringLiteral("1a2.3"));
        QCOMPARE(w->tx_mon->text(), QStringLiteral("123"));
        // Typing refreshes nothing.
        const int calls = fx_.server().executions(QStringLiteral("promnv"));
        QTest::keyClicks(w->tx_num, QStringLiteral("12"));
        QCOMPARE(fx_.server().executions(QStringLiteral("promnv")), calls);
    }

    // The lottery and agency lists take no typing in any form; the arrow keys still choose.
    void pickListsRefuseEveryEdit_data() { testenv::addEditAttempts(); }
    void pickListsRefuseEveryEdit()
    {
        QFETCH(QString, attempt);
        promnt* w = fx_.open();
        QVERIFY(w);
        for (QComboBox* box : {w->lt_lote, w->lt_vend}) {
            QVERIFY(testenv::focusBox(box));
            box->lineEdit()->selectAll();
            testenv::attemptEdit(box, attempt);
            QCOMPARE(box->currentText(), QStringLiteral("VENTA GLOBAL"));
            QCOMPARE(box->currentIndex(), 0);
        }
        QTest::keyClick(w->lt_lote, Qt::Key_Down);
        QCOMPARE(w->lt_lote->currentText(), QStringLiteral("001  ORIENTE 1 PM"));
    }

    // A key typed over any selection replaces the whole text.
    void typingOverASelectionReplacesTheText_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("expected");
        QTest::newRow("digit") << int(Qt::Key_9) << "9";
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << "";
        QTest::newRow("letter") << int(Qt::Key_A) << "1234";
    }
    void typingOverASelectionReplacesTheText()
    {
        QFETCH(int, key);
        QFETCH(QString, expected);
        promnt* w = fx_.open();
        chooseLottery(w, QStringLiteral("030"));
        for (QLineEdit* box : {w->tx_num, w->tx_mon}) {
            QVERIFY(testenv::focusBox(box));
            box->setText(QStringLiteral("1234"));
            box->setSelection(1, 2);
            QTest::keyClick(box, Qt::Key(key));
            QCOMPARE(box->text(), expected);
        }
    }

    void ticketList()
    {
        promnt* w = fx_.open();
        chooseLottery(w, QStringLiteral("001"));
        w->tx_num->setText(QStringLiteral("123"));
        QTest::keyClick(w->tx_num, Qt::Key_Return);
        const QStringList lines = listLines(w);
        QCOMPARE(lines.size(), 5 + 2 + 1 + 1);
        QCOMPARE(lines.at(0), QStringLiteral("Lotería : 001  ORIENTE 1 PM - ABIERTA        "));
        QCOMPARE(lines.at(1), QStringLiteral("Número  : 123 (2 tickets)          ") + QString(18, u' ')
                                  + QStringLiteral("Total :     12.00"));
        QCOMPARE(lines.at(5), QStringLiteral("001 - LA FORTUNA                      000001      09:00:00        1.50"));
        QCOMPARE(lines.at(6), QStringLiteral("002 - EL TREBOL                       000001      09:30:00       10.00"));
        QCOMPARE(lines.at(7), QString());
        QCOMPARE(lines.at(8), QStringLiteral(" "));
        testenv::grabTo(w, QStringLiteral("promnt_tickets"));
        QCOMPARE(w->lotteryCriterion(), QVariant(QStringLiteral("001")));
    }

    void zeroIsSentAsNinetyNine_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("ticketLine");
        QTest::newRow("0 as 99") << "0" << "002 - EL TREBOL                       000001      09:30:00        0.50";
        QTest::newRow("00 unchanged") << "00" << "001 - LA FORTUNA                      000002      09:45:00        3.00";
    }
    void zeroIsSentAsNinetyNine()
    {
        QFETCH(QString, typed);
        QFETCH(QString, ticketLine);
        promnt* w = fx_.open();
        chooseLottery(w, QStringLiteral("001"));
        w->option(1)->click();
        w->tx_num->setText(typed);
        w->b_aceptar_Click();
        const QStringList lines = listLines(w);
        QVERIFY(lines.at(1).startsWith(QStringLiteral("Número  : ") + typed + QStringLiteral(" (1 tickets)")));
        QCOMPARE(lines.at(5), ticketLine);
    }

    void stateWordFollowsTheDrawAndTheDate()
    {
        promnt* w = fx_.open();
        chooseLottery(w, QStringLiteral("001"));
        QVERIFY(listLines(w).at(0).contains(QLatin1String("- ABIERTA")));
        fx_.server().setClock(QDateTime(kWorkDate, QTime(13, 0, 0)));
        w->timex_Timer();
        QVERIFY(listLines(w).at(0).contains(QLatin1String("- CERRADA")));
        fx_.server().setClock(QDateTime(kWorkDate, QTime(10, 0, 0)));
        w->tx_fech->setDateFromCode(kWorkDate.addDays(-1));
        w->tx_fech_Change();
        const QStringList lines = listLines(w);
        QVERIFY(lines.at(0).contains(QLatin1String("- CERRADA")));
        QVERIFY(lines.at(1).endsWith(QLatin1String("99.00")));
    }

    // A tick while a date is half typed lists the date last completed: the date then
    // completed, whichever it is, is what the list answers at once.
    void aTickWhileADateIsTyped_data() { testenv::addTickWhileTypingRows(kWorkDate); }
    void aTickWhileADateIsTyped()
    {
        promnt* w = fx_.open();
        w->b_aceptar_Click();
        testenv::typeAroundATick(
            w->tx_fech, [w] { w->timex_Timer(); }, [w] { return listLines(w); }, [w] { w->tx_fech_Change(); });
    }

    void gridOfTheChosenLottery()
    {
        promnt* w = fx_.open();
        chooseLottery(w, QStringLiteral("001"));
        const QStringList lines = listLines(w);
        QCOMPARE(lines.size(), 3 + 1 + 1);
        QCOMPARE(lines.at(3), QStringLiteral("007 ->     2.25    123 ->    11.50"));
        QVERIFY(lines.at(1).startsWith(QLatin1String("Agencia : VENTA GLOBAL")));
        // An agency narrows it.
        choose(w->lt_vend, itemStarting(w->lt_vend, QStringLiteral("002")));
        QCOMPARE(listLines(w).at(3), QStringLiteral("123 ->    10.00"));
        QVERIFY(listLines(w).at(1).startsWith(QLatin1String("Agencia : 002  EL TREBOL")));
    }

    void refreshKeepsTheLineIndex()
    {
        promnt* w = fx_.open();
        w->b_aceptar_Click();
        w->lista->setCurrentRow(3);
        w->timex_Timer();
        QCOMPARE(w->lista->currentRow(), 3);
        QCOMPARE(w->lista->selectedItems().size(), 1);
        // A shorter text selects nothing.
        w->lista->setCurrentRow(5);
        chooseLottery(w, QStringLiteral("004"));
        QVERIFY(w->lista->selectedItems().isEmpty());
    }

    void drillDownFromTheTable()
    {
        promnt* w = fx_.open();
        w->b_aceptar_Click();
        QCOMPARE(listLines(w).size(), 6);
        // Header and footer lines do nothing.
        for (int line : {0, 1, 4, 5}) {
            w->lista->setCurrentRow(line);
            w->lista_DblClick();
            QCOMPARE(w->lt_lote->currentText(), QStringLiteral("VENTA GLOBAL"));
        }
        w->lista->setCurrentRow(3);
        w->lista_DblClick();
        QCOMPARE(w->lt_lote->currentText(), QStringLiteral("010  ZODIACAL TARDE"));
        QCOMPARE(w->selectedOption(), 0);
        QVERIFY(listLines(w).at(1).contains(QLatin1String("Total Triple :")));
        testenv::grabTo(w, QStringLiteral("promnt_grid"));
        // In the grid a double click does nothing.
        w->lista->setCurrentRow(3);
        w->lista_DblClick();
        QCOMPARE(w->lt_lote->currentText(), QStringLiteral("010  ZODIACAL TARDE"));
    }

    void lostConnectionAndRecovery()
    {
        promnt* w = fx_.open();
        w->b_aceptar_Click();
        ui::test::reset();
        fx_.server().setEndpoint(QString::fromLatin1(server::demo::kAddress), QString::fromLatin1(server::demo::kPort), false);
        w->timex_Timer();
        EXPECT_ONE_MESSAGE(QStringLiteral("No hay conexión con el servidor.") + QString(10, u' '), ui::Icon::Critical);
        const QStringList lost = {QStringLiteral("<no hay conexión con el servidor>"), QString(), QString()};
        QCOMPARE(listLines(w), lost);
        QVERIFY(w->timex->isActive());
        w->timex_Timer();
        QCOMPARE(listLines(w), lost);
        QCOMPARE(int(ui::test::messages().size()), 1);
        // Back up: the first tick reopens the connection, the next shows data again.
        fx_.server().setEndpoint(QString::fromLatin1(server::demo::kAddress), QString::fromLatin1(server::demo::kPort), true);
        w->timex_Timer();
        w->timex_Timer();
        QCOMPARE(listLines(w).size(), 6);
        QCOMPARE(int(ui::test::messages().size()), 1);
        QCOMPARE(core::connectionLost, 0);
    }

    void aWindowWhoseLoadFailedSendsNothing()
    {
        fx_.server().setEndpoint(QString::fromLatin1(server::demo::kAddress), QString::fromLatin1(server::demo::kPort), false);
        promnt* w = fx_.open();
        QVERIFY(w);
        QCOMPARE(int(ui::test::messages().size()), 1);
        QVERIFY(!w->monitorReady());
        QCOMPARE(w->lt_lote->count(), 0);
        fx_.server().setEndpoint(QString::fromLatin1(server::demo::kAddress), QString::fromLatin1(server::demo::kPort), true);
        fx_.server().clearCounters();
        QTest::keyClick(w->lista, Qt::Key_Return);
        w->timex_Timer();
        QCOMPARE(fx_.server().executions(QStringLiteral("stalot")), 0);
        QCOMPARE(fx_.server().executions(QStringLiteral("promnv")), 0);
        QCOMPARE(listLines(w), (QStringList{QStringLiteral("<no hay conexión con el servidor>"), QString(), QString()}));
        QVERIFY(!w->timex->isActive());
    }
};

QTEST_MAIN(TestPromnt)
#include "tst_promnt.moc"
