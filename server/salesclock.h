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
// The condition that `t` (tickets or plays) is sold, for rows all of one date the call knows:
// `date` is SQL for it (a bound value). The time is then a range, so an index over the date
// and time reads only what was sold.
QString soldOnSql(const QString& t, const QString& date);
QString prizeSql(const QString& t);
QString paidSql(const QString& t);

// The hour a play is summed under in the hourly sums (play_hours.hora): its time's
// ("HH:mm:ss") first two characters. A time compares with its hour as text as it should:
// "15:59:59" is before "16", "16:00:00" after it.
QString hourSql(const QString& time);  // SQL over the SQL of a time
QString hourOf(const QString& time);

// The plays sold by the server clock, of tickets not annulled, as rows (codven, fecha, codlot,
// game, monto) of the group `:g`: the hours before the clock's from the hourly sums
// (play_hours, which hold the plays of tickets not annulled), the clock's own hour from the
// plays up to its time, and any other date whole from the hourly sums. `where` narrows them
// over the columns fecha and codven, its "@" standing for a table's prefix.
QString soldPlaysSql(const QString& where);

} // namespace server::sales
