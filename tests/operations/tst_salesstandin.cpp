// The stand-in's sales procedures and clock, called as the windows call them.
#include "salesfixture.h"

using db::DataType;
using namespace salestest;

namespace {
const QString kDay = QStringLiteral("2026-03-14");
// The demo's days where their writing is what a case looks at: smaller than the demo's.
constexpr int kDemoDayPlays = 20000;
const QStringList kTableFields = {QStringLiteral("codlot"), QStringLiteral("nomlot"), QStringLiteral("montpl"),
                                  QStringLiteral("monter"), QStringLiteral("montpz"), QStringLiteral("montrz"),
                                  QStringLiteral("mondbl"), QStringLiteral("monmor")};
const QStringList kGridFields = {QStringLiteral("numero"), QStringLiteral("monto")};
const QStringList kTicketFields = {QStringLiteral("codven"), QStringLiteral("nomven"), QStringLiteral("numtik"),
                                   QStringLiteral("hormov"), QStringLiteral("monto")};

// A small day: two agencies, three lotteries, every game shape.
void smallDay(server::Server& s)
{
    addTicket(s, kDay, "001", "09:00:00", "000001", {{"001", "TP", "123", 150}, {"010", "ZT", "123A", 200}});
    addTicket(s, kDay, "002", "09:30:00", "000001", {{"001", "TP", "123", 1000}, {"001", "TR", "23", 50}});
    addTicket(s, kDay, "001", "10:15:00", "000002", {{"001", "TP", "007", 225}, {"010", "ZT", "123B", 100}});
    addTicket(s, kDay, "002", "11:00:00", "000002", {{"030", "DB", "1234", 300}, {"031", "MR", "120534", 400}});
    addTicket(s, kDay, "001", "12:00:00", "000003", {{"001", "TP", "123", 75}});
    addTicket(s, QStringLiteral("2026-03-13"), "001", "09:00:00", "000001", {{"001", "TP", "123", 9900}});
}

// The small day with a ticket annulled among its triples, which no grid or list counts.
void smallDayWithAnAnnulledTicket(server::Server& s)
{
    smallDay(s);
    addTicket(s, kDay, "001", "09:10:00", "000009", {{"001", "TP", "123", 600}, {"001", "TP", "555", 600}});
    exec(s, "UPDATE tickets SET anulado = 1 WHERE numtik = '000009'");
}
} // namespace

class TestSalesStandIn : public QObject {
    Q_OBJECT
    std::unique_ptr<testenv::Env> env_;

private slots:
    void init()
    {
        env_ = std::make_unique<testenv::Env>();
        env_->logIn(QStringLiteral("B01"), QStringLiteral("BANCA DEMO"));
        server::sales::setDemoDays(false);
    }
    void cleanup()
    {
        env_.reset();
        server::sales::setDemoDays(true);
    }

    void lotteriesOfTheSessionGroupByCode()
    {
        core::Call c(QStringLiteral("dsxlot"));
        c.in(QStringLiteral("p1"), DataType::Char, 3, QStringLiteral("B02"));
        QVERIFY(c.run());
        QStringList rows;
        while (c.next()) {
            QStringList f;
            for (const char* n : {"codlot", "nomlot", "statpl", "stater", "stazod", "statrz", "stadbl", "stamor", "codsim",
                                  "codsit", "codzod"})
                f << c.text(QString::fromLatin1(n));
            rows << f.join(QLatin1Char('|'));
        }
        QCOMPARE(rows.size(), 17);
        QCOMPARE(rows.first(), QStringLiteral("001|ORIENTE 1 PM|1|1|0|0|0|0|0|0|0"));
        QVERIFY(rows.contains(QStringLiteral("032|TRIPLETA PLUS|0|1|0|0|0|0|0|1|0")));
        // A lottery of no game is still delivered; one of another group is not.
        QCOMPARE(rows.last(), QStringLiteral("099|LOTO SUSPENDIDA|0|0|0|0|0|0|0|0|0"));
        QVERIFY(!rows.join(QLatin1Char(',')).contains(QLatin1String("052|")));
    }

