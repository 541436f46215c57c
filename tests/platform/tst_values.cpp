// Values in process: a parameter's value converted into its type within the type's range or
// refused (coerceValue), one rule turning a number into an integer (a float or a decimal
// toward zero, a money rounded), and the stand-in's calls in process refusing a value beyond
// its parameter's type as over the wire, with nothing stored.
#include "platform/db/command.h"
#include "platform/db/types.h"
#include "support/standin.h"
#include "support/testenv.h"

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
        const QVariant refused;
        const auto money = [](qint64 units) { return QVariant::fromValue(db::Money{units}); };
        QTest::newRow("tinyint 255") << DataType::TinyInt << QVariant(255) << QVariant(255);
        QTest::newRow("tinyint 256") << DataType::TinyInt << QVariant(256) << refused;
        QTest::newRow("tinyint -1") << DataType::TinyInt << QVariant(-1) << refused;
        QTest::newRow("tinyint 300 as text") << DataType::TinyInt << QVariant(QStringLiteral("300")) << refused;
        QTest::newRow("int, its largest") << DataType::Integer << QVariant(qlonglong(2147483647)) << QVariant(2147483647);
        QTest::newRow("int, its smallest") << DataType::Integer << QVariant(qlonglong(-2147483648LL)) << QVariant(int(-2147483648LL));
        QTest::newRow("int 5,000,000,000") << DataType::Integer << QVariant(qlonglong(5000000000)) << refused;
        QTest::newRow("int -2,147,483,649") << DataType::Integer << QVariant(qlonglong(-2147483649LL)) << refused;
        QTest::newRow("int 2^31 as a float") << DataType::Integer << QVariant(2147483648.0) << refused;
        QTest::newRow("bigint, its largest") << DataType::BigInt << QVariant(kMax) << QVariant(kMax);
        QTest::newRow("bigint 2^63 unsigned") << DataType::BigInt << QVariant(qulonglong(kMax) + 1) << refused;
        QTest::newRow("bigint 2^63 as a float") << DataType::BigInt << QVariant(0x1p63) << refused;
        QTest::newRow("bigint -2^63 as a float") << DataType::BigInt << QVariant(-0x1p63) << QVariant(std::numeric_limits<qint64>::min());
        QTest::newRow("bigint 10^20 as a decimal's text") << DataType::BigInt << QVariant(QStringLiteral("100000000000000000000")) << refused;
        QTest::newRow("bigint 2^63 - 1 and a half as a decimal's text")
            << DataType::BigInt << QVariant(QStringLiteral("9223372036854775807.5")) << QVariant(kMax);
        QTest::newRow("bigint infinity") << DataType::BigInt << QVariant(kInf) << refused;
        QTest::newRow("int 2.7, toward zero") << DataType::Integer << QVariant(2.7) << QVariant(2);
        QTest::newRow("int -2.7, toward zero") << DataType::Integer << QVariant(-2.7) << QVariant(-2);
        QTest::newRow("int 2.7 as a decimal's text") << DataType::Integer << QVariant(QStringLiteral("2.7")) << QVariant(2);
        QTest::newRow("int -2.7 as a decimal's text") << DataType::Integer << QVariant(QStringLiteral("-2.7")) << QVariant(-2);
        QTest::newRow("int money 2.5, rounded") << DataType::Integer << money(25000) << QVariant(3);
        QTest::newRow("int money -2.5, rounded") << DataType::Integer << money(-25000) << QVariant(-3);
        QTest::newRow("int money 2.4999") << DataType::Integer << money(24999) << QVariant(2);
        QTest::newRow("real 3.4e38") << DataType::Single << QVariant(3.4e38) << QVariant(double(float(3.4e38)));
        QTest::newRow("real 1e40") << DataType::Single << QVariant(1e40) << refused;
        QTest::newRow("real -1e40") << DataType::Single << QVariant(-1e40) << refused;
        QTest::newRow("float 1e300") << DataType::Double << QVariant(1e300) << QVariant(1e300);
        QTest::newRow("float infinity") << DataType::Double << QVariant(kInf) << refused;
        QTest::newRow("float NaN") << DataType::Double << QVariant(std::numeric_limits<double>::quiet_NaN()) << refused;
        QTest::newRow("float money 2.5") << DataType::Double << money(25000) << QVariant(2.5);
        const QDateTime first(QDate(1753, 1, 1), QTime(0, 0)), last(QDate(9999, 12, 31), QTime(23, 59, 59, 999));
        QTest::newRow("datetime, its first day") << DataType::Date << QVariant(QDate(1753, 1, 1)) << QVariant(first);
        QTest::newRow("datetime, its last instant") << DataType::Date << QVariant(last) << QVariant(last);
        QTest::newRow("datetime 1752-12-31 23:59") << DataType::Date << QVariant(QDateTime(QDate(1752, 12, 31), QTime(23, 59))) << refused;
        QTest::newRow("datetime 0001-01-01") << DataType::Date << QVariant(QDate(1, 1, 1)) << refused;
        QTest::newRow("datetime 0001-01-01 as text") << DataType::Date << QVariant(QStringLiteral("0001-01-01")) << refused;
        QTest::newRow("datetime, a time alone") << DataType::Date << QVariant(QTime(10, 30))
                                                << QVariant(QDateTime(QDate(1900, 1, 1), QTime(10, 30)));
    }
    void coerceValueKeepsEachTypesRange()
    {
        QFETCH(DataType, type);
        QFETCH(QVariant, in);
        QFETCH(QVariant, out);
        QVariant got;
        QString why;
        const bool taken = db::coerceValue(type, 0, in, got, why);
        QCOMPARE(taken, out.isValid());
        if (!taken) {
            QVERIFY(!why.isEmpty());
            return;
        }
        QCOMPARE(got, out);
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
