// The stored-procedure call pattern against the stand-in with its fault switches, on both
// providers: in process, and over TDS through ODBC and FreeTDS. Every case runs on both and
// must end the same way.
#include "core/heartbeat.h"
#include "core/mainwindow.h"
#include "support/tdsfixture.h"
#include "support/testenv.h"

using db::DataType;

namespace {
// Test procedures: a read that returns rows and a return value, and a write that stores a
// row, so the tests see what the server did.
const server::Registrar reg([] {
    using namespace server;
    registerSchema(QStringLiteral("calltest"), {[](Call& c) {
        c.exec(QStringLiteral("CREATE TABLE calltest (grp TEXT, code TEXT, name TEXT, amount INTEGER)"));
    }});
    // A link checked only when its transaction commits: a commit that fails.
    registerSchema(QStringLiteral("calltest_links"), {[](Call& c) {
        c.exec(QStringLiteral("CREATE TABLE calltest_parent (code TEXT PRIMARY KEY)"));
        c.exec(QStringLiteral("CREATE TABLE calltest_child (code TEXT REFERENCES calltest_parent (code) "
                              "DEFERRABLE INITIALLY DEFERRED)"));
    }});
    registerProcedure(QStringLiteral("actchl"), {{in(DataType::Char, 3)}}, [](Call& c) {
        c.requireGroup();
        c.exec(QStringLiteral("INSERT INTO calltest_child (code) VALUES (?)"), {c.key(0)});
    });
    registerProcedure(QStringLiteral("tstlst"), {{in(DataType::Char, 3)}}, [](Call& c) {
        const QString group = c.requireGroup();
        c.resultFromQuery({chr(QStringLiteral("codtst"), 3), col(QStringLiteral("nomtst")), col(QStringLiteral("monto"))},
                          QStringLiteral("SELECT code, name, amount FROM calltest WHERE grp = ? AND code >= ? ORDER BY code"),
                          {group, c.key(0)});
        c.setReturn(7);
    });
    registerProcedure(QStringLiteral("acttst"),
                      {{in(DataType::Char, 3), in(DataType::VarChar, 10), in(DataType::BigInt), out(DataType::Integer)}},
                      [](Call& c) {
                          const QString group = c.requireGroup();
                          c.exec(QStringLiteral("INSERT INTO calltest (grp, code, name, amount) VALUES (?, ?, ?, ?)"),
                                 {group, c.key(0), c.text(1), c.integer(2)});
                          QSqlQuery q = c.exec(QStringLiteral("SELECT count(*) FROM calltest WHERE grp = ?"), {group});
                          q.next();
                          c.setOutput(3, q.value(0).toInt());
                          c.setReturn(0);
                      });
});

int storedRows(server::Server& s)
{
    int n = -1;
    s.run([&](server::Call& c) {
        QSqlQuery q = c.exec(QStringLiteral("SELECT count(*) FROM calltest"));
        q.next();
        n = q.value(0).toInt();
    });
    return n;
}

bool insertRow(const QString& code, const QString& name = QStringLiteral("X"))
{
    core::Call c(QStringLiteral("acttst"));
    c.ret().in(QStringLiteral("p1"), DataType::Char, 3, code).in(QStringLiteral("p2"), DataType::VarChar, 10, name)
        .in(QStringLiteral("p3"), DataType::BigInt, qint64(1) << 40).out(QStringLiteral("p4"), DataType::Integer);
    return c.run();
}

// A read of the system (the copy targets): reads are retried, whatever reached the server.
bool readTargets()
{
    core::Call c(QStringLiteral("dstvev"));
    c.in(QStringLiteral("p1"), DataType::Char, 3, QStringLiteral("G01"));
    return c.run();
}

const QString kNoConnection = QStringLiteral("No hay conexión con el servidor.          ");
} // namespace