    void lotteryStatusByTheClock_data()
    {
        QTest::addColumn<QVariant>("lottery");
        QTest::addColumn<QTime>("at");
        QTest::addColumn<QVariant>("expected");
        QTest::newRow("before the draw") << QVariant(QStringLiteral("001")) << QTime(12, 59, 59) << QVariant(0);
        QTest::newRow("at the draw") << QVariant(QStringLiteral("001")) << QTime(13, 0, 0) << QVariant(1);
        QTest::newRow("after the draw") << QVariant(QStringLiteral("001")) << QTime(18, 0, 0) << QVariant(1);
        QTest::newRow("null lottery") << QVariant() << QTime(8, 0) << QVariant(1);
        QTest::newRow("another group's lottery") << QVariant(QStringLiteral("052")) << QTime(8, 0) << QVariant(1);
        QTest::newRow("unknown code") << QVariant(QStringLiteral("ZZZ")) << QTime(8, 0) << QVariant(1);
    }
    void lotteryStatusByTheClock()
    {
        QFETCH(QVariant, lottery);
        QFETCH(QTime, at);
        QFETCH(QVariant, expected);
        env_->server().setClock(QDateTime(QDate(2026, 3, 14), at));
        QCOMPARE(stalot(lottery).toInt(), expected.toInt());
    }

    void allLotteriesTable_data()
    {
        QTest::addColumn<QTime>("clock");
        QTest::addColumn<QVariant>("agency");
        QTest::addColumn<QStringList>("rows");
        QTest::newRow("whole day")
            << QTime(23, 0) << QVariant()
            << QStringList{QStringLiteral("001|ORIENTE 1 PM|1450000000|50000000|0|0|0|0"),
                           QStringLiteral("010|ZODIACAL TARDE|0|0|300000000|0|0|0"),
                           QStringLiteral("030|DOBLETE ORIENTE|0|0|0|0|300000000|0"),
                           QStringLiteral("031|TRIPLETA 7 PM|0|0|0|0|0|400000000")};
        QTest::newRow("up to the clock") << QTime(9, 30) << QVariant()
                                         << QStringList{QStringLiteral("001|ORIENTE 1 PM|1150000000|50000000|0|0|0|0"),
                                                        QStringLiteral("010|ZODIACAL TARDE|0|0|200000000|0|0|0")};
        QTest::newRow("the hour's first second") << QTime(10, 0) << QVariant()
                                                 << QStringList{QStringLiteral("001|ORIENTE 1 PM|1150000000|50000000|0|0|0|0"),
                                                                QStringLiteral("010|ZODIACAL TARDE|0|0|200000000|0|0|0")};
        QTest::newRow("within the hour, a second before a sale")
            << QTime(10, 14, 59) << QVariant()
            << QStringList{QStringLiteral("001|ORIENTE 1 PM|1150000000|50000000|0|0|0|0"),
                           QStringLiteral("010|ZODIACAL TARDE|0|0|200000000|0|0|0")};
        QTest::newRow("within the hour, at a sale")
            << QTime(10, 15) << QVariant()
            << QStringList{QStringLiteral("001|ORIENTE 1 PM|1375000000|50000000|0|0|0|0"),
                           QStringLiteral("010|ZODIACAL TARDE|0|0|300000000|0|0|0")};
        QTest::newRow("one agency within the hour") << QTime(11, 0) << QVariant(QStringLiteral("002"))
                                                    << QStringList{QStringLiteral("001|ORIENTE 1 PM|1000000000|50000000|0|0|0|0"),
                                                                   QStringLiteral("030|DOBLETE ORIENTE|0|0|0|0|300000000|0"),
                                                                   QStringLiteral("031|TRIPLETA 7 PM|0|0|0|0|0|400000000")};
        QTest::newRow("one agency") << QTime(23, 0) << QVariant(QStringLiteral("001"))
                                    << QStringList{QStringLiteral("001|ORIENTE 1 PM|450000000|0|0|0|0|0"),
                                                   QStringLiteral("010|ZODIACAL TARDE|0|0|300000000|0|0|0")};
    }
    void allLotteriesTable()
    {
        QFETCH(QTime, clock);
        QFETCH(QVariant, agency);
        QFETCH(QStringList, rows);
        smallDay(env_->server());
        env_->server().setClock(QDateTime(QDate(2026, 3, 14), clock));
        const auto a = promnv(kDay, {}, agency, {}, {}, {}, kTableFields);
        QVERIFY(a.ok);
        for (auto& r : const_cast<QStringList&>(a.rows)) r.replace(QRegularExpression(QStringLiteral(" +\\|")), QStringLiteral("|"));
        QCOMPARE(a.rows, rows);
    }

