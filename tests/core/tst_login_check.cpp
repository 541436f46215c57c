// The second half of the log-in through the real dialog against the stand-in: the
// installation check and its answers, the version check, the switch to the installation,
// the user check and its answers, the saved settings with the recent data codes, the
// symbol table, the log-in values and the menu locks, and a whole log-in from the start.
#include "core/conexion.h"
#include "core/login.h"
#include "core/login_menus.h"
#include "core/mainwindow.h"
#include "core/signos.h"
#include "platform/settings.h"
#include "support/testenv.h"

#include <QAction>
#include <QComboBox>
#include <QDirIterator>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTimer>

namespace {

// The demo installation's server (the demo endpoint 127.0.0.1 has a 0 part, which the
// log-in never tries as a saved server).
const QString kInstallationServer = QStringLiteral("127.1.1.1");

const QString kInvalid = QStringLiteral("Datos de conexión no son válidos.          ");
const QString kNoConnection = QStringLiteral("No hay conexión con el servidor.          ");

QString line(int margin, const QString& text) { return QString(margin, u' ') + text + QString(15, u' '); }
const QString kBrand29 = QStringLiteral("           ORVANTA           ");
const QString kBrand27 = QStringLiteral("          ORVANTA          ");
const QString kBrand35 = QStringLiteral("              ORVANTA              ");
const QString kProgram = line(12, QStringLiteral("*** PROGRAMA NO ES VALIDO ***")) + "\r\n\r\n"
    + line(12, QStringLiteral("***  ACTUALIZAR PROGRAMA  ***")) + "\r\n\r\n" + line(12, kBrand29) + "\r\n";
const QString kConnection = line(12, QStringLiteral("*** CONEXION NO ES VALIDA ***")) + "\r\n\r\n" + line(12, kBrand29) + "\r\n";
const QString kSuspended = line(12, QStringLiteral("*** SERVICIO SUSPENDIDO ***")) + "\r\n\r\n" + line(12, kBrand27) + "\r\n";
QString unavailable(int margin)
{
    return line(margin, QStringLiteral("*** SERVICIO NO ESTA DISPONIBLE ***")) + "\r\n\r\n" + line(margin, kBrand35) + "\r\n";
}

QString savedSetting(const QString& key) { return settings::get(QStringLiteral("vbplx"), QStringLiteral("parsys"), key); }
bool hasSetting(const QString& key) { return settings::contains(QStringLiteral("vbplx"), QStringLiteral("parsys"), key); }
QString launcherVersion() { return settings::get(QStringLiteral("tronvex"), QStringLiteral("PLEXA"), QStringLiteral("version")); }

const QStringList kCatalogued{"act_ven", "act_bco", "mov_blo", "mov_prm", "mov_lup", "mov_bco", "mov_dpb", "pro_mnt",
                              "rep_vtq", "rep_rve", "rep_rge", "rep_lup", "rep_bco", "userx", "par_sys"};

} // namespace

