// Clients of each TDS version through the program's ODBC layer and FreeTDS, plain and over
// TLS: 7.2, 7.3 and 7.4 are served end to end (the log-in, a call with outputs and rows, a
// text batch); 7.0 and 7.1 are refused at the log-in with the server's message naming the
// versions it speaks, shown as the connection's error, and their links closed.
#include "support/standin.h"
#include "support/tdsfixture.h"

using db::DataType;

namespace {

QString longText() { return QStringLiteral("Año €").repeated(1000); }

const server::Registrar reg([] {
    using namespace server;
    registerSchema(QStringLiteral("tdsversions"), {[](Call& c) { c.exec(QStringLiteral("CREATE TABLE tdsv_marks (m TEXT)")); }});
    // Keeps a mark: a write that holds the lock of the transaction it runs in.
    registerProcedure(QStringLiteral("tdsvmark"), {{in(DataType::VarChar, 20)}}, [](Call& c) {
        c.exec(QStringLiteral("INSERT INTO tdsv_marks (m) VALUES (?)"), {c.text(0)});
    });
    // Doubles its input as an output, names it in another, and answers rows of the types a
    // call's results carry (a text too long for a bounded column among them).
    registerProcedure(QStringLiteral("tdsver"), {{in(DataType::Integer), out(DataType::Integer), out(DataType::VarChar, 20)}},
                      [](Call& c) {
                          const int n = int(c.integer(0));
                          c.setOutput(1, n * 2);
                          c.setOutput(2, QStringLiteral("número %1").arg(n));
                          c.result({chr(QStringLiteral("cod"), 3), col(QStringLiteral("fecha")), dec(QStringLiteral("monto"), 10, 2),
                                    col(QStringLiteral("largo"))});
                          c.addRow({QStringLiteral("A"), QDateTime(QDate(2026, 12, 14), QTime(9, 30)), QStringLiteral("12.50"), longText()});
                          c.addRow({QStringLiteral("B"), QVariant(), QStringLiteral("-0.75"), QVariant()});
                          c.setReturn(n + 1);
                      });
});

} // namespace

