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
//   time (totals grow during the day), and the whole day for any other date; annulled
//   tickets count nothing. Its shapes:
//   no lottery (d2 Null): one row per lottery of the group with sales on the date, its six
//   game totals, by code; a lottery and no number (d7 Null): one row per number of the
//   game, by number, only numbers whose total reaches d5 when d5 > 0; a lottery and a
//   number: one row per play of that number, by time and ticket, only plays of at least
//   d5 when d5 > 0. A zodiacal number given without its sign matches every sign; a
//   two-digit number given for doblete or tripleta matches each of its pairs. The return
//   value is the listed plays' total in whole currency units, rounded half up.
#include "server/operations.h"

#include "server/money.h"
#include "server/winners.h"

#include <QCryptographicHash>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSqlError>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

namespace server::sales {
namespace {

using db::DataType;

bool demoDays = true;
int demoPlays = kDemoPlays;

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

// ---------------------------------------------------------------- procedures

// The session's date and time cut-off: what counts as sold for a date.
QString cutOff(Call& c, const QString& date)
{
    const QDateTime now = c.server().now();
    return date == dateText(now.date()) ? now.time().toString(QStringLiteral("HH:mm:ss")) : QStringLiteral("99:99:99");
}

// The condition that a play (its table's alias) is of a ticket there and not annulled: annulled
// tickets sell nothing, in the monitor as in every other sum, the hourly sums included.
QString notAnnulledSql(const QString& play)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM tickets x WHERE x.id = %1.ticket AND x.anulado = 0)").arg(play);
}

qint64 wholeUnitsHalfUp(qint64 stored)
{
    const bool negative = stored < 0;
    const qint64 a = negative ? -stored : stored;
    const qint64 units = (a + money::kScale / 2) / money::kScale;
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
    const QString date = c.key(0);
    const QDate day = QDate::fromString(date.trimmed(), QStringLiteral("yyyy-MM-dd"));
    ensureDemoDays(c, group, day, day);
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
            "SELECT codlot, game, monto, 1 FROM plays p WHERE grp = ? AND fecha = ? AND hormov >= ? AND hormov <= ? AND ")
            + notAnnulledSql(QStringLiteral("p"));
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
    QString where = QStringLiteral("WHERE p.grp = ? AND p.fecha = ? AND p.hormov <= ? AND p.codlot = ? AND p.game = ? AND ")
        + notAnnulledSql(QStringLiteral("p"));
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

// The all-lotteries table: each hour's sums per lottery, game and agency, and the plays of
// the hour under way read by time. The sums are kept by the triggers of sumsFollowTheTickets.
void addHourlySums(Call& c)
{
    c.exec(QStringLiteral("CREATE INDEX plays_time ON plays (grp, fecha, hormov, codlot, game, codven, monto)"));
    c.exec(QStringLiteral(
        "CREATE TABLE play_hours (grp TEXT NOT NULL, fecha TEXT NOT NULL, hora TEXT NOT NULL, codlot TEXT NOT NULL, "
        "game TEXT NOT NULL, codven TEXT NOT NULL, monto INTEGER NOT NULL, plays INTEGER NOT NULL, "
        "PRIMARY KEY (grp, fecha, hora, codlot, game, codven)) WITHOUT ROWID"));
}

// Ticket numbers are the group's, one sequence over its agencies and days (the ticket
// detail finds a ticket by its number alone): tickets numbered otherwise before are
// numbered again in the order they were sold. The demo days being written keep their
// progress with their record.
void numberTicketsInGroup(Call& c)
{
    c.exec(QStringLiteral("UPDATE tickets SET numtik = printf('%06d', r.n) FROM (SELECT id, ROW_NUMBER() OVER "
                          "(PARTITION BY grp ORDER BY fecha, hormov, id) AS n FROM tickets) AS r WHERE r.id = tickets.id"));
    c.exec(QStringLiteral("CREATE INDEX tickets_number ON tickets (grp, CAST(numtik AS INTEGER))"));
    for (const char* column : {"first_ticket INTEGER", "tickets INTEGER", "written INTEGER", "drawn TEXT"})
        c.exec(QStringLiteral("ALTER TABLE sales_days ADD COLUMN ") + QLatin1String(column));
}