class TestLoginCheck : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        env_ = std::make_unique<testenv::Env>();
        settings::setDeployment(QStringLiteral("bootstrap_password"), QString::fromLatin1(server::demo::kPassword));
        settings::setDeployment(QStringLiteral("web_address"), QStringLiteral("www.orvanta.example"));
        main_ = std::make_unique<core::MainWindow>();
        core::cox_serv = kInstallationServer;
        core::cox_port = QString::fromLatin1(server::demo::kPort);
        core::groupCode = QStringLiteral("***");
    }
    void cleanup()
    {
        dlg_.reset();
        main_.reset();
        env_.reset();
        core::clearSymbols();
    }

    // ---------------------------------------------------------------- installation check

    void installationAnswers_data()
    {
        QTest::addColumn<QString>("sql");        // run on the stand-in before the click
        QTest::addColumn<QString>("dataCode");
        QTest::addColumn<QVariant>("override");  // the return value the answer carries instead
        QTest::addColumn<QString>("message");    // "" for none
        QTest::addColumn<int>("ends");
        QTest::addColumn<int>("restarts");
        QTest::addColumn<bool>("dialogOpen");
        QTest::addColumn<bool>("loggedIn");
        const QVariant none = QVariant(QStringLiteral("none"));
        QTest::newRow("0 accepted") << "" << "DEMO" << none << "" << 0 << 0 << false << true;
        QTest::newRow("1 unknown data code") << "" << "NADA" << none << kInvalid << 0 << 1 << false << false;
        QTest::newRow("1 withdrawn installation") << "UPDATE installations SET status = 'B'" << "DEMO" << none << kInvalid
                                                  << 0 << 1 << false << false;
        QTest::newRow("2 program too old") << "UPDATE installations SET min_version = '3.8.2.10'" << "DEMO" << none
                                           << kProgram << 1 << 0 << false << false;
        QTest::newRow("3 connection not valid") << "UPDATE installations SET status = 'C'" << "DEMO" << none << kConnection
                                                << 1 << 0 << false << false;
        QTest::newRow("4 service unavailable") << "UPDATE installations SET status = 'S'" << "DEMO" << none << unavailable(8)
                                               << 1 << 0 << false << false;
        QTest::newRow("-1") << "" << "DEMO" << QVariant(-1) << unavailable(8) << 1 << 0 << false << false;
        QTest::newRow("-5") << "" << "DEMO" << QVariant(-5) << unavailable(8) << 1 << 0 << false << false;
        QTest::newRow("null") << "" << "DEMO" << QVariant() << unavailable(8) << 1 << 0 << false << false;
        QTest::newRow("unknown 5") << "" << "DEMO" << QVariant(5) << unavailable(8) << 1 << 0 << false << false;
    }
    void installationAnswers()
    {
        QFETCH(QString, sql);
        QFETCH(QString, dataCode);
        QFETCH(QVariant, override);
        QFETCH(QString, message);
        QFETCH(int, ends);
        QFETCH(int, restarts);
        QFETCH(bool, dialogOpen);
        QFETCH(bool, loggedIn);
        if (!sql.isEmpty()) exec(sql);
        if (override != QVariant(QStringLiteral("none"))) env_->server().overrideReturn(QStringLiteral("getcox"), override);
        login(QString::fromLatin1(server::demo::kUser), QString::fromLatin1(server::demo::kUserPassword), dataCode);
        QCOMPARE(testenv::messageTexts(), message.isEmpty() ? QStringList() : QStringList{message});
        if (!message.isEmpty()) QCOMPARE(int(ui::test::messages().front().icon), int(ui::Icon::Warning));
        QCOMPARE(ui::test::endCount(), ends);
        QCOMPARE(ui::test::restartCount(), restarts);
        QCOMPARE(dlg_->isVisible(), dialogOpen);
        QCOMPARE(core::groupCode, loggedIn ? QString::fromLatin1(server::demo::kGroupCode) : QStringLiteral("***"));
        QCOMPARE(env_->server().executions(QStringLiteral("getuvd")), loggedIn ? 1 : 0);
        QCOMPARE(core::dbConnection.isOpen(), loggedIn);  // every refusal closes the connection first
        QCOMPARE(hasSetting(QStringLiteral("cox_serv")), loggedIn);
        QVERIFY(!ui::waitCursor());
    }

    void installationCallFails()
    {
        env_->server().failProcedure(QStringLiteral("getcox"));
        login(QString::fromLatin1(server::demo::kUser), QString::fromLatin1(server::demo::kUserPassword), QStringLiteral("DEMO"));
        EXPECT_ONE_MESSAGE(kNoConnection, ui::Icon::Critical);
        QVERIFY(dlg_->isVisible());
        QCOMPARE(core::connectionLost, 1);
        QVERIFY(!core::dbConnection.isOpen());
        QCOMPARE(env_->server().executions(QStringLiteral("getcox")), 1);  // no retry
        QCOMPARE(env_->server().executions(QStringLiteral("getuvd")), 0);
        QCOMPARE(ui::test::endCount(), 0);
    }

    void versionCheck_data()
    {
        QTest::addColumn<QVariant>("expected");
        QTest::addColumn<QString>("launcher");
        QTest::newRow("same version") << QVariant(QStringLiteral("3.8.2.4")) << "3.8.2.4";
        QTest::newRow("empty") << QVariant(QStringLiteral("")) << "3.8.2.4";
        QTest::newRow("null") << QVariant() << "3.8.2.4";
        QTest::newRow("older") << QVariant(QStringLiteral("3.8.2.3")) << "3.8.2.4";
        QTest::newRow("3.8.2.10 is newer than 3.8.2.4") << QVariant(QStringLiteral("3.8.2.10")) << "0.0.0.0";
        QTest::newRow("3.9") << QVariant(QStringLiteral("3.9")) << "0.0.0.0";
        QTest::newRow("an extra part") << QVariant(QStringLiteral("3.8.2.4.1")) << "0.0.0.0";
        QTest::newRow("an extra zero part") << QVariant(QStringLiteral("3.8.2.4.0")) << "3.8.2.4";
        QTest::newRow("4.0 against 3.8") << QVariant(QStringLiteral("4.0")) << "0.0.0.0";
    }
    void versionCheck()
    {
        QFETCH(QVariant, expected);
        QFETCH(QString, launcher);
        exec(QStringLiteral("UPDATE installations SET app_numver = ?"), {expected});
        QCOMPARE(launcherVersion(), QStringLiteral("3.8.2.4"));
        loginDemo();
        QCOMPARE(launcherVersion(), launcher);
        QCOMPARE(core::groupCode, QString::fromLatin1(server::demo::kGroupCode));  // the log-in goes on
        QCOMPARE(testenv::messageTexts(), QStringList());
    }

    void switchToTheInstallation()
    {
        exec(QStringLiteral("UPDATE installations SET server_ip = '10.7.7.7', server_port = '2433'"));
        loginDemo();
        QCOMPARE(core::serverAddress, QStringLiteral("10.7.7.7"));
        QCOMPARE(core::serverPort, QStringLiteral("2433"));
        QCOMPARE(core::databaseName, QString::fromLatin1(server::demo::kCatalog));
        server::Session* s = server::sessionOf(core::dbConnection.backend());
        QVERIFY(s);
        QCOMPARE(s->address, kInstallationServer);  // not reopened on the new server
        QCOMPARE(s->catalog, QString::fromLatin1(server::demo::kCatalog));
        QCOMPARE(savedSetting(QStringLiteral("cox_serv")), QStringLiteral("10.7.7.7"));
        QCOMPARE(savedSetting(QStringLiteral("cox_port")), QStringLiteral("2433"));
        // The prepared commands.
        QCOMPARE(core::heartbeatCommand.commandText, QStringLiteral("select getdate() as sysdate"));
        QCOMPARE(int(core::heartbeatCommand.commandType), int(db::CommandType::Text));
        QCOMPARE(core::heartbeatCommand.commandTimeout, 0);
        QCOMPARE(core::heartbeatCommand.activeConnection, &core::dbConnection);
        for (db::Command* c : {&core::messageCommand, &core::statusCommand, &core::monitorCommand}) {
            QCOMPARE(int(c->commandType), int(db::CommandType::StoredProcedure));
            QCOMPARE(c->commandTimeout, 0);
            QCOMPARE(c->activeConnection, &core::dbConnection);
        }
    }

    void nullServerKeepsTheOneThatAnswered()
    {
        exec(QStringLiteral("UPDATE installations SET server_ip = NULL, server_port = NULL"));
        loginDemo();
        QCOMPARE(core::serverAddress, kInstallationServer);
        QCOMPARE(core::serverPort, QString::fromLatin1(server::demo::kPort));
        QCOMPARE(core::groupCode, QString::fromLatin1(server::demo::kGroupCode));
    }

    // ---------------------------------------------------------------- user check

    void userAnswers_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QVariant>("override");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("dialogOpen");
        QTest::addColumn<int>("ends");
        QTest::addColumn<bool>("saved");
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("lost");
        const QVariant none = QVariant(QStringLiteral("none"));
        const QString u = QString::fromLatin1(server::demo::kUser);
        const QString p = QString::fromLatin1(server::demo::kUserPassword);
        const QString b01 = QString::fromLatin1(server::demo::kGroupCode);
        const QString blanks(10, u' ');
        QTest::newRow("0 accepted") << "" << u << p << none << "" << false << 0 << true << b01 << 0;
        QTest::newRow("1 group suspended") << "UPDATE groups SET status = 'S'" << u << p << none
                                           << "Plexa suspendido." + blanks << true << 0 << true << "***" << 0;
        QTest::newRow("2 group inactive") << "UPDATE groups SET status = 'I'" << u << p << none
                                          << "Plexa inactivo." + blanks << true << 0 << true << "***" << 0;
        QTest::newRow("3 wrong password") << "" << u << "OTRA" << none << "Clave incorrecta." + blanks << true << 0 << false
                                          << "***" << 0;
        QTest::newRow("4 unknown user") << "" << "NADIE" << p << none << "Usuario no es válido." + blanks << true << 0
                                        << false << "***" << 0;
        QTest::newRow("4 agency user") << "UPDATE users SET register = '01'" << u << p << none
                                       << "Usuario no es válido." + blanks << true << 0 << false << "***" << 0;
        QTest::newRow("7 group of another database") << "UPDATE groups SET databs = 'OTRA'" << u << p << none
                                                     << kConnection << false << 1 << false << "***" << 1;
        QTest::newRow("8 service suspended") << "UPDATE groups SET service = 'S'" << u << p << none << kSuspended << false
                                             << 1 << false << "***" << 1;
        QTest::newRow("9 program too old") << "UPDATE groups SET min_version = '3.8.3'" << u << p << none << kProgram
                                           << false << 1 << false << "***" << 1;
        QTest::newRow("10") << "" << u << p << QVariant(10) << unavailable(5) << false << 1 << false << "***" << 1;
        QTest::newRow("-1") << "" << u << p << QVariant(-1) << unavailable(5) << false << 1 << false << "***" << 1;
        QTest::newRow("5") << "" << u << p << QVariant(5) << unavailable(5) << false << 1 << false << "***" << 1;
        QTest::newRow("null") << "" << u << p << QVariant() << unavailable(5) << false << 1 << false << "***" << 1;
        QTest::newRow("0 without a usable group code")
            << "INSERT INTO group_params (grp, name, value) VALUES ('B01', 'CODIGO_VEN', ' *** ')" << u << p << none
            << unavailable(5) << false << 1 << true << "***" << 1;
        QTest::newRow("0 with a blank group code")
            << "INSERT INTO group_params (grp, name, value) VALUES ('B01', 'CODIGO_VEN', '   ')" << u << p << none
            << unavailable(5) << false << 1 << true << "***" << 1;
    }
    void userAnswers()
    {
        QFETCH(QString, sql);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QVariant, override);
        QFETCH(QString, message);
        QFETCH(bool, dialogOpen);
        QFETCH(int, ends);
        QFETCH(bool, saved);
        QFETCH(QString, group);
        QFETCH(int, lost);
        if (!sql.isEmpty()) exec(sql);
        if (override != QVariant(QStringLiteral("none"))) env_->server().overrideReturn(QStringLiteral("getuvd"), override);
        core::connectionLost = 1;  // left by an earlier failure: cleared by any answer 0 to 4
        login(user, password, QStringLiteral("DEMO"));
        QCOMPARE(testenv::messageTexts(), message.isEmpty() ? QStringList() : QStringList{message});
        if (!message.isEmpty()) QCOMPARE(int(ui::test::messages().front().icon), int(ui::Icon::Warning));
        QCOMPARE(dlg_->isVisible(), dialogOpen);
        QCOMPARE(ui::test::endCount(), ends);
        QCOMPARE(hasSetting(QStringLiteral("cox_dtbs")), saved);
        QCOMPARE(env_->server().executions(QStringLiteral("getsim")), saved ? 1 : 0);
        QCOMPARE(core::groupCode, group);
        QCOMPARE(core::connectionLost, lost);
        QVERIFY(!ui::waitCursor());
        if (dialogOpen) {
            // A refusal: the boxes keep their texts, the password box has the focus.
            QCOMPARE(QApplication::focusWidget(), dlg_->tx_clav);
            QCOMPARE(dlg_->tx_user->text(), user);
            QVERIFY(core::dbConnection.isOpen());
            QCOMPARE(main_->windowTitle(), QStringLiteral("Plexa v3.8.2.4 Sin Conexión"));
            QVERIFY(!main_->timers->isActive());
            // Closing the dialog now ends the program.
            QTest::mouseClick(dlg_->b_cancelar, Qt::LeftButton);
            QCOMPARE(ui::test::endCount(), 1);
        }
        if (group == QLatin1String("B01")) {
            QCOMPARE(main_->windowTitle(), QStringLiteral("Plexa v3.8.2.4 - BANCA DEMO (B)    www.orvanta.example"));
            QVERIFY(main_->timers->isActive());
            server::Session* s = server::sessionOf(core::dbConnection.backend());
            QCOMPARE(s->group, group);
            QCOMPARE(s->user, user);
        }
        // Only an accepted log-in leaves a user held, whom a reconnection proves again.
        const bool held = group == QLatin1String("B01");
        const int checks = env_->server().executions(QStringLiteral("getuvd"));
        core::abrir_cox();
        QVERIFY2(core::dbConnection.isOpen(), qPrintable(core::lastError.text));
        QCOMPARE(env_->server().executions(QStringLiteral("getuvd")), checks + (held ? 1 : 0));
        QCOMPARE(server::sessionOf(core::dbConnection.backend())->group, held ? group : QString());
    }

    void userCheckFails()
    {
        env_->server().failProcedure(QStringLiteral("getuvd"));
        loginDemo();
        EXPECT_ONE_MESSAGE(kNoConnection, ui::Icon::Critical);
        QVERIFY(dlg_->isVisible());
        QCOMPARE(core::connectionLost, 1);
        QCOMPARE(core::groupCode, QStringLiteral("***"));
        QVERIFY(!core::dbConnection.isOpen());
        QVERIFY(!hasSetting(QStringLiteral("cox_dtbs")));
        QCOMPARE(env_->server().executions(QStringLiteral("getuvd")), 1);
        QCOMPARE(env_->server().executions(QStringLiteral("getsim")), 0);
    }

    void symbolTableFails_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::newRow("after an accepted user") << "";
        QTest::newRow("after a suspended group") << "UPDATE groups SET status = 'S'";
    }
    void symbolTableFails()
    {
        QFETCH(QString, sql);
        if (!sql.isEmpty()) exec(sql);
        env_->server().failProcedure(QStringLiteral("getsim"));
        loginDemo();
        EXPECT_ONE_MESSAGE(kNoConnection, ui::Icon::Critical);  // no message of the return code
        QVERIFY(dlg_->isVisible());
        QCOMPARE(core::connectionLost, 1);
        QCOMPARE(core::groupCode, QStringLiteral("***"));    // the log-in values were not applied
        QCOMPARE(core::groupName, QString());
        QCOMPARE(savedSetting(QStringLiteral("cox_dtbs")), QStringLiteral("DEMO"));  // already saved
    }

    void secondClickAfterNoServer()
    {
        env_->server().setEndpoint(kInstallationServer, QString::fromLatin1(server::demo::kPort), false);
        loginDemo();
        QCOMPARE(testenv::messageTexts(), QStringList{kNoConnection});
        QCOMPARE(core::connectionLost, 1);
        env_->server().setEndpoint(kInstallationServer, QString::fromLatin1(server::demo::kPort), true);
        QTest::mouseClick(dlg_->b_conectar, Qt::LeftButton);
        QCOMPARE(core::connectionLost, 0);
        QCOMPARE(core::groupCode, QString::fromLatin1(server::demo::kGroupCode));
        QVERIFY(!dlg_->isVisible());
    }

    // ---------------------------------------------------------------- saved settings

    void recentCodes_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("second moves to the front") << QStringList{"A", "B", "C"} << "B" << QStringList{"B", "A", "C"};
        QTest::newRow("new code pushes the third out") << QStringList{"A", "B", "C"} << "D" << QStringList{"D", "A", "B"};
        QTest::newRow("current first: nothing moves") << QStringList{"A", "B", "C"} << "A" << QStringList{"A", "B", "C"};
        QTest::newRow("third moves to the front") << QStringList{"A", "B", "C"} << "C" << QStringList{"C", "A", "B"};
        QTest::newRow("first log-in") << QStringList{"", "", ""} << "A" << QStringList{"A", "", ""};
        QTest::newRow("compared with case") << QStringList{"A", "B", ""} << "a" << QStringList{"a", "A", "B"};
    }
    void recentCodes()
    {
        QFETCH(QStringList, before);
        QFETCH(QString, current);
        QFETCH(QStringList, after);
        const core::RecentCodes r = core::rotateDataCodes(current, {before[0], before[1], before[2]});
        QCOMPARE((QStringList{r.dtb1, r.dtb2, r.dtb3}), after);
    }

    void savedSettingsOfALogin()
    {
        core::cox_dtb1 = QStringLiteral("A");
        core::cox_dtb2 = QStringLiteral("DEMO");
        core::cox_dtb3 = QStringLiteral("C");
        core::loginUser = QStringLiteral("OTRO");
        login(QStringLiteral("  ") + QString::fromLatin1(server::demo::kUser), QString::fromLatin1(server::demo::kUserPassword),
              QStringLiteral("DEMO"));
        QCOMPARE(core::groupCode, QString::fromLatin1(server::demo::kGroupCode));
        QCOMPARE(savedSetting(QStringLiteral("cox_serv")), kInstallationServer);
        QCOMPARE(savedSetting(QStringLiteral("cox_port")), QString::fromLatin1(server::demo::kPort));
        QCOMPARE(savedSetting(QStringLiteral("cox_user")), QString::fromLatin1(server::demo::kUser));
        QCOMPARE(savedSetting(QStringLiteral("cox_dtbs")), QStringLiteral("DEMO"));
        QCOMPARE(savedSetting(QStringLiteral("cox_dtb1")), QStringLiteral("DEMO"));
        QCOMPARE(savedSetting(QStringLiteral("cox_dtb2")), QStringLiteral("A"));
        QCOMPARE(savedSetting(QStringLiteral("cox_dtb3")), QStringLiteral("C"));
        QCOMPARE(core::loginUser, QString::fromLatin1(server::demo::kUser));
        QCOMPARE(core::cox_dtb1, QStringLiteral("DEMO"));
        // The typed password is stored nowhere.
        QDirIterator files(env_->dir(), {QStringLiteral("*.ini")}, QDir::Files, QDirIterator::Subdirectories);
        int read = 0;
        while (files.hasNext()) {
            QFile f(files.next());
            QVERIFY(f.open(QIODevice::ReadOnly));
            QVERIFY(!f.readAll().contains(server::demo::kUserPassword));
            ++read;
        }
        QVERIFY(read >= 2);
        // The next opening of the dialog offers the codes.
        core::conexion next;
        QCOMPARE(next.tx_dtbs->count(), 3);
        QCOMPARE(next.tx_dtbs->itemText(1), QStringLiteral("A"));
        QCOMPARE(next.tx_user->text(), QString::fromLatin1(server::demo::kUser));
    }

    // ---------------------------------------------------------------- symbol table

    void symbolTable()
    {
        // The table's last row has no name; the program holds one entry more than the rows.
        exec(QStringLiteral("INSERT INTO symbols (codsim, numero, nombre) VALUES (9, '0', NULL)"));
        qsizetype rows = 0;
        env_->server().run([&](server::Call& c) {
            QSqlQuery q = c.exec(QStringLiteral("SELECT COUNT(*) FROM symbols"));
            if (q.next()) rows = q.value(0).toInt();
        });
        QVERIFY(rows > 12);
        core::symbolCodes = QList<int>(rows + 1, 8);
        core::symbolNumbers = QStringList(rows + 1, QStringLiteral("x"));
        core::symbolNames = QStringList(rows + 1, QStringLiteral("x"));
        loginDemo();
        QCOMPARE(core::symbolCodes.size(), rows);
        QCOMPARE(core::symbolNumbers.size(), rows);
        QCOMPARE(core::symbolNames.size(), rows);
        QCOMPARE(core::symbolCodes.first(), 1);
        QCOMPARE(core::symbolNumbers.first(), QStringLiteral("00"));
        QCOMPARE(core::symbolNames.first(), QStringLiteral("DELFIN"));
        QCOMPARE(core::symbolCodes.last(), 9);
        QCOMPARE(core::symbolNames.last(), QStringLiteral("x"));  // a null name keeps what the entry held
        QCOMPARE(core::nombre_simbolo(1, QStringLiteral("01")), QStringLiteral("BALLENA   "));

        // A later log-in whose getsim returns no row keeps the table.
        exec(QStringLiteral("DELETE FROM symbols"));
        dlg_.reset();
        core::groupCode = QStringLiteral("***");
        loginDemo();
        QCOMPARE(core::groupCode, QString::fromLatin1(server::demo::kGroupCode));
        QCOMPARE(core::symbolCodes.size(), rows);
        QCOMPARE(core::symbolNames.first(), QStringLiteral("DELFIN"));
    }

    // ---------------------------------------------------------------- log-in values

    void loginValues_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QDate>("date");
        QTest::addColumn<QString>("factor");
        QTest::addColumn<double>("jugada");
        QTest::addColumn<double>("scale");
        QTest::addColumn<int>("zorder");
        const QString b01 = QStringLiteral("BANCA DEMO");
        const QDate today = QDate::currentDate();
        const QDate earlier(2020, 1, 1);  // what the shared values held before the log-in
        QTest::newRow("demo values") << "" << b01 << today << "10" << 100000000.0 << 100000000.0 << 0;
        QTest::newRow("work date with a time part")
            << "UPDATE groups SET work_date = '2026-03-04 10:11:12'" << b01 << QDate(2026, 3, 4) << "10" << 1e8 << 1e8 << 0;
        QTest::newRow("work date not a date") << "UPDATE groups SET work_date = '2026-13-45'" << b01 << earlier << "10" << 1e8
                                              << 1e8 << 0;
        QTest::newRow("amounts in cents, display x100")
            << "UPDATE group_params SET value = CASE name WHEN 'SYSTEM_MOD' THEN '100' WHEN 'JUGADA_SYS' THEN '10000' "
               "WHEN 'ZORDER_SYS' THEN ' 7 ' WHEN 'FACTOR_VEN' THEN ' 15 ' ELSE value END"
            << b01 << today << "15" << 10000.0 << 100.0 << 7;
        QTest::newRow("0 and negative scale not taken")
            << "UPDATE group_params SET value = CASE name WHEN 'SYSTEM_MOD' THEN '0' WHEN 'JUGADA_SYS' THEN '-5' ELSE value END"
            << b01 << today << "10" << 5.0 << 3.0 << 0;
        QTest::newRow("not numbers") << "UPDATE group_params SET value = CASE name WHEN 'SYSTEM_MOD' THEN 'abc' "
                                        "WHEN 'ZORDER_SYS' THEN '40000' ELSE value END"
                                     << b01 << today << "10" << 1e8 << 3.0 << 4;
        QTest::newRow("a name in lower case is ignored")
            << "DELETE FROM group_params WHERE name = 'NOMBRE_VEN'; "
               "INSERT INTO group_params (grp, name, value) VALUES ('B01', 'nombre_ven', 'OTRO')"
            << "ANTES" << today << "10" << 1e8 << 1e8 << 0;
        QTest::newRow("a name with blanks around matches")
            << "DELETE FROM group_params WHERE name = 'NOMBRE_VEN'; "
               "INSERT INTO group_params (grp, name, value) VALUES ('B01', ' NOMBRE_VEN ', '  BANCA X  ')"
            << "BANCA X" << today << "10" << 1e8 << 1e8 << 0;
        QTest::newRow("other names ignored")
            << "INSERT INTO group_params (grp, name, value) VALUES ('B01', 'SYSTEM_MSG', 'HOLA')" << b01 << today << "10" << 1e8
            << 1e8 << 0;
    }
    void loginValues()
    {
        QFETCH(QString, sql);
        QFETCH(QString, name);
        QFETCH(QDate, date);
        QFETCH(QString, factor);
        QFETCH(double, jugada);
        QFETCH(double, scale);
        QFETCH(int, zorder);
        for (const QString& s : sql.split(QStringLiteral("; "), Qt::SkipEmptyParts)) exec(s);
        core::groupName = QStringLiteral("ANTES");
        core::workDate = QDate(2020, 1, 1);
        core::JUGADA_SYS = 5;
        core::SYSTEM_MOD = 3;
        core::ZORDER_SYS = 4;
        loginDemo();
        QCOMPARE(core::groupCode, QStringLiteral("B01"));
        QCOMPARE(core::groupName, name);
        QCOMPARE(core::workDate, date);
        QCOMPARE(core::FACTOR_VEN, factor);
        QCOMPARE(core::JUGADA_SYS, jugada);
        QCOMPARE(core::SYSTEM_MOD, scale);
        QCOMPARE(core::ZORDER_SYS, zorder);
    }

    void laterRowsOverwrite()
    {
        main_->item(QStringLiteral("act_ven"))->setEnabled(false);
        core::applyLoginValues({"NOMBRE_VEN", "NOMBRE_VEN", "CODIGO_VEN", "FECHAX_SYS", "USERXX_MAP", "USERXX_MAP"},
                               {"UNO", "DOS", " B07 ", "2026-02-03", "102", "102"});
        QCOMPARE(core::groupName, QStringLiteral("DOS"));
        QCOMPARE(core::groupCode, QStringLiteral("B07"));
        QCOMPARE(core::workDate, QDate(2026, 2, 3));
        QVERIFY(!main_->item(QStringLiteral("act_ven"))->isEnabled());
    }

    // ---------------------------------------------------------------- menu locks

    void menuLocks_data()
    {
        QTest::addColumn<QStringList>("codes");   // stored for the user
        QTest::addColumn<QStringList>("locked");  // items disabled after the log-in
        QTest::newRow("no lock") << QStringList() << QStringList();
        QTest::newRow("102") << QStringList{"102"} << QStringList{"act_ven"};
        QTest::newRow("202 is this program's reconciliation") << QStringList{"202"} << QStringList{"mov_lup"};
        QTest::newRow("unknown code") << QStringList{"999"} << QStringList();
        QTest::newRow("102 and 999") << QStringList{"102", "999"} << QStringList{"act_ven"};
        QTest::newRow("blanks around 503") << QStringList{" 503 "} << QStringList{"userx"};
        QTest::newRow("leading zero") << QStringList{"0503"} << QStringList();
        QTest::newRow("followed by a letter") << QStringList{"503A"} << QStringList();
        QTest::newRow("401 and 504") << QStringList{"401", "504"} << QStringList{"rep_vtq", "par_sys"};
        QTest::newRow("all of Movimientos") << QStringList{"200", "201", "202", "203", "204"}
                                            << QStringList{"mov_blo", "mov_prm", "mov_lup", "mov_bco", "mov_dpb"};
    }
    void menuLocks()
    {
        QFETCH(QStringList, codes);
        QFETCH(QStringList, locked);
        for (const QString& code : codes)
            exec(QStringLiteral("INSERT INTO user_menu_locks (login, code) VALUES ('ADMIN', ?)"), {code});
        // Whatever an earlier log-in left is lifted first.
        main_->item(QStringLiteral("rep_bco"))->setEnabled(false);
        main_->item(QStringLiteral("rep_bco"))->setVisible(false);
        loginDemo();
        QCOMPARE(core::groupCode, QStringLiteral("B01"));
        QStringList disabled;
        for (const QString& item : kCatalogued) {
            QVERIFY(main_->item(item)->isVisible());
            if (!main_->item(item)->isEnabled()) disabled << item;
        }
        QCOMPARE(disabled, locked);
        for (const char* item : {"conex", "par_prn", "men_sys", "salir"}) QVERIFY(main_->item(QString::fromLatin1(item))->isEnabled());
        for (const char* menu : {"archivos", "movimientos", "procesos", "reportes", "otros"})
            QVERIFY(main_->findChild<QMenu*>(QString::fromLatin1(menu))->menuAction()->isEnabled());
        QCOMPARE(core::groupMenuCodes.size(), 15);
        QCOMPARE(core::groupMenuCaptions.size(), 15);
        QCOMPARE(core::agencyMenuCodes.size(), 10);
        QCOMPARE(core::agencyMenuCaptions.size(), 10);
    }

    void catalogues()
    {
        core::groupMenuCodes = {"x", "y"};
        core::menus_plx();
        core::menus_ven();
        core::menus_plx();
        QCOMPARE(core::groupMenuCodes, (QStringList{"102", "103", "200", "201", "202", "203", "204", "301", "401", "402",
                                                    "403", "404", "405", "503", "504"}));
        QCOMPARE(core::groupMenuCaptions.at(5), QStringLiteral("Movimientos - Bancarios"));
        QCOMPARE(core::groupMenuCaptions.at(14), QStringLiteral("Otros - Parámetros Generales"));
        QCOMPARE(core::groupMenuCaptions.at(3), QStringLiteral("Movimientos - Números Premiados"));
        QCOMPARE(core::agencyMenuCodes, (QStringList{"202", "203", "301", "302", "401", "402", "403", "404", "405", "503"}));
        QCOMPARE(core::agencyMenuCaptions.at(0), QStringLiteral("Movimientos - Números Premiados"));
        QCOMPARE(core::agencyMenuCaptions.at(3), QStringLiteral("Procesos - Anulación de Tickets"));
        QCOMPARE(core::agencyMenuCaptions.at(9), QStringLiteral("Otros - Claves"));
        // Every code stands for an item of the menu bar with the caption the catalogue names.
        for (int i = 0; i < core::groupMenuCodes.size(); ++i)
            QVERIFY(main_->item(core::menuItemOfCode(core::groupMenuCodes[i])));
    }

    void locksOfANewLogin()
    {
        exec(QStringLiteral("INSERT INTO user_menu_locks (login, code) VALUES ('ADMIN', '200'), ('ADMIN', '403')"));
        loginDemo();
        QVERIFY(!main_->item(QStringLiteral("mov_blo"))->isEnabled());
        QVERIFY(!main_->item(QStringLiteral("rep_rge"))->isEnabled());

        // A refused log-in changes no lock, and the user held before is held no more.
        dlg_.reset();
        core::groupCode = QStringLiteral("***");
        login(QString::fromLatin1(server::demo::kUser), QStringLiteral("MAL"), QStringLiteral("DEMO"));
        QVERIFY(!main_->item(QStringLiteral("mov_blo"))->isEnabled());
        const int checks = env_->server().executions(QStringLiteral("getuvd"));
        core::abrir_cox();
        QCOMPARE(env_->server().executions(QStringLiteral("getuvd")), checks);
        QVERIFY(!server::sessionOf(core::dbConnection.backend())->bound());

        // Accepted without locks: every item is enabled again.
        exec(QStringLiteral("DELETE FROM user_menu_locks"));
        dlg_->tx_clav->setText(QString::fromLatin1(server::demo::kUserPassword));
        QTest::mouseClick(dlg_->b_conectar, Qt::LeftButton);
        QCOMPARE(core::groupCode, QStringLiteral("B01"));
        QVERIFY(main_->item(QStringLiteral("mov_blo"))->isEnabled());
        QVERIFY(main_->item(QStringLiteral("rep_rge"))->isEnabled());
    }

    // ---------------------------------------------------------------- the whole log-in

    void wholeLoginFromStart()
    {
        core::MainWindow* w = main_.get();
        core::groupCode.clear();  // as the start-up leaves it
        bool typed = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* dlg = qobject_cast<core::conexion*>(d);
            QTest::keyClicks(dlg->tx_user, QStringLiteral("admin"));
            QTest::keyClicks(dlg->tx_clav, QStringLiteral("plexa2026"));
            dlg->tx_dtbs->setFocus();
            QTest::keyClicks(dlg->tx_dtbs, QStringLiteral("demo"));
            typed = true;
            QTest::keyClick(dlg->tx_dtbs, Qt::Key_Return);  // Enter: "Conectar"
        });
        w->show();
        QTRY_VERIFY(typed);
        QTRY_VERIFY(w->isVisible());
        QVERIFY(w->isMaximized());
        QCOMPARE(testenv::messageTexts(), QStringList());
        QCOMPARE(ui::test::endCount(), 0);
        QCOMPARE(core::groupCode, QStringLiteral("B01"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Plexa v3.8.2.4 - BANCA DEMO (B)    www.orvanta.example"));
        QVERIFY(w->timers->isActive());
        server::Session* s = server::sessionOf(core::dbConnection.backend());
        QVERIFY(s);
        QCOMPARE(s->group, QStringLiteral("B01"));
        QCOMPARE(s->user, QStringLiteral("ADMIN"));
        QCOMPARE(s->workstation, core::workstationId);
        QCOMPARE(s->application, QStringLiteral("3.8.2.4"));

        // A new log-in from the menu closes the work windows first and logs in again.
        auto* work = new QWidget;
        QPointer<QWidget> guard(work);
        work->setAttribute(Qt::WA_DeleteOnClose);
        w->showChild(work);
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* dlg = qobject_cast<core::conexion*>(d);
            QCOMPARE(dlg->tx_user->text(), QStringLiteral("ADMIN"));
            QCOMPARE(dlg->tx_dtbs->currentText(), QStringLiteral("DEMO"));
            dlg->tx_clav->setText(QString::fromLatin1(server::demo::kUserPassword));
            QTest::mouseClick(dlg->b_conectar, Qt::LeftButton);
        });
        w->item(QStringLiteral("conex"))->trigger();
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(core::groupCode, QStringLiteral("B01"));
        QCOMPARE(env_->server().executions(QStringLiteral("getuvd")), 2);
        QCOMPARE(ui::test::endCount(), 0);
    }

    void anotherGroupOfTheInstallation()
    {
        login(QStringLiteral("NORTE"), QStringLiteral("NORTE2026"), QStringLiteral("DEMO"));
        QCOMPARE(core::groupCode, QStringLiteral("B02"));
        QCOMPARE(core::groupName, QStringLiteral("BANCA NORTE"));
        QCOMPARE(server::sessionOf(core::dbConnection.backend())->group, QStringLiteral("B02"));
    }

private:
    void exec(const QString& sql, const QVariantList& binds = {})
    {
        env_->server().run([&](server::Call& c) { c.exec(sql, binds); });
    }
    void login(const QString& user, const QString& password, const QString& dataCode)
    {
        if (!dlg_) {
            dlg_ = std::make_unique<core::conexion>(main_.get());
            dlg_->show();
            QVERIFY(QTest::qWaitForWindowActive(dlg_.get()));
        }
        dlg_->tx_user->setText(user);
        dlg_->tx_clav->setText(password);
        dlg_->tx_dtbs->setEditText(dataCode);
        QTest::mouseClick(dlg_->b_conectar, Qt::LeftButton);
    }
    void loginDemo()
    {
        login(QString::fromLatin1(server::demo::kUser), QString::fromLatin1(server::demo::kUserPassword),
              QString::fromLatin1(server::demo::kDataCode));
    }

    std::unique_ptr<testenv::Env> env_;
    std::unique_ptr<core::MainWindow> main_;
    std::unique_ptr<core::conexion> dlg_;
};

QTEST_MAIN(TestLoginCheck)
#include "tst_login_check.moc"
