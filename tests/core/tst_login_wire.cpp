// The whole way through the real data path: the log-in dialog connects through ODBC and
// FreeTDS (TLS, the server's certificate verified) to the stand-in's TDS front, then the
// agency tree loads and an agency is saved and read back, every call over the wire, and the
// tree loads again after the link was lost.
#include "agencies/ctaven_e.h"
#include "agencies/treefixture.h"
#include "core/conexion.h"
#include "core/signos.h"
#include "platform/db/ownthread.h"
#include "platform/settings.h"
#include "support/tdsfixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace agencytest;

class TestLoginWire : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        env_ = std::make_unique<testenv::Env>();
        // The log-in never tries a saved address with a 0 part: the installation's server
        // listens on another loopback address.
        tds_ = std::make_unique<testenv::TdsFixture>(*env_, QStringLiteral("127.1.1.1"));
        exec(env_->server(), QStringLiteral("UPDATE installations SET server_ip = ?, server_port = ? WHERE data_code = ?"),
             {tds_->address(), tds_->port(), QString::fromLatin1(server::demo::kDataCode)});
        settings::setDeployment(QStringLiteral("bootstrap_password"), QString::fromLatin1(server::demo::kPassword));
        settings::setDeployment(QStringLiteral("web_address"), QStringLiteral("www.orvanta.example"));
        main_ = std::make_unique<core::MainWindow>();
        main_->resize(1200, 800);
        main_->show();
        core::cox_serv = tds_->address();
        core::cox_port = tds_->port();
        core::groupCode = QStringLiteral("***");
    }
    void cleanup()
    {
        db::test::failThreadStarts(false);
        main_.reset();
        tds_.reset();
        env_.reset();
        core::clearSymbols();
    }

    void logInLoadTheTreeAndSaveAnAgency()
    {
        QVERIFY(testenv::logInByDialog(main_.get()));
        QCOMPARE(testenv::messageTexts(), QStringList());
        QCOMPARE(core::groupCode, QString::fromLatin1(server::demo::kGroupCode));
        QCOMPARE(core::connectionLost, 0);
        // The program's connection is the ODBC provider's, not the in-process stand-in's.
        QVERIFY(core::dbConnection.isOpen());
        QVERIFY(!server::sessionOf(core::dbConnection.backend()));
        QVERIFY(env_->server().executions(QStringLiteral("getuvd")) == 1);

        QVERIFY(core::invokeMenuHandler(QStringLiteral("act_ven")));
        agencies::ctaven* w = core::existing<agencies::ctaven>();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(w->agencyRows().size() > 2);
        const QString code = w->agencyRows()[1].text(agencies::AgencyRow::Code);
        QVERIFY(click(w, code));

        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<agencies::ctaven_e*>(d);
            e->tx_dirven->setText(QStringLiteral("AV. PRINCIPAL Ñ 12"));
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
        });
        w->b_modificar_Click();
        QCOMPARE(testenv::messageTexts(), QStringList());
        // Stored, and read back over the wire by the tree's reload.
        QCOMPARE(scalar(env_->server(), QStringLiteral("SELECT dirven FROM agencies WHERE grp = ? AND codven = ?"),
                        {core::groupCode, code}).toString(),
                 QStringLiteral("AV. PRINCIPAL Ñ 12"));
        QVERIFY(click(w, code));
        QCOMPARE(w->tx_dire->text(), QStringLiteral("AV. PRINCIPAL Ñ 12"));

        // A lost link: the tree's next load reconnects without a word, the new connection
        // proving the logged-in user again before the load's own call.
        env_->server().restart();
        const int loads = env_->server().executions(QStringLiteral("dspvev"));
        w->cargar_ven();
        QCOMPARE(testenv::messageTexts(), QStringList());
        QCOMPARE(core::connectionLost, 0);
        QCOMPARE(env_->server().executions(QStringLiteral("getuvd")), 2);
        QCOMPARE(env_->server().executions(QStringLiteral("dspvev")), loads + 1);
        QVERIFY(w->agencyRows().size() > 2);
    }

    // A reconnection whose connection gets no thread of its own from the system: nothing is
    // thrown into the window; the load ends in the connection-lost state with its one message.
    void aConnectionWithoutItsThreadIsLost()
    {
        QVERIFY(testenv::logInByDialog(main_.get()));
        QVERIFY(core::invokeMenuHandler(QStringLiteral("act_ven")));
        agencies::ctaven* w = core::existing<agencies::ctaven>();
        QVERIFY(w);
        QVERIFY(w->agencyRows().size() > 2);
        ui::test::clearMessages();

        env_->server().restart();
        db::test::failThreadStarts(true);
        w->cargar_ven();
        db::test::failThreadStarts(false);
        QCOMPARE(testenv::messageTexts(), QStringList{QStringLiteral("No hay conexión con el servidor.          ")});
        QCOMPARE(core::connectionLost, 1);
        QVERIFY(!core::dbConnection.isOpen());

        // Threads to be had again: the next load's first call opens the connection again
        // (unanswered, as after any loss), and the load after it has its rows.
        ui::test::clearMessages();
        w->cargar_ven();
        w->cargar_ven();
        QCOMPARE(testenv::messageTexts(), QStringList());
        QCOMPARE(core::connectionLost, 0);
        QVERIFY(core::dbConnection.isOpen());
        QVERIFY(w->agencyRows().size() > 2);
    }

private:
    std::unique_ptr<testenv::Env> env_;
    std::unique_ptr<testenv::TdsFixture> tds_;
    std::unique_ptr<core::MainWindow> main_;
};

QTEST_MAIN(TestLoginWire)
#include "tst_login_wire.moc"
