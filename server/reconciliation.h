#pragma once
// An agency's reconciliation figures for a date, as the reconciliation list, its history
// and the reconciliation reports read them: one function, so they always agree.

#include "server/server.h"

#include <QDate>
#include <QString>
#include <QVariant>
#include <vector>

namespace server {

struct ReconciliationFigures {
    QString codven;
    QString nomven;
    QVariant deuda, cuenta, movimiento, deposito, total;  // stored units; Null where unknown
    int status = 3;                                        // 1 active, 2 suspended, 3 other
};

// The figures of every agency of the group (a Null agency) or of one agency, by code.
std::vector<ReconciliationFigures> reconciliationFigures(Call& c, const QString& group, const QDate& date,
                                                         const QString& agency = QString());

// One line of an agency's account of a day: one lottery and game, in stored units.
struct DayAccountLine {
    QString codven, nomven;
    QDate fecha;
    QString codlot, nomlot, game;
    qint64 played = 0, commission = 0, prizes = 0, total = 0;  // total = played - commission - prizes
    qint64 groupCommission = 0;  // what the group itself earns on `played`, at its own rates
};

// What the day accounts are narrowed to besides their dates; an empty member narrows nothing.
struct DayAccountFilter {
    QString firstAgency, lastAgency;  // agency codes, both ends included
    QString lotteryPrefix;            // the start of the lottery's name, compared literally
    QString game;                     // a stored game code ("TP", "TR", ...)
};

// The day accounts of the group's agencies from one date to another, by agency, date,
// lottery and game, computed from the tickets not cancelled and the agencies' commissions:
// what `dspclv` shows, the figures' `cuenta` sums and the results reports group.
std::vector<DayAccountLine> dayAccount(Call& c, const QString& group, const DayAccountFilter& filter, const QDate& from,
                                       const QDate& to);
// The same for one agency (an empty agency: all of them).
std::vector<DayAccountLine> dayAccount(Call& c, const QString& group, const QString& agency, const QDate& from,
                                       const QDate& to);

// The status the reconciliation shows for a stored agency state, as SQL over `column`.
QString reconciliationStatusSql(const QString& column);

} // namespace server
