#pragma once
// The group's lotteries as the sales, their winning numbers and the reports read them: the
// catalogue's rows the group sells (see lotteries.cpp) and the games each offers.

#include "server/server.h"

#include <QTime>

namespace server::sales {

// One lottery of a group's catalogue with what the monitor and the generator need.
struct Lottery {
    QString code;
    QString name;
    int statpl = 0, stater = 0, stazod = 0, statrz = 0, stadbl = 0, stamor = 0;
    int codsim = 0, codsit = 0, codzod = 0, codrul = 0, staani = 0;
    QTime close;  // sales close of every day; invalid when the catalogue has none
    QTime draw;   // draw time of every day
};

// The group's lotteries, by code.
std::vector<Lottery> groupLotteries(Call& c, const QString& group);

// The games a lottery sells: terminal only without codsit, tripleta also through codsit.
QStringList gamesOf(const Lottery& l);

} // namespace server::sales
