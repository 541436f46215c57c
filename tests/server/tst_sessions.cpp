// Sessions over the wire: the user check binds a session to its group and user on that
// connection alone. Another connection presenting the same values (the workstation
// identifier included) is not bound, a restarted server keeps no binding, and the program's
// silent reconnection proves the logged-in user again before its call.
#include "core/heartbeat.h"
#include "core/login.h"
#include "support/tdsfixture.h"

namespace {
const QString kGroup = QStringLiteral("B01");
const QString kLost = QStringLiteral("No hay conexión con el servidor.          ");

// The group's agency list: a procedure that serves only a bound session.
db::RecordsetPtr listAgencies(db::Connection& on, db::Error& err)
{
    db::Command c;
    c.activeConnection = &on;
    c.commandText = QStringLiteral("dspvev");
    c.commandType = db::CommandType::StoredProcedure;
    c.append(QStringLiteral("p01"), db::DataType::Char, db::Direction::Input, 3, kGroup);
    c.append(QStringLiteral("p02"), db::DataType::Char, db::Direction::Input, 3, QStringLiteral("   "));
    db::RecordsetPtr rows = c.execute();
    err = c.error();
    return rows;
}

// The same list through the program's call pattern; the number of rows, -1 when unusable.
int agencyRowsByCall()
{
    core::Call c(QStringLiteral("dspvev"));
    c.in(QStringLiteral("p01"), db::DataType::Char, 3, kGroup).in(QStringLiteral("p02"), db::DataType::Char, 3, QStringLiteral("   "));
    if (!c.run()) return -1;
    int n = 0;
    while (c.next()) ++n;
    return n;
}
} // namespace

class TestSessions : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        env_ = std::make_unique<testenv::Env>();
        tds_ = std::make_unique<testenv::TdsFixture>(*env_);
        tds_->logIn(kGroup, QStringLiteral("BANCA DEMO"));
        core::prepareCommands();
        ui::test::clearMessages();
        env_->server().clearCounters();
    }
    void cleanup()
    {
        tds_.reset();
        env_.reset();
    }

    void sameValuesWithoutPasswordAreNotBound_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("beside the program's connection") << false;
        QTest::newRow("after a server restart") << true;
    }
    void sameValuesWithoutPasswordAreNotBound()
    {
        QFETCH(bool, restart);
        if (restart) env_->server().restart();
        db::Connection other;
        other.properties() = core::dbConnection.properties();
        QVERIFY(!other.properties().workstationId.isEmpty());
        QVERIFY2(other.open(), qPrintable(other.lastError().text));
        db::Error err;
        QVERIFY(!listAgencies(other, err));
        QVERIFY2(err.text.contains(QStringLiteral("not logged in")), qPrintable(err.text));
        QVERIFY(err.reachedServer);
        other.close();
        // The program's own session is the user's, before and after a restart.
        QVERIFY(agencyRowsByCall() > 0);
        QCOMPARE(testenv::messageTexts(), QStringList());
    }

    void reconnectionProvesTheUserAgain_data()
    {
        QTest::addColumn<bool>("heartbeat");
        QTest::newRow("a call's reconnection") << false;
        QTest::newRow("the heartbeat's reconnection") << true;
    }
    void reconnectionProvesTheUserAgain()
    {
        QFETCH(bool, heartbeat);
        env_->server().restart();
        if (heartbeat) {
            core::timers_Timer();
            QCOMPARE(core::connectionLost, 0);
        }
        QVERIFY(agencyRowsByCall() > 0);
        QCOMPARE(core::connectionLost, 0);
        QCOMPARE(testenv::messageTexts(), QStringList());
        QCOMPARE(env_->server().executions(QStringLiteral("getuvd")), 1);
    }

    void userNoLongerAcceptedEndsTheConnection_data()
    {
        QTest::addColumn<bool>("movedToOtherGroup");
        QTest::newRow("password changed") << false;
        QTest::newRow("moved to another group") << true;
    }
    void userNoLongerAcceptedEndsTheConnection()
    {
        QFETCH(bool, movedToOtherGroup);
        env_->server().run([&](server::Call& c) {
            if (movedToOtherGroup)
                c.exec(QStringLiteral("UPDATE users SET grp = 'B02' WHERE login = 'TEST'"));
            else
                c.exec(QStringLiteral("UPDATE users SET password_hash = ? WHERE login = 'TEST'"),
                       {server::Server::hashPassword(QStringLiteral("OTRA"))});
        });
        env_->server().restart();
        QCOMPARE(agencyRowsByCall(), -1);
        QCOMPARE(testenv::messageTexts(), QStringList{kLost});
        QCOMPARE(core::connectionLost, 1);
        QVERIFY(!core::dbConnection.isOpen());
        QCOMPARE(env_->server().executions(QStringLiteral("getuvd")), 1);
        QCOMPARE(env_->server().executions(QStringLiteral("dspvev")), 0);
    }

private:
    std::unique_ptr<testenv::Env> env_;
    std::unique_ptr<testenv::TdsFixture> tds_;
};

QTEST_MAIN(TestSessions)
#include "tst_sessions.moc"