    // The table's sums on a generated day are the plays' own, whatever the cut-off.
    void allLotteriesTableSumsThePlays_data()
    {
        QTest::addColumn<QTime>("clock");
        QTest::addColumn<QString>("agency");
        QTest::newRow("before the opening") << QTime(5, 0) << QString();
        QTest::newRow("mid-morning") << QTime(10, 37, 12) << QString();
        QTest::newRow("the hour's first second") << QTime(15, 0) << QString();
        QTest::newRow("end of day") << QTime(23, 59, 59) << QString();
        QTest::newRow("one agency, afternoon") << QTime(16, 20, 5) << QStringLiteral("001");
    }
    void allLotteriesTableSumsThePlays()
    {
        QFETCH(QTime, clock);
        QFETCH(QString, agency);
        env_->server().run([](server::Call& c) {
            server::sales::generateDay(c, QStringLiteral("B01"), QDate(2026, 3, 14), 4000);
        });
        env_->server().setClock(QDateTime(QDate(2026, 3, 14), clock));
        const auto a = promnv(kDay, {}, agency.isEmpty() ? QVariant() : QVariant(agency), {}, {}, {}, kTableFields);
        QVERIFY(a.ok);
        QStringList expected;
        env_->server().run([&](server::Call& c) {
            QSqlQuery q = c.exec(
                QStringLiteral("SELECT p.codlot, l.nomlot, SUM(CASE WHEN game = 'TP' THEN monto ELSE 0 END), "
                               "SUM(CASE WHEN game = 'TR' THEN monto ELSE 0 END), SUM(CASE WHEN game = 'ZT' THEN monto ELSE 0 END), "
                               "SUM(CASE WHEN game = 'ZR' THEN monto ELSE 0 END), SUM(CASE WHEN game = 'DB' THEN monto ELSE 0 END), "
                               "SUM(CASE WHEN game = 'MR' THEN monto ELSE 0 END) FROM plays p JOIN lotteries l ON l.codlot = p.codlot "
                               "WHERE p.grp = 'B01' AND p.fecha = ? AND p.hormov <= ? AND (? = '' OR p.codven = ?) "
                               "GROUP BY p.codlot ORDER BY p.codlot"),
                {kDay, clock.toString(QStringLiteral("HH:mm:ss")), QString(agency + QLatin1String("")), agency});
            while (q.next()) {
                QStringList f;
                for (int i = 0; i < 8; ++i) f << q.value(i).toString().trimmed();
                expected << f.join(QLatin1Char('|'));
            }
        });
        QStringList got = a.rows;
        for (auto& r : got) r.replace(QRegularExpression(QStringLiteral(" +\\|")), QStringLiteral("|"));
        QCOMPARE(got, expected);
        if (clock.hour() >= 10) QVERIFY(!expected.isEmpty());
    }

    void otherDatesCountTheWholeDay()
    {
        smallDay(env_->server());
        env_->server().setClock(QDateTime(QDate(2026, 3, 14), QTime(8, 0)));
        const auto a = promnv(QStringLiteral("2026-03-13"), {}, {}, {}, {}, {}, {QStringLiteral("montpl")});
        QCOMPARE(a.rows, QStringList{QStringLiteral("9900000000")});
    }

