// Values in process: a parameter's value converted into its type within the type's range or
// refused (coerceValue), one rule turning a number into an integer (a float or a decimal
// toward zero, a money rounded), and the stand-in's calls in process refusing a value beyond
// its parameter's type as over the wire, with nothing stored.
#include "platform/db/command.h"
#include "platform/db/types.h"
#include "support/standin.h"
#include "support/testenv.h"
#include "support/zones.h"

#include <limits>

using db::DataType;

Q_DECLARE_METATYPE(db::DataType)

namespace {

const double kInf = std::numeric_limits<double>::infinity();
const qint64 kMax = std::numeric_limits<qint64>::max();

} // namespace

class TestValues : public QObject {
    Q_OBJECT
private slots:
    // Each type takes what it can hold and refuses the rest: tinyint 0 to 255, int and bigint
    // their 32 and 64 bits, real a single's range, a float no NaN or infinity, a datetime
    // 1753-01-01 to 9999-12-31. A number into an integer goes toward zero, a money rounded.
    void coerceValueKeepsEachTypesRange_data()
    {
        QTest::addColumn<DataType>("type");
        QTest::addColumn<QVariant>("in");
        QTest::addColumn<QVariant>("out");  // invalid: refused
        QTest::addColumn<int>("error");     // the refusal's number
        const QVariant refused;
        const auto money = [](qint64 units) { return QVariant::fromValue(db::Money{units}); };
        QTest::newRow("tinyint 255") << DataType::TinyInt << QVariant(255) << QVariant(255) << 0;
        QTest::newRow("tinyint 256") << DataType::TinyInt << QVariant(256) << refused << 8115;
        QTest::newRow("tinyint -1") << DataType::TinyInt << QVariant(-1) << refused << 8115;
        QTest::newRow("tinyint 300 as text") << DataType::TinyInt << QVariant(QStringLiteral("300")) << refused << 8115;
        QTest::newRow("int, its largest") << DataType::Integer << QVariant(qlonglong(2147483647)) << QVariant(2147483647) << 0;
        QTest::newRow("int, its smallest") << DataType::Integer << QVariant(qlonglong(-2147483648LL)) << QVariant(int(-2147483648LL)) << 0;
        QTest::newRow("int 5,000,000,000") << DataType::Integer << QVariant(qlonglong(5000000000)) << refused << 8115;
        QTest::newRow("int -2,147,483,649") << DataType::Integer << QVariant(qlonglong(-2147483649LL)) << refused << 8115;
        QTest::newRow("int 2^31 as a float") << DataType::Integer << QVariant(2147483648.0) << refused << 8115;
        QTest::newRow("bigint, its largest") << DataType::BigInt << QVariant(kMax) << QVariant(kMax) << 0;
        QTest::newRow("bigint 2^63 unsigned") << DataType::BigInt << QVariant(qulonglong(kMax) + 1) << refused << 8115;
        QTest::newRow("bigint 2^63 as a float") << DataType::BigInt << QVariant(0x1p63) << refused << 8115;
        QTest::newRow("bigint -2^63 as a float") << DataType::BigInt << QVariant(-0x1p63) << QVariant(std::numeric_limits<qint64>::min()) << 0;
        QTest::newRow("bigint 10^20 as a decimal's text") << DataType::BigInt << QVariant(QStringLiteral("100000000000000000000")) << refused << 8115;
        QTest::newRow("bigint 2^63 - 1 and a half as a decimal's text")
            << DataType::BigInt << QVariant(QStringLiteral("9223372036854775807.5")) << QVariant(kMax) << 0;
        QTest::newRow("bigint infinity") << DataType::BigInt << QVariant(kInf) << refused << 8115;
        QTest::newRow("int 2.7, toward zero") << DataType::Integer << QVariant(2.7) << QVariant(2) << 0;
        QTest::newRow("int -2.7, toward zero") << DataType::Integer << QVariant(-2.7) << QVariant(-2) << 0;
        QTest::newRow("int 2.7 as a decimal's text") << DataType::Integer << QVariant(QStringLiteral("2.7")) << QVariant(2) << 0;
        QTest::newRow("int -2.7 as a decimal's text") << DataType::Integer << QVariant(QStringLiteral("-2.7")) << QVariant(-2) << 0;
        QTest::newRow("int money 2.5, rounded") << DataType::Integer << money(25000) << QVariant(3) << 0;
        QTest::newRow("int money -2.5, rounded") << DataType::Integer << money(-25000) << QVariant(-3) << 0;
        QTest::newRow("int money 2.4999") << DataType::Integer << money(24999) << QVariant(2) << 0;
        QTest::newRow("real 3.4e38") << DataType::Single << QVariant(3.4e38) << QVariant(double(float(3.4e38))) << 0;
        QTest::newRow("real 1e40") << DataType::Single << QVariant(1e40) << refused << 8115;
        QTest::newRow("real -1e40") << DataType::Single << QVariant(-1e40) << refused << 8115;
        QTest::newRow("float 1e300") << DataType::Double << QVariant(1e300) << QVariant(1e300) << 0;
        QTest::newRow("float infinity") << DataType::Double << QVariant(kInf) << refused << 8115;
        QTest::newRow("float NaN") << DataType::Double << QVariant(std::numeric_limits<double>::quiet_NaN()) << refused << 8115;
        QTest::newRow("float money 2.5") << DataType::Double << money(25000) << QVariant(2.5) << 0;
        const QDateTime first = db::dateTimeValue(QDate(1753, 1, 1)), last = db::dateTimeValue(QDate(9999, 12, 31), QTime(23, 59, 59, 997));
        QTest::newRow("datetime, its first day") << DataType::Date << QVariant(QDate(1753, 1, 1)) << QVariant(first) << 0;
        QTest::newRow("datetime, its last instant") << DataType::Date << QVariant(last) << QVariant(last) << 0;
        QTest::newRow("datetime 1752-12-31 23:59") << DataType::Date << QVariant(db::dateTimeValue(QDate(1752, 12, 31), QTime(23, 59))) << refused << 242;
        QTest::newRow("datetime 10000-01-01") << DataType::Date << QVariant(QDate(10000, 1, 1)) << refused << 242;
        QTest::newRow("datetime 0001-01-01") << DataType::Date << QVariant(QDate(1, 1, 1)) << refused << 242;
        QTest::newRow("datetime 0001-01-01 as text") << DataType::Date << QVariant(QStringLiteral("0001-01-01")) << refused << 242;
        QTest::newRow("datetime, a time alone") << DataType::Date << QVariant(QTime(10, 30))
                                                << QVariant(db::dateTimeValue(QDate(1900, 1, 1), QTime(10, 30))) << 0;
        // A datetime holds 1/300 s: to the nearest, the last 1.5 ms of a day the next day's start.
        const auto at = [](int y, int m, int d, int h = 0, int min = 0, int sec = 0, int ms = 0) {
            return QVariant(db::dateTimeValue(QDate(y, m, d), QTime(h, min, sec, ms)));
        };
        QTest::newRow("datetime .999 of its last day") << DataType::Date << at(9999, 12, 31, 23, 59, 59, 999) << QVariant() << 242;
        QTest::newRow("datetime .999 into the next day") << DataType::Date << at(2026, 5, 31, 23, 59, 59, 999) << at(2026, 6, 1) << 0;
        QTest::newRow("datetime .998 to .997") << DataType::Date << at(2026, 5, 31, 23, 59, 59, 998) << at(2026, 5, 31, 23, 59, 59, 997) << 0;
        QTest::newRow("datetime .992 to .993") << DataType::Date << at(2026, 5, 31, 10, 0, 0, 992) << at(2026, 5, 31, 10, 0, 0, 993) << 0;
        QTest::newRow("datetime .991 to .990") << DataType::Date << at(2026, 5, 31, 10, 0, 0, 991) << at(2026, 5, 31, 10, 0, 0, 990) << 0;
        // Dates as text, in the forms a server reads under its default settings.
        const auto text = [](const char* t) { return QVariant(QString::fromLatin1(t)); };
        QTest::newRow("text YYYYMMDD") << DataType::Date << text("20260531") << at(2026, 5, 31) << 0;
        QTest::newRow("text YYYY-MM-DD, spaces around") << DataType::Date << text(" 2026-05-31 ") << at(2026, 5, 31) << 0;
        QTest::newRow("text YYYY-MM-DD hh:mm") << DataType::Date << text("2026-05-31 10:30") << at(2026, 5, 31, 10, 30) << 0;
        QTest::newRow("text YYYYMMDD hh:mm:ss") << DataType::Date << text("20260531 10:30:15") << at(2026, 5, 31, 10, 30, 15) << 0;
        QTest::newRow("text YYYY-MM-DD hh:mm:ss.f") << DataType::Date << text("2026-05-31 10:30:15.5") << at(2026, 5, 31, 10, 30, 15, 500) << 0;
        QTest::newRow("text YYYY-MM-DD hh:mm:ss.fff") << DataType::Date << text("2026-05-31 10:30:15.123") << at(2026, 5, 31, 10, 30, 15, 123) << 0;
        QTest::newRow("text YYYY-MM-DDThh:mm:ss") << DataType::Date << text("2026-05-31T10:30:15") << at(2026, 5, 31, 10, 30, 15) << 0;
        QTest::newRow("text .999 into the next day") << DataType::Date << text("2026-05-31T23:59:59.999") << at(2026, 6, 1) << 0;
        QTest::newRow("text, no date") << DataType::Date << text("31/05/2026") << QVariant() << 241;
        QTest::newRow("text, empty") << DataType::Date << text("") << QVariant() << 241;
        QTest::newRow("text T without seconds") << DataType::Date << text("2026-05-31T10:30") << QVariant() << 241;
        QTest::newRow("text YYYYMMDDThh:mm:ss") << DataType::Date << text("20260531T10:30:15") << QVariant() << 241;
        QTest::newRow("text of hour 24") << DataType::Date << text("2026-05-31 24:00") << QVariant() << 241;
        QTest::newRow("text of four places") << DataType::Date << text("2026-05-31 10:30:15.1234") << QVariant() << 241;
        QTest::newRow("text of a zone") << DataType::Date << text("2026-05-31T10:30:15Z") << QVariant() << 241;
        QTest::newRow("text of 2026-02-30") << DataType::Date << text("2026-02-30") << QVariant() << 242;
        // Leap days by the calendar's rule: every fourth year, but not a century unless a fourth.
        QTest::newRow("text of 2024-02-29") << DataType::Date << text("2024-02-29") << at(2024, 2, 29) << 0;
        QTest::newRow("text of 2000-02-29 10:30") << DataType::Date << text("20000229 10:30") << at(2000, 2, 29, 10, 30) << 0;
        QTest::newRow("text of 2023-02-29") << DataType::Date << text("2023-02-29") << QVariant() << 242;
        QTest::newRow("text of 1900-02-29") << DataType::Date << text("1900-02-29") << QVariant() << 242;
        QTest::newRow("text .999 into a leap day") << DataType::Date << text("2024-02-28 23:59:59.999") << at(2024, 2, 29) << 0;
        QTest::newRow("text of month 13") << DataType::Date << text("20261301") << QVariant() << 242;
        QTest::newRow("text of 9999-12-31 23:59:59.999") << DataType::Date << text("9999-12-31 23:59:59.999") << QVariant() << 242;
        // A decimal's text of any scale goes toward zero exactly.
        const QString nines = QStringLiteral("9").repeated(38);
        QTest::newRow("int 0.99…9 of 38 places") << DataType::Integer << QVariant(QStringLiteral("0.") + nines) << QVariant(0) << 0;
        QTest::newRow("int -0.99…9 of 38 places") << DataType::Integer << QVariant(QStringLiteral("-0.") + nines) << QVariant(0) << 0;
        QTest::newRow("int -7.99…9 of 38 places") << DataType::Integer << QVariant(QStringLiteral("-7.") + nines) << QVariant(-7) << 0;
        QTest::newRow("bigint 2^63 - 1 and 38 places")
            << DataType::BigInt << QVariant(QStringLiteral("9223372036854775807.") + nines) << QVariant(kMax) << 0;
        QTest::newRow("bigint 2^63 and 38 places") << DataType::BigInt << QVariant(QStringLiteral("9223372036854775808.") + nines)
                                                   << QVariant() << 8115;
        QTest::newRow("bigint 38 digits before the point") << DataType::BigInt << QVariant(nines) << QVariant() << 8115;
    }
    void coerceValueKeepsEachTypesRange()
    {
        QFETCH(DataType, type);
        QFETCH(QVariant, in);
        QFETCH(QVariant, out);
        QFETCH(int, error);
        QVariant got;
        db::Error why;
        const bool taken = db::coerceValue(type, 0, in, got, why);
        QCOMPARE(taken, out.isValid());
        if (!taken) {
            QCOMPARE(why.number, error);
            return;
        }
        QCOMPARE(got, out);
    }