// Deletes the recorded sales days `where` picks (a condition over sales_days `d`), their
// tickets and plays with them, so that the demo makes them again.
void deleteDays(Call& c, const QString& where)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT grp, fecha FROM sales_days d WHERE ") + where);
    QList<QVariantList> days;
    while (q.next()) days.append({q.value(0), q.value(1)});
    q.finish();
    for (const QVariantList& day : days) {
        c.exec(QStringLiteral("DELETE FROM plays WHERE ticket IN (SELECT id FROM tickets WHERE grp = ? AND fecha = ?)"), day);
        c.exec(QStringLiteral("DELETE FROM tickets WHERE grp = ? AND fecha = ?"), day);
        c.exec(QStringLiteral("DELETE FROM sales_days WHERE grp = ? AND fecha = ?"), day);
    }
}

// A ticket's prize is known once its draw is processed (horpre) and its payment once made
// (horpag), times of its day. The demo days recorded with their drawing are deleted, so that
// they are made again with prizes their draws' results give and amounts in whole units.
void addPrizeTimesAndDropDrawnDemoDays(Call& c)
{
    c.exec(QStringLiteral("ALTER TABLE tickets ADD COLUMN horpre TEXT"));
    c.exec(QStringLiteral("ALTER TABLE tickets ADD COLUMN horpag TEXT"));
    deleteDays(c, QStringLiteral("d.drawn IS NOT NULL"));
}

// SQL that adds to the hourly sums, or takes off them, the plays `rows` selects (a SELECT
// of grp, fecha, hormov, codlot, game, codven and monto).
QString addToHoursSql(const QString& rows)
{
    return QStringLiteral("INSERT INTO play_hours SELECT grp, fecha, substr(hormov, 1, 2), codlot, game, codven, SUM(monto), "
                          "COUNT(*) FROM (%1) WHERE true GROUP BY 1, 2, 3, 4, 5, 6 ON CONFLICT (grp, fecha, hora, codlot, "
                          "game, codven) DO UPDATE SET monto = monto + excluded.monto, plays = plays + excluded.plays;")
        .arg(rows);
}

QString takeFromHoursSql(const QString& rows)
{
    return QStringLiteral("UPDATE play_hours SET monto = play_hours.monto - s.monto, plays = play_hours.plays - s.n FROM "
                          "(SELECT grp, fecha, substr(hormov, 1, 2) AS hora, codlot, game, codven, SUM(monto) AS monto, "
                          "COUNT(*) AS n FROM (%1) GROUP BY 1, 2, 3, 4, 5, 6) AS s WHERE play_hours.grp = s.grp "
                          "AND play_hours.fecha = s.fecha AND play_hours.hora = s.hora AND play_hours.codlot = s.codlot "
                          "AND play_hours.game = s.game AND play_hours.codven = s.codven;")
        .arg(rows);
}

// The play a trigger row of plays is (`new` or `old`), when its ticket counts; the plays of a
// trigger row of tickets, when it counts.
QString playRowSql(const QString& row)
{
    return QStringLiteral("SELECT %1.grp AS grp, %1.fecha AS fecha, %1.hormov AS hormov, %1.codlot AS codlot, "
                          "%1.game AS game, %1.codven AS codven, %1.monto AS monto WHERE %2")
        .arg(row, notAnnulledSql(row));
}

QString ticketPlaysSql(const QString& row)
{
    return QStringLiteral("SELECT grp, fecha, hormov, codlot, game, codven, monto FROM plays WHERE ticket = %1.id "
                          "AND %1.anulado = 0")
        .arg(row);
}