    void numberGrid_data()
    {
        QTest::addColumn<QString>("lottery");
        QTest::addColumn<QString>("game");
        QTest::addColumn<qint64>("minimum");
        QTest::addColumn<QDateTime>("clock");
        QTest::addColumn<QStringList>("rows");
        const QDateTime nextDay(QDate(2026, 3, 15), QTime(8, 0));
        const auto onTheDay = [](int h, int m, int s) { return QDateTime(QDate(2026, 3, 14), QTime(h, m, s)); };
        QTest::newRow("triple by number") << "001" << "TP" << qint64(0) << nextDay
                                          << QStringList{"007|225000000", "123|1225000000"};
        QTest::newRow("at least an amount") << "001" << "TP" << qint64(300000000) << nextDay << QStringList{"123|1225000000"};
        QTest::newRow("zodiacal keeps its sign") << "010" << "ZT" << qint64(0) << nextDay
                                                 << QStringList{"123A|200000000", "123B|100000000"};
        QTest::newRow("another game") << "001" << "ZT" << qint64(0) << nextDay << QStringList{};
        QTest::newRow("the clock's date, before its first sale") << "001" << "TP" << qint64(0) << onTheDay(8, 59, 59)
                                                                 << QStringList{};
        QTest::newRow("the clock's date, a second before a sale")
            << "001" << "TP" << qint64(0) << onTheDay(10, 14, 59) << QStringList{"123|1150000000"};
        QTest::newRow("the clock's date, at a sale") << "001" << "TP" << qint64(0) << onTheDay(10, 15, 0)
                                                     << QStringList{"007|225000000", "123|1150000000"};
        QTest::newRow("the clock's date, at its end") << "001" << "TP" << qint64(0) << onTheDay(23, 59, 59)
                                                      << QStringList{"007|225000000", "123|1225000000"};
    }
    void numberGrid()
    {
        QFETCH(QString, lottery);
        QFETCH(QString, game);
        QFETCH(qint64, minimum);
        QFETCH(QDateTime, clock);
        QFETCH(QStringList, rows);
        smallDayWithAnAnnulledTicket(env_->server());
        env_->server().setClock(clock);
        const auto a = promnv(kDay, lottery, {}, game, minimum, {}, kGridFields);
        QVERIFY(a.ok);
        QCOMPARE(a.rows, rows);
    }

    void ticketList_data()
    {
        QTest::addColumn<QString>("lottery");
        QTest::addColumn<QString>("game");
        QTest::addColumn<QString>("number");
        QTest::addColumn<qint64>("minimum");
        QTest::addColumn<QDateTime>("clock");
        QTest::addColumn<QStringList>("tickets");
        QTest::addColumn<int>("total");
        const QDateTime nextDay(QDate(2026, 3, 15), QTime(8, 0));
        QTest::newRow("three tickets, total rounded half up")
            << "001" << "TP" << "123" << qint64(0) << nextDay
            << QStringList{"001|000001  |09:00:00|150000000", "002|000001  |09:30:00|1000000000", "001|000003  |12:00:00|75000000"}
            << 12;
        QTest::newRow("plays of at least an amount") << "001" << "TP" << "123" << qint64(100000000) << nextDay
                                                     << QStringList{"001|000001  |09:00:00|150000000",
                                                                    "002|000001  |09:30:00|1000000000"}
                                                     << 12;
        QTest::newRow("zodiacal without sign: every sign")
            << "010" << "ZT" << "123" << qint64(0) << nextDay
            << QStringList{"001|000001  |09:00:00|200000000", "001|000002  |10:15:00|100000000"} << 3;
        QTest::newRow("tripleta pair") << "031" << "MR" << "05" << qint64(0) << nextDay
                                       << QStringList{"002|000002  |11:00:00|400000000"} << 4;
        QTest::newRow("doblete whole") << "030" << "DB" << "1234" << qint64(0) << nextDay
                                       << QStringList{"002|000002  |11:00:00|300000000"} << 3;
        QTest::newRow("nothing") << "001" << "TP" << "999" << qint64(0) << nextDay << QStringList{} << 0;
        QTest::newRow("the clock's date, a second before a sale")
            << "001" << "TP" << "123" << qint64(0) << QDateTime(QDate(2026, 3, 14), QTime(9, 29, 59))
            << QStringList{"001|000001  |09:00:00|150000000"} << 2;
        QTest::newRow("the clock's date, at a sale")
            << "001" << "TP" << "123" << qint64(0) << QDateTime(QDate(2026, 3, 14), QTime(9, 30))
            << QStringList{"001|000001  |09:00:00|150000000", "002|000001  |09:30:00|1000000000"} << 12;
    }
    void ticketList()
    {
        QFETCH(QString, lottery);
        QFETCH(QString, game);
        QFETCH(QString, number);
        QFETCH(qint64, minimum);
        QFETCH(QDateTime, clock);
        QFETCH(QStringList, tickets);
        QFETCH(int, total);
        smallDayWithAnAnnulledTicket(env_->server());
        env_->server().setClock(clock);
        const auto a = promnv(kDay, lottery, {}, game, minimum, number,
                              {QStringLiteral("codven"), QStringLiteral("numtik"), QStringLiteral("hormov"), QStringLiteral("monto")});
        QVERIFY(a.ok);
        QCOMPARE(a.rows, tickets);
        QCOMPARE(a.total.toInt(), total);
    }

