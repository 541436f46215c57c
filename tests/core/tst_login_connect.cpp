// The first half of the log-in: the checks of a server and a port, the discovery reply's
// grammar, and the connection attempts in their order against the stand-in, with local
// HTTPS servers on 127.0.0.1 standing in for the discovery hosts; the program trusts their
// test CA only through the request module's test hook.
#include "core/conexion.h"
#include "core/login.h"
#include "core/mainwindow.h"
#include "platform/http.h"
#include "platform/settings.h"
#include "support/testcerts.h"
#include "support/testenv.h"
#include "support/webhost.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSslCertificate>
#include <QTcpServer>

namespace {

const QString kNoConnection = QStringLiteral("No hay conexión con el servidor.          ");

} // namespace

class TestLoginConnect : public QObject {
    Q_OBJECT
private slots:
    void ip_valida_data()
    {
        QTest::addColumn<QVariant>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("plain") << QVariant(QStringLiteral("10.1.2.3")) << true;
        QTest::newRow("255 parts") << QVariant(QStringLiteral("255.255.255.255")) << true;
        QTest::newRow("blanks around digits") << QVariant(QStringLiteral(" 10. 1 .2 .3 ")) << true;
        QTest::newRow("leading zeros") << QVariant(QStringLiteral("010.001.2.3")) << true;
        QTest::newRow("a 0 part") << QVariant(QStringLiteral("10.0.0.5")) << false;
        QTest::newRow("192.168.0.20") << QVariant(QStringLiteral("192.168.0.20")) << false;
        QTest::newRow("above 255") << QVariant(QStringLiteral("10.1.2.256")) << false;
        QTest::newRow("three parts") << QVariant(QStringLiteral("10.1.2")) << false;
        QTest::newRow("five parts") << QVariant(QStringLiteral("10.1.2.3.4")) << false;
        QTest::newRow("empty part") << QVariant(QStringLiteral("10..2.3")) << false;
        QTest::newRow("host name") << QVariant(QStringLiteral("relay.example.com")) << false;
        QTest::newRow("letters in a part") << QVariant(QStringLiteral("10.1.2.3a")) << false;
        QTest::newRow("sign") << QVariant(QStringLiteral("10.1.2.-3")) << false;
        QTest::newRow("empty") << QVariant(QString()) << false;
        QTest::newRow("null") << QVariant() << false;
        QTest::newRow("huge part") << QVariant(QStringLiteral("10.1.2.99999999999")) << false;
    }
    void ip_valida()
    {
        QFETCH(QVariant, text);
        QFETCH(bool, valid);
        QCOMPARE(core::ip_valida(text), valid);
    }

    void puerto_valido_data()
    {
        QTest::addColumn<QVariant>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("1433") << QVariant(QStringLiteral("1433")) << true;
        QTest::newRow("one character") << QVariant(QStringLiteral("0")) << true;
        QTest::newRow("99999") << QVariant(QStringLiteral("99999")) << true;
        QTest::newRow("letters") << QVariant(QStringLiteral("abc")) << true;
        QTest::newRow("blank with digits") << QVariant(QStringLiteral(" 1433")) << true;
        QTest::newRow("six characters") << QVariant(QStringLiteral("114330")) << false;
        QTest::newRow("empty") << QVariant(QString()) << false;
        QTest::newRow("null") << QVariant() << false;
    }
    void puerto_valido()
    {
        QFETCH(QVariant, text);
        QFETCH(bool, valid);
        QCOMPARE(core::puerto_valido(text), valid);
    }