    // A datetime has no zone: in a zone with daylight saving, a midnight it skips, a time in
    // the hour it skips and one in the hour it repeats are read, rounded and bounded as given,
    // as a date, a datetime or text, and shown as text unchanged, which reads back as given.
    void datetimesHoldAsGivenInAnyZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QVariant>("in");
        QTest::addColumn<QDate>("day");   // what it holds
        QTest::addColumn<QTime>("time");
        QTest::addColumn<int>("shift");   // what the zone does to that wall-clock time
        using testenv::Shift;
        const auto text = [](const char* t) { return QVariant(QString::fromLatin1(t)); };
        const QDate midnight = testenv::kSkippedMidnight, spring = testenv::kSpringForward, fall = testenv::kFallBack;
        const QTime skipped = testenv::kSkippedTime, repeated = testenv::kRepeatedTime, zero(0, 0);
        QTest::newRow("Santiago's skipped midnight as a date") << testenv::kSantiago << QVariant(midnight) << midnight << zero << int(Shift::Skipped);
        QTest::newRow("Santiago's skipped midnight as a datetime")
            << testenv::kSantiago << QVariant(db::dateTimeValue(midnight)) << midnight << zero << int(Shift::Skipped);
        QTest::newRow("Santiago's skipped midnight as text") << testenv::kSantiago << text("2026-09-06") << midnight << zero << int(Shift::Skipped);
        QTest::newRow("Santiago's skipped midnight, rounded into from .999 before")
            << testenv::kSantiago << text("20260905 23:59:59.999") << midnight << zero << int(Shift::Skipped);
        QTest::newRow("New York's skipped hour as a datetime")
            << testenv::kNewYork << QVariant(db::dateTimeValue(spring, skipped)) << spring << skipped << int(Shift::Skipped);
        QTest::newRow("New York's skipped hour as text") << testenv::kNewYork << text("2026-03-08T02:30:00") << spring << skipped << int(Shift::Skipped);
        QTest::newRow("New York's skipped hour, rounded into from .999 before")
            << testenv::kNewYork << text("2026-03-08 01:59:59.999") << spring << QTime(2, 0) << int(Shift::Skipped);
        QTest::newRow("New York's repeated hour as a datetime")
            << testenv::kNewYork << QVariant(db::dateTimeValue(fall, repeated)) << fall << repeated << int(Shift::Repeated);
        QTest::newRow("New York's repeated hour as text") << testenv::kNewYork << text("2026-11-01 01:30") << fall << repeated << int(Shift::Repeated);
    }
    void datetimesHoldAsGivenInAnyZone()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QVariant, in);
        QFETCH(QDate, day);
        QFETCH(QTime, time);
        QFETCH(int, shift);
        const testenv::InZone inZone(zone);
        // The zone is in effect: the wall-clock time is one it skips or repeats.
        QCOMPARE(int(testenv::shiftOf(day, time)), shift);
        QVariant held;
        db::Error why;
        QVERIFY2(db::coerceValue(DataType::Date, 0, in, held, why), qPrintable(why.text));
        QCOMPARE(held.toDateTime().date(), day);
        QCOMPARE(held.toDateTime().time(), time);
        // Held again, and shown as text, it is the same wall-clock time.
        QVariant again;
        QVERIFY(db::coerceValue(DataType::Date, 0, held, again, why));
        QCOMPARE(again, held);
        QVariant shown;
        QVERIFY(db::coerceValue(DataType::VarChar, 30, held, shown, why));
        QCOMPARE(shown.toString(), day.toString(QStringLiteral("yyyy-MM-dd")) + QLatin1Char('T') + time.toString(QStringLiteral("HH:mm:ss")));
        // And that text reads back as the same value.
        QCOMPARE(db::dateTimeFromText(shown.toString()), held);
    }

    // A call in process takes the same values as over the wire: a value beyond its
    // parameter's type is refused with 8115 before anything is stored, and the agency's terms
    // still read; one within it is stored converted toward zero.
    void callsInProcessKeepEachTypesRange_data()
    {
        QTest::addColumn<int>("position");  // of actpve's arguments
        QTest::addColumn<DataType>("type");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<int>("error");
        QTest::addColumn<QVariant>("stored");  // stasrt once taken
        const int firstFloat = 3, stasrt = 18;
        QTest::newRow("bigint 5,000,000,000 into the int stasrt") << stasrt << DataType::BigInt << QVariant(qlonglong(5000000000))
                                                                  << 8115 << QVariant();
        QTest::newRow("float 1e40 into a float kept in a real column") << firstFloat << DataType::Double << QVariant(1e40) << 8115
                                                                       << QVariant();
        QTest::newRow("float 2.7 into the int stasrt") << stasrt << DataType::Double << QVariant(2.7) << 0 << QVariant(2);
        QTest::newRow("float -2.7 into the int stasrt") << stasrt << DataType::Double << QVariant(-2.7) << 0 << QVariant(-2);
    }
    void callsInProcessKeepEachTypesRange()
    {
        QFETCH(int, position);
        QFETCH(DataType, type);
        QFETCH(QVariant, value);
        QFETCH(int, error);
        QFETCH(QVariant, stored);
        testenv::Env env;
        env.logIn(QStringLiteral("B01"), QStringLiteral("GRUPO"));
        server::Server& s = env.server();
        const QString agency = testenv::agencyCodes(s).front(), lottery = testenv::firstLottery(s);
        const QString terms = QStringLiteral("SELECT group_concat(quote(codlot) || quote(stasrt) || quote(comtpl), ';') FROM "
                                             "(SELECT * FROM agency_lottery_params WHERE grp = 'B01' AND codven = ? ORDER BY codlot)");
        const QVariant before = testenv::scalar(s, terms, {agency});
        db::Command c;
        c.activeConnection = &core::dbConnection;
        c.commandText = QStringLiteral("actpve");
        c.commandType = db::CommandType::StoredProcedure;
        c.append(QStringLiteral("@r"), DataType::Integer, db::Direction::ReturnValue);
        std::vector<std::pair<DataType, QVariant>> args = {{DataType::Char, QStringLiteral("1")}, {DataType::Char, agency},
                                                           {DataType::Char, lottery}};
        for (int i = 0; i < 4; ++i) args.push_back({DataType::Double, 0.25});
        for (int i = 0; i < 10; ++i) args.push_back({DataType::BigInt, qlonglong(100)});
        args.push_back({DataType::Char, QStringLiteral("1")});
        args.push_back({DataType::Integer, 7});
        args[size_t(position)] = {type, value};
        for (size_t i = 0; i < args.size(); ++i)
            c.append(QStringLiteral("@p%1").arg(i), args[i].first, db::Direction::Input, args[i].first == DataType::Char ? 3 : 0,
                     args[i].second);
        const bool ran = c.execute() != nullptr;
        if (error != 0) {
            QVERIFY(!ran);
            QCOMPARE(c.error().number, error);
            QCOMPARE(testenv::scalar(s, terms, {agency}), before);
        } else {
            QVERIFY2(ran, qPrintable(c.error().text));
            QCOMPARE(testenv::scalar(s, QStringLiteral("SELECT stasrt FROM agency_lottery_params WHERE grp = 'B01' AND codven = ? "
                                                       "AND codlot = ?"),
                                     {agency, lottery}),
                     stored);
        }
        // The agency's list reads as ever.
        core::Call list(QStringLiteral("dsppve"));
        list.in(QStringLiteral("p01"), DataType::Char, 3, agency);
        QVERIFY2(list.runOnce(), qPrintable(core::lastError.text));
        QVERIFY(list.next());
    }
};

QTEST_MAIN(TestValues)
#include "tst_values.moc"
