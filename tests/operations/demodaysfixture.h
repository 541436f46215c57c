// What the tests of the demo's sales days share: the demo group, the day sizes the cases
// write, and the work date the writer makes first.
#pragma once

#include "server/operations.h"
#include "server/server.h"

#include <QDate>
#include <QString>

namespace demodaystest {

inline const QString kGroup = QString::fromLatin1(server::demo::kGroupCode);
// The demo's days where their size does not matter to a case: some 1,400 tickets a day,
// 14 steps of the writer.
constexpr int kTinyDay = 2000;
// Where a case watches the days being written: some 21 steps a day, for another connection
// to see the day part-made between them, or for the reading call to write them itself.
constexpr int kWatchedDay = 3000;

inline QDate workDateOf(server::Server& s)
{
    QDate day;
    s.run([&](server::Call& c) { day = server::sales::workDate(c, kGroup); });
    return day;
}

} // namespace demodaystest
