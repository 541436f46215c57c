// The winning numbers window against the stand-in, and its row cells as a table.
#include "core/dates.h"
#include "core/look.h"
#include "core/mainwindow.h"
#include "core/signos.h"
#include "core/windows.h"
#include "operations/movprm.h"
#include "operations/winnerrows.h"
#include "salesfixture.h"
#include "support/datetyping.h"

#include <QHeaderView>
#include <QTimer>
#include <QTreeWidget>

using namespace salestest;
using operations::movprm;

namespace {
const QDate kWorkDate(2026, 3, 14);
const QString kDay = QStringLiteral("2026-03-14");

QStringList row(QTreeWidget* list, int i)
{
    QStringList out;
    for (int c = 0; c < 5; ++c) out << list->topLevelItem(i)->text(c);
    return out;
}
int rowOfCode(QTreeWidget* list, const QString& code)
{
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0).trimmed() == code) return i;
    return -1;
}
} // namespace

class TestMovprm : public QObject {
    Q_OBJECT
    testenv::MainFixture fx_;

    movprm* open() { return openFromMenu<movprm>(QStringLiteral("mov_prm")); }
    void setSymbols()
    {
        core::symbolCodes = {7, 7, 7, 8, 8};
        core::symbolNumbers = {QStringLiteral("0"), QStringLiteral("99"), QStringLiteral("05"), QStringLiteral("0"),
                               QStringLiteral("99")};
        core::symbolNames = {QStringLiteral("BALLENA"), QStringLiteral("BALLENA"), QStringLiteral("LEON"),
                             QStringLiteral("DELFIN"), QStringLiteral("PERRO")};
    }

private slots:
    void initTestCase() { core::cargar_signos(); }
    void init()
    {
        fx_.startMain();
        fx_.env->logIn(QStringLiteral("B01"), QStringLiteral("BANCA DEMO"));
        core::workDate = kWorkDate;
        fx_.server().setClock(QDateTime(kWorkDate, QTime(10, 0, 0)));
    }
    void cleanup() { fx_.stop(); }

    void cells_data()
    {
        QTest::addColumn<QVariant>("codsim");
        QTest::addColumn<QVariant>("codrul");
        QTest::addColumn<QVariant>("codzod");
        QTest::addColumn<QVariant>("numpre");
        QTest::addColumn<QVariant>("status");
        QTest::addColumn<QStringList>("cells");
        const QVariant none(0);
        QTest::newRow("symbol 0a") << none << QVariant(7) << none << QVariant("0a") << QVariant(2)
                                   << QStringList{"0-BALLENA   ", "", "Procesado"};
        QTest::newRow("99 named like 0") << none << QVariant(7) << none << QVariant("99") << QVariant(1)
                                         << QStringList{"0-BALLENA   ", "", "Por Procesar"};
        QTest::newRow("99 named apart") << none << QVariant(8) << none << QVariant("99") << QVariant(4)
                                        << QStringList{"99-PERRO     ", "", "En Proceso"};
        QTest::newRow("99 not named") << none << QVariant(9) << none << QVariant("99") << QVariant(3)
                                      << QStringList{"99-          ", "", "-"};
        QTest::newRow("symbol table before animals") << QVariant(1) << QVariant(7) << none << QVariant("05") << QVariant(0)
                                                     << QStringList{"05-LEON      ", "", "No Procesado"};
        QTest::newRow("animal 2") << QVariant(1) << none << none << QVariant("05") << QVariant(2)
                                  << QStringList{"05-Arana", "", "Procesado"};
        QTest::newRow("animal 4") << QVariant(1) << none << none << QVariant("0512") << QVariant(2)
                                  << QStringList{"05-Arana / 12-Mariposa", "", "Procesado"};
        QTest::newRow("animal 6, names cut to 5") << QVariant(1) << none << none << QVariant("051224") << QVariant(2)
                                                  << QStringList{"05-Arana / 12-Marip / 24-Pesca", "", "Procesado"};
        QTest::newRow("animal of three digits") << QVariant(1) << none << none << QVariant("051") << QVariant(2)
                                                << QStringList{"", "", "Procesado"};
        QTest::newRow("animal of five digits") << QVariant(1) << none << none << QVariant("05122") << QVariant(2)
                                               << QStringList{"", "", "Procesado"};
        QTest::newRow("animal part 00") << QVariant(1) << none << none << QVariant("00") << QVariant(2)
                                        << QStringList{"00-", "", "Procesado"};
        QTest::newRow("zodiac sign") << none << none << QVariant(1) << QVariant("123A") << QVariant(2)
                                     << QStringList{"123", "Aries      ", "Procesado"};
        QTest::newRow("cacho sign") << none << none << QVariant(2) << QVariant("123A") << QVariant(2)
                                    << QStringList{"123", "MedioCacho ", "Procesado"};
        QTest::newRow("unknown sign") << none << none << QVariant(1) << QVariant("123Z") << QVariant(2)
                                      << QStringList{"123", QString(11, u' '), "Procesado"};
        QTest::newRow("terminal zodiacal whole") << none << none << QVariant(1) << QVariant("12A") << QVariant(2)
                                                 << QStringList{"12A", "", "Procesado"};
        QTest::newRow("status 5") << none << none << none << QVariant("123") << QVariant(5) << QStringList{"123", "", ""};
        QTest::newRow("status null") << none << none << none << QVariant("123") << QVariant() << QStringList{"123", "", ""};
        QTest::newRow("no number, a status") << none << none << none << QVariant("") << QVariant(2)
                                             << QStringList{"", "", ""};
    }
    void cells()
    {
        QFETCH(QVariant, codsim);
        QFETCH(QVariant, codrul);
        QFETCH(QVariant, codzod);
        QFETCH(QVariant, numpre);
        QFETCH(QVariant, status);
        QFETCH(QStringList, cells);
        setSymbols();
        const auto c = operations::winningCells({"001", "X", codsim, codrul, codzod, numpre, status});
        QCOMPARE((QStringList{c.number, c.sign, c.status}), cells);
    }