    void discoveryGrammar_data()
    {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("relays");  // server1, port1, server2, port2
        QTest::newRow("the example") << "proxy1=10.4.5.6;proxy0= 10.1.2.3,1433 ;"
                                     << QStringList{"10.1.2.3", "1433", "10.4.5.6", "11433"};
        QTest::newRow("blanks around the comma stay") << "proxy0=10.1.2.3 , 1433;"
                                                      << QStringList{"10.1.2.3 ", " 1433", "", ""};
        QTest::newRow("among other text") << "hello proxy0=1.2.3.4;x=y;proxy1=5.6.7.8,99;bye"
                                          << QStringList{"1.2.3.4", "11433", "5.6.7.8", "99"};
        QTest::newRow("no following ;") << "proxy0=10.1.2.3" << QStringList{"", "", "", ""};
        QTest::newRow("nothing before ;") << "proxy0=;proxy1=10.4.5.6;" << QStringList{"", "", "10.4.5.6", "11433"};
        QTest::newRow("first occurrence counts") << "proxy0=1.1.1.1;proxy0=2.2.2.2;"
                                                 << QStringList{"1.1.1.1", "11433", "", ""};
        QTest::newRow("case-sensitive key") << "PROXY0=1.1.1.1;Proxy1=2.2.2.2;" << QStringList{"", "", "", ""};
        QTest::newRow("ends in a comma: empty port") << "proxy0=10.1.2.3,;" << QStringList{"10.1.2.3", "", "", ""};
        QTest::newRow("after a second comma ignored") << "proxy0=10.1.2.3,1433,junk;"
                                                      << QStringList{"10.1.2.3", "1433", "", ""};
        QTest::newRow("; far after the key") << "proxy1=10.4.5.6 proxy0=1.2.3.4;"
                                             << QStringList{"1.2.3.4", "11433", "10.4.5.6 proxy0=1.2.3.4", "11433"};
        QTest::newRow("host name kept") << "proxy0=relay.example;" << QStringList{"relay.example", "11433", "", ""};
        QTest::newRow("empty reply") << "" << QStringList{"", "", "", ""};
    }
    void discoveryGrammar()
    {
        QFETCH(QString, reply);
        QFETCH(QStringList, relays);
        const core::Relays r = core::parseDiscoveryReply(reply);
        QCOMPARE((QStringList{r.server1, r.port1, r.server2, r.port2}), relays);
    }

    void init()
    {
        env_ = std::make_unique<testenv::Env>();
        main_ = std::make_unique<core::MainWindow>();
        primary_ = std::make_unique<testenv::WebHost>(&ca_);
        secondary_ = std::make_unique<testenv::WebHost>(&ca_);
        http::test::trustCertificate(QSslCertificate(ca_.certificatePem()));
        settings::setDeployment(QStringLiteral("discovery_primary"), primary_->host());
        settings::setDeployment(QStringLiteral("discovery_secondary"), secondary_->host());
        settings::setDeployment(QStringLiteral("relay1"), QStringLiteral("relay1.test"));
        settings::setDeployment(QStringLiteral("relay2"), QStringLiteral("relay2.test"));
        settings::setDeployment(QStringLiteral("bootstrap_password"), QString::fromLatin1(server::demo::kPassword));
        primary_->answer({404});
        secondary_->answer({404});
        // The demo endpoint is down unless a case says otherwise.
        env_->server().setEndpoint(QString::fromLatin1(server::demo::kAddress), QString::fromLatin1(server::demo::kPort), false);
        core::groupCode = QStringLiteral("***");
    }
    void cleanup()
    {
        dlg_.reset();
        main_.reset();
        primary_.reset();
        secondary_.reset();
        http::test::clearTrusted();
        env_.reset();
    }