    void ticketRowsCarryTheAgencyName()
    {
        smallDay(env_->server());
        const auto a = promnv(kDay, QStringLiteral("001"), QStringLiteral("002"), QStringLiteral("TP"), 0,
                              QStringLiteral("123"), kTicketFields);
        QCOMPARE(a.rows, QStringList{QStringLiteral("002|EL TREBOL                     |000001  |09:30:00|1000000000")});
    }

    void generatedDayKeepsItsPromises()
    {
        server::Server& s = env_->server();
        const QDate day(2026, 3, 14);
        server::sales::DayPlan plan;
        s.run([&](server::Call& c) { plan = server::sales::generateDay(c, QStringLiteral("B01"), day, 30000); });
        QCOMPARE(plan.hotLottery, QStringLiteral("005"));
        QCOMPARE(plan.hotNumber.size(), 3);
        QCOMPARE(scalar(s, "SELECT COUNT(*) FROM plays WHERE fecha = ?", {kDay}).toInt(), 30000);
        // Every agency but the inactive ones, and every game each lottery sells.
        QCOMPARE(scalar(s, "SELECT COUNT(DISTINCT codven) FROM tickets WHERE fecha = ?", {kDay}).toInt(),
                 scalar(s, "SELECT COUNT(*) FROM agencies WHERE grp = 'B01' AND codven <> grp AND staven <> 0").toInt());
        QCOMPARE(scalar(s, "SELECT COUNT(*) FROM tickets t JOIN agencies a ON a.grp = t.grp AND a.codven = t.codven "
                           "WHERE t.fecha = ? AND a.staven = 0", {kDay}).toInt(),
                 0);
        QVERIFY(scalar(s, "SELECT COUNT(*) FROM agencies WHERE grp = 'B01' AND staven = 0").toInt() > 0);
        QCOMPARE(scalar(s, "SELECT COUNT(*) FROM (SELECT DISTINCT codlot, game FROM plays WHERE fecha = ?)", {kDay}).toInt(),
                 31);
        // Amounts in whole currency units, of more than one size; numbers in their stored forms.
        QCOMPARE(scalar(s, "SELECT COUNT(*) FROM plays WHERE fecha = ? AND monto % 100000000 <> 0", {kDay}).toInt(), 0);
        QVERIFY(scalar(s, "SELECT COUNT(DISTINCT monto) FROM plays WHERE fecha = ?", {kDay}).toInt() > 5);
        QCOMPARE(scalar(s, "SELECT COUNT(*) FROM plays WHERE fecha = ? AND NOT ("
                           "(game = 'TP' AND numero GLOB '[0-9][0-9][0-9]') OR (game = 'TR' AND numero GLOB '[0-9][0-9]') OR "
                           "(game = 'ZT' AND numero GLOB '[0-9][0-9][0-9][A-L]') OR (game = 'ZR' AND numero GLOB '[0-9][0-9][A-L]') OR "
                           "(game = 'DB' AND numero GLOB '[0-9][0-9][0-9][0-9]') OR "
                           "(game = 'MR' AND numero GLOB '[0-9][0-9][0-9][0-9][0-9][0-9]'))",
                        {kDay}).toInt(),
                 0);
        // Cacho lotteries use the three cacho letters only; no lottery sells after its close.
        QCOMPARE(scalar(s, "SELECT COUNT(*) FROM plays WHERE codlot IN ('020', '021') AND substr(numero, -1) > 'C'").toInt(), 0);
        QCOMPARE(scalar(s, "SELECT COUNT(*) FROM plays p JOIN lotteries l ON l.codlot = p.codlot WHERE p.hormov >= l.horcie || ':00'")
                     .toInt(),
                 0);
        // Every ten seconds of the hot lottery's sales hours hold a sale of its hot number.
        QCOMPARE(scalar(s, "SELECT COUNT(DISTINCT (strftime('%s', '2000-01-01 ' || hormov) / 10)) FROM plays "
                           "WHERE codlot = ? AND game = 'TP' AND numero = ? AND hormov >= '06:00:00' AND hormov < '21:50:00'",
                        {plan.hotLottery, plan.hotNumber}).toInt(),
                 (21 * 3600 + 50 * 60 - 6 * 3600) / 10);
        // The same seed gives the same day.
        server::sales::DayPlan again;
        s.run([&](server::Call& c) { again = server::sales::planOf(c, QStringLiteral("B01"), day); });
        QCOMPARE(again.hotNumber, plan.hotNumber);
    }