    void listsTheDayAndFollowsTheClock()
    {
        movprm* w = open();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Números Premiados"));
        QCOMPARE(w->tx_fech->date(), kWorkDate);
        QVERIFY(w->timex->isActive());
        QCOMPARE(w->timex->interval(), 30000);
        QCOMPARE(w->lista->topLevelItemCount(), 17);
        // 10:00: the 09:00 animal draw shows, the 13:00 triple does not yet.
        const int animal = rowOfCode(w->lista, QStringLiteral("050"));
        const int triple = rowOfCode(w->lista, QStringLiteral("001"));
        QVERIFY(!row(w->lista, animal).at(2).isEmpty());
        QCOMPARE(row(w->lista, animal).at(4), QStringLiteral("Procesado"));
        QCOMPARE(row(w->lista, triple).mid(2), (QStringList{"", "", ""}));
        // A tick keeps the selected position and scrolls to it.
        w->lista->setCurrentItem(w->lista->topLevelItem(triple));
        fx_.server().setClock(QDateTime(kWorkDate, QTime(13, 0, 30)));
        w->timex_Timer();
        QCOMPARE(w->lista->indexOfTopLevelItem(w->lista->currentItem()), triple);
        QCOMPARE(w->lista->selectedItems().size(), 1);
        const QString number = row(w->lista, triple).at(2);
        QCOMPARE(number.size(), 3);
        QCOMPARE(row(w->lista, triple).at(4), QStringLiteral("Por Procesar"));
        fx_.server().setClock(QDateTime(kWorkDate, QTime(13, 6, 0)));
        w->timex_Timer();
        QCOMPARE(row(w->lista, triple).at(4), QStringLiteral("En Proceso"));
        fx_.server().setClock(QDateTime(kWorkDate, QTime(13, 11, 0)));
        w->timex_Timer();
        QCOMPARE(row(w->lista, triple).at(2), number);
        QCOMPARE(row(w->lista, triple).at(4), QStringLiteral("Procesado"));
        testenv::grabTo(w, QStringLiteral("movprm"));
    }

    void nameColumnByRowCount_data()
    {
        QTest::addColumn<int>("extra");
        QTest::addColumn<int>("width");
        QTest::newRow("25 rows") << 8 << 2300;
        QTest::newRow("26 rows") << 9 << 2060;
    }
    void nameColumnByRowCount()
    {
        QFETCH(int, extra);
        QFETCH(int, width);
        // Lotteries without a draw of their own yet count as rows too.
        for (int i = 0; i < extra; ++i) {
            const QString code = QStringLiteral("X%1").arg(i, 2, 10, QLatin1Char('0'));
            exec(fx_.server(), "INSERT INTO lotteries (codlot, nomlot, hordra) VALUES (?, 'EXTRA', '23:00')", {code});
            exec(fx_.server(), "INSERT INTO group_lotteries (grp, codlot) VALUES ('B01', ?)", {code});
        }
        movprm* w = open();
        QCOMPARE(w->lista->topLevelItemCount(), 17 + extra);
        QCOMPARE(w->lista->columnWidth(1), core::px(width));
    }

