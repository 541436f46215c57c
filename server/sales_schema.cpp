// The tables of the sales module (tickets, their plays, the hourly sums the monitor reads and
// the record of the demo's sales days) and the steps that bring a database of any earlier
// form to them.
#include "server/operations.h"
#include "server/salesclock.h"
#include "server/serverparts.h"

#include <QSqlError>
#include <QSqlQuery>

namespace server::sales {
namespace {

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

// SQL that adds to the hourly sums, or takes off them, the sums `rows` selects (grp, fecha,
// hora, codlot, game, codven, monto and n, the count of plays).
QString addToHoursSql(const QString& rows)
{
    return QStringLiteral("INSERT INTO play_hours SELECT grp, fecha, hora, codlot, game, codven, monto, n FROM (%1) WHERE true "
                          "ON CONFLICT (grp, fecha, hora, codlot, game, codven) DO UPDATE SET "
                          "monto = monto + excluded.monto, plays = plays + excluded.plays;")
        .arg(rows);
}

QString takeFromHoursSql(const QString& rows)
{
    return QStringLiteral("UPDATE play_hours SET monto = play_hours.monto - s.monto, plays = play_hours.plays - s.n FROM "
                          "(%1) AS s WHERE play_hours.grp = s.grp AND play_hours.fecha = s.fecha AND play_hours.hora = s.hora "
                          "AND play_hours.codlot = s.codlot AND play_hours.game = s.game AND play_hours.codven = s.codven;")
        .arg(rows);
}

// The sum of the play a trigger row of plays is (`new` or `old`), when its ticket counts.
QString playRowSql(const QString& row)
{
    return QStringLiteral("SELECT %1.grp AS grp, %1.fecha AS fecha, %3 AS hora, %1.codlot AS codlot, "
                          "%1.game AS game, %1.codven AS codven, %1.monto AS monto, 1 AS n WHERE %2")
        .arg(row, notAnnulledSql(row), hourSql(row + QStringLiteral(".hormov")));
}

// The sums by hour of the plays `where` picks (a condition over plays `p`).
QString hourSumsSql(const QString& where)
{
    return QStringLiteral("SELECT p.grp AS grp, p.fecha AS fecha, %2 AS hora, p.codlot AS codlot, "
                          "p.game AS game, p.codven AS codven, SUM(p.monto) AS monto, COUNT(*) AS n FROM plays p WHERE %1 "
                          "GROUP BY 1, 2, 3, 4, 5, 6")
        .arg(where, hourSql(QStringLiteral("p.hormov")));
}

// The sums of the plays of a trigger row of tickets, when it counts.
QString ticketPlaysSql(const QString& row) { return hourSumsSql(QStringLiteral("p.ticket = %1.id AND %1.anulado = 0").arg(row)); }

// The trigger that adds each new play to the hourly sums.
void addPlaysToHours(Call& c)
{
    c.exec(QStringLiteral("CREATE TRIGGER play_hours_add AFTER INSERT ON plays BEGIN %1 END")
               .arg(addToHoursSql(playRowSql(QStringLiteral("new")))));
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
    addPlaysToHours(c);
    trigger(QStringLiteral("play_hours_drop"), QStringLiteral("AFTER DELETE ON plays"), takeFromHoursSql(oldPlay));
    trigger(QStringLiteral("play_hours_change"),
            QStringLiteral("AFTER UPDATE OF ticket, grp, fecha, hormov, codlot, game, codven, monto ON plays"),
            takeFromHoursSql(oldPlay) + addToHoursSql(newPlay));
    trigger(QStringLiteral("ticket_hours_drop"), QStringLiteral("BEFORE DELETE ON tickets"), takeFromHoursSql(oldPlays));
    trigger(QStringLiteral("ticket_hours_change"), QStringLiteral("AFTER UPDATE OF id, anulado ON tickets"),
            takeFromHoursSql(oldPlays) + addToHoursSql(newPlays));
    c.exec(QStringLiteral("DELETE FROM play_hours"));
    c.exec(addToHoursSql(hourSumsSql(notAnnulledSql(QStringLiteral("p")))));
}

// Demo days made before their record kept their drawing were recorded as days of the group's
// own sales are, and were drawn by other rules (amounts with cents, prizes no result gave).
// They are known by the ticket the demo sells every five seconds from the day's opening: the
// day's first ticket, and the first five and ten seconds after it, each hold one play, of the
// triple, all three of the same lottery and number. They are deleted to be made again. Only
// the demo group's: a day of an operator's own that happens to match is theirs to keep.
void dropUndrawnDemoDays(Call& c)
{
    const QString firstAt = QStringLiteral("(SELECT MIN(id) FROM tickets WHERE grp = d.grp AND fecha = d.fecha AND hormov = "
                                           "time((SELECT MIN(hormov) FROM tickets WHERE grp = d.grp AND fecha = d.fecha), "
                                           "'+%1 seconds'))");
    deleteDays(c, QStringLiteral("d.grp = '%4' AND d.drawn IS NULL AND (SELECT COUNT(*) = 3 AND COUNT(DISTINCT p.ticket) = 3 AND "
                                 "MIN(p.game) = 'TP' AND MAX(p.game) = 'TP' AND COUNT(DISTINCT p.codlot || ' ' || p.numero) = 1 "
                                 "FROM plays p WHERE p.ticket IN (%1, %2, %3))")
                      .arg(firstAt.arg(0), firstAt.arg(5), firstAt.arg(10), QLatin1String(demo::kGroupCode)));
}

// A step of an earlier version: it had the seeded days' writer mark its transactions in a
// table the plays' trigger read. The next step undoes it.
void sumsOfBulkPlaysByTheirWriter(Call&) {}

// Plays written in bulk (the seeded sales days) are summed by their writer, a transaction's
// plays at once, its connection firing no trigger meanwhile (writePlaysSummedOnce); the
// trigger sums every other writer's plays as they are written, and needs to read nothing
// else to know which they are.
void bulkPlaysSummedWithTheTriggersOff(Call& c)
{
    c.exec(QStringLiteral("DROP TRIGGER IF EXISTS play_hours_add"));
    c.exec(QStringLiteral("DROP TABLE IF EXISTS sums_by_writer"));
    addPlaysToHours(c);
}

const Registrar reg([] {
    registerSchema(QStringLiteral("sales"), {createTables, addHourlySums, numberTicketsInGroup, addPrizeTimesAndDropDrawnDemoDays,
                                             sumsFollowTheTickets, dropUndrawnDemoDays, sumsOfBulkPlaysByTheirWriter,
                                             bulkPlaysSummedWithTheTriggersOff});
});

} // namespace

BulkPlays::BulkPlays(QSqlDatabase db) : insert_(db)
{
    if (!insert_.prepare(QStringLiteral("INSERT INTO plays (ticket, grp, fecha, hormov, codven, codlot, game, numero, monto) "
                                        "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)")))
        throw ProcError(50001, insert_.lastError().text());
}

void BulkPlays::add(const QVariant& ticket, bool counted, const QString& grp, const QString& fecha, const QString& hormov,
                    const QString& codven, const QString& codlot, const QString& game, const QString& numero, qint64 monto)
{
    const QVariantList values = {ticket, grp, fecha, hormov, codven, codlot, game, numero, monto};
    for (int k = 0; k < values.size(); ++k) insert_.bindValue(k, values[k]);
    if (!insert_.exec()) throw ProcError(50002, QStringLiteral("cannot write a play: ") + insert_.lastError().text());
    if (!counted) return;
    // The hour as the trigger takes it.
    auto& sum = sums_[{grp, fecha, hourOf(hormov), codlot, game, codven}];
    sum.first += monto;
    ++sum.second;
}

void writePlaysSummedOnce(Call& c, const std::function<void(BulkPlays&)>& write)
{
    c.beginAtomic();
    QSqlDatabase db = c.db();
    BulkPlays::Sums sums;
    {
        // No other trigger is missed: it only inserts, and the only insert trigger on tickets or plays is the sum added below.
        const TriggersOff off(c.server(), db);
        BulkPlays plays(db);
        write(plays);
        sums = std::move(plays.sums_);
    }
    if (!db.isOpen()) throw ProcError(50001, QStringLiteral("the connection is closed: its triggers could not be turned back on"));
    QSqlQuery add(db);
    if (!add.prepare(addToHoursSql(QStringLiteral("SELECT ? AS grp, ? AS fecha, ? AS hora, ? AS codlot, ? AS game, "
                                                  "? AS codven, ? AS monto, ? AS n"))))
        throw ProcError(50001, add.lastError().text());
    for (const auto& [key, sum] : sums) {
        for (int k = 0; k < 6; ++k) add.bindValue(k, key[size_t(k)]);
        add.bindValue(6, sum.first);
        add.bindValue(7, sum.second);
        if (!add.exec()) throw ProcError(50002, add.lastError().text());
    }
}
} // namespace server::sales