// The hourly sums hold the plays of the tickets there and not annulled, whatever is written to
// either table: a ticket annulled, or its annulment lifted, takes its plays off the sums or
// adds them; a ticket deleted takes its plays off before they go (its plays' own deletion then
// finds no ticket and counts nothing). A new ticket has no plays yet, as a play's ticket must
// be there first. The sums are counted again from the plays.
void sumsFollowTheTickets(Call& c)
{
    for (const char* trigger :
         {"play_hours_add", "play_hours_drop", "play_hours_change", "ticket_hours_drop", "ticket_hours_change"})
        c.exec(QStringLiteral("DROP TRIGGER IF EXISTS ") + QLatin1String(trigger));
    const QString newPlay = playRowSql(QStringLiteral("new"));
    const QString oldPlay = playRowSql(QStringLiteral("old"));
    const QString newPlays = ticketPlaysSql(QStringLiteral("new"));
    const QString oldPlays = ticketPlaysSql(QStringLiteral("old"));
    const auto trigger = [&c](const QString& name, const QString& when, const QString& body) {
        c.exec(QStringLiteral("CREATE TRIGGER %1 %2 BEGIN %3 END").arg(name, when, body));
    };
    trigger(QStringLiteral("play_hours_add"), QStringLiteral("AFTER INSERT ON plays"), addToHoursSql(newPlay));
    trigger(QStringLiteral("play_hours_drop"), QStringLiteral("AFTER DELETE ON plays"), takeFromHoursSql(oldPlay));
    trigger(QStringLiteral("play_hours_change"),
            QStringLiteral("AFTER UPDATE OF ticket, grp, fecha, hormov, codlot, game, codven, monto ON plays"),
            takeFromHoursSql(oldPlay) + addToHoursSql(newPlay));
    trigger(QStringLiteral("ticket_hours_drop"), QStringLiteral("BEFORE DELETE ON tickets"), takeFromHoursSql(oldPlays));
    trigger(QStringLiteral("ticket_hours_change"), QStringLiteral("AFTER UPDATE OF id, anulado ON tickets"),
            takeFromHoursSql(oldPlays) + addToHoursSql(newPlays));
    c.exec(QStringLiteral("DELETE FROM play_hours"));
    c.exec(addToHoursSql(QStringLiteral("SELECT * FROM plays p WHERE ") + notAnnulledSql(QStringLiteral("p"))));
}

// Demo days made before their record kept their drawing were recorded as days of the group's
// own sales are, and were drawn by other rules (amounts with cents, prizes no result gave).
// They are known by the ticket the demo sells every five seconds from the day's opening: the
// day's first ticket, and the first five and ten seconds after it, each hold one play, of the
// triple, all three of the same lottery and number. They are deleted to be made again.
void dropUndrawnDemoDays(Call& c)
{
    const QString firstAt = QStringLiteral("(SELECT MIN(id) FROM tickets WHERE grp = d.grp AND fecha = d.fecha AND hormov = "
                                           "time((SELECT MIN(hormov) FROM tickets WHERE grp = d.grp AND fecha = d.fecha), "
                                           "'+%1 seconds'))");
    deleteDays(c, QStringLiteral("d.drawn IS NULL AND (SELECT COUNT(*) = 3 AND COUNT(DISTINCT p.ticket) = 3 AND "
                                 "MIN(p.game) = 'TP' AND MAX(p.game) = 'TP' AND COUNT(DISTINCT p.codlot || ' ' || p.numero) = 1 "
                                 "FROM plays p WHERE p.ticket IN (%1, %2, %3))")
                      .arg(firstAt.arg(0), firstAt.arg(5), firstAt.arg(10)));
}