class TestCallPattern : public QObject {
    Q_OBJECT
private slots:
    void initTestCase_data()
    {
        QTest::addColumn<bool>("overTds");
        QTest::newRow("in process") << false;
        QTest::newRow("over TDS") << true;
    }
    void init()
    {
        QFETCH_GLOBAL(bool, overTds);
        env_ = std::make_unique<testenv::Env>();
        main_ = std::make_unique<core::MainWindow>();
        if (overTds) {
            tds_ = std::make_unique<testenv::TdsFixture>(*env_);
            tds_->logIn(QStringLiteral("G01"), QStringLiteral("GRUPO UNO"));
        } else {
            env_->logIn(QStringLiteral("G01"), QStringLiteral("GRUPO UNO"));
        }
    }
    void cleanup()
    {
        main_.reset();
        tds_.reset();
        env_.reset();
    }

    void rowsReturnValueAndOutputs()
    {
        QVERIFY(insertRow(QStringLiteral("2"), QStringLiteral("Conexión")));
        QVERIFY(insertRow(QStringLiteral("1"), QStringLiteral("NOMBRE LARGO DE MAS")));
        core::Call c(QStringLiteral("tstlst"));
        c.ret().in(QStringLiteral("p1"), DataType::Char, 3, QString());
        QVERIFY(c.run());
        QStringList got;
        while (c.next()) got << c.text(QStringLiteral("CODTST")) + QLatin1Char('|') + c.text(QStringLiteral("nomtst"));
        // Fixed-length text comes back blank-padded; a text longer than its parameter is cut.
        QCOMPARE(got, (QStringList{QStringLiteral("1  |NOMBRE LAR"), QStringLiteral("2  |Conexión")}));
        QCOMPARE(c.returnValue().toInt(), 7);

        core::Call w(QStringLiteral("acttst"));
        w.ret().in(QStringLiteral("p1"), DataType::Char, 3, QStringLiteral("3")).in(QStringLiteral("p2"), DataType::VarChar, 10, QStringLiteral("Y"))
            .in(QStringLiteral("p3"), DataType::BigInt, 5).out(QStringLiteral("p4"), DataType::Integer);
        QVERIFY(w.run());
        QCOMPARE(w.output(QStringLiteral("p4")).toInt(), 3);
        QCOMPARE(w.returnValue().toInt(), 0);
        QVERIFY(ui::test::messages().empty());
    }

    void serverRestartIsReconnectedSilently()
    {
        QVERIFY(insertRow(QStringLiteral("1")));
        env_->server().restart();
        QVERIFY(insertRow(QStringLiteral("2")));
        QCOMPARE(storedRows(env_->server()), 2);
        QVERIFY(ui::test::messages().empty());
        QCOMPARE(core::connectionLost, 0);
        QVERIFY(core::dbConnection.isOpen());
    }

    void serverDownGivesOneMessageThenSilence()
    {
        env_->server().setEndpoint(core::serverAddress, core::serverPort, false);
        core::Call c(QStringLiteral("tstlst"));
        c.ret().in(QStringLiteral("p1"), DataType::Char, 3, QString());
        QVERIFY(!c.run());
        EXPECT_ONE_MESSAGE(kNoConnection, ui::Icon::Critical);
        QCOMPARE(core::connectionLost, 1);
        QVERIFY(core::MainWindow::instance()->windowTitle().endsWith(QStringLiteral(" Sin Conexión")));
        QVERIFY(!c.next());
        QVERIFY(c.returnValue().isNull());

        ui::test::clearMessages();
        core::Call again(QStringLiteral("tstlst"));
        again.ret().in(QStringLiteral("p1"), DataType::Char, 3, QString());
        QVERIFY(!again.run());
        QVERIFY(!insertRow(QStringLiteral("9")));
        QVERIFY(ui::test::messages().empty());
        QCOMPARE(core::connectionLost, 1);
    }

