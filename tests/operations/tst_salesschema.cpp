// The sales tables as the stand-in keeps them: the hourly sums the monitor reads stay the
// sums of the plays of tickets not annulled whatever is written to tickets or plays, and a
// database made by an earlier version is brought to that at its next start.
#include "server/operations.h"
#include "support/standin.h"
#include "support/testenv.h"

#include <QRegularExpression>
#include <QtTest>

using testenv::column;
using testenv::exec;
using testenv::scalar;

namespace {

const QString kGroup = QString::fromLatin1(server::demo::kGroupCode);
const QString kDay = QStringLiteral("2026-03-14");
const QString kDayBefore = QStringLiteral("2026-03-13");

// The hourly sums as kept (rows that hold something) and as counted again from the plays of
// the tickets there and not annulled, one text a row.
QStringList keptSums(server::Server& s)
{
    return column(s, QStringLiteral("SELECT grp || ' ' || fecha || ' ' || hora || ' ' || codlot || ' ' || game || ' ' || "
                                    "codven || ' ' || monto || ' ' || plays FROM play_hours WHERE plays <> 0 OR monto <> 0 "
                                    "ORDER BY 1"));
}

QStringList recount(server::Server& s)
{
    return column(s, QStringLiteral("SELECT p.grp || ' ' || p.fecha || ' ' || substr(p.hormov, 1, 2) || ' ' || p.codlot || ' ' "
                                    "|| p.game || ' ' || p.codven || ' ' || SUM(p.monto) || ' ' || COUNT(*) FROM plays p "
                                    "JOIN tickets t ON t.id = p.ticket WHERE t.anulado = 0 "
                                    "GROUP BY p.grp, p.fecha, substr(p.hormov, 1, 2), p.codlot, p.game, p.codven ORDER BY 1"));
}

// Two sales days of the demo group, a few hundred plays each, none annulled.
void writeTwoDays(server::Server& s)
{
    s.run([](server::Call& c) {
        for (const QString& day : {kDayBefore, kDay})
            server::sales::generateDay(c, kGroup, QDate::fromString(day, Qt::ISODate), 400);
    });
}

// Tickets of agency 001 of a group on a day, each "time|game lottery number|…": one play a
// part after the time, of one unit.
void writeTickets(server::Server& s, const QString& day, const QStringList& tickets, const QString& group = kGroup)
{
    s.run([&](server::Call& c) {
        for (const QString& ticket : tickets) {
            const QStringList parts = ticket.split(QLatin1Char('|'));
            c.exec(QStringLiteral("INSERT INTO tickets (grp, fecha, numtik, codven, hormov) SELECT ?, ?, "
                                  "printf('%06d', 900000 + COUNT(*)), '001', ? FROM tickets"),
                   {group, day, parts[0]});
            QSqlQuery id = c.exec(QStringLiteral("SELECT last_insert_rowid()"));
            id.next();
            for (const QString& play : parts.mid(1)) {
                const QStringList f = play.split(QLatin1Char(' '));
                c.exec(QStringLiteral("INSERT INTO plays (ticket, grp, fecha, hormov, codven, codlot, game, numero, monto) "
                                      "VALUES (?, ?, ?, ?, '001', ?, ?, ?, 100000000)"),
                       {id.value(0), group, day, parts[0], f[1], f[0], f[2]});
            }
        }
    });
}

// Writes in bulk a ticket of agency 001 on the day at 10:00 (id 90001) with a play of 3 units
// on number 123 of lottery ZZZ's triple, then one of 2 units on 456 unless it stops half-way
// with a server error; true when the writing failed.
bool writeInBulk(server::Server& s, bool stopHalfWay)
{
    try {
        s.run([&](server::Call& c) {
            server::sales::writePlaysSummedOnce(c, [&](server::sales::BulkPlays& plays) {
                c.exec(QStringLiteral("INSERT INTO tickets (id, grp, fecha, numtik, codven, hormov) VALUES "
                                      "(90001, ?, ?, '990001', '001', '10:00:00')"),
                       {kGroup, kDay});
                plays.add(90001, true, kGroup, kDay, QStringLiteral("10:00:00"), QStringLiteral("001"), QStringLiteral("ZZZ"),
                          QStringLiteral("TP"), QStringLiteral("123"), 300000000);
                if (stopHalfWay) throw server::ProcError(50002, QStringLiteral("stopped"));
                plays.add(90001, true, kGroup, kDay, QStringLiteral("10:00:00"), QStringLiteral("001"), QStringLiteral("ZZZ"),
                          QStringLiteral("TP"), QStringLiteral("456"), 200000000);
            });
        });
    } catch (const server::ProcError&) {
        return true;
    }
    return false;
}

// The error of a procedure called on the program's connection with these values, in order:
// text, or a big integer where the value is one (Null or not).
db::Error callOf(const QString& procedure, const QVariantList& values)
{
    db::Command call;
    call.activeConnection = &core::dbConnection;
    call.commandText = procedure;
    call.commandType = db::CommandType::StoredProcedure;
    for (const QVariant& value : values) {
        const bool number = value.typeId() == QMetaType::LongLong;
        call.append(QStringLiteral("p%1").arg(call.parameters().size()), number ? db::DataType::BigInt : db::DataType::Char,
                    db::Direction::Input, number ? 0 : 10, value);
    }
    call.execute();
    return call.error();
}

} // namespace

