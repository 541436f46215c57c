// The group's sales as the sales monitor reads them: the pick lists of lotteries and
// agencies, the status of a lottery and the on-line sales query, over the tickets and
// plays of this module and the seeded sales-day generator.
//
// Rules of this server:
// - Every procedure acts for the session's group, whatever group code the client sends.
// - `dsxlot` lists the group's lotteries by code; `dsxvev` the group's agencies by code,
//   without the group's own record.
// - `stalot` answers 0 while the lottery's draw time of today is still ahead of the
//   server clock, else 1; also 1 for Null, an unknown lottery or one without draw time.
// - `promnv` counts, for the server clock's date, only what was sold up to the clock's
//   time (totals grow during the day), and the whole day for any other date. Its shapes:
//   no lottery (d2 Null): one row per lottery of the group with sales on the date, its six
//   game totals, by code; a lottery and no number (d7 Null): one row per number of the
//   game, by number, only numbers whose total reaches d5 when d5 > 0; a lottery and a
//   number: one row per play of that number, by time and ticket, only plays of at least
//   d5 when d5 > 0. A zodiacal number given without its sign matches every sign; a
//   two-digit number given for doblete or tripleta matches each of its pairs. The return
//   value is the listed plays' total in whole currency units, rounded half up.
#include "server/operations.h"

#include <QRandomGenerator>
#include <algorithm>
#include <cmath>

