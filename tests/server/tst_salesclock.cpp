// What has happened by the server clock, read at one instant: a clock that moves between two
// reads of the same call (across midnight, across an hour) gives every rule over the tickets,
// and every figure of the reconciliation, what the clock standing at the call's start gives.
#include "support/testenv.h"

#include "core/dbcall.h"
#include "core/globals.h"
#include "server/operations.h"
#include "server/salesclock.h"

#include <QDate>

using db::DataType;

namespace {

const QDate kDay(2026, 3, 10);
constexpr qint64 kUnit = 100000000;

void exec(server::Server& s, const QString& sql, const QVariantList& binds = {})
{
    s.run([&](server::Call& c) { c.exec(sql, binds); });
}

// Agency 001's tickets: one a play, each of kDay but the last.
void sell(server::Server& s)
{
    struct Sale {
        int id;
        QDate day;
        const char* time;
        const char* game;
        double amount;
        double prize;
        const char* known;  // horpre
        const char* paid;   // horpag
    };
    const Sale sales[] = {
        {1, kDay, "10:00:00", "TP", 60, 50, "12:00:00", "13:00:00"},
        {2, kDay, "16:30:00", "TR", 20, 0, nullptr, nullptr},
        {3, kDay, "17:00:00", "TP", 7, 4, "17:00:00", "17:00:00"},
        {4, kDay, "23:59:59", "TP", 5, 0, nullptr, nullptr},
        {5, kDay.addDays(1), "00:00:00", "TP", 3, 0, nullptr, nullptr},
    };
    for (const Sale& t : sales) {
        const QString day = t.day.toString(Qt::ISODate);
        const auto text = [](const char* s) { return s ? QVariant(QString::fromLatin1(s)) : QVariant(); };
        exec(s,
             "INSERT INTO tickets (id, grp, fecha, numtik, codven, hormov, anulado, premio, pagado, horpre, horpag) "
             "VALUES (?, 'B01', ?, ?, '001', ?, 0, ?, ?, ?, ?)",
             {t.id, day, QString::number(t.id), t.time, qint64(t.prize * kUnit), t.paid ? 1 : 0, text(t.known), text(t.paid)});
        exec(s,
             "INSERT INTO plays (ticket, grp, fecha, hormov, codven, codlot, game, numero, monto) "
             "VALUES (?, 'B01', ?, ?, '001', '001', ?, '123', ?)",
             {t.id, day, t.time, t.game, qint64(t.amount * kUnit)});
    }
}

// The rows of a procedure's answer, the named fields of each joined by "|".
QStringList answer(core::Call& c, const QStringList& fields)
{
    QStringList rows;
    if (!c.run()) return {QStringLiteral("failed: ") + c.error().text};
    while (c.next()) {
        QStringList row;
        for (const QString& f : fields) row << c.field(f).toString();
        rows << row.join(QLatin1Char('|'));
    }
    return rows;
}

// Everything that reads kDay's tickets by the clock, one call each, each started with the
// clock at `at`.
QStringList figures(server::Server& s, const QTime& at)
{
    QStringList out;
    s.setClock(QDateTime(kDay, at));
    s.run([&](server::Call& c) {
        using namespace server::sales;
        QSqlQuery q = c.exec(QStringLiteral("SELECT COUNT(*), SUM(%1), SUM(%2) FROM tickets t WHERE t.fecha = ? AND %3")
                                 .arg(prizeSql(QStringLiteral("t")), paidSql(QStringLiteral("t")), soldSql(QStringLiteral("t"))),
                             {kDay.toString(Qt::ISODate)});
        if (q.next())
            out << QStringLiteral("sold %1, prizes %2, paid %3").arg(q.value(0).toString(), q.value(1).toString(),
                                                                     q.value(2).toString());
    });
    s.setClock(QDateTime(kDay, at));
    core::Call list(QStringLiteral("dspluv"));
    list.in("p1", DataType::Char, 10, kDay.toString(Qt::ISODate)).in("p2", DataType::Char, 3, "001");
    list.in("p3", DataType::Char, 3, core::groupCode);
    out << answer(list, {"codven", "deuda", "cuenta", "total"});
    s.setClock(QDateTime(kDay, at));
    core::Call account(QStringLiteral("dspclv"));
    account.in("p1", DataType::Char, 10, kDay.toString(Qt::ISODate)).in("p2", DataType::Char, 3, "001");
    out << answer(account, {"xloteria", "xmonto", "xcomision", "xpremio", "xtotal"});
    return out;
}

} // namespace

class TestSalesClock : public QObject {
    Q_OBJECT
    std::unique_ptr<testenv::Env> env_;

private slots:
    void initTestCase()
    {
        server::sales::setDemoDays(false);
        env_ = std::make_unique<testenv::Env>();
        env_->logIn(QStringLiteral("B01"), QStringLiteral("BANCA DEMO"));
        sell(env_->server());
    }
    void cleanupTestCase() { env_.reset(); }
    void cleanup() { env_->server().setClockStep(0); }

    void oneInstantPerCall_data()
    {
        QTest::addColumn<QTime>("at");
        QTest::addColumn<QString>("sold");      // the tickets' own row of the figures
        QTest::addColumn<QStringList>("played");  // the account's two games, TP and TR
        QTest::newRow("a read crosses midnight")
            << QTime(23, 59, 59, 500) << "sold 4, prizes 5400000000, paid 2" << QStringList{"7200000000", "2000000000"};
        QTest::newRow("a read crosses an hour")
            << QTime(16, 59, 59, 500) << "sold 2, prizes 5000000000, paid 1" << QStringList{"6000000000", "2000000000"};
    }
    void oneInstantPerCall()
    {
        QFETCH(QTime, at);
        QFETCH(QString, sold);
        QFETCH(QStringList, played);
        server::Server& s = env_->server();
        const QStringList standing = figures(s, at);
        QCOMPARE(standing.value(0), sold);
        QCOMPARE(standing.size(), 4);  // the tickets' row, the agency's figures, its account's two games
        QCOMPARE((QStringList{standing[2].section(QLatin1Char('|'), 1, 1), standing[3].section(QLatin1Char('|'), 1, 1)}), played);
        // Each read a second on from the last: a call's second read is past the moment.
        s.setClockStep(1000);
        QCOMPARE(figures(s, at), standing);
    }
};

QTEST_MAIN(TestSalesClock)
#include "tst_salesclock.moc"
