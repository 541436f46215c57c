#pragma once
// What has happened by the server clock: on the clock's date, what was sold up to its time,
// the prizes of the draws processed by then and the payments made by then; any other date
// whole. Every procedure that reads tickets reads them so, and so every window shows the same
// sales, prizes and payments for a date, whatever the hour.

#include <QString>

namespace server::sales {

// SQL over a tickets alias `t` for what has happened by the server clock: the condition that
// the ticket is sold, its prize as known, and whether it is paid (0 or 1).
QString soldSql(const QString& t);
QString prizeSql(const QString& t);
QString paidSql(const QString& t);

} // namespace server::sales
