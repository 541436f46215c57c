// The sales monitor on the demo day the stand-in generates: the figures move with the
// server clock, as in the running demo.
#include "monitorfixture.h"

#include <QRegularExpression>

#include <cmath>

using namespace salestest;
using operations::promnt;

namespace {
int ticketCount(promnt* w)
{
    const auto m = QRegularExpression(QStringLiteral("\\((\\d+) tickets\\)")).match(w->lista->item(1)->text());
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}
} // namespace

class TestPromntDemo : public QObject {
    Q_OBJECT
    MonitorFixture fx_;

private slots:
    void init() { fx_.start(true); }
    void cleanup() { fx_.stop(); }

    void theDemoDayMovesWithTheClock()
    {
        fx_.server().setClock(QDateTime(kWorkDate, QTime(11, 0, 0)));
        server::sales::DayPlan plan;
        fx_.server().run([&](server::Call& c) { plan = server::sales::planOf(c, QStringLiteral("B01"), kWorkDate); });
        promnt* w = fx_.open();
        QVERIFY(w);

        // Every lottery: the totals line grows.
        w->b_aceptar_Click();
        const QString totals = listLines(w).last();
        QVERIFY(totals.startsWith(QLatin1String("TOTALES : ")));
        fx_.server().advanceClock(10);
        w->timex_Timer();
        QVERIFY(listLines(w).last() != totals);

        // The hot lottery's grid moves too.
        chooseLottery(w, plan.hotLottery);
        const QString grid = listLines(w).at(1);
        fx_.server().advanceClock(10);
        w->timex_Timer();
        QVERIFY(listLines(w).at(1) != grid);

        // The hot number's ticket list grows between two refreshes ten seconds apart.
        w->tx_num->setText(plan.hotNumber);
        w->b_aceptar_Click();
        const int before = ticketCount(w);
        QVERIFY(before > 0);
        fx_.server().advanceClock(10);
        w->timex_Timer();
        QVERIFY(ticketCount(w) > before);
        QVERIFY(listLines(w).at(0).contains(QLatin1String(" - ABIERTA")));

        // Across its draw time the lottery closes.
        fx_.server().setClock(QDateTime(kWorkDate, QTime(21, 59, 59)));
        w->timex_Timer();
        QVERIFY(listLines(w).at(0).contains(QLatin1String("- ABIERTA")));
        fx_.server().setClock(QDateTime(kWorkDate, QTime(22, 0, 0)));
        w->timex_Timer();
        QVERIFY(listLines(w).at(0).contains(QLatin1String("- CERRADA")));

        // The day before was generated as well, and is closed.
        w->tx_fech->setDateFromCode(kWorkDate.addDays(-1));
        w->tx_fech_Change();
        QVERIFY(ticketCount(w) > 0);
        QVERIFY(listLines(w).at(0).contains(QLatin1String("- CERRADA")));
    }

    // A number's ticket list shows as its total the sum of its tickets' amounts as shown,
    // for the numbers of a lottery's triple.
    void aNumbersTotalIsItsTickets()
    {
        fx_.server().setClock(QDateTime(kWorkDate, QTime(23, 59, 59)));
        const MonitorAnswer grid = promnv(kWorkDate.toString(QStringLiteral("yyyy-MM-dd")), QStringLiteral("003"), {},
                                          QStringLiteral("TP"), qint64(0), {}, {QStringLiteral("numero")});
        QVERIFY(grid.ok);
        QVERIFY(grid.rows.size() > 100);
        promnt* w = fx_.open();
        QVERIFY(w);
        chooseLottery(w, QStringLiteral("003"));
        const QRegularExpression totalText(QStringLiteral("Total :\\s+(\\d+\\.\\d\\d)$"));
        const QRegularExpression rowText(QStringLiteral("^\\S{3} - .* \\d\\d:\\d\\d:\\d\\d\\s+(\\d+\\.\\d\\d)$"));
        const auto cents = [](const QString& amount) { return qint64(std::llround(amount.toDouble() * 100)); };
        for (int i = 0; i < grid.rows.size(); i += grid.rows.size() / 40) {
            const QString number = grid.rows.at(i).trimmed();
            w->tx_num->setText(number);
            w->b_aceptar_Click();
            const QStringList lines = listLines(w);
            const auto total = totalText.match(lines.value(1));
            QVERIFY2(total.hasMatch(), qPrintable(lines.value(1)));
            qint64 sum = 0;
            int rows = 0;
            for (const QString& line : lines) {
                const auto row = rowText.match(line);
                if (!row.hasMatch()) continue;
                sum += cents(row.captured(1));
                ++rows;
            }
            QCOMPARE(rows, ticketCount(w));
            QVERIFY2(cents(total.captured(1)) == sum, qPrintable(number + QStringLiteral(": ") + lines.value(1)));
        }
    }
};

QTEST_MAIN(TestPromntDemo)
#include "tst_promnt_demo.moc"
