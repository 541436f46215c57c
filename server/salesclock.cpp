#include "server/salesclock.h"

namespace server::sales {

namespace {
constexpr int kHourCharacters = 2;

// The server clock's date and time: server_clock() gives every read of a call the call's one
// instant (Call::now), so the two never come from different moments.
const QString kClockDate = QStringLiteral("(SELECT substr(server_clock(), 1, 10))");
const QString kClockTime = QStringLiteral("(SELECT substr(server_clock(), 12))");
const QString kClockHour = hourSql(kClockTime);
} // namespace

QString hourSql(const QString& time) { return QStringLiteral("substr(%1, 1, %2)").arg(time).arg(kHourCharacters); }

QString hourOf(const QString& time) { return time.left(kHourCharacters); }

QString soldOnSql(const QString& t, const QString& date)
{
    // The clock's date is sold up to its time, any other date whole: every time ("HH:mm:ss")
    // is before "99".
    return QStringLiteral("(%1.hormov <= CASE WHEN %2 = %3 THEN %4 ELSE '99' END)").arg(t, date, kClockDate, kClockTime);
}

QString soldSql(const QString& t) { return soldOnSql(t, t + QStringLiteral(".fecha")); }

QString prizeSql(const QString& t)
{
    return QStringLiteral("(CASE WHEN %1.fecha = %2 AND %1.horpre > %3 THEN 0 ELSE %1.premio END)").arg(t, kClockDate, kClockTime);
}

QString paidSql(const QString& t)
{
    return QStringLiteral("(CASE WHEN %1.fecha = %2 AND (%1.horpre > %3 OR %1.horpag > %3) THEN 0 ELSE %1.pagado END)")
        .arg(t, kClockDate, kClockTime);
}

QString soldPlaysSql(const QString& where)
{
    // The hours before the clock's and the clock's own hour never overlap: a time compares
    // with its hour as the hour (hourSql).
    return QStringLiteral("SELECT h.codven, h.fecha, h.codlot, h.game, h.monto FROM play_hours h "
                          "WHERE h.grp = :g AND h.plays > 0 AND (h.fecha <> %1 OR h.hora < %2) AND %4 "
                          "UNION ALL "
                          "SELECT p.codven, p.fecha, p.codlot, p.game, p.monto FROM plays p "
                          "JOIN tickets t ON t.id = p.ticket AND t.anulado = 0 "
                          "WHERE p.grp = :g AND p.fecha = %1 AND p.hormov >= %2 AND p.hormov <= %3 AND %5")
        .arg(kClockDate, kClockHour, kClockTime, QString(where).replace(QLatin1Char('@'), QStringLiteral("h.")),
             QString(where).replace(QLatin1Char('@'), QStringLiteral("p.")));
}

} // namespace server::sales