const Registrar reg([] {
    registerSchema(QStringLiteral("sales"), {createTables, addHourlySums, numberTicketsInGroup, addPrizeTimesAndDropDrawnDemoDays,
                                             sumsFollowTheTickets, dropUndrawnDemoDays});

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
                             "l.codsim, l.codsit, l.codzod, l.horcie, l.hordra, l.codrul, l.staani FROM lotteries l "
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
        l.codrul = q.value(13).toInt();
        l.staani = q.value(14).toInt();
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

// Writes the drawn tickets from `from` up to `to` (not included), ticket i numbered
// first + i, settled as drawn. About one demo ticket in fifty is annulled (fixed by its
// number, so that a demo day is the same every time it is made), and wins nothing.
void writeTickets(Call& c, const QString& group, const QDate& date, const DrawnDay& day, size_t from, size_t to,
                  qint64 first, bool annulSome)
{
    QSqlQuery insTicket(c.db());
    insTicket.prepare(QStringLiteral("INSERT INTO tickets (grp, fecha, numtik, codven, hormov, caja, anulado, premio, pagado, "
                                     "horpre, horpag) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    QSqlQuery insPlay(c.db());
    insPlay.prepare(QStringLiteral("INSERT INTO plays (ticket, grp, fecha, hormov, codven, codlot, game, numero, monto) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)"));
    const QString fecha = dateText(date);
    const auto timeOrNull = [](const QString& t) { return t.isEmpty() ? QVariant() : QVariant(t); };
    for (size_t i = from; i < to && i < day.tickets.size(); ++i) {
        const DrawnTicket& t = day.tickets[i];
        const qint64 number = first + qint64(i);
        const bool annulled = annulSome && number % 53 == 0;
        const bool won = !annulled && t.premio > 0;
        const QVariantList ticket = {group, fecha, QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0')), t.agency,
                                     t.time, t.caja, annulled ? 1 : 0, won ? t.premio : 0,
                                     won && !t.paidAt.isEmpty() ? 1 : 0, won ? timeOrNull(t.prizeAt) : QVariant(),
                                     won ? timeOrNull(t.paidAt) : QVariant()};
        for (int k = 0; k < ticket.size(); ++k) insTicket.bindValue(k, ticket[k]);
        if (!insTicket.exec()) throw ProcError(50002, QStringLiteral("cannot write a ticket: ") + insTicket.lastError().text());
        const QVariant id = insTicket.lastInsertId();
        for (size_t p = t.firstPlay; p < t.firstPlay + t.plays; ++p) {
            const DrawnPlay& play = day.plays[p];
            const QVariantList values = {id, group, fecha, t.time, t.agency, play.lottery, play.game, play.number, play.amount};
            for (int k = 0; k < values.size(); ++k) insPlay.bindValue(k, values[k]);
            if (!insPlay.exec()) throw ProcError(50002, QStringLiteral("cannot write a play: ") + insPlay.lastError().text());
        }
    }
}

} // namespace

DayPlan generateDay(Call& c, const QString& group, const QDate& date, int plays, quint32 seed)
{
    const DrawnDay day = drawDay(c, group, date, plays, seed, false);
    if (!day.tickets.empty()) writeTickets(c, group, date, day, 0, day.tickets.size(), nextTicketNumber(c, group), false);
    return day.plan;
}

void setDemoDays(bool on, int plays)
{
    demoDays = on;
    demoPlays = plays;
}

QDate workDate(Call& c, const QString& group)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT work_date FROM groups WHERE grp = ?"), {group});
    const QDate stored = q.next() ? QDate::fromString(q.value(0).toString().trimmed(), QStringLiteral("yyyy-MM-dd")) : QDate();
    return stored.isValid() ? stored : c.server().now().date();
}

namespace {

// The demo's sales days are recorded in sales_days, one row a day: a day being written has
// its range of ticket numbers (first_ticket, tickets), the digest of its drawing and how
// many of its tickets are written (`written`, in ticket order); a whole day has `written`
// Null. Each step writes a few tickets and moves `written` in one transaction, so a
// stand-in stopped at any point goes on from there at its next start, and a day is never
// half there for good nor there twice.
constexpr size_t kStepTickets = 100;  // about 220 plays: a step holds the write lock for a few ms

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
        it = drawn.emplace(date, drawDay(c, group, date, demoPlays, kDemoSeed, true)).first;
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
    for (const QDate& date : {day.addDays(-1), day}) drawnDemoDay(c, group, date, drawn);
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
            const DrawnDay& sales = drawn.at(date);
            const qint64 count = qint64(sales.tickets.size());
            c.exec(QStringLiteral("INSERT INTO sales_days (grp, fecha, first_ticket, tickets, written, drawn) "
                                  "VALUES (?, ?, ?, ?, 0, ?)"),
                   {group, dateText(date), next, count, sales.fingerprint});
            next += count;
        }
    }
    return c.step();
}