    void blockInsertsJudgedByTheServer_data()
    {
        QTest::addColumn<QString>("lottery");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("answer");
        QTest::newRow("plain triple") << "001" << "456" << 0;
        QTest::newRow("star places") << "001" << "4*" << 0;
        QTest::newRow("empty number") << "001" << "" << 1;
        QTest::newRow("letters") << "001" << "4A6" << 1;
        QTest::newRow("sign where none is taken") << "001" << "456A" << 1;
        QTest::newRow("zodiac sign") << "010" << "456L" << 0;
        QTest::newRow("every sign") << "010" << "45x" << 0;
        QTest::newRow("sign outside the cacho family") << "020" << "456D" << 1;
        QTest::newRow("cacho sign") << "020" << "456C" << 0;
        QTest::newRow("doblete needs four") << "030" << "456" << 1;
        QTest::newRow("doblete") << "030" << "4*67" << 0;
        QTest::newRow("symbol zero") << "040" << "0" << 0;
        QTest::newRow("symbol of three") << "040" << "123" << 1;
        QTest::newRow("every lottery") << "***" << "12x" << 0;
        QTest::newRow("another group's lottery") << "052" << "12" << 1;
    }
    void blockInsertsJudgedByTheServer()
    {
        QFETCH(QString, lottery);
        QFETCH(QString, number);
        QFETCH(int, answer);
        const int before = scalar(env_->server(), "SELECT COUNT(*) FROM blocks").toInt();
        core::Call c(QStringLiteral("actblv"));
        c.ret(QStringLiteral("p0"), DataType::BigInt)
            .in(QStringLiteral("p1"), DataType::Char, 1, QStringLiteral("1"))
            .in(QStringLiteral("p2"), DataType::Char, 3, QStringLiteral("B02"))
            .in(QStringLiteral("p3"), DataType::Char, 3, lottery)
            .in(QStringLiteral("p4"), DataType::Char, 6, number)
            .in(QStringLiteral("p5"), DataType::BigInt, qint64(500000000))
            .in(QStringLiteral("p6"), DataType::BigInt, qint64(15));
        QVERIFY(c.run());
        QCOMPARE(c.returnValue().toInt(), answer);
        QCOMPARE(scalar(env_->server(), "SELECT COUNT(*) FROM blocks").toInt(), before + (answer == 0 ? 1 : 0));
        if (answer == 0)
            QCOMPARE(scalar(env_->server(), "SELECT grp FROM blocks WHERE codlot = ? AND numero = ?", {lottery, number}).toString(),
                     QStringLiteral("B01"));
    }

