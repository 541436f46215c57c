// The stand-in's sales procedures and clock, called as the windows call them.
#include "server/operations.h"
#include "support/testenv.h"

using db::DataType;

class TestSalesStandIn : public QObject {
    Q_OBJECT
    std::unique_ptr<testenv::Env> env_;

private slots:
    void init()
    {
        env_ = std::make_unique<testenv::Env>();
        env_->logIn(QStringLiteral("B01"), QStringLiteral("BANCA DEMO"));
    }
    void cleanup() { env_.reset(); }

    void agenciesOfTheSessionGroupWithoutItsOwnRecord()
    {
        // The group code sent is another group's: the session's group answers.
        core::Call c(QStringLiteral("dsxvev"));
        c.in(QStringLiteral("p1"), DataType::Char, 3, QStringLiteral("B02"));
        QVERIFY(c.run());
        QStringList rows;
        while (c.next()) rows << c.text(QStringLiteral("codven")) + QLatin1Char('|') + c.text(QStringLiteral("nomven"));
        QCOMPARE(rows.size(), 12);
        QCOMPARE(rows.first(), QStringLiteral("001|LA FORTUNA                    "));
        QCOMPARE(rows.last(), QStringLiteral("A01|AGENCIA MOVIL                 "));
        QVERIFY(!rows.join(QLatin1Char(',')).contains(QLatin1String("B01|")));
    }

    void clockStandsStillWhereSetAndAdvances()
    {
        server::Server& s = env_->server();
        const QDateTime at(QDate(2026, 3, 14), QTime(10, 59, 55));
        s.setClock(at);
        QCOMPARE(s.now(), at);
        s.advanceClock(10);
        QCOMPARE(s.now(), at.addSecs(10));
        s.runClock();
        QVERIFY(qAbs(s.now().secsTo(QDateTime::currentDateTime())) < 5);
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
