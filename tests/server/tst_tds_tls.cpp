// TLS on the wire: the stand-in's TDS front with a certificate from a test CA made at run
// time, and the ODBC connection verifying the server's certificate and host name.
#include "platform/settings.h"
#include "support/tdsfixture.h"
#include "support/testcerts.h"
#include "server/tds/tls.h"

#include <QFile>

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
        QTest::addColumn<bool>("accepted");
        QTest::newRow("from the configured CA") << "test" << "localhost" << -1 << 30 << true;
        QTest::newRow("unknown CA") << "other" << "localhost" << -1 << 30 << false;
        QTest::newRow("expired") << "test" << "localhost" << -10 << -1 << false;
        QTest::newRow("another host name") << "test" << "db.elsewhere.example" << -1 << 30 << false;
    }
    void serverCertificateIsVerified()
    {
        QFETCH(QString, serverCa);
        QFETCH(QString, hostName);
        QFETCH(int, fromDays);
        QFETCH(int, toDays);
        QFETCH(bool, accepted);
        testenv::TestCa ca;
        testenv::TestCa other(QStringLiteral("Unknown CA"));
        const testenv::KeyPair server = (serverCa == QLatin1String("test") ? ca : other).issue({hostName}, fromDays, toDays);
        QString why;
        auto tls = server::tds::TlsContext::create(server.certificatePem, server.keyPem, why);
        QVERIFY2(tls, qPrintable(why));
        tds_->front().setTls(std::move(tls));
        QVERIFY(trust(ca));

        env_->connectTo(QStringLiteral("localhost"), tds_->port());
        QCOMPARE(core::dbConnection.isOpen(), accepted);
        if (accepted) {
            core::Call c(QStringLiteral("stacox"));
            c.ret();
            QVERIFY2(c.runOnce(), qPrintable(c.error().text));
            QCOMPARE(env_->server().executions(QStringLiteral("stacox")), 1);
        } else {
            QVERIFY(core::lastError.isSet());
            QVERIFY(!core::lastError.text.isEmpty());
        }
        // A refused server is never asked anything.
        QCOMPARE(env_->server().executions(QStringLiteral("stacox")), accepted ? 1 : 0);
    }

    void serverWithoutEncryptionIsRefused()
    {
        testenv::TestCa ca;
        QVERIFY(trust(ca));
        env_->connectTo(QStringLiteral("localhost"), tds_->port());
        QVERIFY(!core::dbConnection.isOpen());
        QVERIFY(core::lastError.isSet());
    }

private:
    // The deployment's CA file names this CA. The connection goes by host name, which the
    // server's certificate must carry.
    bool trust(const testenv::TestCa& ca)
    {
        const QString caFile = env_->dir() + QStringLiteral("/ca.pem");
        QFile f(caFile);
        if (!f.open(QIODevice::WriteOnly) || f.write(ca.certificatePem()) <= 0) return false;
        f.close();
        return settings::setDeployment(QStringLiteral("db_ca_file"), caFile);
    }

    std::unique_ptr<testenv::Env> env_;
    std::unique_ptr<testenv::TdsFixture> tds_;
};

QTEST_MAIN(TestTdsTls)
#include "tst_tds_tls.moc"