    // Which server answers the log-in, given the saved server, the discovery hosts and the
    // endpoints that are up.
    void attemptOrder_data()
    {
        QTest::addColumn<QString>("savedServer");
        QTest::addColumn<QString>("savedPort");
        QTest::addColumn<int>("primaryStatus");
        QTest::addColumn<QByteArray>("primaryBody");
        QTest::addColumn<int>("secondaryStatus");
        QTest::addColumn<QByteArray>("secondaryBody");
        QTest::addColumn<QStringList>("up");         // "address:port"
        QTest::addColumn<QString>("answered");       // "address:port", or "" when none
        QTest::addColumn<int>("primaryHits");
        QTest::addColumn<int>("secondaryHits");

        const QByteArray relays = "proxy0=10.1.2.3,1433;proxy1=10.4.5.6;";
        QTest::newRow("saved server answers, no discovery")
            << "10.9.9.9" << "1433" << 200 << relays << 200 << relays << QStringList{"10.9.9.9:1433", "10.1.2.3:1433"}
            << "10.9.9.9:1433" << 0 << 0;
        QTest::newRow("saved server with a 0 part not tried")
            << "10.0.9.9" << "1433" << 200 << relays << 404 << QByteArray() << QStringList{"10.0.9.9:1433", "10.1.2.3:1433"}
            << "10.1.2.3:1433" << 1 << 0;
        QTest::newRow("saved port of six characters not tried")
            << "10.9.9.9" << "114330" << 200 << relays << 404 << QByteArray() << QStringList{"10.9.9.9:114330", "10.1.2.3:1433"}
            << "10.1.2.3:1433" << 1 << 0;
        QTest::newRow("first run: no saved server")
            << "" << "" << 200 << relays << 404 << QByteArray() << QStringList{"10.1.2.3:1433"} << "10.1.2.3:1433" << 1 << 0;
        QTest::newRow("saved server down: first relay")
            << "10.9.9.9" << "1433" << 200 << relays << 404 << QByteArray() << QStringList{"10.1.2.3:1433", "10.4.5.6:11433"}
            << "10.1.2.3:1433" << 1 << 0;
        QTest::newRow("first relay down: second relay on 11433")
            << "10.9.9.9" << "1433" << 200 << relays << 404 << QByteArray() << QStringList{"10.4.5.6:11433"}
            << "10.4.5.6:11433" << 1 << 0;
        QTest::newRow("primary 500: secondary asked")
            << "" << "" << 500 << relays << 200 << QByteArray("proxy1=10.4.5.6;") << QStringList{"10.4.5.6:11433"}
            << "10.4.5.6:11433" << 1 << 1;
        QTest::newRow("primary 200 empty: secondary asked")
            << "" << "" << 200 << QByteArray() << 200 << QByteArray("proxy0=10.1.2.3,1433;") << QStringList{"10.1.2.3:1433"}
            << "10.1.2.3:1433" << 1 << 1;
        QTest::newRow("primary 200 without entries: fixed relays")
            << "" << "" << 200 << QByteArray("nothing here") << 200 << relays << QStringList{"10.1.2.3:1433", "relay1.test:11433"}
            << "relay1.test:11433" << 1 << 0;
        QTest::newRow("relay named by host name not tried")
            << "" << "" << 200 << QByteArray("proxy0=relay2.test,11433;") << 404 << QByteArray()
            << QStringList{"relay2.test:11433"} << "relay2.test:11433" << 1 << 0;
        QTest::newRow("relay ending in a comma not tried")
            << "" << "" << 200 << QByteArray("proxy0=10.1.2.3,;") << 404 << QByteArray()
            << QStringList{"10.1.2.3:11433", "relay2.test:11433"} << "relay2.test:11433" << 1 << 0;
        QTest::newRow("relay port of letters tried as it is")
            << "" << "" << 200 << QByteArray("proxy0=10.1.2.3,abc;") << 404 << QByteArray()
            << QStringList{"10.1.2.3:abc"} << "10.1.2.3:abc" << 1 << 0;
        QTest::newRow("both relays down: first fixed relay")
            << "" << "" << 200 << relays << 404 << QByteArray() << QStringList{"relay1.test:11433", "relay2.test:11433"}
            << "relay1.test:11433" << 1 << 0;
        QTest::newRow("only the second fixed relay")
            << "10.9.9.9" << "1433" << 404 << QByteArray() << 404 << QByteArray() << QStringList{"relay2.test:11433"}
            << "relay2.test:11433" << 1 << 1;
    }
    void attemptOrder()
    {
        QFETCH(QString, savedServer);
        QFETCH(QString, savedPort);
        QFETCH(int, primaryStatus);
        QFETCH(QByteArray, primaryBody);
        QFETCH(int, secondaryStatus);
        QFETCH(QByteArray, secondaryBody);
        QFETCH(QStringList, up);
        QFETCH(QString, answered);
        QFETCH(int, primaryHits);
        QFETCH(int, secondaryHits);
        core::cox_serv = savedServer;
        core::cox_port = savedPort;
        primary_->answer({primaryStatus, primaryBody});
        secondary_->answer({secondaryStatus, secondaryBody});
        for (const QString& e : up) {
            const int colon = int(e.lastIndexOf(QLatin1Char(':')));
            env_->server().setEndpoint(e.left(colon), e.mid(colon + 1), true);
        }
        typeAndClick();
        QCOMPARE(primary_->requests().size(), primaryHits);
        QCOMPARE(secondary_->requests().size(), secondaryHits);
        if (primaryHits) QCOMPARE(primary_->requests().first(), QStringLiteral("GET /getipx"));
        QCOMPARE(answeredEndpoint(), answered);
        QVERIFY(!testenv::messageTexts().contains(kNoConnection));
    }

