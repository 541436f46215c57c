// The program against plexa-standin on a port of its own, through ODBC and FreeTDS: the log-in
// moves to the demo installation's address and keeps it, so after the server's restart on the
// same address and port the heartbeat reconnects, a save's call finds the server, and the
// next start logs in again.
#include "banking/ctabco.h"
#include "banking/ctabco_e.h"
#include "core/heartbeat.h"
#include "core/mainwindow.h"
#include "core/signos.h"
#include "core/startup.h"
#include "core/windows.h"
#include "platform/db/provider.h"
#include "platform/settings.h"
#include "support/keys.h"
#include "support/rawtds.h"
#include "support/standin.h"
#include "support/testcerts.h"
#include "support/testenv.h"

#include <QFile>
#include <QProcess>
#include <QPushButton>

namespace {
// The saved server value `key`, as the next start reads it.
QString saved(const char* key) { return settings::get(core::kSettingsApp, core::kSettingsSection, QString::fromLatin1(key)); }

bool write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}
} // namespace

class TestLoginStandin : public QObject {
    Q_OBJECT
    std::unique_ptr<testenv::Env> env_;
    std::unique_ptr<core::MainWindow> main_;
    QProcess standin_;
    QStringList args_;

    // Starts plexa-standin on args_ with small demo days; true once it serves.
    bool startStandin()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PLEXA_DEMO_PLAYS"), QStringLiteral("2000"));
        standin_.setProcessEnvironment(env);
        standin_.start(QStringLiteral(PLEXA_STANDIN), args_);
        if (!standin_.waitForStarted(10000)) return false;
        // Its first line says it serves; it prints nothing before.
        QByteArray out;
        while (!out.contains('\n') && standin_.waitForReadyRead(120000)) out += standin_.readAllStandardOutput();
        return out.contains("serving");
    }
    bool stopStandin()
    {
        standin_.terminate();
        return standin_.waitForFinished(10000) && standin_.exitStatus() == QProcess::NormalExit && standin_.exitCode() == 0;
    }

    void startProgram()
    {
        main_ = std::make_unique<core::MainWindow>();
        main_->resize(1200, 800);
        main_->show();
        core::groupCode = QStringLiteral("***");
    }

private slots:
    void init()
    {
        env_ = std::make_unique<testenv::Env>();
        settings::setDeployment(QStringLiteral("bootstrap_password"), QString::fromLatin1(server::demo::kPassword));
        settings::setDeployment(QStringLiteral("web_address"), QStringLiteral("www.orvanta.example"));
        db::setDefaultBackend(&db::createOdbcBackend);
    }
    void cleanup()
    {
        main_.reset();
        core::dbConnection.close();
        if (standin_.state() != QProcess::NotRunning) QVERIFY(stopStandin());
        db::setDefaultBackend(&server::createLocalBackend);
        db::test::setPlainConnections(false);
        env_.reset();
        core::clearSymbols();
    }

    void theProgramStaysOnTheServedPort_data()
    {
        QTest::addColumn<QString>("listen");
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("account");  // a bank account code the demo has not, one a row
        QTest::newRow("its address, TLS") << "127.1.1.1" << true << "081";
        QTest::newRow("every address, TLS") << "0.0.0.0" << true << "082";
        QTest::newRow("its address, plain") << "127.1.1.1" << false << "083";
    }
    void theProgramStaysOnTheServedPort()
    {
        QFETCH(QString, listen);
        QFETCH(bool, tls);
        QFETCH(QString, account);
        const QString address = QStringLiteral("127.1.1.1");
        const quint16 port = testenv::freePort();
        QVERIFY(port != 1433);
        const QString served = QString::number(port);
        const QString db = env_->dir() + QStringLiteral("/served.db");
        args_ = QStringList{QStringLiteral("--db"), db, QStringLiteral("--listen"), listen + QLatin1Char(':') + served};
        if (tls) {
            const testenv::TestCa ca;
            const testenv::KeyPair pair = ca.issue({QStringLiteral("localhost"), address});
            const QString cert = env_->dir() + QStringLiteral("/server.pem"), key = env_->dir() + QStringLiteral("/server.key");
            const QString caFile = env_->dir() + QStringLiteral("/ca.pem");
            QVERIFY(write(cert, pair.certificatePem) && write(key, pair.keyPem) && write(caFile, ca.certificatePem()));
            QVERIFY(settings::setDeployment(QStringLiteral("db_ca_file"), caFile));
            args_ << QStringLiteral("--tls-cert") << cert << QStringLiteral("--tls-key") << key;
        }
        db::test::setPlainConnections(!tls);
        QVERIFY(startStandin());

        // The first start: the saved server is the one served.
        settings::set(core::kSettingsApp, core::kSettingsSection, QStringLiteral("cox_serv"), address);
        settings::set(core::kSettingsApp, core::kSettingsSection, QStringLiteral("cox_port"), served);
        startProgram();
        QVERIFY(testenv::logInByDialog(main_.get()));
        QCOMPARE(testenv::messageTexts(), QStringList());
        QCOMPARE(core::groupCode, QString::fromLatin1(server::demo::kGroupCode));
        // It moved to the installation's server and kept it for the next start.
        QCOMPARE(core::serverAddress + QLatin1Char(':') + core::serverPort, address + QLatin1Char(':') + served);
        QCOMPARE(saved("cox_serv") + QLatin1Char(':') + saved("cox_port"), address + QLatin1Char(':') + served);

        // The server restarted on the same address and port: the heartbeat reconnects.
        QVERIFY(stopStandin());
        QVERIFY(startStandin());
        core::pollCounter = 1;  // this tick checks the connection alone, it polls no message
        core::timers_Timer();
        QCOMPARE(testenv::messageTexts(), QStringList());
        QCOMPARE(core::connectionLost, 0);

        // Restarted again: a save's call reconnects, and the bank account is stored once.
        QVERIFY(core::invokeMenuHandler(QStringLiteral("act_bco")));
        auto* w = core::existing<banking::ctabco>();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(stopStandin());
        QVERIFY(startStandin());
        const QString name = QStringLiteral("PUERTO ") + served;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<banking::ctabco_e*>(d);
            if (!e) return d->reject();
            for (const auto& [box, text] : {std::pair{e->tx_codigo, account}, std::pair{e->tx_nombre, name}}) {
                testenv::focusBox(box);
                testenv::typeText(box, text);
            }
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
        });
        w->b_incluir_Click();
        QCOMPARE(testenv::messageTexts(), QStringList());
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QCOMPARE(testenv::valueInFile(db, QStringLiteral("SELECT group_concat(nombco, '|') FROM bank_accounts WHERE grp = ? AND codbco = ?"),
                                      {QString::fromLatin1(server::demo::kGroupCode), account})
                     .toString(),
                 name);

        // The next start logs in on the saved server.
        main_.reset();
        core::dbConnection.close();
        core::resetGlobals();
        startProgram();
        QCOMPARE(core::cox_serv + QLatin1Char(':') + core::cox_port, address + QLatin1Char(':') + served);
        QVERIFY(testenv::logInByDialog(main_.get()));
        QCOMPARE(testenv::messageTexts(), QStringList());
        QCOMPARE(core::groupCode, QString::fromLatin1(server::demo::kGroupCode));
        QVERIFY(core::dbConnection.isOpen());
    }
};

QTEST_MAIN(TestLoginStandin)
#include "tst_login_standin.moc"