    void aBlockInsertedAgainReplacesItsAmount()
    {
        for (qint64 amount : {qint64(100000000), qint64(700000000)}) {
            core::Call c(QStringLiteral("actblv"));
            c.ret(QStringLiteral("p0"), DataType::BigInt)
                .in(QStringLiteral("p1"), DataType::Char, 1, QStringLiteral("1"))
                .in(QStringLiteral("p2"), DataType::Char, 3, QStringLiteral("B01"))
                .in(QStringLiteral("p3"), DataType::Char, 3, QStringLiteral("001"))
                .in(QStringLiteral("p4"), DataType::Char, 6, QStringLiteral("000"))
                .in(QStringLiteral("p5"), DataType::BigInt, amount)
                .in(QStringLiteral("p6"), DataType::BigInt, qint64(0));
            QVERIFY(c.run());
        }
        QCOMPARE(scalar(env_->server(), "SELECT monto FROM blocks WHERE codlot = '001' AND numero = '000'").toLongLong(),
                 qint64(700000000));
        QCOMPARE(scalar(env_->server(), "SELECT COUNT(*) FROM blocks WHERE codlot = '001' AND numero = '000'").toInt(), 1);
    }

    void demoDaysAreWrittenOnceWhenTheWorkDateHasNoSales()
    {
        server::Server& s = env_->server();
        server::sales::setDemoDays(true, kDemoDayPlays);
        s.setClock(QDateTime(QDate(2026, 3, 14), QTime(10, 0)));
        const auto first = promnv(kDay, {}, {}, {}, {}, {}, kTableFields);
        QVERIFY(first.ok);
        QVERIFY(!first.rows.isEmpty());
        const int today = scalar(s, "SELECT COUNT(*) FROM plays WHERE fecha = ?", {kDay}).toInt();
        QCOMPARE(today, kDemoDayPlays);
        // The read waited for its own day; the day before follows.
        s.awaitBackground();
        QCOMPARE(scalar(s, "SELECT COUNT(*) FROM plays WHERE fecha = '2026-03-13'").toInt(), kDemoDayPlays);
        promnv(kDay, {}, {}, {}, {}, {}, kTableFields);
        QCOMPARE(scalar(s, "SELECT COUNT(*) FROM plays WHERE fecha = ?", {kDay}).toInt(), today);

        // Both days hold tickets in every state the ticket reports filter by.
        for (const char* day : {"2026-03-14", "2026-03-13"}) {
            const QString d = QString::fromLatin1(day);
            QVERIFY(scalar(s, "SELECT COUNT(*) FROM tickets WHERE fecha = ? AND anulado = 1", {d}).toInt() > 0);
            QVERIFY(scalar(s, "SELECT COUNT(*) FROM tickets WHERE fecha = ? AND anulado = 0 AND premio > 0 AND pagado = 0", {d})
                        .toInt() > 0);
            QVERIFY(scalar(s, "SELECT COUNT(*) FROM tickets WHERE fecha = ? AND anulado = 0 AND premio > 0 AND pagado <> 0", {d})
                        .toInt() > 0);
            QCOMPARE(scalar(s, "SELECT COUNT(*) FROM tickets WHERE fecha = ? AND anulado = 1 AND premio > 0", {d}).toInt(), 0);
        }
    }