    void emptyHostsAreNotTried()
    {
        settings::setDeployment(QStringLiteral("discovery_primary"), QString());
        settings::setDeployment(QStringLiteral("relay1"), QString());
        secondary_->answer({200, "proxy0=10.1.2.3;"});
        env_->server().setEndpoint(QStringLiteral("relay2.test"), QStringLiteral("11433"), true);
        typeAndClick();
        QCOMPARE(secondary_->requests().size(), 1);
        QCOMPARE(answeredEndpoint(), QStringLiteral("relay2.test:11433"));
    }

    void deadDiscoveryHostDoesNotHang()
    {
        // Nothing listens on the primary's port any more.
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        const quint16 port = probe.serverPort();
        probe.close();
        settings::setDeployment(QStringLiteral("discovery_primary"), QStringLiteral("127.0.0.1:%1").arg(port));
        secondary_->answer({200, "proxy1=10.4.5.6;"});
        env_->server().setEndpoint(QStringLiteral("10.4.5.6"), QStringLiteral("11433"), true);
        QElapsedTimer t;
        t.start();
        typeAndClick();
        QVERIFY(t.elapsed() < core::kDiscoveryTimeoutMs);
        QCOMPARE(answeredEndpoint(), QStringLiteral("10.4.5.6:11433"));
    }

    // Discovery goes over HTTPS to a server whose certificate verifies, whatever the
    // settings say: a plain HTTP host, a host written with "http://" and a certificate from
    // another CA are never asked for the reply, and the fixed relay is used.
    void discoveryIsHttpsOnly_data()
    {
        QTest::addColumn<QString>("server");  // "plain", "other CA"
        QTest::addColumn<QString>("prefix");  // written before the host in the setting
        QTest::newRow("plain HTTP host, old scheme setting") << "plain" << "";
        QTest::newRow("host written with http://") << "plain" << "http://";
        QTest::newRow("certificate from an unknown CA") << "other CA" << "";
    }
    void discoveryIsHttpsOnly()
    {
        QFETCH(QString, server);
        QFETCH(QString, prefix);
        testenv::TestCa other(QStringLiteral("Unknown CA"));
        testenv::WebHost host(server == QLatin1String("plain") ? nullptr : &other);
        host.answer({200, "proxy0=10.1.2.3,1433;"});
        // A setting of older installations that once allowed plain HTTP; it is ignored.
        settings::setDeployment(QStringLiteral("discovery_scheme"), QStringLiteral("http"));
        settings::setDeployment(QStringLiteral("discovery_primary"), prefix + host.host());
        settings::setDeployment(QStringLiteral("discovery_secondary"), QString());
        env_->server().setEndpoint(QStringLiteral("10.1.2.3"), QStringLiteral("1433"), true);
        env_->server().setEndpoint(QStringLiteral("relay1.test"), QStringLiteral("11433"), true);
        typeAndClick();
        QCOMPARE(host.requests(), QStringList());
        QCOMPARE(answeredEndpoint(), QStringLiteral("relay1.test:11433"));
    }

