// The stand-in's percentage of an amount, as SQLite works it out: rounded to the cent half
// away from zero, and exact over the whole range money.h states, to its edges.
#include "server/money.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtTest>
#include <limits>

namespace {

constexpr qint64 kMax = std::numeric_limits<qint64>::max();

// The percentage worked out in 128 bits: |amount| times the rate in 1/10000 of a point, over
// a cent's units times 100 percent, rounded half away from zero, back in units.
__int128 exactPercent(qint64 amount, qint64 rateSteps)
{
    const auto magnitude = [](__int128 v) { return v < 0 ? -v : v; };
    const __int128 product = magnitude(amount) * magnitude(rateSteps);
    const __int128 divisor = __int128(server::money::kCent) * 100 * 10000;
    const __int128 cents = (product + divisor / 2) / divisor;
    return ((amount < 0) != (rateSteps < 0) ? -cents : cents) * server::money::kCent;
}

QString text(__int128 v)
{
    if (v == 0) return QStringLiteral("0");
    QString s;
    const bool negative = v < 0;
    for (__int128 a = negative ? -v : v; a > 0; a /= 10) s.prepend(QChar(u'0' + int(a % 10)));
    return negative ? QLatin1Char('-') + s : s;
}

} // namespace

class TestMoney : public QObject {
    Q_OBJECT

    QSqlDatabase db_;

private slots:
    void initTestCase()
    {
        db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("money"));
        db_.setDatabaseName(QStringLiteral(":memory:"));
        QVERIFY(db_.open());
    }

    void percentIsExactToTheEdgesOfItsRange_data()
    {
        QTest::addColumn<qint64>("amount");
        QTest::addColumn<qint64>("rateSteps");  // the rate in 1/10000 of a point
        QTest::addColumn<bool>("within");       // the result fits in 64 bits
        const qint64 cent = server::money::kCent;
        // The largest amount whose result at 999.9999 % is within 64 bits.
        const qint64 top = qint64((__int128(kMax) * 1000000 - 500000000000) / 9999999);
        QTest::newRow("half a cent rounds up") << cent / 2 << qint64(100 * 10000) << true;
        QTest::newRow("just under half a cent rounds down") << cent / 2 - 1 << qint64(100 * 10000) << true;
        QTest::newRow("half a cent below zero rounds away") << -cent / 2 << qint64(100 * 10000) << true;
        QTest::newRow("a negative rate") << qint64(123456789012) << qint64(-123456) << true;
        QTest::newRow("both negative") << qint64(-987654321098) << qint64(-9999999) << true;
        QTest::newRow("a rate of four decimals") << qint64(7777777777777) << qint64(123457) << true;
        QTest::newRow("the largest amount, under 100 %") << kMax << qint64(999999) << true;
        QTest::newRow("the largest amount below zero, under 100 %") << -kMax << qint64(999999) << true;
        QTest::newRow("over 9.2e9 units at 999.9999 %") << qint64(9300000000) << qint64(9999999) << true;
        QTest::newRow("the largest amount at 999.9999 %") << top << qint64(9999999) << true;
        QTest::newRow("the largest amount below zero at 999.9999 %") << -top << qint64(9999999) << true;
        QTest::newRow("less than a cent at 900,000,000 %") << cent - 1 << qint64(900000000) * 10000 << true;
        QTest::newRow("whole cents at 900,000,000 %") << qint64(1000000000) << qint64(900000000) * 10000 << true;
        QTest::newRow("a cent more at 999.9999 %") << top + cent << qint64(9999999) << false;
        QTest::newRow("the largest amount at 100 %") << kMax << qint64(1000000) << false;
    }

    void percentIsExactToTheEdgesOfItsRange()
    {
        QFETCH(qint64, amount);
        QFETCH(qint64, rateSteps);
        QFETCH(bool, within);
        const __int128 exact = exactPercent(amount, rateSteps);
        QCOMPARE(exact >= -__int128(kMax) && exact <= __int128(kMax), within);
        QSqlQuery q(db_);
        QVERIFY(q.prepare(QStringLiteral("SELECT typeof(x), CAST(x AS TEXT) FROM (SELECT ")
                          + server::money::percentOfSql(QStringLiteral("a"), QStringLiteral("r"))
                          + QStringLiteral(" AS x FROM (SELECT ? AS a, ? AS r))")));
        q.addBindValue(amount);
        q.addBindValue(double(rateSteps) / 10000);
        QVERIFY2(q.exec() && q.next(), qPrintable(q.lastError().text()));
        // Beyond 64 bits the result is a real, never an integer that looks right.
        QCOMPARE(q.value(0).toString(), within ? QStringLiteral("integer") : QStringLiteral("real"));
        if (within) QCOMPARE(q.value(1).toString(), text(exact));
    }
};

QTEST_MAIN(TestMoney)
#include "tst_money.moc"