    // The program starts the days in the background while the log-in is shown: they are made
    // with no procedure called, and a procedure that needs one of them meanwhile waits for
    // that day and finds it whole; each day is made once, its ticket numbers the group's alone.
    void demoDaysMadeInTheBackground_data()
    {
        QTest::addColumn<bool>("callWhileMade");
        QTest::newRow("no procedure called") << false;
        QTest::newRow("a procedure called while they are made") << true;
    }
    void demoDaysMadeInTheBackground()
    {
        QFETCH(bool, callWhileMade);
        // The background's work stands: a procedure that made the days itself meanwhile would
        // leave the background batch failing on its write.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("background batch failed")));
        server::Server& s = env_->server();
        server::sales::setDemoDays(true, kDemoDayPlays);
        s.setClock(QDateTime(QDate(2026, 3, 14), QTime(23, 59, 59)));
        s.clearCounters();
        server::sales::startDemoDays(s, QStringLiteral("B01"));
        QVERIFY(s.backgroundRunning());
        MonitorAnswer during;
        if (callWhileMade) {
            during = promnv(kDay, {}, {}, {}, {}, {}, kTableFields);
            QVERIFY(during.ok);
            QCOMPARE(scalar(s, "SELECT COUNT(*) FROM plays WHERE grp = 'B01' AND fecha = ?", {kDay}).toInt(), kDemoDayPlays);
        }
        s.awaitBackground();
        if (!callWhileMade) QCOMPARE(s.executions(QStringLiteral("promnv")), 0);
        for (const char* day : {"2026-03-14", "2026-03-13"})
            QCOMPARE(scalar(s, "SELECT COUNT(*) FROM plays WHERE grp = 'B01' AND fecha = ?", {QString::fromLatin1(day)}).toInt(),
                     kDemoDayPlays);
        QCOMPARE(scalar(s, "SELECT COUNT(*) - COUNT(DISTINCT CAST(numtik AS INTEGER)) FROM tickets WHERE grp = 'B01'").toInt(),
                 0);
        const auto after = promnv(kDay, {}, {}, {}, {}, {}, kTableFields);
        QVERIFY(after.ok);
        QVERIFY(!after.rows.isEmpty());
        if (callWhileMade) {
            QCOMPARE(during.rows, after.rows);
            QCOMPARE(during.total, after.total);
        }
    }

    void aDayWithSalesIsNotGenerated()
    {
        server::Server& s = env_->server();
        server::sales::setDemoDays(true);
        s.setClock(QDateTime(QDate(2026, 3, 14), QTime(23, 0)));
        smallDay(s);
        promnv(kDay, {}, {}, {}, {}, {}, kTableFields);
        QCOMPARE(scalar(s, "SELECT COUNT(*) FROM plays").toInt(), 10);
    }

    void agenciesOfTheSessionGroupWithoutItsOwnRecord()
    {
        // The group code sent is another group's: the session's group answers.
        core::Call c(QStringLiteral("dsxvev"));
        c.in(QStringLiteral("p1"), DataType::Char, 3, QStringLiteral("B02"));
        QVERIFY(c.run());
        QStringList rows;
        while (c.next()) rows << c.text(QStringLiteral("codven")) + QLatin1Char('|') + c.text(QStringLiteral("nomven"));
        QCOMPARE(rows.size(), testenv::agencyCodes(env_->server()).size());
        QCOMPARE(rows.first(), QStringLiteral("001|LA FORTUNA                    "));
        QCOMPARE(rows.last(), QStringLiteral("A01|AGENCIA MOVIL                 "));
        QVERIFY(!rows.join(QLatin1Char(',')).contains(QLatin1String("B01|")));
    }

    void clockStandsStillWhereSetAndAdvances()
    {
        server::Server& s = env_->server();
        const QDateTime at = db::dateTimeValue(QDate(2026, 3, 14), QTime(10, 59, 55));
        s.setClock(at);
        QCOMPARE(s.now(), at);
        s.advanceClock(10);
        QCOMPARE(s.now(), at.addSecs(10));
        s.runClock();
        // The machine's wall clock, a datetime without a zone like every other.
        const QDateTime before = db::dateTimeValue(QDateTime::currentDateTime());
        const QDateTime now = s.now();
        const QDateTime after = db::dateTimeValue(QDateTime::currentDateTime());
        QVERIFY2(before <= now && now <= after, qPrintable(db::dateTimeText(now)));
    }

    void workDateFollowsTheClockWhenNoneIsStored()
    {
        server::Server& s = env_->server();
        s.setClock(QDateTime(QDate(2026, 3, 14), QTime(8, 0)));
        QDate d;
        s.run([&](server::Call& c) { d = server::sales::workDate(c, QStringLiteral("B01")); });
        QCOMPARE(d, QDate(2026, 3, 14));
    }
};

QTEST_MAIN(TestSalesStandIn)
#include "tst_salesstandin.moc"