    // A host that takes the connection and then says nothing is given up after the
    // discovery's time-out; with no other server the log-in ends with its message.
    void silentDiscoveryHostIsGivenUp_data()
    {
        QTest::addColumn<bool>("handshakes");
        QTest::newRow("no TLS handshake") << false;
        QTest::newRow("no answer to the request") << true;
    }
    void silentDiscoveryHostIsGivenUp()
    {
        QFETCH(bool, handshakes);
        // Never served: the system takes its connections and nothing is read or written.
        QTcpServer mute;
        QVERIFY(mute.listen(QHostAddress::LocalHost, 0));
        primary_->answer({.silent = true});
        settings::setDeployment(QStringLiteral("discovery_primary"),
                                handshakes ? primary_->host() : QStringLiteral("127.0.0.1:%1").arg(mute.serverPort()));
        settings::setDeployment(QStringLiteral("discovery_secondary"), QString());
        QElapsedTimer t;
        t.start();
        typeAndClick();
        const qint64 waited = t.elapsed();
        QVERIFY2(waited >= core::kDiscoveryTimeoutMs * 9 / 10, qPrintable(QString::number(waited)));
        QVERIFY2(waited < core::kDiscoveryTimeoutMs * 2, qPrintable(QString::number(waited)));
        QCOMPARE(primary_->requests(), handshakes ? QStringList{QStringLiteral("GET /getipx")} : QStringList());
        QCOMPARE(testenv::messageTexts(), QStringList{kNoConnection});
        QVERIFY(!core::dbConnection.isOpen());
    }

    void noServerAnswers()
    {
        core::cox_serv = QStringLiteral("10.9.9.9");
        core::cox_port = QStringLiteral("1433");
        primary_->answer({200, "proxy0=10.1.2.3,1433;proxy1=10.4.5.6;"});
        open();
        ui::setWaitCursor(false);
        typeAndClick(false);
        const ui::MessageRecord m = testenv::onlyMessage();
        QCOMPARE(m.text, kNoConnection);
        QCOMPARE(int(m.icon), int(ui::Icon::Critical));
        QVERIFY(dlg_->isVisible());
        QCOMPARE(core::connectionLost, 1);
        QVERIFY(!core::dbConnection.isOpen());
        QVERIFY(!ui::waitCursor());
        QCOMPARE(core::serverAddress, QStringLiteral("relay2.test"));
        QCOMPARE(core::serverPort, QStringLiteral("11433"));
        QCOMPARE(core::dataCode, QStringLiteral("DEMO"));
        QCOMPARE(core::dbUser, QStringLiteral("xuser"));
        QCOMPARE(main_->windowTitle(), QStringLiteral("Plexa v3.8.2.4 Sin Conexión"));
        QVERIFY(!settings::contains(QStringLiteral("vbplx"), QStringLiteral("parsys"), QStringLiteral("cox_serv")));
        QCOMPARE(dlg_->tx_user->text(), QStringLiteral("ADMIN"));
        QCOMPARE(dlg_->tx_clav->text(), QString::fromLatin1(server::demo::kUserPassword));

        // A second click makes a new workstation identifier; this time the saved server answers.
        const QString first = core::workstationId;
        QCOMPARE(first.size(), 24);
        env_->server().setEndpoint(QStringLiteral("10.9.9.9"), QStringLiteral("1433"), true);
        QTest::mouseClick(dlg_->b_conectar, Qt::LeftButton);
        QVERIFY(core::workstationId != first);
        QCOMPARE(core::workstationId.size(), 24);
        QCOMPARE(answeredEndpoint(), QStringLiteral("10.9.9.9:1433"));
        QCOMPARE(sessionWorkstation(), core::workstationId);

        // Closing the dialog after the refusal ends the program.
        if (dlg_->isVisible()) {
            QTest::mouseClick(dlg_->b_cancelar, Qt::LeftButton);
            QCOMPARE(ui::test::endCount(), 1);
        }
    }

