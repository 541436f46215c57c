#pragma once
// What the operations tests share: sales written straight into the stand-in, a log-in
// state, and calls of the stand-in's procedures as the windows send them.
#include "server/operations.h"
#include "support/mainfixture.h"
#include "support/standin.h"

namespace salestest {

inline constexpr qint64 kScale = 100000000;

using testenv::openFromMenu;

struct Play {
    QString lottery, game, number;
    qint64 cents;  // amount in hundredths of a unit
};

// Writes one ticket of the demo group with its plays.
inline void addTicket(server::Server& s, const QString& date, const QString& agency, const QString& time,
                      const QString& numtik, const std::vector<Play>& plays, const QString& group = QStringLiteral("B01"))
{
    s.run([&](server::Call& c) {
        c.exec(QStringLiteral("INSERT INTO tickets (grp, fecha, numtik, codven, hormov) VALUES (?, ?, ?, ?, ?)"),
               {group, date, numtik, agency, time});
        QSqlQuery q = c.exec(QStringLiteral("SELECT last_insert_rowid()"));
        q.next();
        const qint64 id = q.value(0).toLongLong();
        for (const auto& p : plays)
            c.exec(QStringLiteral("INSERT INTO plays (ticket, grp, fecha, hormov, codven, codlot, game, numero, monto) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {id, group, date, time, agency, p.lottery, p.game, p.number, p.cents * (kScale / 100)});
    });
}

using testenv::exec;
using testenv::scalar;

// promnv as the monitor sends it; rows joined by "|" per field, one string a row.
struct MonitorAnswer {
    bool ok = false;
    QStringList rows;
    QVariant total;
};

inline MonitorAnswer promnv(const QString& date, const QVariant& lottery, const QVariant& agency, const QVariant& game,
                            const QVariant& amount, const QVariant& number, const QStringList& fields)
{
    using db::DataType;
    core::Call c(QStringLiteral("promnv"));
    c.ret(QStringLiteral("d0"), DataType::BigInt)
        .in(QStringLiteral("d1"), DataType::Char, 10, date)
        .in(QStringLiteral("d2"), DataType::Char, 3, lottery)
        .in(QStringLiteral("d3"), DataType::Char, 3, agency)
        .in(QStringLiteral("d4"), DataType::Char, 2, game)
        .in(QStringLiteral("d5"), DataType::BigInt, amount)
        .in(QStringLiteral("d6"), DataType::Char, 3, QStringLiteral("B01"))
        .in(QStringLiteral("d7"), DataType::Char, 6, number);
    MonitorAnswer a;
    a.ok = c.run();
    if (!a.ok) return a;
    while (c.next()) {
        QStringList parts;
        for (const auto& f : fields) parts << c.text(f);
        a.rows << parts.join(QLatin1Char('|'));
    }
    a.total = c.returnValue();
    return a;
}

inline QVariant stalot(const QVariant& lottery)
{
    core::Call c(QStringLiteral("stalot"));
    c.ret(QStringLiteral("x0"), db::DataType::Integer).in(QStringLiteral("x1"), db::DataType::Char, 3, lottery);
    if (!c.run()) return QStringLiteral("failed");
    return c.returnValue();
}

} // namespace salestest