class TestSalesSchema : public QObject {
    Q_OBJECT

private slots:
    void init() { server::sales::setDemoDays(false); }
    void cleanupTestCase() { server::sales::setDemoDays(true); }

    void hourlySumsAreThePlaysOfTicketsNotAnnulled_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<bool>("changesTheSums");
        const auto row = [](const char* name, const QStringList& statements, bool changes = true) {
            QTest::newRow(name) << statements << changes;
        };
        row("tickets annulled after their plays", {"UPDATE tickets SET anulado = 1 WHERE id % 3 = 0"});
        row("annulments lifted",
            {"UPDATE tickets SET anulado = 1 WHERE id % 3 = 0", "UPDATE tickets SET anulado = 0 WHERE id % 6 = 0"});
        row("annulled again under another code",
            {"UPDATE tickets SET anulado = 1 WHERE id % 3 = 0", "UPDATE tickets SET anulado = 2 WHERE id % 2 = 0"});
        row("annulled tickets deleted with their plays",
            {"UPDATE tickets SET anulado = 1 WHERE id % 3 = 0", "DELETE FROM tickets WHERE id % 3 = 0"});
        row("a whole day annulled and deleted",
            {"UPDATE tickets SET anulado = 1 WHERE fecha = '2026-03-14'", "DELETE FROM tickets WHERE fecha = '2026-03-14'"});
        row("tickets deleted with their plays", {"DELETE FROM tickets WHERE id % 4 = 1"});
        row("plays deleted, then their tickets",
            {"DELETE FROM plays WHERE ticket % 4 = 1", "DELETE FROM tickets WHERE id % 4 = 1"});
        row("some plays of annulled and other tickets deleted",
            {"UPDATE tickets SET anulado = 1 WHERE id % 3 = 0", "DELETE FROM plays WHERE id % 2 = 0"});
        row("amounts changed", {"UPDATE plays SET monto = monto * 3 WHERE id % 5 = 0"});
        row("amounts changed while annulled",
            {"UPDATE tickets SET anulado = 1 WHERE id % 3 = 0", "UPDATE plays SET monto = monto + 700000000",
             "UPDATE tickets SET anulado = 0"});
        row("plays moved in time, agency, lottery and game",
            {"UPDATE plays SET hormov = '23:10:00', codven = '011' WHERE id % 7 = 0",
             "UPDATE plays SET codlot = 'ZZZ', game = 'TR' WHERE id % 11 = 0"});
        row("plays moved to an annulled ticket and back",
            {"UPDATE tickets SET anulado = 1 WHERE id = 2", "UPDATE plays SET ticket = 2 WHERE id % 5 = 0",
             "UPDATE plays SET ticket = 3 WHERE id % 10 = 0"});
        row("a ticket sold annulled, with plays",
            {"INSERT INTO tickets (id, grp, fecha, numtik, codven, hormov, anulado) VALUES "
             "(90001, 'B01', '2026-03-14', '990001', '001', '10:00:00', 1)",
             "INSERT INTO plays (ticket, grp, fecha, hormov, codven, codlot, game, numero, monto) "
             "SELECT 90001, grp, fecha, '10:00:00', '001', codlot, game, numero, monto FROM plays WHERE id % 9 = 0",
             "UPDATE tickets SET anulado = 0 WHERE id = 90001"});
        row("tickets' date and agency changed, their plays kept",
            {"UPDATE tickets SET fecha = '2026-03-12', codven = '011' WHERE id % 3 = 0"}, false);
    }

    void hourlySumsAreThePlaysOfTicketsNotAnnulled()
    {
        QFETCH(QStringList, statements);
        QFETCH(bool, changesTheSums);
        testenv::Env env;
        server::Server& s = env.server();
        writeTwoDays(s);
        const QStringList before = recount(s);
        QVERIFY(before.size() > 100);
        QCOMPARE(keptSums(s), before);
        for (const QString& sql : statements) exec(s, sql);
        QCOMPARE(keptSums(s), recount(s));
        QCOMPARE(recount(s) != before, changesTheSums);
        QCOMPARE(scalar(s, QStringLiteral("SELECT COUNT(*) FROM play_hours WHERE plays < 0 OR monto < 0")).toInt(), 0);
    }

    // A database whose sums followed the plays alone has them counted again at its next start,
    // and from then on they follow its tickets too.
    void sumsOfAnEarlierVersionAreCountedAgain()
    {
        testenv::Env env;
        server::Server& before = env.server();
        writeTwoDays(before);
        for (const char* trigger : {"ticket_hours_drop", "ticket_hours_change"})
            exec(before, QStringLiteral("DROP TRIGGER ") + QLatin1String(trigger));
        exec(before, QStringLiteral("UPDATE tickets SET anulado = 1 WHERE id % 3 = 0"));
        QVERIFY(keptSums(before) != recount(before));
        exec(before, QStringLiteral("UPDATE schema_modules SET version = 4 WHERE module = 'sales'"));

        server::Server& s = env.restartServer();
        QCOMPARE(keptSums(s), recount(s));
        exec(s, QStringLiteral("UPDATE tickets SET anulado = 1 WHERE id % 5 = 0"));
        exec(s, QStringLiteral("DELETE FROM tickets WHERE id % 5 = 0"));
        QCOMPARE(keptSums(s), recount(s));
    }

    // Plays written in bulk are summed once, by their writer, with the connection's triggers
    // off; whether the writing ends or fails, the same connection's next writes are summed
    // by the triggers again.
    void bulkWritesLeaveTheTriggersOn_data()
    {
        QTest::addColumn<bool>("fails");
        QTest::newRow("the writing ends") << false;
        QTest::newRow("the writing fails half-way") << true;
    }
    void bulkWritesLeaveTheTriggersOn()
    {
        QFETCH(bool, fails);
        testenv::Env env;
        server::Server& s = env.server();
        // The writer sums its plays itself, as the one trigger on an insert into tickets or
        // plays would: no other is missed while its triggers are off.
        QCOMPARE(column(s, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'trigger' AND tbl_name IN "
                                          "('tickets', 'plays') AND sql LIKE '% INSERT ON %'")),
                 QStringList{QStringLiteral("play_hours_add")});
        writeTwoDays(s);
        const QStringList days = recount(s);
        QCOMPARE(keptSums(s), days);
        QCOMPARE(writeInBulk(s, fails), fails);
        QCOMPARE(keptSums(s), recount(s));
        QCOMPARE(recount(s) != days, !fails);
        if (!fails) QVERIFY(keptSums(s).contains(QStringLiteral("B01 2026-03-14 10 ZZZ TP 001 500000000 2")));
        // The same connection's plays and annulments are summed by the triggers.
        writeTickets(s, kDay, {QStringLiteral("11:00:00|TP ZZZ 789")});
        exec(s, QStringLiteral("UPDATE tickets SET anulado = 1 WHERE id % 3 = 0"));
        QCOMPARE(keptSums(s), recount(s));
        QVERIFY(keptSums(s).contains(QStringLiteral("B01 2026-03-14 11 ZZZ TP 001 100000000 1")));
    }

    // A bulk write whose connection's triggers cannot be turned back on ends that connection
    // loudly: what the write did is rolled back and nothing runs on the connection any more.
    // The server's own connection takes its sessions' links with it, the call that was
    // writing on it included; the background writer ends its batch, and its next start, on a
    // connection of its own, makes the days whole.
    void aConnectionWhoseTriggersStayOffEnds_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::newRow("a batch on the server's own connection") << "batch";
        QTest::newRow("a call that writes the demo days itself") << "call";
        QTest::newRow("the background writer of the demo days") << "background";
    }
    void aConnectionWhoseTriggersStayOffEnds()
    {
        QFETCH(QString, writer);
        const bool background = writer == QLatin1String("background");
        testenv::Env env;
        server::Server& s = env.server();
        env.logIn(kGroup, QStringLiteral("BANCA DEMO"));
        writeTwoDays(s);
        const QStringList days = recount(s);
        QDate workDate;
        s.run([&](server::Call& c) { workDate = server::sales::workDate(c, kGroup); });
        server::sales::setDemoDays(true, 2000);
        s.failTriggersBackOn();
        QTest::ignoreMessage(QtCriticalMsg,
                             "plexa stand-in: a connection's triggers could not be turned back on; the connection is closed");
        if (writer == QLatin1String("batch")) {
            QVERIFY(writeInBulk(s, false));
        } else if (background) {
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("the background batch failed")));
            QVERIFY(server::sales::startDemoDays(s, kGroup));
            s.awaitBackground();
        } else {
            // The monitor's table of the work date, whose days no background can make.
            s.refuseBackground();
            QCOMPARE(callOf(QStringLiteral("promnv"), {workDate.toString(QStringLiteral("yyyy-MM-dd")), {}, {}, {},
                                                     QVariant(QMetaType::fromType<qint64>()), kGroup, {}})
                         .number,
                     10054);
        }
        QCOMPARE(s.db().isOpen(), background);
        // The program's next call finds its link lost with the server's connection, or
        // answered on it as ever.
        QCOMPARE(callOf(QStringLiteral("dsxvev"), {kGroup}).number, background ? 0 : 10054);

        // Nothing of the writing stayed, and the next connection's writes fire the triggers.
        s.failTriggersBackOn(false);
        s.refuseBackground(false);
        server::Server& again = background ? s : env.restartServer();
        QCOMPARE(scalar(again, QStringLiteral("SELECT COUNT(*) FROM tickets WHERE id = 90001 OR fecha NOT IN (?, ?)"),
                        {kDay, kDayBefore})
                     .toInt(),
                 0);
        QCOMPARE(recount(again), days);
        QCOMPARE(keptSums(again), days);
        writeTickets(again, kDay, {QStringLiteral("11:00:00|TP ZZZ 789")});
        QCOMPARE(keptSums(again), recount(again));
        QVERIFY(keptSums(again).contains(QStringLiteral("B01 2026-03-14 11 ZZZ TP 001 100000000 1")));
        QVERIFY(server::sales::startDemoDays(again, kGroup));
        again.awaitBackground();
        QCOMPARE(scalar(again, QStringLiteral("SELECT COUNT(*) FROM plays WHERE fecha = ?"), {workDate.toString(Qt::ISODate)})
                     .toInt(),
                 2000);
        QCOMPARE(keptSums(again), recount(again));
    }

    // A database whose demo writer marked its transactions in a table the plays' trigger
    // read is brought to the plain trigger: a play any writer inserts is summed at once.
    void theMarkedWritersTriggerIsMadePlain()
    {
        testenv::Env env;
        server::Server& before = env.server();
        writeTwoDays(before);
        exec(before, QStringLiteral("CREATE TABLE sums_by_writer (writing INTEGER NOT NULL)"));
        exec(before, QStringLiteral("INSERT INTO sums_by_writer (writing) VALUES (1)"));
        const QString plain = scalar(before, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'play_hours_add'")).toString();
        exec(before, QStringLiteral("DROP TRIGGER play_hours_add"));
        exec(before, QString(plain).replace(QStringLiteral("ON plays BEGIN"),
                                            QStringLiteral("ON plays WHEN NOT EXISTS (SELECT 1 FROM sums_by_writer) BEGIN")));
        QVERIFY(scalar(before, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'play_hours_add'")).toString() != plain);
        exec(before, QStringLiteral("UPDATE schema_modules SET version = 7 WHERE module = 'sales'"));

        server::Server& s = env.restartServer();
        QCOMPARE(scalar(s, QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'sums_by_writer'")).toInt(), 0);
        writeTickets(s, kDay, {QStringLiteral("11:00:00|TP ZZZ 789")});
        QCOMPARE(keptSums(s), recount(s));
        QVERIFY(keptSums(s).contains(QStringLiteral("B01 2026-03-14 11 ZZZ TP 001 100000000 1")));
    }

    // Days recorded before a demo day's record kept its drawing: the demo's are known by the
    // ticket it sells every five seconds from the opening, and only they are deleted at the
    // next start; a day of the group's own sales stays as it is, and so does any day of
    // another group, however its tickets fall.
    void undrawnDemoDaysAreKnownByTheirHotTickets_data()
    {
        QTest::addColumn<QStringList>("tickets");
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("demo");
        const QStringList hot = {"06:00:00|TP 001 123", "06:00:05|TP 001 123", "06:00:10|TP 001 123", "06:00:15|TP 001 123"};
        const auto row = [](const char* name, const QStringList& tickets, bool demo) {
            QTest::newRow(name) << tickets << kGroup << demo;
        };
        row("the hot number every five seconds", hot, true);
        row("other tickets among them",
            {"06:00:00|TP 001 123", "06:00:03|TR 002 45|DB 002 1234", "06:00:05|TP 001 123", "06:00:05|ZT 001 123A|TP 001 9",
             "06:00:10|TP 001 123", "11:30:00|MR 003 123456"},
            true);
        row("another number ten seconds on", {"06:00:00|TP 001 123", "06:00:05|TP 001 123", "06:00:10|TP 001 124"}, false);
        row("another lottery ten seconds on", {"06:00:00|TP 001 123", "06:00:05|TP 001 123", "06:00:10|TP 002 123"}, false);
        row("two plays on a ticket", {"06:00:00|TP 001 123", "06:00:05|TP 001 123|TP 001 123", "06:00:10|TP 001 123"}, false);
        row("terminals", {"06:00:00|TR 001 23", "06:00:05|TR 001 23", "06:00:10|TR 001 23"}, false);
        row("none ten seconds on", {"06:00:00|TP 001 123", "06:00:05|TP 001 123", "06:00:11|TP 001 123"}, false);
        row("an earlier first ticket",
            {"05:59:59|TR 001 11", "06:00:00|TP 001 123", "06:00:05|TP 001 123", "06:00:10|TP 001 123"}, false);
        QTest::newRow("the hot number every five seconds, of an operator's own group") << hot << QStringLiteral("B02") << false;
    }

    void undrawnDemoDaysAreKnownByTheirHotTickets()
    {
        QFETCH(QStringList, tickets);
        QFETCH(QString, group);
        QFETCH(bool, demo);
        testenv::Env env;
        server::Server& before = env.server();
        writeTickets(before, kDay, tickets, group);
        writeTickets(before, kDayBefore, {"09:00:00|TP 001 555", "09:00:05|TP 001 555"}, group);
        exec(before, QStringLiteral("INSERT INTO sales_days (grp, fecha) VALUES (?, ?), (?, ?)"), {group, kDay, group, kDayBefore});
        exec(before, QStringLiteral("UPDATE schema_modules SET version = 5 WHERE module = 'sales'"));

        server::Server& s = env.restartServer();
        QCOMPARE(scalar(s, QStringLiteral("SELECT COUNT(*) FROM tickets WHERE grp = ? AND fecha = ?"), {group, kDay}).toInt(),
                 demo ? 0 : int(tickets.size()));
        QCOMPARE(scalar(s, QStringLiteral("SELECT COUNT(*) FROM plays WHERE fecha = ?"), {kDay}).toInt() == 0, demo);
        QCOMPARE(column(s, QStringLiteral("SELECT fecha FROM sales_days WHERE grp = ? ORDER BY fecha"), {group}),
                 demo ? QStringList{kDayBefore} : (QStringList{kDayBefore, kDay}));
        QCOMPARE(scalar(s, QStringLiteral("SELECT COUNT(*) FROM plays WHERE fecha = ?"), {kDayBefore}).toInt(), 2);
        QCOMPARE(keptSums(s), recount(s));
    }

    // The demo days of such a file, as its generator drew them (amounts with cents), are made
    // again after its next start, recorded with their drawing and in whole units.
    void undrawnDemoDaysAreMadeAgain()
    {
        constexpr int kPlays = 2000;
        testenv::Env env;
        server::Server& before = env.server();
        QDate work;
        before.run([&](server::Call& c) {
            work = server::sales::workDate(c, kGroup);
            for (const QDate& day : {work.addDays(-1), work}) {
                server::sales::generateDay(c, kGroup, day, kPlays);
                c.exec(QStringLiteral("INSERT INTO sales_days (grp, fecha) VALUES (?, ?)"), {kGroup, day.toString(Qt::ISODate)});
            }
        });
        exec(before, QStringLiteral("UPDATE plays SET monto = monto + 25000000"));
        exec(before, QStringLiteral("UPDATE schema_modules SET version = 5 WHERE module = 'sales'"));

        server::Server& s = env.restartServer();
        QCOMPARE(scalar(s, QStringLiteral("SELECT COUNT(*) FROM tickets")).toInt(), 0);
        QCOMPARE(scalar(s, QStringLiteral("SELECT COUNT(*) FROM sales_days")).toInt(), 0);
        server::sales::setDemoDays(true, kPlays);
        QVERIFY(server::sales::startDemoDays(s, kGroup));
        s.awaitBackground();
        for (const QDate& day : {work.addDays(-1), work})
            QCOMPARE(scalar(s, QStringLiteral("SELECT COUNT(*) FROM plays WHERE fecha = ?"), {day.toString(Qt::ISODate)}).toInt(),
                     kPlays);
        QCOMPARE(scalar(s, QStringLiteral("SELECT COUNT(*) FROM sales_days WHERE drawn IS NOT NULL AND written IS NULL")).toInt(), 2);
        QCOMPARE(scalar(s, QStringLiteral("SELECT COUNT(*) FROM plays WHERE monto % 100000000 <> 0")).toInt(), 0);
        QCOMPARE(keptSums(s), recount(s));

        // Days recorded with their drawing are never taken for days of an earlier version.
        exec(s, QStringLiteral("UPDATE schema_modules SET version = 5 WHERE module = 'sales'"));
        server::Server& again = env.restartServer();
        QCOMPARE(scalar(again, QStringLiteral("SELECT COUNT(*) FROM plays")).toInt(), 2 * kPlays);
    }
};

QTEST_MAIN(TestSalesSchema)
#include "tst_salesschema.moc"
