// The seeded sales days: a day drawn in memory from the group's agencies and lotteries, then
// written as tickets and plays, whole for the benchmarks and, for the demo, a step at a time
// on the server's background thread with its progress recorded in sales_days.
#include "server/operations.h"

#include "server/money.h"
#include "server/winners.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlError>
#include <algorithm>
#include <chrono>
#include <exception>
#include <functional>
#include <map>
#include <mutex>

namespace server::sales {
namespace {

// The demo days' settings: a test's thread sets them while the writer's thread reads them,
// each read a copy taken under the lock.
struct DemoSettings {
    bool on = true;
    int plays = kDemoPlays;
    DemoSteps steps;
};
std::mutex demoSettingsLock;
DemoSettings demoSettings;

bool demoDaysOn()
{
    std::lock_guard lock(demoSettingsLock);
    return demoSettings.on;
}

int demoPlays()
{
    std::lock_guard lock(demoSettingsLock);
    return demoSettings.plays;
}

DemoSteps demoSteps()
{
    std::lock_guard lock(demoSettingsLock);
    return demoSettings.steps;
}

// A step held at its day's last look lets go after this long though no client's write came,
// so that a test's mistake never holds the server's write lock for good.
constexpr std::chrono::minutes kLongestHold{2};

QString dateText(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// The opening of the sales day and the end of sales for a lottery without a draw time.
const QTime kOpening(6, 0, 0);
const QTime kClosing(23, 59, 59);

QTime salesEnd(const Lottery& l)
{
    if (l.close.isValid()) return l.close;
    return l.draw.isValid() ? l.draw : kClosing;
}

// ---------------------------------------------------------------- numbers

QString digits(QRandomGenerator& r, int n)
{
    QString s;
    for (int i = 0; i < n; ++i) s += QChar(u'0' + int(r.bounded(10)));
    return s;
}

QString signLetter(QRandomGenerator& r, int codzod) { return QChar(u'A' + int(r.bounded(codzod < 2 ? 12 : 3))); }

// A number of the game in its stored form; symbol lotteries draw their terminal numbers
// (and the pairs of doblete and tripleta) from the symbol table.
QString randomNumber(QRandomGenerator& r, const Lottery& l, const QString& game, const QStringList& symbols)
{
    auto pair = [&] { return !symbols.isEmpty() ? symbols.at(int(r.bounded(int(symbols.size())))) : digits(r, 2); };
    if (game == QLatin1String("TP")) return digits(r, 3);
    if (game == QLatin1String("TR")) return pair();
    if (game == QLatin1String("ZT")) return digits(r, 3) + signLetter(r, l.codzod);
    if (game == QLatin1String("ZR")) return digits(r, 2) + signLetter(r, l.codzod);
    if (game == QLatin1String("DB")) return pair() + pair();
    return pair() + pair() + pair();
}

// The numbers a symbol lottery's terminal is played with: the animals 01 to 32 of an animal
// lottery, else the two-character numbers of its symbol table (names of other lengths are
// not played).
QStringList symbolNumbers(Call& c, const Lottery& l)
{
    QStringList out;
    if (l.staani == 1) {
        for (int n = 1; n <= 32; ++n) out << QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
        return out;
    }
    const int codsim = l.codsim;
    if (codsim <= 0) return out;
    QSqlQuery q = c.exec(QStringLiteral("SELECT numero FROM symbols WHERE codsim = ? ORDER BY numero"), {codsim});
    while (q.next()) {
        const QString n = q.value(0).toString().trimmed();
        if (n.size() == 2) out << n;
    }
    return out;
}

quint32 mix(quint32 seed, const QString& text)
{
    quint32 h = seed ^ 2166136261u;
    for (QChar ch : text) h = (h ^ ch.unicode()) * 16777619u;
    return h;
}

// The hot numbers of one lottery and game: the same for the same seed and date.
QStringList hotNumbers(const Lottery& l, const QString& game, const QStringList& symbols, quint32 seed, const QDate& date)
{
    QRandomGenerator r(mix(seed, l.code + game + dateText(date)));
    QStringList hot;
    while (hot.size() < 3) {
        const QString n = randomNumber(r, l, game, symbols);
        if (!hot.contains(n)) hot << n;
    }
    return hot;
}

// The lottery whose triple stays open longest: its hot number is the day's guaranteed seller.
const Lottery* hotLottery(const std::vector<Lottery>& lotteries)
{
    const Lottery* best = nullptr;
    for (const auto& l : lotteries)
        if (gamesOf(l).contains(QLatin1String("TP")) && (!best || salesEnd(l) > salesEnd(*best))) best = &l;
    return best;
}

// Seconds of the day at which a ticket is sold: uniform over the sales hours, with two
// peaks in business hours (late morning and late afternoon).
int saleSecond(QRandomGenerator& r, int from, int to)
{
    const double pick = r.generateDouble();
    double s;
    if (pick < 0.4) {
        s = from + r.generateDouble() * (to - from);
    } else {
        const double centre = pick < 0.7 ? 11.5 * 3600 : 17.5 * 3600;
        // A sum of uniforms is close enough to a bell for sales.
        double u = 0;
        for (int i = 0; i < 6; ++i) u += r.generateDouble();
        s = centre + (u - 3.0) * 3600.0;
    }
    return std::clamp(int(s), from, to);
}

// What a play is sold for, in whole currency units.
const qint64 kAmounts[] = {1, 1, 2, 2, 2, 3, 5, 5, 5, 10, 10, 15, 20, 25, 50};

} // namespace

// ---------------------------------------------------------------- generator

DayPlan planOf(Call& c, const QString& group, const QDate& date, quint32 seed)
{
    DayPlan plan;
    plan.opening = kOpening;
    const auto lotteries = groupLotteries(c, group);
    if (const Lottery* hot = hotLottery(lotteries)) {
        plan.hotLottery = hot->code;
        plan.hotNumber = hotNumbers(*hot, QStringLiteral("TP"), {}, seed, date).first();
    }
    return plan;
}

namespace {

// How many times its amount a play wins with its lottery's result, six tenths of the odds
// against it; 0 when it does not win. `symbols`: how many numbers a symbol lottery has.
qint64 payout(const Lottery& l, const QString& game, const QString& number, const QString& result, int symbols)
{
    if (result.isEmpty()) return 0;
    qint64 odds = 0;
    const bool terminal = game == QLatin1String("TR");
    if (l.staani == 1) {
        // Any of the animals drawn.
        const int drawn = int(result.size() / 2);
        for (int i = 0; i < drawn; ++i)
            if (terminal && result.mid(2 * i, 2) == number) odds = 32 / drawn;
    } else if (l.codrul > 0) {
        if (terminal && number == result) odds = symbols;
    } else {
        const bool withSign = !result.back().isDigit();
        const QString digits = withSign ? result.chopped(1) : result;
        const int signs = l.codzod < 2 ? 12 : 3;
        if (game == QLatin1String("TP") && digits.size() == 3 && number == digits) odds = 1000;
        else if (terminal && digits.size() >= 2 && number == digits.right(2)) odds = 100;
        else if (game == QLatin1String("ZT") && withSign && digits.size() == 3 && number == result) odds = 1000 * signs;
        else if (game == QLatin1String("ZR") && withSign && number == digits.right(2) + result.back()) odds = 100 * signs;
        else if (game == QLatin1String("DB") && digits.size() == 4 && number == digits) odds = 10000;
        else if (game == QLatin1String("MR") && digits.size() == 6 && number == digits) odds = 1000000;
    }
    return odds * 6 / 10;
}

// A sales day drawn in memory before anything of it is written: its tickets in the order
// they are sold, each with its plays.
struct DrawnPlay {
    QString lottery, game, number;
    qint64 amount = 0;
};
struct DrawnTicket {
    QString time, agency, caja;
    size_t firstPlay = 0, plays = 0;
    qint64 premio = 0;        // won by its first play
    QString prizeAt, paidAt;  // when the prize is known and when paid; empty: never
};
struct DrawnDay {
    DayPlan plan;
    std::vector<DrawnTicket> tickets;
    std::vector<DrawnPlay> plays;
    QString fingerprint;  // a demo day's digest of every ticket and play: the same day draws the same
};

QString fingerprintOf(const DrawnDay& day)
{
    QCryptographicHash hash(QCryptographicHash::Sha1);
    const QChar bar = QLatin1Char('|');
    for (const auto& t : day.tickets) {
        hash.addData((t.time + bar + t.agency + bar + t.caja + bar + QString::number(t.plays) + bar + QString::number(t.premio)
                      + bar + t.prizeAt + bar + t.paidAt + bar)
                         .toUtf8());
        for (size_t i = t.firstPlay; i < t.firstPlay + t.plays; ++i) {
            const DrawnPlay& p = day.plays[i];
            hash.addData((p.lottery + bar + p.game + bar + p.number + bar + QString::number(p.amount) + bar).toUtf8());
        }
    }
    return QString::fromLatin1(hash.result().toHex());
}

DrawnDay drawDay(Call& c, const QString& group, const QDate& date, int plays, quint32 seed, bool settled)
{
    DrawnDay day;
    day.plan = planOf(c, group, date, seed);
    std::vector<Lottery> lotteries;
    for (const auto& l : groupLotteries(c, group))
        if (!gamesOf(l).isEmpty()) lotteries.push_back(l);
    QStringList agencies;
    {
        // An inactive agency (status 0) sells nothing.
        QSqlQuery q = c.exec(QStringLiteral("SELECT codven FROM agencies WHERE grp = ? AND codven <> grp AND staven <> 0 "
                                            "ORDER BY codven"),
                             {group});
        while (q.next()) agencies << q.value(0).toString().trimmed();
    }
    if (lotteries.empty() || agencies.isEmpty() || plays <= 0) return day;

    struct Source {
        const Lottery* lottery;
        QString game;
        QStringList symbols;
        QStringList hot;
        QString result;  // the lottery's result of the day, when the day is settled
    };
    std::vector<Source> sources;
    const Source* hotSource = nullptr;
    for (const auto& l : lotteries) {
        const QStringList symbols = symbolNumbers(c, l);
        // A draw without a time is never held.
        const QString result = settled && l.draw.isValid() ? winners::resultOf(c, l, date) : QString();
        for (const auto& g : gamesOf(l)) {
            const bool symbolic = l.codsim > 0 && (g == QLatin1String("TR") || g == QLatin1String("DB") || g == QLatin1String("MR"));
            const QStringList own = symbolic ? symbols : QStringList();
            sources.push_back({&l, g, own, hotNumbers(l, g, own, seed, date), result});
        }
    }
    for (const auto& s : sources)
        if (s.lottery->code == day.plan.hotLottery && s.game == QLatin1String("TP")) hotSource = &s;

    QRandomGenerator r(mix(seed, group + dateText(date)));
    const int opening = kOpening.msecsSinceStartOfDay() / 1000;
    int lastClose = opening;
    for (const auto& l : lotteries) lastClose = std::max(lastClose, salesEnd(l).msecsSinceStartOfDay() / 1000 - 1);

    struct Ticket {
        int second;
        QString agency;
        bool hot;  // the guaranteed sale of the hot number
    };
    std::vector<Ticket> tickets;
    const Lottery* hot = nullptr;
    for (const auto& l : lotteries)
        if (l.code == day.plan.hotLottery) hot = &l;
    int hotPlays = 0;
    if (hot) {
        const int hotEnd = salesEnd(*hot).msecsSinceStartOfDay() / 1000 - 1;
        for (int s = opening; s <= hotEnd && hotPlays < plays / 2; s += 5, ++hotPlays)
            tickets.push_back({s, agencies.at(int(r.bounded(int(agencies.size())))), true});
    }
    // The rest: about 2.2 plays a ticket.
    int remaining = plays - hotPlays;
    std::vector<int> sizes;
    while (remaining > 0) {
        const int n = std::min(remaining, 1 + int(r.bounded(4)));
        sizes.push_back(n);
        remaining -= n;
        tickets.push_back({saleSecond(r, opening, lastClose), agencies.at(int(r.bounded(int(agencies.size())))), false});
    }
    std::stable_sort(tickets.begin(), tickets.end(), [](const Ticket& a, const Ticket& b) { return a.second < b.second; });

    auto amount = [&] { return kAmounts[r.bounded(int(std::size(kAmounts)))] * money::kScale; };
    // A settled day's tickets win by the results of their draws; a ticket wins with one play
    // at most (another play that would win too is drawn again), which comes first on it, so
    // the day's accounts give its prize to that play's lottery and game.
    QRandomGenerator payments(mix(seed, group + dateText(date) + QStringLiteral("paid")));
    auto pays = [&](const Source& s, const QString& number) {
        return settled ? payout(*s.lottery, s.game, number, s.result, int(s.symbols.size())) : 0;
    };
    day.tickets.reserve(tickets.size());
    day.plays.reserve(size_t(plays));
    size_t sizeIndex = 0;
    std::vector<const Source*> open;
    for (const auto& t : tickets) {
        DrawnTicket drawn;
        drawn.time = QTime::fromMSecsSinceStartOfDay(t.second * 1000).toString(QStringLiteral("HH:mm:ss"));
        drawn.agency = t.agency;
        drawn.caja = r.bounded(4) == 0 ? QStringLiteral("02") : QStringLiteral("01");
        drawn.firstPlay = day.plays.size();
        const Source* winner = nullptr;
        qint64 times = 0;
        if (t.hot) {
            day.plays.push_back({day.plan.hotLottery, QStringLiteral("TP"), day.plan.hotNumber, amount()});
            if (hotSource && (times = pays(*hotSource, day.plan.hotNumber)) > 0) winner = hotSource;
        } else {
            open.clear();
            for (const auto& s : sources)
                if (salesEnd(*s.lottery).msecsSinceStartOfDay() / 1000 > t.second) open.push_back(&s);
            const int count = sizes[sizeIndex++];
            for (int i = 0; i < count && !open.empty(); ++i) {
                // Earlier sources sell more: the busiest lotteries come first in the catalogue.
                const int a = int(r.bounded(int(open.size())));
                const int b = int(r.bounded(int(open.size())));
                const Source& s = *open[size_t(std::min(a, b))];
                QString number = r.bounded(5) == 0 ? s.hot.at(int(r.bounded(int(s.hot.size()))))
                                                   : randomNumber(r, *s.lottery, s.game, s.symbols);
                qint64 won = pays(s, number);
                for (int again = 0; winner && won > 0 && again < 1000; ++again) {
                    number = randomNumber(r, *s.lottery, s.game, s.symbols);
                    won = pays(s, number);
                }
                day.plays.push_back({s.lottery->code, s.game, number, amount()});
                if (won > 0 && !winner) {
                    winner = &s;
                    times = won;
                    std::swap(day.plays[drawn.firstPlay], day.plays.back());
                }
            }
        }
        drawn.plays = day.plays.size() - drawn.firstPlay;
        if (winner) {
            // Known once the draw is processed; half the prizes are paid, some minutes later
            // the same day.
            drawn.premio = times * day.plays[drawn.firstPlay].amount;
            const QTime known = winner->lottery->draw.addSecs(winners::kProcessedAfterSecs);
            drawn.prizeAt = known.toString(QStringLiteral("HH:mm:ss"));
            const int later = 60 * (5 + int(payments.bounded(176)));
            if (payments.bounded(2) == 0 && known.secsTo(QTime(23, 59, 59)) >= later)
                drawn.paidAt = known.addSecs(later).toString(QStringLiteral("HH:mm:ss"));
        }
        day.tickets.push_back(std::move(drawn));
    }
    day.plan.plays = plays;
    return day;
}

// The next ticket number of the group: ticket numbers are the group's, one sequence over
// all its agencies and days, and the numbers kept for days being written are taken too.
qint64 nextTicketNumber(Call& c, const QString& group, const QString& exceptDay = QString())
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT MAX(n) FROM (SELECT MAX(CAST(numtik AS INTEGER)) AS n FROM tickets "
                                        "WHERE grp = ? UNION ALL SELECT MAX(first_ticket + tickets - 1) FROM sales_days "
                                        "WHERE grp = ? AND written IS NOT NULL AND fecha <> ?)"),
                         {group, group, exceptDay});
    return (q.next() ? q.value(0).toLongLong() : 0) + 1;
}

// The demo's writer looks whether its step is to end after each hundred tickets: about 220
// plays, a few milliseconds of writing.
constexpr size_t kTicketsBetweenLooks = 100;

// Writes the drawn tickets from `from` up to `to` (not included), ticket i numbered
// first + i, settled as drawn, and returns where it stopped: before `to` when `goOn`, asked
// after each hundred with the next ticket, answers false. About one demo ticket in fifty is
// annulled (fixed by its number, so that a demo day is the same every time it is made), and
// wins nothing.
size_t writeTickets(Call& c, const QString& group, const QDate& date, const DrawnDay& day, size_t from, size_t to,
                    qint64 first, bool annulSome, const std::function<bool(size_t next)>& goOn = {})
{
    const QString fecha = dateText(date);
    const auto timeOrNull = [](const QString& t) { return t.isEmpty() ? QVariant() : QVariant(t); };
    to = std::min(to, day.tickets.size());
    size_t i = from;
    writePlaysSummedOnce(c, [&](BulkPlays& plays) {
        QSqlQuery insTicket(c.db());
        insTicket.prepare(QStringLiteral("INSERT INTO tickets (grp, fecha, numtik, codven, hormov, caja, anulado, premio, "
                                         "pagado, horpre, horpag) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
        for (; i < to; ++i) {
            if (i > from && (i - from) % kTicketsBetweenLooks == 0 && goOn && !goOn(i)) break;
            const DrawnTicket& t = day.tickets[i];
            const qint64 number = first + qint64(i);
            const bool annulled = annulSome && number % 53 == 0;
            const bool won = !annulled && t.premio > 0;
            const QVariantList ticket = {group, fecha, QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0')), t.agency,
                                         t.time, t.caja, annulled ? 1 : 0, won ? t.premio : 0,
                                         won && !t.paidAt.isEmpty() ? 1 : 0, won ? timeOrNull(t.prizeAt) : QVariant(),
                                         won ? timeOrNull(t.paidAt) : QVariant()};
            for (int k = 0; k < ticket.size(); ++k) insTicket.bindValue(k, ticket[k]);
            if (!insTicket.exec())
                throw ProcError(50002, QStringLiteral("cannot write a ticket: ") + insTicket.lastError().text());
            const QVariant id = insTicket.lastInsertId();
            for (size_t p = t.firstPlay; p < t.firstPlay + t.plays; ++p) {
                const DrawnPlay& play = day.plays[p];
                plays.add(id, !annulled, group, fecha, t.time, t.agency, play.lottery, play.game, play.number, play.amount);
            }
        }
    });
    return i;
}

} // namespace

DayPlan generateDay(Call& c, const QString& group, const QDate& date, int plays, quint32 seed)
{
    const DrawnDay day = drawDay(c, group, date, plays, seed, false);
    if (!day.tickets.empty()) writeTickets(c, group, date, day, 0, day.tickets.size(), nextTicketNumber(c, group), false);
    return day.plan;
}

void setDemoDays(bool on, int plays, DemoSteps steps)
{
    std::lock_guard lock(demoSettingsLock);
    demoSettings = {on, plays, std::move(steps)};
}

namespace {

// The demo's sales days are recorded in sales_days, one row a day: a day being written has
// its range of ticket numbers (first_ticket, tickets), the digest of its drawing and how
// many of its tickets are written (`written`, in ticket order); a whole day has `written`
// Null. Each step writes tickets and moves `written` in one transaction, so a stand-in
// stopped at any point goes on from there at its next start, and a day is never half there
// for good nor there twice. A step goes on, a hundred tickets at a time, until a client's
// write waits for the lock or its time is up: few long steps write the plays' scattered
// index pages once where many short ones would write them again at every commit.
using Clock = std::chrono::steady_clock;

// A day begun with another drawing loses its written tickets from its end, this many a step:
// a step of the undoing holds the lock no longer than a look's worth of writing.
constexpr qint64 kTicketsUndoneAStep = 100;

bool recorded(Call& c, const QString& group, const QDate& date)
{
    return c.exec(QStringLiteral("SELECT 1 FROM sales_days WHERE grp = ? AND fecha = ?"), {group, dateText(date)}).next();
}

bool hasSales(Call& c, const QString& group, const QDate& date)
{
    return c.exec(QStringLiteral("SELECT 1 FROM tickets WHERE grp = ? AND fecha = ? LIMIT 1"), {group, dateText(date)}).next();
}

// The demo days drawn so far by one maker, each drawn once.
using DrawnDays = std::map<QDate, DrawnDay>;
const DrawnDay& drawnDemoDay(Call& c, const QString& group, const QDate& date, DrawnDays& drawn)
{
    auto it = drawn.find(date);
    if (it == drawn.end()) {
        it = drawn.emplace(date, drawDay(c, group, date, demoPlays(), kDemoSeed, true)).first;
        it->second.fingerprint = fingerprintOf(it->second);
    }
    return it->second;
}

// Records, once for a work date, which days the demo makes: the work date and the day
// before, each unless it has sales of its own; a work date with sales makes neither. The
// day before's tickets are numbered first. Drawn before the lock is taken: drawing only reads.
bool recordDemoDays(Call& c, const QString& group, DrawnDays& drawn)
{
    const QDate day = workDate(c, group);
    if (recorded(c, group, day)) return true;
    for (const QDate& date : {day.addDays(-1), day})
        if (!recorded(c, group, date)) drawnDemoDay(c, group, date, drawn);
    c.beginAtomic();
    if (!recorded(c, group, day)) {
        const bool workDaySold = hasSales(c, group, day);
        qint64 next = nextTicketNumber(c, group);
        for (const QDate& date : {day.addDays(-1), day}) {
            if (recorded(c, group, date) || (workDaySold && date != day)) continue;
            if (hasSales(c, group, date)) {
                c.exec(QStringLiteral("INSERT INTO sales_days (grp, fecha) VALUES (?, ?)"), {group, dateText(date)});
                continue;
            }
            const DrawnDay& sales = drawnDemoDay(c, group, date, drawn);
            const qint64 count = qint64(sales.tickets.size());
            c.exec(QStringLiteral("INSERT INTO sales_days (grp, fecha, first_ticket, tickets, written, drawn) "
                                  "VALUES (?, ?, ?, ?, 0, ?)"),
                   {group, dateText(date), next, count, sales.fingerprint});
            next += count;
        }
    }
    return c.step();
}

// One step of writing a recorded day, from where its record stands: Done once the day is
// whole. A day drawn otherwise than when it was begun (its agencies or lotteries changed
// meanwhile) first loses what it has written, a step at a time, and is begun again.
enum class Step { More, Done, Stopped };
Step writeDemoDayStep(Call& c, const QString& group, const QDate& date, DrawnDays& drawn, Clock::time_point until)
{
    const DrawnDay& day = drawnDemoDay(c, group, date, drawn);
    const QString fecha = dateText(date);
    const DemoSteps steps = demoSteps();
    const auto stepped = [&c, &steps](Step next) {
        const bool goesOn = c.step();
        if (steps.afterStep) steps.afterStep();
        return goesOn ? next : Step::Stopped;
    };
    c.beginAtomic();
    QSqlQuery q = c.exec(QStringLiteral("SELECT first_ticket, written, drawn FROM sales_days WHERE grp = ? AND fecha = ?"),
                         {group, fecha});
    if (!q.next() || q.value(1).isNull()) return stepped(Step::Done);
    const qint64 first = q.value(0).toLongLong();
    const qint64 written = q.value(1).toLongLong();
    const bool sameDrawing = q.value(2).toString() == day.fingerprint;
    // No statement stays open past the step: it would hold the connection's view of the
    // file, and the next step's lock could not be taken once another client has written.
    q.finish();
    if (!sameDrawing) {
        if (written > 0) {
            const qint64 keep = std::max<qint64>(0, written - kTicketsUndoneAStep);
            const QVariantList range = {group, fecha, first + keep, first + written - 1};
            c.exec(QStringLiteral("DELETE FROM plays WHERE ticket IN (SELECT id FROM tickets WHERE grp = ? AND fecha = ? "
                                  "AND CAST(numtik AS INTEGER) BETWEEN ? AND ?)"),
                   range);
            c.exec(QStringLiteral("DELETE FROM tickets WHERE grp = ? AND fecha = ? AND CAST(numtik AS INTEGER) BETWEEN ? AND ?"),
                   range);
            c.exec(QStringLiteral("UPDATE sales_days SET written = ? WHERE grp = ? AND fecha = ?"), {keep, group, fecha});
        } else {
            c.exec(QStringLiteral("UPDATE sales_days SET first_ticket = ?, tickets = ?, drawn = ? WHERE grp = ? AND fecha = ?"),
                   {nextTicketNumber(c, group, fecha), qint64(day.tickets.size()), day.fingerprint, group, fecha});
        }
        return stepped(Step::More);
    }
    const size_t from = size_t(written);
    const size_t most = steps.tickets > 0 ? size_t(steps.tickets) : day.tickets.size();
    const auto lastLook = [&](size_t next) {
        return next < day.tickets.size() && next + kTicketsBetweenLooks >= day.tickets.size();
    };
    const auto goOn = [&](size_t next) {
        if (steps.holdLastLook && lastLook(next)) c.server().awaitClientsWrite(c.session().interrupt, kLongestHold);
        return !c.server().clientsWaitToWrite() && Clock::now() < until;
    };
    // A held step begun within its day's last look looks before its first ticket too.
    const bool heldAtOnce = steps.holdLastLook && lastLook(from) && !goOn(from);
    const size_t to = heldAtOnce ? from : writeTickets(c, group, date, day, from, from + most, first, true, goOn);
    const bool whole = to >= day.tickets.size();
    c.exec(QStringLiteral("UPDATE sales_days SET written = ? WHERE grp = ? AND fecha = ?"),
           {whole ? QVariant() : QVariant(qint64(to)), group, fecha});
    return stepped(whole ? Step::Done : Step::More);
}

// The demo days of the group's work date made a step at a time: first recorded, then each
// day being written, the latest first (the work date's is the one the first windows read).
class DemoDaysMaker {
public:
    explicit DemoDaysMaker(const QString& group) : group_(group) {}
    // One step, going on for its time at most and not past `until`, unless a client's write
    // waits; false once the days are made or the server is closing.
    bool step(Call& c, Clock::time_point until = Clock::time_point::max())
    {
        until = std::min(until, Clock::now() + std::chrono::milliseconds(demoSteps().ms));
        if (!recorded_) return (recorded_ = recordDemoDays(c, group_, drawn_));
        QSqlQuery q = c.exec(QStringLiteral("SELECT fecha FROM sales_days WHERE grp = ? AND written IS NOT NULL "
                                            "ORDER BY fecha DESC LIMIT 1"),
                             {group_});
        const QDate day = q.next() ? QDate::fromString(q.value(0).toString(), QStringLiteral("yyyy-MM-dd")) : QDate();
        q.finish();
        return day.isValid() && writeDemoDayStep(c, group_, day, drawn_, until) != Step::Stopped;
    }

private:
    QString group_;
    DrawnDays drawn_;
    bool recorded_ = false;
};

void makeDemoDays(Call& c, const QString& group)
{
    DemoDaysMaker maker(group);
    while (maker.step(c)) {
    }
}

// How far the days a call waits for are written: the latest of them still being written
// (the one the writer is at, as it writes the latest first); the work date, not yet
// recorded, before the writer has begun.
WaitProgress demoDaysProgress(Call& c, const QString& group, const QDate& from, const QDate& to)
{
    WaitProgress p;
    QSqlQuery q = c.exec(QStringLiteral("SELECT fecha, written, tickets FROM sales_days WHERE grp = ? AND written IS NOT NULL "
                                        "AND fecha BETWEEN ? AND ? ORDER BY fecha DESC LIMIT 1"),
                         {group, from.isValid() ? dateText(from) : QStringLiteral("0000-01-01"),
                          to.isValid() ? dateText(to) : QStringLiteral("9999-12-31")});
    if (q.next()) {
        p.day = QDate::fromString(q.value(0).toString(), QStringLiteral("yyyy-MM-dd"));
        p.done = q.value(1).toLongLong();
        p.total = q.value(2).toLongLong();
    } else {
        const QDate day = workDate(c, group);
        p.day = !to.isValid() || day <= to ? day : day.addDays(-1);
    }
    return p;
}

// Returns once `written` answers true: at once when it does; otherwise after the days are
// made on the background thread. A call inside a transaction holds the write lock the days
// wait for: it ends at once as a lock wait that timed out would. When no background batch
// can make them (no thread, or the batch failed or was stopped), the call makes them here,
// a step at a time and giving way to the clients' writes, as the batch would. Either way the
// wait is shown as it goes (offerWait), the days from `from` to `to` its progress.
void awaitDemoDays(Call& c, const QString& group, const QDate& from, const QDate& to, const std::function<bool()>& written)
{
    if (!demoDaysOn() || written()) return;
    if (c.insideTransaction()) throw lockTimeOut();
    const auto progress = [&] { return demoDaysProgress(c, group, from, to); };
    if (startDemoDays(c.server(), group) && c.server().awaitBackground(c.session(), written, progress)) return;
    if (written()) return;
    Session& s = c.session();
    const auto restore = qScopeGuard([&s, gave = std::exchange(s.givesWay, true)] { s.givesWay = gave; });
    DemoDaysMaker maker(group);
    // Shown, the waiter's every look makes the steps that fit in a few milliseconds (between
    // steps the call holds no lock, and the program paints between looks).
    std::exception_ptr failure;
    const bool shown = offerWait(s, [&](WaitProgress& p) {
        try {
            const auto until = Clock::now() + std::chrono::milliseconds(30);
            do {
                if (!maker.step(c, until)) return false;
            } while (Clock::now() < until);
            p = progress();
            return true;
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
    });
    if (failure) std::rethrow_exception(failure);
    if (!shown)
        while (maker.step(c)) {
        }
}

// The work date is recorded when `from`..`to` holds it or the day before.
bool demoDaysRecorded(Call& c, const QString& group, const QDate& from, const QDate& to)
{
    const QDate day = workDate(c, group);
    const auto within = [&](const QDate& d) { return (!from.isValid() || d >= from) && (!to.isValid() || d <= to); };
    return !(within(day) || within(day.addDays(-1))) || recorded(c, group, day);
}

} // namespace

void ensureDemoDays(Call& c, const QString& group, const QDate& from, const QDate& to)
{
    awaitDemoDays(c, group, from, to, [&] {
        return demoDaysRecorded(c, group, from, to)
            && !c.exec(QStringLiteral("SELECT 1 FROM sales_days WHERE grp = ? AND written IS NOT NULL AND fecha BETWEEN ? AND ? "
                                      "LIMIT 1"),
                       {group, from.isValid() ? dateText(from) : QStringLiteral("0000-01-01"),
                        to.isValid() ? dateText(to) : QStringLiteral("9999-12-31")})
                  .next();
    });
}

void ensureDemoTicket(Call& c, const QString& group, qint64 number)
{
    awaitDemoDays(c, group, QDate(), QDate(), [&] {
        return demoDaysRecorded(c, group, QDate(), QDate())
            && !c.exec(QStringLiteral("SELECT 1 FROM sales_days WHERE grp = ? AND written IS NOT NULL "
                                      "AND ? BETWEEN first_ticket AND first_ticket + tickets - 1 LIMIT 1"),
                       {group, number})
                  .next();
    });
}

bool startDemoDays(Server& server, const QString& group)
{
    if (!demoDaysOn()) return false;
    return server.runInBackground(QStringLiteral("demo days ") + group, [group](Call& c) { makeDemoDays(c, group); });
}

} // namespace server::sales
