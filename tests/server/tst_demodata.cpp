// The demo data fits the windows that show it: lottery names within the 15 characters the
// reports and the sales monitor give a name, bank names whole in the bank movements list, and
// every bank movement stored so that its type says which way it moves its account's balance.
#include "banking/bankfixture.h"
#include "banking/movbco.h"
#include "core/amounts.h"
#include "core/dbcall.h"
#include "operations/monitorlines.h"

#include <QSet>
#include <QStyle>

using banking::movbco;
using namespace banktest;
using testenv::column;

namespace {
QString iso(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// An account's balance at the end of a day, as the bank report gives it.
std::optional<qint64> balance(const QString& bank, const QDate& day)
{
    core::Call c(QStringLiteral("repbco"));
    c.in(QStringLiteral("p1"), db::DataType::Date, iso(day))
        .in(QStringLiteral("p2"), db::DataType::Date, iso(day))
        .in(QStringLiteral("p3"), db::DataType::Char, 3, bank)
        .in(QStringLiteral("p4"), db::DataType::Char, 3, bank)
        .in(QStringLiteral("p5"), db::DataType::Integer, 0)
        .in(QStringLiteral("p6"), db::DataType::Char, 3, kGroup);
    if (!c.run() || !c.next()) return std::nullopt;
    return c.field(QStringLiteral("monto")).toLongLong();
}

struct Movement {
    QString bank, type, number;
    qint64 amount;
};

// The group's movements of a day, as the bank movements list gets them.
QList<Movement> movementsOf(const QDate& day)
{
    core::Call c(QStringLiteral("dspmbc"));
    c.in(QStringLiteral("p1"), db::DataType::Char, 10, iso(day))
        .in(QStringLiteral("p2"), db::DataType::Char, 3, QStringLiteral("   "))
        .in(QStringLiteral("p3"), db::DataType::Char, 3, kGroup);
    QList<Movement> out;
    if (!c.run()) return out;
    while (c.next())
        out << Movement{c.text(QStringLiteral("codbco")), c.text(QStringLiteral("tipmov")),
                        c.text(QStringLiteral("nummov")).trimmed(), c.field(QStringLiteral("monto")).toLongLong()};
    return out;
}
} // namespace

class TestDemoData : public QObject {
    Q_OBJECT
    Fixture fx_;

private slots:
    void init()
    {
        fx_.start();
        core::workDate = QDate::currentDate();
    }
    void cleanup() { fx_.stop(); }

    void lotteryNamesFitFifteenCharacters()
    {
        const QStringList names = column(fx_.server(), QStringLiteral("SELECT nomlot FROM lotteries ORDER BY codlot"));
        QVERIFY(names.size() > 1);
        QSet<QString> cut;
        for (const QString& name : names) {
            QVERIFY2(name.size() <= 15, qPrintable(name));
            cut.insert(name.left(15));
        }
        QCOMPARE(cut.size(), names.size());

        // The monitor's all-lotteries table keeps every row under its heading.
        std::vector<operations::MonitorLotteryRow> rows;
        for (const QString& name : names)
            rows.push_back({QStringLiteral("001"), name, {qint64(core::SYSTEM_MOD), 0, 0, 0, 0, 0}});
        core::ReportBuffer b;
        operations::lotteryTableLines(b, rows);
        QCOMPARE(b.body.size(), names.size());
        const int width = int(b.header.last().size());  // its rule
        for (const QString& line : b.body)
            QVERIFY2(line.size() == width, qPrintable(line));
    }

    void bankNamesShowWholeInTheMovementsList_data()
    {
        QTest::addColumn<QString>("group");
        QTest::newRow("demo group") << kGroup;
        QTest::newRow("second group") << QStringLiteral("B02");
    }
    void bankNamesShowWholeInTheMovementsList()
    {
        QFETCH(QString, group);
        // One movement in each of the group's accounts, so that the list shows every account.
        exec(fx_.server(),
             QStringLiteral("INSERT INTO bank_movements (grp, codbco, fecha, tipmov, nummov, concep, monto, codven) "
                            "SELECT grp, codbco, ?, 'NC', 'X-' || codbco, 'PRUEBA', ?, '001' FROM bank_accounts "
                            "WHERE grp = ?"),
             {iso(core::workDate), qint64(core::SYSTEM_MOD), group});
        const QStringList accounts = column(
            fx_.server(), QStringLiteral("SELECT codbco || ' - ' || nombco FROM bank_accounts WHERE grp = ? ORDER BY codbco"),
            {group});
        QVERIFY(!accounts.isEmpty());
        movbco* w = fx_.open<movbco>(QStringLiteral("mov_bco"), group);
        QVERIFY(w);
        const QStringList shown = columnTexts(w->lista, 0);
        const int margin = w->lista->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, w->lista) + 1;
        const int room = w->lista->columnWidth(0);
        for (const QString& account : accounts) {
            QVERIFY2(shown.contains(account), qPrintable(account));  // not cut short
            const int needed = w->lista->fontMetrics().horizontalAdvance(account) + 2 * margin;
            QVERIFY2(needed <= room, qPrintable(QStringLiteral("%1: %2 > %3").arg(account).arg(needed).arg(room)));
        }
        grabTo(w, QStringLiteral("movbco_") + group);
    }

    // Each movement of the demo's two days moves its account's balance by its amount:
    // deposits and credit notes up, cheques and debit notes down.
    void movementsMoveTheBalanceTheirTypeSays()
    {
        fx_.env->bindSession(kGroup);
        const QList<Movement> moves = movementsOf(core::workDate) + movementsOf(core::workDate.addDays(-1));
        QVERIFY(!moves.isEmpty());
        QStringList seen;
        for (const Movement& m : moves) {
            const std::optional<qint64> before = balance(m.bank, core::workDate);
            exec(fx_.server(),
                 QStringLiteral("DELETE FROM bank_movements "
                                "WHERE grp = ? AND codbco = ? AND tipmov = ? AND nummov = ?"),
                 {kGroup, m.bank, m.type, m.number});
            const std::optional<qint64> after = balance(m.bank, core::workDate);
            QVERIFY(before && after);
            const bool lowers = m.type == QLatin1String("CH") || m.type == QLatin1String("ND");
            const qint64 moved = *before - *after;
            QVERIFY2(moved == (lowers ? -qAbs(m.amount) : qAbs(m.amount)),
                     qPrintable(QStringLiteral("%1 %2 %3 moved %4")
                                    .arg(m.bank, m.type, m.number, core::formato_monto(moved))));
            seen << m.type;
        }
        for (const char* type : {"DP", "CH", "NC", "ND"}) QVERIFY(seen.contains(QLatin1String(type)));
    }
};

QTEST_MAIN(TestDemoData)
#include "tst_demodata.moc"
