#pragma once
// The sales of the group's agencies as the server keeps them (tickets and the plays on
// them) and the seeded sales-day generator that fills them for the demo and for the
// sales monitor's benchmark. Other subsystems read these tables; only this module writes
// them.
//
// tickets (id, grp, fecha 'yyyy-MM-dd', numtik, codven, hormov 'HH:mm:ss', caja,
//          anulado 0/1, premio, pagado 0/1, horpre and horpag 'HH:mm:ss' or Null)
// plays   (id, ticket, codlot, game, numero, monto; and the ticket's grp, fecha, hormov
//          and codven, kept with each play so the monitor reads one table)
//
// Amounts (monto, premio) are whole numbers in units of 1/100000000. `game` is one of
// "TP", "TR", "ZT", "ZR", "DB", "MR"; `numero` is in the stored form of its game: three
// digits (TP), two (TR), three or two digits and a sign letter (ZT, ZR), four digits
// (DB), six (MR); a symbol lottery's terminal is the symbol's number. `numtik` is the
// ticket's number, one sequence over all the group's agencies and days (at least six
// digits, zeros on the left), so that a number finds one ticket of the group.
// A prize is known from `horpre` on and a payment made at `horpag`, times of the ticket's day
// (Null: known since the sale).
// What has happened by the server clock is read as server/salesclock.h says.

#include "server/lotteries.h"
#include "server/server.h"

#include <QDate>
#include <QSqlQuery>
#include <QTime>
#include <array>
#include <functional>
#include <map>

namespace server::sales {

// What a generated day guarantees: while the hot lottery is open, every five seconds from
// the opening time on a ticket plays the hot number in its triple.
struct DayPlan {
    QString hotLottery;
    QString hotNumber;
    QTime opening;
    int plays = 0;
};

inline constexpr int kDemoPlays = 100000;
inline constexpr quint32 kDemoSeed = 20260101;

// Writes a sales day of about `plays` plays for the group on the date: every agency but the
// inactive ones (status 0), every lottery and game, a few hot numbers per lottery and game,
// amounts in whole currency units, times from the opening to each lottery's draw with peaks in business
// hours. The same seed, date and catalogue give the same day. Its tickets take the group's
// next ticket numbers, in the order they are sold. Nothing is written when the group has no
// selling agency or no lottery.
DayPlan generateDay(Call& c, const QString& group, const QDate& date, int plays, quint32 seed = kDemoSeed);

// The plan of a generated day, worked out again without writing anything.
DayPlan planOf(Call& c, const QString& group, const QDate& date, quint32 seed = kDemoSeed);

// The demo days: when the group's work date has no sales yet, the server generates it and
// the day before (once each), on a thread of its own. Each step, one transaction, writes a
// hundred tickets at a time and ends when a client's write waits for the lock, so that it
// waits for those hundred and the step's commit alone; else when it has lasted
// `DemoSteps::ms` or the day is whole. On by default; tests that bring their own sales turn it off, tests of how the
// days are written may make them smaller, or their steps a number of tickets.
// startDemoDays starts them in the background (when on and not already under way; false
// when no thread could be had), so that the program's first windows find them made. A
// procedure that reads days calls ensureDemoDays with the days it reads (an invalid date
// leaves that end open) or, for one ticket, ensureDemoTicket: it returns at once when those
// are written, else it starts the days and waits for those alone, no longer than a lock
// wait while they make no progress (then it fails as a lock wait does); a procedure inside a
// transaction fails so at once, as the days wait for its lock. Where no background batch
// can make them, the procedure makes them itself, in steps as the batch does.
struct DemoSteps {
    int tickets = 0;  // a step's tickets at most; 0: no limit
    int ms = 250;     // a step's time at most
    // For tests: a step at its day's last look (its last hundred tickets, written in one look)
    // holds the lock until a client's write waits for it, the server stops or two minutes
    // pass, so that the day is never whole before that write.
    bool holdLastLook = false;
    // For tests: runs after each step of a day is committed, on the thread that wrote it, the
    // lock let go.
    std::function<void()> afterStep = {};
};
void setDemoDays(bool on, int plays = kDemoPlays, DemoSteps steps = {});
void ensureDemoDays(Call& c, const QString& group, const QDate& from, const QDate& to);
void ensureDemoTicket(Call& c, const QString& group, qint64 number);
bool startDemoDays(Server& server, const QString& group);

// Plays written in bulk, as the seeded sales days write them, each summed by the hour as it
// is written (see writePlaysSummedOnce).
class BulkPlays {
public:
    // A play of a ticket (its id) written in the same transaction; `counted`: the ticket is
    // not annulled, so that the play counts in the hourly sums.
    void add(const QVariant& ticket, bool counted, const QString& grp, const QString& fecha, const QString& hormov,
             const QString& codven, const QString& codlot, const QString& game, const QString& numero, qint64 monto);

private:
    friend void writePlaysSummedOnce(Call& c, const std::function<void(BulkPlays&)>& write);
    explicit BulkPlays(QSqlDatabase db);
    // Sums of plays: grp, fecha, hora, codlot, game, codven -> monto, plays.
    using Sums = std::map<std::array<QString, 6>, std::pair<qint64, qint64>>;
    QSqlQuery insert_;
    Sums sums_;  // of the plays written so far
};

// Writes plays in bulk: `write` writes tickets and adds their plays inside the call's
// transaction (begun here when it has none), with the connection's triggers off; then their
// hourly sums are added at once, grouped, in the same transaction, instead of play by play by
// the sums' trigger. Every other writer's plays are summed by the trigger as they are written.
void writePlaysSummedOnce(Call& c, const std::function<void(BulkPlays&)>& write);

// The group's work date as the log-in reports it (stored, or the server clock's date).
QDate workDate(Call& c, const QString& group);

// The condition that a play (its table's alias) is of a ticket there and not annulled: annulled
// tickets sell nothing, in the monitor as in every other sum, the hourly sums included.
QString notAnnulledSql(const QString& play);

} // namespace server::sales