// Writes a recorded day a step at a time, each step from where its record stands. A day
// drawn otherwise than when it was begun (its agencies or lotteries changed meanwhile) first
// loses what it has written, a step at a time, and is begun again. False when the
// server is closing.
bool writeDemoDay(Call& c, const QString& group, const QDate& date, DrawnDays& drawn)
{
    const DrawnDay& day = drawnDemoDay(c, group, date, drawn);
    const QString fecha = dateText(date);
    for (;;) {
        c.beginAtomic();
        QSqlQuery q = c.exec(QStringLiteral("SELECT first_ticket, written, drawn FROM sales_days WHERE grp = ? AND fecha = ?"),
                             {group, fecha});
        if (!q.next() || q.value(1).isNull()) return c.step();
        const qint64 first = q.value(0).toLongLong();
        const qint64 written = q.value(1).toLongLong();
        const bool sameDrawing = q.value(2).toString() == day.fingerprint;
        // No statement stays open past the step: it would hold the connection's view of the
        // file, and the next step's lock could not be taken once another client has written.
        q.finish();
        if (!sameDrawing) {
            if (written > 0) {
                const qint64 keep = std::max<qint64>(0, written - qint64(kStepTickets));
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
            if (!c.step()) return false;
            continue;
        }
        const size_t from = size_t(written);
        const size_t to = std::min(day.tickets.size(), from + kStepTickets);
        writeTickets(c, group, date, day, from, to, first, true);
        const bool whole = to >= day.tickets.size();
        c.exec(QStringLiteral("UPDATE sales_days SET written = ? WHERE grp = ? AND fecha = ?"),
               {whole ? QVariant() : QVariant(qint64(to)), group, fecha});
        if (!c.step()) return false;
        if (whole) return true;
    }
}

// Makes the demo days of the group's work date: records them, then writes each day being
// written, the latest first (the work date's is the one the first windows read).
void makeDemoDays(Call& c, const QString& group)
{
    DrawnDays drawn;
    if (!recordDemoDays(c, group, drawn)) return;
    for (;;) {
        QSqlQuery q = c.exec(QStringLiteral("SELECT fecha FROM sales_days WHERE grp = ? AND written IS NOT NULL "
                                            "ORDER BY fecha DESC LIMIT 1"),
                             {group});
        const QDate day = q.next() ? QDate::fromString(q.value(0).toString(), QStringLiteral("yyyy-MM-dd")) : QDate();
        q.finish();
        if (!day.isValid() || !writeDemoDay(c, group, day, drawn)) return;
    }
}

// Returns once `written` answers true: at once when it does; otherwise after the days are
// made on the background thread. A call inside a transaction holds the write lock the days
// wait for: it ends at once as a lock wait that timed out would. When no background batch
// can make them (no thread, or the batch failed or was stopped), the call makes them here,
// a step at a time and giving way to the clients' writes, as the batch would.
void awaitDemoDays(Call& c, const QString& group, const std::function<bool()>& written)
{
    if (!demoDays || written()) return;
    if (c.insideTransaction()) throw lockTimeOut();
    if (startDemoDays(c.server(), group) && c.server().awaitBackground(c.session(), written)) return;
    if (written()) return;
    Session& s = c.session();
    const auto restore = qScopeGuard([&s, gave = std::exchange(s.givesWay, true)] { s.givesWay = gave; });
    makeDemoDays(c, group);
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
    awaitDemoDays(c, group, [&] {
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
    awaitDemoDays(c, group, [&] {
        return demoDaysRecorded(c, group, QDate(), QDate())
            && !c.exec(QStringLiteral("SELECT 1 FROM sales_days WHERE grp = ? AND written IS NOT NULL "
                                      "AND ? BETWEEN first_ticket AND first_ticket + tickets - 1 LIMIT 1"),
                       {group, number})
                  .next();
    });
}

bool startDemoDays(Server& server, const QString& group)
{
    if (!demoDays) return false;
    return server.runInBackground(QStringLiteral("demo days ") + group, [group](Call& c) { makeDemoDays(c, group); });
}

} // namespace server::sales