    void raisedErrorEndsLostAndLaterSuccessClearsIt()
    {
        env_->server().failProcedure(QStringLiteral("dstvev"));
        QVERIFY(!readTargets());
        EXPECT_ONE_MESSAGE(kNoConnection, ui::Icon::Critical);
        QCOMPARE(env_->server().executions(QStringLiteral("dstvev")), 2);  // the call and its retry
        QCOMPARE(core::connectionLost, 1);

        // The connection works, so the next call that executes clears the state and the title.
        ui::test::clearMessages();
        env_->server().failProcedure(QStringLiteral("dstvev"), false);
        // The first call after sin_cox meets the closed connection: it reopens, does not retry.
        QVERIFY(!readTargets());
        QCOMPARE(core::connectionLost, 1);
        QVERIFY(insertRow(QStringLiteral("5")));
        QCOMPARE(core::connectionLost, 0);
        QCOMPARE(core::MainWindow::instance()->windowTitle(), QStringLiteral("Plexa v3.8.2.4 - GRUPO UNO (B) "));
        QVERIFY(ui::test::messages().empty());
        QCOMPARE(storedRows(env_->server()), 1);
    }

    void writeIsNotRepeatedAfterItReachedTheServer_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("messages");
        QTest::newRow("answer lost after the write") << int(server::FailMode::AfterServer) << 1 << 1;
        QTest::newRow("failed before reaching the server") << int(server::FailMode::BeforeServer) << 1 << 0;
    }
    void writeIsNotRepeatedAfterItReachedTheServer()
    {
        QFETCH(int, mode);
        QFETCH(int, rows);
        QFETCH(int, messages);
        env_->server().failNext(1, server::FailMode(mode));
        const bool used = insertRow(QStringLiteral("1"));
        QCOMPARE(storedRows(env_->server()), rows);
        QCOMPARE(int(ui::test::messages().size()), messages);
        QCOMPARE(used, messages == 0);
    }

    void outputsReadNullAfterAFailureOrWhenNotSent()
    {
        core::Call w(QStringLiteral("acttst"));
        w.ret().in(QStringLiteral("p1"), DataType::Char, 3, QStringLiteral("1")).in(QStringLiteral("p2"), DataType::VarChar, 10, QStringLiteral("A"))
            .in(QStringLiteral("p3"), DataType::BigInt, 5).out(QStringLiteral("p4"), DataType::Integer);
        QVERIFY(w.run());
        QCOMPARE(w.output(QStringLiteral("p4")).toInt(), 1);
        QCOMPARE(w.returnValue().toInt(), 0);

        // The same call failing: nothing of the earlier answer remains.
        env_->server().failProcedure(QStringLiteral("acttst"));
        QVERIFY(!w.run());
        QVERIFY(w.output(QStringLiteral("p4")).isNull());
        QVERIFY(w.returnValue().isNull());
        env_->server().failProcedure(QStringLiteral("acttst"), false);

        // A server that sends no return status: the client reads Null, not 0.
        ui::test::clearMessages();
        core::abrir_cox();
        env_->server().overrideReturn(QStringLiteral("tstlst"), QVariant());
        core::Call r(QStringLiteral("tstlst"));
        r.ret().in(QStringLiteral("p1"), DataType::Char, 3, QString());
        QVERIFY(r.run());
        QVERIFY(r.next());
        QVERIFY(r.returnValue().isNull());
    }

    void readIsRetriedAfterALostAnswer()
    {
        env_->server().failNext(1, server::FailMode::AfterServer);
        QVERIFY(readTargets());
        QCOMPARE(env_->server().executions(QStringLiteral("dstvev")), 2);
        QVERIFY(ui::test::messages().empty());
    }

    void clientErrorsAreServerErrors_data()
    {
        QTest::addColumn<QString>("form");
        QTest::newRow("unknown procedure") << "unknown";
        QTest::newRow("missing parameter") << "missing";
        QTest::newRow("type clash") << "clash";
        QTest::newRow("value that cannot be converted") << "badvalue";
    }
    void clientErrorsAreServerErrors()
    {
        QFETCH(QString, form);
        core::Call c(form == QLatin1String("unknown") ? QStringLiteral("nosuch") : QStringLiteral("tstlst"));
        c.ret();
        if (form == QLatin1String("clash")) c.in(QStringLiteral("p1"), DataType::Integer, 4);
        if (form == QLatin1String("badvalue")) c.in(QStringLiteral("p1"), DataType::Integer, QStringLiteral("abc"));
        QVERIFY(!c.run());
        QVERIFY(c.error().isSet());
        EXPECT_ONE_MESSAGE(kNoConnection, ui::Icon::Critical);
        QCOMPARE(core::connectionLost, 1);
    }

    void transactionIsAllOrNothing()
    {
        QVERIFY(insertRow(QStringLiteral("1")));
        env_->server().failNext(0, server::FailMode::BeforeServer);
        int calls = 0;
        const bool saved = core::runInTransaction([&] {
            ++calls;
            if (!insertRow(QStringLiteral("2"))) return false;
            env_->server().failProcedure(QStringLiteral("acttst"));
            return insertRow(QStringLiteral("3"));
        });
        QVERIFY(!saved);
        QCOMPARE(storedRows(env_->server()), 1);
        QCOMPARE(env_->server().executions(QStringLiteral("acttst")), 3);  // no retry inside
        EXPECT_ONE_MESSAGE(kNoConnection, ui::Icon::Critical);

        env_->server().failProcedure(QStringLiteral("acttst"), false);
        ui::test::clearMessages();
        core::abrir_cox();
        QVERIFY(core::runInTransaction([&] { return insertRow(QStringLiteral("4")) && insertRow(QStringLiteral("5")); }));
        QCOMPARE(storedRows(env_->server()), 3);
        QCOMPARE(core::connectionLost, 0);
        QVERIFY(ui::test::messages().empty());
    }

    void failedCommitLeavesNothingOpen()
    {
        core::Call child(QStringLiteral("actchl"));
        child.in(QStringLiteral("p1"), DataType::Char, 3, QStringLiteral("9"));
        QVERIFY(!core::runInTransaction([&] { return insertRow(QStringLiteral("1")) && child.run(); }));
        EXPECT_ONE_MESSAGE(kNoConnection, ui::Icon::Critical);
        QCOMPARE(storedRows(env_->server()), 0);

        // The server's transaction ended with the failed commit: the next save works.
        ui::test::clearMessages();
        core::abrir_cox();
        QVERIFY(core::runInTransaction([&] { return insertRow(QStringLiteral("2")) && insertRow(QStringLiteral("3")); }));
        QCOMPARE(storedRows(env_->server()), 2);
        QVERIFY(ui::test::messages().empty());
    }

    // However the connection is lost inside a save's body, nothing of the save is stored: a
    // later call of the body is not sent on its own, and the save fails, with the message
    // unless the connection was already known to be lost.
    void connectionLostInsideASave_data()
    {
        QTest::addColumn<QString>("loss");
        QTest::addColumn<bool>("lostBefore");
        QTest::addColumn<int>("sent");      // executions of the write inside the save
        QTest::addColumn<int>("messages");
        QTest::newRow("server restarts between the writes") << "restart" << false << 1 << 1;
        QTest::newRow("the write raises an error") << "raise" << false << 2 << 1;
        QTest::newRow("connection closed between the writes") << "close" << false << 1 << 1;
        QTest::newRow("connection reopened between the writes") << "reopen" << false << 1 << 1;
        QTest::newRow("server restarted before the save, already known lost") << "restart first" << true << 0 << 0;
    }
    void connectionLostInsideASave()
    {
        QFETCH(QString, loss);
        QFETCH(bool, lostBefore);
        QFETCH(int, sent);
        QFETCH(int, messages);
        QVERIFY(insertRow(QStringLiteral("1")));
        env_->server().clearCounters();
        core::connectionLost = lostBefore ? 1 : 0;
        // A body that goes on after a failed call, as a careless save might.
        const bool saved = core::runInTransaction([&] {
            if (loss == QLatin1String("restart first")) env_->server().restart();
            insertRow(QStringLiteral("2"));
            if (loss == QLatin1String("restart")) env_->server().restart();
            if (loss == QLatin1String("raise")) env_->server().failProcedure(QStringLiteral("acttst"));
            if (loss == QLatin1String("close")) core::dbConnection.close();
            if (loss == QLatin1String("reopen")) core::abrir_cox();
            insertRow(QStringLiteral("3"));
            env_->server().failProcedure(QStringLiteral("acttst"), false);
            insertRow(QStringLiteral("4"));
            return true;
        });
        QVERIFY(!saved);
        QCOMPARE(storedRows(env_->server()), 1);
        QCOMPARE(env_->server().executions(QStringLiteral("acttst")), sent);
        QCOMPARE(int(ui::test::messages().size()), messages);
        QCOMPARE(core::connectionLost, 1);
        QVERIFY(!core::dbConnection.inTransaction());

        // The next save runs normally once the connection works.
        ui::test::clearMessages();
        core::abrir_cox();
        QVERIFY(core::runInTransaction([&] { return insertRow(QStringLiteral("5")); }));
        QCOMPARE(storedRows(env_->server()), 2);
    }

    // A heartbeat tick while a save waits with its transaction open (in a message box of its
    // body) leaves the connection to the save: it neither checks nor reconnects, so the save
    // stays whole, or fails whole when the connection broke meanwhile.
    void heartbeatTickDuringASave_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<int>("stored");
        QTest::newRow("connection works") << false << true << 3;
        QTest::newRow("server restarted before the tick") << true << false << 1;
    }
    void heartbeatTickDuringASave()
    {
        QFETCH(bool, restart);
        QFETCH(bool, saved);
        QFETCH(int, stored);
        QVERIFY(insertRow(QStringLiteral("1")));
        env_->server().clearCounters();
        bool intactAfterTick = false;
        const bool ok = core::runInTransaction([&] {
            if (!insertRow(QStringLiteral("2"))) return false;
            if (restart) env_->server().restart();
            core::timers_Timer();
            intactAfterTick = core::dbConnection.inTransaction();
            return insertRow(QStringLiteral("3"));
        });
        QCOMPARE(ok, saved);
        QVERIFY(intactAfterTick);
        QCOMPARE(storedRows(env_->server()), stored);
        QCOMPARE(env_->server().executions(QStringLiteral("stacox")), 0);
        QCOMPARE(int(ui::test::messages().size()), saved ? 0 : 1);

        // Once the save is over, the ticks check the connection again.
        core::timers_Timer();
        QCOMPARE(env_->server().executions(QStringLiteral("stacox")), 1);
        QCOMPARE(core::connectionLost, 0);
    }

    void sessionSurvivesReconnection()
    {
        QVERIFY(insertRow(QStringLiteral("1")));
        core::abrir_cox();
        QVERIFY(insertRow(QStringLiteral("2")));
        // Another workstation that never logged in is refused by every group procedure.
        core::forgetUser();
        core::workstationId = core::nuevo_id();
        core::abrir_cox();
        QVERIFY(!insertRow(QStringLiteral("3")));
        QCOMPARE(storedRows(env_->server()), 2);
    }

    void nuevoId()
    {
        QCOMPARE(core::idFromGuid(QStringLiteral("{6B29FC40-CA47-1067-B31D-00DC01234567}")),
                 QStringLiteral("6b29fc40ca471067b31d00dc"));
        const QString a = core::nuevo_id();
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{24}$")).match(a).hasMatch());
        QVERIFY(a != core::nuevo_id());
    }

    void closedPortFailsWithinTheTimeOut()
    {
        // The ODBC backend against a local port where nothing listens.
        db::setDefaultBackend(nullptr);
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        const quint16 port = probe.serverPort();
        probe.close();
        core::serverAddress = QStringLiteral("127.0.0.1");
        core::serverPort = QString::number(port);
        core::databaseName.clear();
        core::abrir_cox();
        server::installLocal(env_->dbPath());
        QVERIFY(!core::dbConnection.isOpen());
        QVERIFY(core::lastError.isSet());
        QVERIFY(!core::lastError.reachedServer);
    }

private:
    std::unique_ptr<testenv::Env> env_;
    std::unique_ptr<testenv::TdsFixture> tds_;
    std::unique_ptr<core::MainWindow> main_;
};

QTEST_MAIN(TestCallPattern)
#include "tst_callpattern.moc"
