// TLS on the wire: the stand-in's TDS front with a certificate from a test CA made at run
// time, and the ODBC connection verifying the server's certificate and host name, refusing
// a server without encryption and never connecting with a weaker mode.
#include "platform/db/provider.h"
#include "platform/settings.h"
#include "support/tdsfixture.h"
#include "server/tds/tls.h"


class TestTdsTls : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        env_ = std::make_unique<testenv::Env>();
        tds_ = std::make_unique<testenv::TdsFixture>(*env_);
        settings::setDeployment(QStringLiteral("db_encryption"), QStringLiteral("require"));
    }
    void cleanup()
    {
        tds_.reset();
        env_.reset();
    }

    void serverCertificateIsVerified_data()
    {
        QTest::addColumn<QString>("serverCa");    // the CA that signed the server's certificate
        QTest::addColumn<QString>("hostName");    // the name in the server's certificate
        QTest::addColumn<int>("fromDays");
        QTest::addColumn<int>("toDays");
        QTest::addColumn<QString>("connectTo");
        QTest::addColumn<bool>("accepted");
        const QString localhost = QStringLiteral("localhost");
        const QString address = QStringLiteral("127.0.0.1");
        QTest::newRow("from the configured CA") << "test" << "localhost" << -1 << 30 << localhost << true;
        QTest::newRow("unknown CA") << "other" << "localhost" << -1 << 30 << localhost << false;
        QTest::newRow("expired") << "test" << "localhost" << -10 << -1 << localhost << false;
        QTest::newRow("another host name") << "test" << "db.elsewhere.example" << -1 << 30 << localhost << false;
        QTest::newRow("its address, by address") << "test" << "127.0.0.1" << -1 << 30 << address << true;
        QTest::newRow("a name only, by address") << "test" << "localhost" << -1 << 30 << address << false;
    }
    void serverCertificateIsVerified()
    {
        QFETCH(QString, serverCa);
        QFETCH(QString, hostName);
        QFETCH(int, fromDays);
        QFETCH(int, toDays);
        QFETCH(QString, connectTo);
        QFETCH(bool, accepted);
        testenv::TestCa ca;
        testenv::TestCa other(QStringLiteral("Unknown CA"));
        const testenv::KeyPair server = (serverCa == QLatin1String("test") ? ca : other).issue({hostName}, fromDays, toDays);
        QString why;
        auto tls = server::tds::TlsContext::create(server.certificatePem, server.keyPem, why);
        QVERIFY2(tls, qPrintable(why));
        tds_->front().setTls(std::move(tls));
        QVERIFY(tds_->trust(ca));

        env_->connectTo(connectTo, tds_->port());
        QCOMPARE(core::dbConnection.isOpen(), accepted);
        if (accepted) {
            core::Call c(QStringLiteral("stacox"));
            c.ret();
            QVERIFY2(c.runOnce(), qPrintable(c.error().text));
            QCOMPARE(env_->server().executions(QStringLiteral("stacox")), 1);
        } else {
            // The driver's own text says only that the connection failed: the recorded error
            // names what to check.
            QVERIFY2(core::lastError.text.contains(QStringLiteral("certificate could not be verified")),
                     qPrintable(core::lastError.text));
            QVERIFY(core::lastError.text.contains(QStringLiteral("db_ca_file")));
        }
        // A refused server is never asked anything.
        QCOMPARE(env_->server().executions(QStringLiteral("stacox")), accepted ? 1 : 0);
    }

    void serverWithoutEncryptionIsRefused()
    {
        tds_->front().setTls(nullptr);
        testenv::TestCa ca;
        QVERIFY(tds_->trust(ca));
        env_->connectTo(QStringLiteral("localhost"), tds_->port());
        QVERIFY(!core::dbConnection.isOpen());
        QVERIFY2(core::lastError.text.contains(QStringLiteral("offers no encryption")), qPrintable(core::lastError.text));
        QCOMPARE(env_->server().executions(QStringLiteral("stacox")), 0);
    }

    // Each mode the settings allow, on the wire: one the installed driver can connect with
    // reaches the server over TLS with the certificate verified; one it cannot is refused
    // before anything connects, never weakened to another.
    void eachModeOnTheWire_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::newRow("require") << QStringLiteral("require");
        QTest::newRow("strict") << QStringLiteral("strict");
    }
    void eachModeOnTheWire()
    {
        QFETCH(QString, mode);
        testenv::TestCa ca;
        const testenv::KeyPair server = ca.issue({QStringLiteral("localhost")});
        QString why;
        auto tls = server::tds::TlsContext::create(server.certificatePem, server.keyPem, why);
        QVERIFY2(tls, qPrintable(why));
        tds_->front().setTls(std::move(tls));
        QVERIFY(tds_->trust(ca));
        QVERIFY(settings::setDeployment(QStringLiteral("db_encryption"), mode));
        env_->connectTo(QStringLiteral("localhost"), tds_->port());
        if (db::driverTakesEncryption(mode)) {
            QCOMPARE(core::dbEncryption(), std::optional<QString>(mode));
            QVERIFY2(core::dbConnection.isOpen(), qPrintable(core::lastError.text));
            core::Call c(QStringLiteral("stacox"));
            c.ret();
            QVERIFY2(c.runOnce(), qPrintable(c.error().text));
            QCOMPARE(env_->server().executions(QStringLiteral("stacox")), 1);
        } else {
            QVERIFY(!core::dbEncryption());
            QVERIFY(!core::dbConnection.isOpen());
            QVERIFY2(core::lastError.text.contains(QStringLiteral("'Encryption'")), qPrintable(core::lastError.text));
            QVERIFY(!core::lastError.reachedServer);
            QCOMPARE(tds_->front().linkCount(), 0);
        }
    }

    // A weaker mode written into the settings while the program runs is never used: the
    // connection is refused before anything goes out.
    void weakerModeIsNeverUsed_data()
    {
        QTest::addColumn<QString>("mode");
        for (const char* mode : {"off", "request", "no", "requires", "require;Encryption=off"})
            QTest::newRow(mode) << QString::fromLatin1(mode);
    }
    void weakerModeIsNeverUsed()
    {
        QFETCH(QString, mode);
        tds_->front().setTls(nullptr);
        QVERIFY(settings::setDeployment(QStringLiteral("db_encryption"), mode));
        env_->connectTo(QStringLiteral("localhost"), tds_->port());
        QVERIFY(!core::dbConnection.isOpen());
        QVERIFY2(core::lastError.text.contains(QStringLiteral("'Encryption'")), qPrintable(core::lastError.text));
        QVERIFY(!core::lastError.reachedServer);
        QCOMPARE(tds_->front().linkCount(), 0);
    }

private:
    std::unique_ptr<testenv::Env> env_;
    std::unique_ptr<testenv::TdsFixture> tds_;
};

QTEST_MAIN(TestTdsTls)
#include "tst_tds_tls.moc"