namespace server::sales {
namespace {

using db::DataType;

constexpr qint64 kScale = 100000000;
bool demoDays = true;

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

// Two-character symbol numbers of a symbol table (names of other lengths are not played).
QStringList symbolNumbers(Call& c, int codsim)
{
    QStringList out;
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

const qint64 kAmountsCents[] = {50, 100, 100, 150, 200, 200, 225, 300, 500, 500, 750, 1000, 1000, 2000, 2500, 5000};

// ---------------------------------------------------------------- procedures

// The session's date and time cut-off: what counts as sold for a date.
QString cutOff(Call& c, const QString& date)
{
    const QDateTime now = c.server().now();
    return date == dateText(now.date()) ? now.time().toString(QStringLiteral("HH:mm:ss")) : QStringLiteral("99:99:99");
}

qint64 wholeUnitsHalfUp(qint64 stored)
{
    const bool negative = stored < 0;
    const qint64 a = negative ? -stored : stored;
    const qint64 units = (a + kScale / 2) / kScale;
    return negative ? -units : units;
}

// The filter a typed number puts on a game's stored numbers (SQL with bound values).
QString numberFilter(const QString& game, const QString& number, QVariantList& binds)
{
    const bool zodiac = game == QLatin1String("ZT") || game == QLatin1String("ZR");
    const bool pairs = (game == QLatin1String("DB") || game == QLatin1String("MR")) && number.size() == 2;
    if (zodiac && (number.size() == 2 || number.size() == 3) && number.at(number.size() - 1).isDigit()) {
        binds << number << number.size();
        return QStringLiteral(" AND substr(numero, 1, length(numero) - 1) = ? AND length(numero) = ? + 1");
    }
    if (pairs) {
        binds << number << number << number;
        return QStringLiteral(" AND (substr(numero, 1, 2) = ? OR substr(numero, 3, 2) = ? OR substr(numero, 5, 2) = ?)");
    }
    binds << number;
    return QStringLiteral(" AND numero = ?");
}

void promnv(Call& c)
{
    const QString group = c.requireGroup();
    ensureDemoDays(c, group);
    const QString date = c.key(0);
    const QString until = cutOff(c, date);
    const bool anyAgency = c.isNull(2) || c.key(2).trimmed().isEmpty();
    const QString agency = c.key(2).trimmed();

    if (c.isNull(1)) {
        // The hours before the cut-off's hour from the hourly sums, the rest from the plays
        // (texts compare as the cut-off compares them: the two parts never overlap).
        const QString hour = until.left(2);
        QVariantList binds = {group, date, hour};
        QString hours = QStringLiteral("SELECT codlot, game, monto, plays FROM play_hours WHERE grp = ? AND fecha = ? AND hora < ?");
        if (!anyAgency) {
            hours += QStringLiteral(" AND codven = ?");
            binds << agency;
        }
        binds << group << date << hour << until;
        QString recent = QStringLiteral(
            "SELECT codlot, game, monto, 1 FROM plays WHERE grp = ? AND fecha = ? AND hormov >= ? AND hormov <= ?");
        if (!anyAgency) {
            recent += QStringLiteral(" AND codven = ?");
            binds << agency;
        }
        QSqlQuery q = c.exec(QStringLiteral("SELECT codlot, game, SUM(monto), SUM(plays) FROM (") + hours
                                 + QStringLiteral(" UNION ALL ") + recent
                                 + QStringLiteral(") GROUP BY codlot, game ORDER BY codlot"),
                             binds);
        QHash<QString, QString> names;
        for (const auto& l : groupLotteries(c, group)) names.insert(l.code, l.name);
        c.result({chr(QStringLiteral("codlot"), 3), vchr(QStringLiteral("nomlot"), 30), big(QStringLiteral("montpl")),
                  big(QStringLiteral("monter")), big(QStringLiteral("montpz")), big(QStringLiteral("montrz")),
                  big(QStringLiteral("mondbl")), big(QStringLiteral("monmor"))});
        static const QStringList games = {QStringLiteral("TP"), QStringLiteral("TR"), QStringLiteral("ZT"),
                                          QStringLiteral("ZR"), QStringLiteral("DB"), QStringLiteral("MR")};
        QString code;
        qint64 sums[6] = {};
        qint64 plays = 0;
        auto flush = [&] {
            // A lottery with plays of the day, and still the group's.
            if (plays > 0 && names.contains(code))
                c.addRow({code, names.value(code), qlonglong(sums[0]), qlonglong(sums[1]), qlonglong(sums[2]),
                          qlonglong(sums[3]), qlonglong(sums[4]), qlonglong(sums[5])});
        };
        while (q.next()) {
            const QString lottery = q.value(0).toString();
            if (lottery != code) {
                flush();
                code = lottery;
                std::fill(std::begin(sums), std::end(sums), 0);
                plays = 0;
            }
            const qsizetype game = games.indexOf(q.value(1).toString());
            if (game >= 0) sums[game] += q.value(2).toLongLong();
            plays += q.value(3).toLongLong();
        }
        flush();
        c.setReturn(0);
        return;
    }

    const QString lottery = c.key(1).trimmed();
    const QString game = c.key(3).trimmed();
    const qint64 minimum = c.integer(4);
    QVariantList binds = {group, date, until, lottery, game};
    QString where = QStringLiteral("WHERE p.grp = ? AND p.fecha = ? AND p.hormov <= ? AND p.codlot = ? AND p.game = ?");
    if (!anyAgency) {
        where += QStringLiteral(" AND p.codven = ?");
        binds << agency;
    }

    if (c.isNull(6)) {
        QString sql = QStringLiteral("SELECT p.numero, SUM(p.monto) FROM plays p ") + where
            + QStringLiteral(" GROUP BY p.numero");
        if (minimum > 0) {
            sql += QStringLiteral(" HAVING SUM(p.monto) >= ?");
            binds << minimum;
        }
        sql += QStringLiteral(" ORDER BY p.numero");
        c.resultFromQuery({vchr(QStringLiteral("numero"), 6), big(QStringLiteral("monto"))}, sql, binds);
        c.setReturn(0);
        return;
    }

    const QString number = c.key(6).trimmed();
    QString sql = QStringLiteral(
                      "SELECT p.codven, COALESCE(a.nomven, ''), t.numtik, p.hormov, p.monto FROM plays p "
                      "JOIN tickets t ON t.id = p.ticket "
                      "LEFT JOIN agencies a ON a.grp = p.grp AND a.codven = p.codven ")
        + where;
    sql += numberFilter(game, number, binds);
    if (minimum > 0) {
        sql += QStringLiteral(" AND p.monto >= ?");
        binds << minimum;
    }
    sql += QStringLiteral(" ORDER BY p.hormov, t.numtik, p.id");
    QSqlQuery q = c.exec(sql, binds);
    c.result({chr(QStringLiteral("codven"), 3), chr(QStringLiteral("nomven"), 30), chr(QStringLiteral("numtik"), 8),
              chr(QStringLiteral("hormov"), 8), big(QStringLiteral("monto"))});
    qint64 total = 0;
    while (q.next()) {
        total += q.value(4).toLongLong();
        c.addRow({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4)});
    }
    c.setReturn(int(wholeUnitsHalfUp(total)));
}

void stalot(Call& c)
{
    c.setReturn(1);
    if (c.isNull(0)) return;
    const QString group = c.requireGroup();
    const QString code = c.key(0).trimmed();
    for (const auto& l : groupLotteries(c, group))
        if (l.code == code && l.draw.isValid() && c.server().now().time() < l.draw) c.setReturn(0);
}

void createTables(Call& c)
{
    c.exec(QStringLiteral(
        "CREATE TABLE tickets (id INTEGER PRIMARY KEY, grp TEXT NOT NULL, fecha TEXT NOT NULL, numtik TEXT NOT NULL, "
        "codven TEXT NOT NULL, hormov TEXT NOT NULL, caja TEXT NOT NULL DEFAULT '01', anulado INTEGER NOT NULL DEFAULT 0, "
        "premio INTEGER NOT NULL DEFAULT 0, pagado INTEGER NOT NULL DEFAULT 0)"));
    c.exec(QStringLiteral("CREATE INDEX tickets_day ON tickets (grp, fecha, codven, hormov)"));
    c.exec(QStringLiteral(
        "CREATE TABLE plays (id INTEGER PRIMARY KEY, ticket INTEGER NOT NULL REFERENCES tickets (id) ON DELETE CASCADE, "
        "grp TEXT NOT NULL, fecha TEXT NOT NULL, hormov TEXT NOT NULL, codven TEXT NOT NULL, codlot TEXT NOT NULL, "
        "game TEXT NOT NULL, numero TEXT NOT NULL, monto INTEGER NOT NULL)"));
    // The monitor's three shapes read these without touching the table.
    c.exec(QStringLiteral("CREATE INDEX plays_number ON plays (grp, fecha, codlot, game, numero, hormov, codven, monto)"));
    c.exec(QStringLiteral("CREATE INDEX plays_ticket ON plays (ticket)"));
    c.exec(QStringLiteral("CREATE TABLE sales_days (grp TEXT NOT NULL, fecha TEXT NOT NULL, PRIMARY KEY (grp, fecha))"));
}

// The all-lotteries table: each hour's sums per lottery, game and agency, kept as plays are
// written, and the plays of the hour under way read by time. A database made before them
// gets them with the sums of the plays it holds.
void addHourlySums(Call& c)
{
    c.exec(QStringLiteral("CREATE INDEX plays_time ON plays (grp, fecha, hormov, codlot, game, codven, monto)"));
    c.exec(QStringLiteral(
        "CREATE TABLE play_hours (grp TEXT NOT NULL, fecha TEXT NOT NULL, hora TEXT NOT NULL, codlot TEXT NOT NULL, "
        "game TEXT NOT NULL, codven TEXT NOT NULL, monto INTEGER NOT NULL, plays INTEGER NOT NULL, "
        "PRIMARY KEY (grp, fecha, hora, codlot, game, codven)) WITHOUT ROWID"));
    c.exec(QStringLiteral(
        "CREATE TRIGGER play_hours_add AFTER INSERT ON plays BEGIN "
        "INSERT INTO play_hours VALUES (new.grp, new.fecha, substr(new.hormov, 1, 2), new.codlot, new.game, new.codven, "
        "new.monto, 1) ON CONFLICT (grp, fecha, hora, codlot, game, codven) DO UPDATE SET monto = monto + excluded.monto, "
        "plays = plays + 1; END"));
    c.exec(QStringLiteral(
        "CREATE TRIGGER play_hours_drop AFTER DELETE ON plays BEGIN "
        "UPDATE play_hours SET monto = monto - old.monto, plays = plays - 1 WHERE grp = old.grp AND fecha = old.fecha "
        "AND hora = substr(old.hormov, 1, 2) AND codlot = old.codlot AND game = old.game AND codven = old.codven; END"));
    c.exec(QStringLiteral(
        "CREATE TRIGGER play_hours_change AFTER UPDATE OF grp, fecha, hormov, codlot, game, codven, monto ON plays BEGIN "
        "UPDATE play_hours SET monto = monto - old.monto, plays = plays - 1 WHERE grp = old.grp AND fecha = old.fecha "
        "AND hora = substr(old.hormov, 1, 2) AND codlot = old.codlot AND game = old.game AND codven = old.codven; "
        "INSERT INTO play_hours VALUES (new.grp, new.fecha, substr(new.hormov, 1, 2), new.codlot, new.game, new.codven, "
        "new.monto, 1) ON CONFLICT (grp, fecha, hora, codlot, game, codven) DO UPDATE SET monto = monto + excluded.monto, "
        "plays = plays + 1; END"));
    c.exec(QStringLiteral("INSERT INTO play_hours SELECT grp, fecha, substr(hormov, 1, 2), codlot, game, codven, SUM(monto), "
                          "COUNT(*) FROM plays GROUP BY 1, 2, 3, 4, 5, 6"));
}

const Registrar reg([] {
    registerSchema(QStringLiteral("sales"), {createTables, addHourlySums});

    registerProcedure(QStringLiteral("dsxlot"), {{in(DataType::Char, 3)}}, [](Call& c) {
        const QString group = c.requireGroup();
        c.result({chr(QStringLiteral("codlot"), 3), vchr(QStringLiteral("nomlot"), 30), num(QStringLiteral("statpl")),
                  num(QStringLiteral("stater")), num(QStringLiteral("stazod")), num(QStringLiteral("statrz")),
                  num(QStringLiteral("stadbl")), num(QStringLiteral("stamor")), num(QStringLiteral("codsim")),
                  num(QStringLiteral("codsit")), num(QStringLiteral("codzod"))});
        for (const auto& l : groupLotteries(c, group))
            c.addRow({l.code, l.name, l.statpl, l.stater, l.stazod, l.statrz, l.stadbl, l.stamor, l.codsim, l.codsit,
                      l.codzod});
    });

    registerProcedure(QStringLiteral("dsxvev"), {{in(DataType::Char, 3)}}, [](Call& c) {
        const QString group = c.requireGroup();
        c.resultFromQuery({chr(QStringLiteral("codven"), 3), chr(QStringLiteral("nomven"), 30)},
                          QStringLiteral("SELECT codven, nomven FROM agencies WHERE grp = ? AND codven <> grp ORDER BY codven"),
                          {group});
    });

    registerProcedure(QStringLiteral("stalot"), {{in(DataType::Char, 3)}}, stalot);

    registerProcedure(QStringLiteral("promnv"),
                      {{in(DataType::Char, 10), in(DataType::Char, 3), in(DataType::Char, 3), in(DataType::Char, 2),
                        in(DataType::BigInt), in(DataType::Char, 3), in(DataType::Char, 6)}},
                      promnv);
});

} // namespace

// ---------------------------------------------------------------- catalogue

std::vector<Lottery> groupLotteries(Call& c, const QString& group)
{
    std::vector<Lottery> out;
    QSqlQuery q = c.exec(QStringLiteral(
                             "SELECT l.codlot, l.nomlot, l.statpl, l.stater, l.stazod, l.statrz, l.stadbl, l.stamor, "
                             "l.codsim, l.codsit, l.codzod, l.horcie, l.hordra FROM lotteries l "
                             "JOIN group_lotteries g ON g.codlot = l.codlot WHERE g.grp = ? ORDER BY l.codlot"),
                         {group});
    while (q.next()) {
        Lottery l;
        l.code = q.value(0).toString().trimmed();
        l.name = q.value(1).toString().trimmed();
        l.statpl = q.value(2).toInt();
        l.stater = q.value(3).toInt();
        l.stazod = q.value(4).toInt();
        l.statrz = q.value(5).toInt();
        l.stadbl = q.value(6).toInt();
        l.stamor = q.value(7).toInt();
        l.codsim = q.value(8).toInt();
        l.codsit = q.value(9).toInt();
        l.codzod = q.value(10).toInt();
        l.close = QTime::fromString(q.value(11).toString().trimmed(), QStringLiteral("HH:mm"));
        l.draw = QTime::fromString(q.value(12).toString().trimmed(), QStringLiteral("HH:mm"));
        out.push_back(l);
    }
    return out;
}

QStringList gamesOf(const Lottery& l)
{
    QStringList g;
    if (l.statpl == 1) g << QStringLiteral("TP");
    if (l.stater == 1 && l.codsit == 0) g << QStringLiteral("TR");
    if (l.stazod == 1) g << QStringLiteral("ZT");
    if (l.statrz == 1) g << QStringLiteral("ZR");
    if (l.stadbl == 1) g << QStringLiteral("DB");
    if (l.stamor == 1 || l.codsit > 0) g << QStringLiteral("MR");
    return g;
}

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

DayPlan generateDay(Call& c, const QString& group, const QDate& date, int plays, quint32 seed)
{
    DayPlan plan = planOf(c, group, date, seed);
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
    if (lotteries.empty() || agencies.isEmpty() || plays <= 0) return plan;

    struct Source {
        const Lottery* lottery;
        QString game;
        QStringList symbols;
        QStringList hot;
    };
    std::vector<Source> sources;
    for (const auto& l : lotteries) {
        const QStringList symbols = symbolNumbers(c, l.codsim);
        for (const auto& g : gamesOf(l)) {
            const bool symbolic = l.codsim > 0 && (g == QLatin1String("TR") || g == QLatin1String("DB") || g == QLatin1String("MR"));
            const QStringList own = symbolic ? symbols : QStringList();
            sources.push_back({&l, g, own, hotNumbers(l, g, own, seed, date)});
        }
    }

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
        if (l.code == plan.hotLottery) hot = &l;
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

    QSqlQuery maxId = c.exec(QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM tickets"));
    qint64 ticketId = maxId.next() ? maxId.value(0).toLongLong() : 0;
    QSqlQuery insTicket(c.db());
    insTicket.prepare(QStringLiteral("INSERT INTO tickets (id, grp, fecha, numtik, codven, hormov, caja) VALUES (?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery insPlay(c.db());
    insPlay.prepare(QStringLiteral("INSERT INTO plays (ticket, grp, fecha, hormov, codven, codlot, game, numero, monto) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    auto play = [&](qint64 id, const QString& time, const QString& agency, const QString& lottery, const QString& game,
                    const QString& number, qint64 amount) {
        insPlay.bindValue(0, id);
        insPlay.bindValue(1, group);
        insPlay.bindValue(2, dateText(date));
        insPlay.bindValue(3, time);
        insPlay.bindValue(4, agency);
        insPlay.bindValue(5, lottery);
        insPlay.bindValue(6, game);
        insPlay.bindValue(7, number);
        insPlay.bindValue(8, amount);
        if (!insPlay.exec()) throw ProcError(50002, QStringLiteral("cannot write a play"));
    };
    auto amount = [&] { return kAmountsCents[r.bounded(int(std::size(kAmountsCents)))] * (kScale / 100); };

    QHash<QString, int> serial;
    size_t sizeIndex = 0;
    std::vector<const Source*> open;
    for (const auto& t : tickets) {
        const QString time = QTime::fromMSecsSinceStartOfDay(t.second * 1000).toString(QStringLiteral("HH:mm:ss"));
        ++ticketId;
        const int n = ++serial[t.agency];
        insTicket.bindValue(0, ticketId);
        insTicket.bindValue(1, group);
        insTicket.bindValue(2, dateText(date));
        insTicket.bindValue(3, QStringLiteral("%1").arg(n, 6, 10, QLatin1Char('0')));
        insTicket.bindValue(4, t.agency);
        insTicket.bindValue(5, time);
        insTicket.bindValue(6, r.bounded(4) == 0 ? QStringLiteral("02") : QStringLiteral("01"));
        if (!insTicket.exec()) throw ProcError(50002, QStringLiteral("cannot write a ticket"));
        if (t.hot) {
            play(ticketId, time, t.agency, plan.hotLottery, QStringLiteral("TP"), plan.hotNumber, amount());
            continue;
        }
        open.clear();
        for (const auto& s : sources)
            if (salesEnd(*s.lottery).msecsSinceStartOfDay() / 1000 > t.second) open.push_back(&s);
        const int count = sizes[sizeIndex++];
        for (int i = 0; i < count && !open.empty(); ++i) {
            // Earlier sources sell more: the busiest lotteries come first in the catalogue.
            const int a = int(r.bounded(int(open.size())));
            const int b = int(r.bounded(int(open.size())));
            const Source& s = *open[size_t(std::min(a, b))];
            const QString number = r.bounded(5) == 0 ? s.hot.at(int(r.bounded(int(s.hot.size()))))
                                                     : randomNumber(r, *s.lottery, s.game, s.symbols);
            play(ticketId, time, t.agency, s.lottery->code, s.game, number, amount());
        }
    }
    plan.plays = plays;
    return plan;
}

namespace {

// A demo day's tickets in every state: about one in fifty annulled, about one in a hundred
// with a prize of sixty times its first play, half of those already paid. Fixed by the ticket
// number, so a demo day is the same every time it is made.
void settleDemoDay(Call& c, const QString& group, const QDate& date)
{
    c.exec(QStringLiteral("UPDATE tickets SET anulado = 1 WHERE grp = ? AND fecha = ? AND id % 53 = 0"),
           {group, dateText(date)});
    c.exec(QStringLiteral("UPDATE tickets SET premio = 60 * (SELECT p.monto FROM plays p WHERE p.ticket = tickets.id "
                          "ORDER BY p.id LIMIT 1), pagado = (id / 97) % 2 "
                          "WHERE grp = ? AND fecha = ? AND anulado = 0 AND id % 97 = 0"),
           {group, dateText(date)});
}

} // namespace

void setDemoDays(bool on) { demoDays = on; }

QDate workDate(Call& c, const QString& group)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT work_date FROM groups WHERE grp = ?"), {group});
    const QDate stored = q.next() ? QDate::fromString(q.value(0).toString().trimmed(), QStringLiteral("yyyy-MM-dd")) : QDate();
    return stored.isValid() ? stored : c.server().now().date();
}

namespace {

void makeDemoDays(Call& c, const QString& group)
{
    const QDate day = workDate(c, group);
    auto fill = [&](const QDate& d) {
        const QString text = dateText(d);
        QSqlQuery done = c.exec(QStringLiteral("SELECT 1 FROM sales_days WHERE grp = ? AND fecha = ?"), {group, text});
        if (done.next()) return false;
        c.exec(QStringLiteral("INSERT INTO sales_days (grp, fecha) VALUES (?, ?)"), {group, text});
        QSqlQuery sold = c.exec(QStringLiteral("SELECT 1 FROM tickets WHERE grp = ? AND fecha = ? LIMIT 1"), {group, text});
        if (sold.next()) return false;
        generateDay(c, group, d, kDemoPlays);
        settleDemoDay(c, group, d);
        return true;
    };
    QSqlQuery done = c.exec(QStringLiteral("SELECT 1 FROM sales_days WHERE grp = ? AND fecha = ?"), {group, dateText(day)});
    if (done.next()) return;
    QSqlQuery sold = c.exec(QStringLiteral("SELECT 1 FROM tickets WHERE grp = ? AND fecha = ? LIMIT 1"), {group, dateText(day)});
    const bool hasSales = sold.next();
    if (hasSales) {
        c.exec(QStringLiteral("INSERT INTO sales_days (grp, fecha) VALUES (?, ?)"), {group, dateText(day)});
        return;
    }
    fill(day);
    fill(day.addDays(-1));
}

} // namespace

void ensureDemoDays(Call& c, const QString& group)
{
    if (!demoDays) return;
    // Days being made in the background are waited for, never made a second time.
    c.server().awaitBackground();
    makeDemoDays(c, group);
}

void startDemoDays(Server& server, const QString& group)
{
    if (!demoDays) return;
    server.runInBackground([group](Call& c) { makeDemoDays(c, group); });
}

} // namespace server::sales