class TestTdsVersions : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { db::test::setTdsVersion(QString()); }

    void servedFromTds72RefusedBefore_data()
    {
        QTest::addColumn<QString>("version");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("served");
        for (const bool tls : {false, true}) {
            const char* how = tls ? "over TLS" : "plain";
            for (const char* refused : {"7.0", "7.1"}) QTest::addRow("TDS %s, %s", refused, how) << QString::fromLatin1(refused) << tls << false;
            for (const char* served : {"7.2", "7.3", "7.4"}) QTest::addRow("TDS %s, %s", served, how) << QString::fromLatin1(served) << tls << true;
        }
    }
    void servedFromTds72RefusedBefore()
    {
        QFETCH(QString, version);
        QFETCH(bool, tls);
        QFETCH(bool, served);
        testenv::Env env;
        testenv::TdsFixture tds(env, QStringLiteral("127.0.0.1"), tls);
        db::test::setTdsVersion(version);
        const bool open = env.connectTo(tds.address(), tds.port());
        if (!served) {
            QVERIFY(!open);
            const QString said = QStringLiteral("Login failed: the client speaks TDS %1, and this server speaks TDS 7.2, 7.3 and 7.4 only. "
                                                "Connect with TDS version 7.2 or later.").arg(version);
            // The server's message leads the connection's error, as a wrong password's does.
            QVERIFY2(core::lastError.text.startsWith(said), qPrintable(core::lastError.text));
            QCOMPARE(core::lastError.number, 18456);
            // The refused link ends (a hang fails here after tens of seconds, not sooner).
            QTRY_COMPARE_WITH_TIMEOUT(tds.front().linkCount(), 0, 30000);
            return;
        }
        QVERIFY2(open, qPrintable(core::lastError.text));

        db::Command call;
        call.activeConnection = &core::dbConnection;
        call.commandText = QStringLiteral("tdsver");
        call.commandType = db::CommandType::StoredProcedure;
        call.append(QStringLiteral("r"), DataType::Integer, db::Direction::ReturnValue);
        call.append(QStringLiteral("n"), DataType::Integer, db::Direction::Input, 0, 21);
        call.append(QStringLiteral("doble"), DataType::Integer, db::Direction::Output);
        call.append(QStringLiteral("nombre"), DataType::VarChar, db::Direction::Output, 20);
        db::RecordsetPtr rs = call.execute();
        QVERIFY2(rs, qPrintable(call.error().text));
        QCOMPARE(call.item(0)->value.toInt(), 22);
        QCOMPARE(call.item(2)->value.toInt(), 42);
        QCOMPARE(call.item(3)->value.toString(), QStringLiteral("número 21"));
        QCOMPARE(int(rs->rowCount()), 2);
        QCOMPARE(rs->row(0)[0].toString(), QStringLiteral("A  "));
        QCOMPARE(rs->row(0)[1].toDateTime(), db::dateTimeValue(QDate(2026, 12, 14), QTime(9, 30)));
        QCOMPARE(rs->row(0)[2], QVariant(QStringLiteral("12.50")));
        QCOMPARE(rs->row(0)[3].toString(), longText());
        QVERIFY(rs->row(1)[1].isNull());
        QCOMPARE(rs->row(1)[2], QVariant(QStringLiteral("-0.75")));
        QVERIFY(rs->row(1)[3].isNull());

        db::Command batch;
        batch.activeConnection = &core::dbConnection;
        batch.commandText = QStringLiteral("SELECT 1");
        batch.commandType = db::CommandType::Text;
        rs = batch.execute();
        QVERIFY2(rs, qPrintable(batch.error().text));
        QCOMPARE(int(rs->rowCount()), 1);
        QCOMPARE(rs->row(0)[0].toInt(), 1);
    }

    // The session options and the transactions a client sends as text, through the program's
    // ODBC layer and FreeTDS with their defaults, plain and over TLS: an option at the value
    // the server runs by is taken and one it cannot honour is refused aloud; BEGIN TRAN and
    // ROLLBACK TRAN keep nothing of the write between them, BEGIN TRANSACTION and COMMIT keep it.
    void textTransactionsAndOptionsThroughTheDriver_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("plain") << false;
        QTest::newRow("over TLS") << true;
    }
    void textTransactionsAndOptionsThroughTheDriver()
    {
        QFETCH(bool, tls);
        testenv::Env env;
        testenv::TdsFixture tds(env, QStringLiteral("127.0.0.1"), tls);
        QVERIFY2(env.connectTo(tds.address(), tds.port()), qPrintable(core::lastError.text));
        auto text = [](const QString& sql, db::Error* error = nullptr) {
            db::Command batch;
            batch.activeConnection = &core::dbConnection;
            batch.commandText = sql;
            batch.commandType = db::CommandType::Text;
            batch.execute();
            if (error) *error = batch.error();
            return !batch.error().isSet();
        };
        auto mark = [](const QString& m) {
            db::Command call;
            call.activeConnection = &core::dbConnection;
            call.commandText = QStringLiteral("tdsvmark");
            call.commandType = db::CommandType::StoredProcedure;
            call.append(QStringLiteral("m"), DataType::VarChar, db::Direction::Input, 20, m);
            call.execute();
            return !call.error().isSet();
        };
        auto stored = [&](const QString& m) {
            return testenv::scalar(env.server(), QStringLiteral("SELECT count(*) FROM tdsv_marks WHERE m = ?"), {m}).toInt();
        };
        db::Error refused;
        QVERIFY(text(QStringLiteral("SET ANSI_WARNINGS ON; SET NOCOUNT ON")));
        QVERIFY(!text(QStringLiteral("SET ANSI_WARNINGS OFF"), &refused));
        QCOMPARE(refused.number, 1934);
        QVERIFY2(refused.text.contains(QStringLiteral("SET ANSI_WARNINGS OFF is not supported")), qPrintable(refused.text));
        const QString rolled = tls ? QStringLiteral("rolled, tls") : QStringLiteral("rolled, plain");
        const QString kept = tls ? QStringLiteral("kept, tls") : QStringLiteral("kept, plain");
        QVERIFY(text(QStringLiteral("BEGIN TRAN")));
        QVERIFY(mark(rolled));
        QVERIFY(text(QStringLiteral("ROLLBACK TRAN")));
        QCOMPARE(stored(rolled), 0);
        QVERIFY(text(QStringLiteral("BEGIN TRANSACTION")));
        QVERIFY(mark(kept));
        QVERIFY(text(QStringLiteral("COMMIT")));
        QCOMPARE(stored(kept), 1);
        QCOMPARE(stored(rolled), 0);
    }
};

QTEST_MAIN(TestTdsVersions)
#include "tst_tds_versions.moc"