    void openConnectionIsClosedFirst()
    {
        env_->server().setEndpoint(QString::fromLatin1(server::demo::kAddress), QString::fromLatin1(server::demo::kPort), true);
        env_->connect();
        env_->server().setEndpoint(QString::fromLatin1(server::demo::kAddress), QString::fromLatin1(server::demo::kPort), false);
        typeAndClick();
        QVERIFY(!core::dbConnection.isOpen());
        QCOMPARE(testenv::messageTexts(), QStringList{kNoConnection});
    }

    // A new log-in while the heartbeat runs: the discovery request waits as a blocking
    // request does, so no heartbeat tick can reopen the connection under the attempts.
    void noHeartbeatTickDuringDiscovery()
    {
        // The earlier log-in's installation server still answers; the saved server is a
        // host name, which is never tried, so the discovery runs.
        env_->server().setEndpoint(QStringLiteral("10.7.7.7"), QStringLiteral("1433"), true);
        env_->server().setEndpoint(QStringLiteral("10.1.2.3"), QStringLiteral("1433"), true);
        core::serverAddress = QStringLiteral("10.7.7.7");
        core::serverPort = QStringLiteral("1433");
        core::databaseName = QString::fromLatin1(server::demo::kCatalog);
        core::cox_serv = QStringLiteral("db.example");
        core::cox_port = QStringLiteral("1433");
        primary_->answer({.body = "proxy0=10.1.2.3,1433;", .delayMs = 500});
        open();
        main_->timers->start(100);  // a tick is due while the discovery is under way
        typeAndClick();
        QCOMPARE(testenv::messageTexts(), QStringList());
        QCOMPARE(answeredEndpoint(), QStringLiteral("10.1.2.3:1433"));
        QCOMPARE(core::groupCode, QStringLiteral("B01"));
    }

private:
    void open()
    {
        if (dlg_) return;
        dlg_ = std::make_unique<core::conexion>(main_.get());
        dlg_->show();
        QVERIFY(QTest::qWaitForWindowActive(dlg_.get()));
    }
    void typeAndClick(bool openFirst = true)
    {
        if (openFirst) open();
        dlg_->tx_user->setText(QString::fromLatin1(server::demo::kUser));
        dlg_->tx_clav->setText(QString::fromLatin1(server::demo::kUserPassword));
        dlg_->tx_dtbs->setEditText(QString::fromLatin1(server::demo::kDataCode));
        QTest::mouseClick(dlg_->b_conectar, Qt::LeftButton);
    }
    // The endpoint the open connection reached, as "address:port"; "" when it is closed.
    static QString answeredEndpoint()
    {
        server::Session* s = server::sessionOf(core::dbConnection.backend());
        return s ? s->address + QLatin1Char(':') + s->port : QString();
    }
    static QString sessionWorkstation()
    {
        server::Session* s = server::sessionOf(core::dbConnection.backend());
        return s ? s->workstation : QString();
    }

    std::unique_ptr<testenv::Env> env_;
    std::unique_ptr<core::MainWindow> main_;
    std::unique_ptr<core::conexion> dlg_;
    testenv::TestCa ca_;
    std::unique_ptr<testenv::WebHost> primary_, secondary_;
};

QTEST_MAIN(TestLoginConnect)
#include "tst_login_connect.moc"
