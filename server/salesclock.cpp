#include "server/salesclock.h"

namespace server::sales {

namespace {
// The server clock's date and time: server_clock() gives every read of a call the call's one
// instant (Call::now), so the two never come from different moments.
const QString kClockDate = QStringLiteral("(SELECT substr(server_clock(), 1, 10))");
const QString kClockTime = QStringLiteral("(SELECT substr(server_clock(), 12))");
} // namespace

QString soldSql(const QString& t)
{
    return QStringLiteral("(%1.fecha <> %2 OR %1.hormov <= %3)").arg(t, kClockDate, kClockTime);
}

QString prizeSql(const QString& t)
{
    return QStringLiteral("(CASE WHEN %1.fecha = %2 AND %1.horpre > %3 THEN 0 ELSE %1.premio END)").arg(t, kClockDate, kClockTime);
}

QString paidSql(const QString& t)
{
    return QStringLiteral("(CASE WHEN %1.fecha = %2 AND (%1.horpre > %3 OR %1.horpag > %3) THEN 0 ELSE %1.pagado END)")
        .arg(t, kClockDate, kClockTime);
}

} // namespace server::sales