    void aDateWithoutResults()
    {
        movprm* w = open();
        w->tx_fech->setDateFromCode(kWorkDate.addDays(5));
        w->tx_fech_Change();
        for (int i = 0; i < w->lista->topLevelItemCount(); ++i) QCOMPARE(row(w->lista, i).at(2), QString());
        QVERIFY(ui::test::messages().empty());
        w->timex_Timer();
        QVERIFY(w->lista->selectedItems().isEmpty());
    }

    void typingADateLoadsOnce()
    {
        movprm* w = open();
        fx_.server().clearCounters();
        w->tx_fech->setFocus();
        w->tx_fech->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(w->tx_fech, QStringLiteral("13"));
        QTest::keyClicks(w->tx_fech, QStringLiteral("03"));
        QTest::keyClicks(w->tx_fech, QStringLiteral("2026"));
        QCOMPARE(w->tx_fech->date(), QDate(2026, 3, 13));
        QCOMPARE(fx_.server().executions(QStringLiteral("dstprm")), 1);
        QCOMPARE(row(w->lista, rowOfCode(w->lista, QStringLiteral("001"))).at(4), QStringLiteral("Procesado"));
    }

    // A day that does not exist is not taken: the box keeps its day and nothing is loaded.
    void typingAnImpossibleDateLoadsNothing()
    {
        movprm* w = open();
        const QStringList shown = testenv::columnTexts(w->lista, 0);
        fx_.server().clearCounters();
        w->tx_fech->setFocus();
        w->tx_fech->setSelectedSection(QDateTimeEdit::DaySection);
        QTest::keyClicks(w->tx_fech, QStringLiteral("31022026"));
        QTest::keyClick(w->tx_fech, Qt::Key_Return);
        QCOMPARE(w->tx_fech->date(), kWorkDate);
        QCOMPARE(w->tx_fech->text(), core::showDate(kWorkDate));
        QCOMPARE(fx_.server().executions(QStringLiteral("dstprm")), 0);
        QCOMPARE(testenv::columnTexts(w->lista, 0), shown);
    }

    // A tick while a date is half typed lists the date last completed: the date then
    // completed, whichever it is, is what the list answers at once.
    void aTickWhileADateIsTyped_data() { testenv::addTickWhileTypingRows(kWorkDate); }
    void aTickWhileADateIsTyped()
    {
        movprm* w = open();
        const auto rows = [w] {
            QStringList out;
            for (int i = 0; i < w->lista->topLevelItemCount(); ++i) out << row(w->lista, i).join(u'|');
            return out;
        };
        testenv::typeAroundATick(w->tx_fech, [w] { w->timex_Timer(); }, rows, [w] { w->tx_fech_Change(); });
    }

    void lostConnectionKeepsTheRows()
    {
        movprm* w = open();
        const QStringList first = row(w->lista, 0);
        fx_.server().setEndpoint(QString::fromLatin1(server::demo::kAddress), QString::fromLatin1(server::demo::kPort), false);
        w->timex_Timer();
        QCOMPARE(int(ui::test::messages().size()), 1);
        QCOMPARE(w->lista->topLevelItemCount(), 17);
        QCOMPARE(row(w->lista, 0), first);
        w->timex_Timer();
        QCOMPARE(int(ui::test::messages().size()), 1);
        fx_.server().setEndpoint(QString::fromLatin1(server::demo::kAddress), QString::fromLatin1(server::demo::kPort), true);
        exec(fx_.server(), "DELETE FROM group_lotteries WHERE grp = 'B01' AND codlot = '099'");
        w->timex_Timer();  // reopens the connection
        w->timex_Timer();
        QCOMPARE(w->lista->topLevelItemCount(), 16);
    }

    void aTickUnderTheLoadsMessageStartsNoSecondLoad()
    {
        movprm* w = open();
        fx_.server().clearCounters();
        fx_.server().failProcedure(QStringLiteral("dstprm"));
        bool ticked = false;
        ui::test::duringNextMessage([&] {
            ticked = QMetaObject::invokeMethod(w->timex, "timeout", Qt::DirectConnection);
        });
        w->tx_fech->setDateFromCode(kWorkDate.addDays(-1));
        w->tx_fech_Change();
        QVERIFY(ticked);
        QCOMPARE(int(ui::test::messages().size()), 1);
        // The load and its retry; no third execution from the tick.
        QCOMPARE(fx_.server().executions(QStringLiteral("dstprm")), 2);
        QCOMPARE(w->lista->topLevelItemCount(), 17);
    }
};

QTEST_MAIN(TestMovprm)
#include "tst_movprm.moc"
