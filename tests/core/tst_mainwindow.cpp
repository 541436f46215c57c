// The main window: start-up values and settings, the printer check, the title, the first
// activation with the log-in dialog, the menus and popup menus, and the ways it ends.
#include "core/conexion.h"
#include "core/look.h"
#include "core/mainwindow.h"
#include "core/signos.h"
#include "core/startup.h"
#include "core/windows.h"
#include "platform/db/provider.h"
#include "platform/printing.h"
#include "platform/settings.h"
#include "server/server.h"
#include "support/mainfixture.h"
#include "support/testenv.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

using std::optional;
using testenv::grabTo;

namespace {
void saveSetting(const QString& key, const QString& value)
{
    QVERIFY(settings::set(QStringLiteral("vbplx"), QStringLiteral("parsys"), key, value));
}

// Runs the work already posted to `w` (a step it queued for itself), and waits for it.
void runPosted(QObject* w)
{
    bool ran = false;
    QTimer::singleShot(0, w, [&ran] { ran = true; });
    QTRY_VERIFY(ran);
}
} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        env_ = std::make_unique<testenv::Env>();
        printing::test::setPrinters(QStringList{QStringLiteral("HP"), QStringLiteral("Zebra")});
    }
    void cleanup()
    {
        main_.reset();
        env_.reset();
        printing::test::useSystemPrinters();
    }

    void startupWithoutSettings()
    {
        core::groupCode = QStringLiteral("B01");
        core::SYSTEM_MOD = 100;
        core::JUGADA_SYS = 5;
        core::ZORDER_SYS = 3;
        core::pollCounter = 0;
        main_ = std::make_unique<core::MainWindow>();
        QCOMPARE(core::groupCode, QString());
        for (const QString* v : {&core::cox_serv, &core::cox_port, &core::loginUser, &core::cox_dtbs, &core::cox_dtb1,
                                 &core::cox_dtb2, &core::cox_dtb3})
            QCOMPARE(*v, QString());
        QCOMPARE(core::printMode, QStringLiteral("NORMAL"));
        QCOMPARE(core::printerIndex, 0);  // missing: -1, then the first of the two printers
        QCOMPARE(core::SYSTEM_MOD, 100000000.0);
        QCOMPARE(core::JUGADA_SYS, 100000000.0);
        QCOMPARE(core::ZORDER_SYS, 0);
        QCOMPARE(core::pollCounter, 10);
        QCOMPARE(core::workDate, QDate::currentDate());
        QCOMPARE(core::applicationName, QStringLiteral("3.8.2.4"));
        QCOMPARE(core::zodiacNames[0], QStringLiteral("Aries"));
        QCOMPARE(settings::get(QStringLiteral("tronvex"), QStringLiteral("PLEXA"), QStringLiteral("version")),
                 QStringLiteral("3.8.2.4"));
        QCOMPARE(main_->windowTitle(), QStringLiteral("Plexa"));
        QVERIFY(main_->pos().x() > 1000 && main_->pos().y() > 1000);
        QCOMPARE(main_->timers->objectName(), QStringLiteral("timers"));
        QCOMPARE(main_->timers->interval(), 60000);
        QVERIFY(!main_->timers->isActive());
        QCOMPARE(main_->mdiArea()->background().color(), QColor(64, 64, 64));
    }

    void startupReadsSavedSettings()
    {
        saveSetting(QStringLiteral("cox_serv"), QStringLiteral("10.1.1.1"));
        saveSetting(QStringLiteral("cox_port"), QStringLiteral("1433"));
        saveSetting(QStringLiteral("cox_user"), QStringLiteral("ANA"));
        saveSetting(QStringLiteral("cox_dtbs"), QStringLiteral("DEMO"));
        saveSetting(QStringLiteral("cox_dtb1"), QStringLiteral("DEMO"));
        saveSetting(QStringLiteral("cox_dtb2"), QStringLiteral("OTRO"));
        saveSetting(QStringLiteral("cox_dtb3"), QStringLiteral("X$"));
        saveSetting(QStringLiteral("rep_nprn"), QStringLiteral("1"));
        saveSetting(QStringLiteral("rep_modp"), QStringLiteral("CONTINUO"));
        settings::setDeployment(QStringLiteral("web_address"), QStringLiteral("www.orvanta.example"));
        main_ = std::make_unique<core::MainWindow>();
        QCOMPARE(core::cox_serv, QStringLiteral("10.1.1.1"));
        QCOMPARE(core::cox_port, QStringLiteral("1433"));
        QCOMPARE(core::loginUser, QStringLiteral("ANA"));
        QCOMPARE(core::cox_dtbs, QStringLiteral("DEMO"));
        QCOMPARE(core::cox_dtb1, QStringLiteral("DEMO"));
        QCOMPARE(core::cox_dtb2, QStringLiteral("OTRO"));
        QCOMPARE(core::cox_dtb3, QStringLiteral("X$"));
        QCOMPARE(core::printerIndex, 1);
        QCOMPARE(core::printMode, QStringLiteral("CONTINUO"));
        QCOMPARE(core::brandText, QStringLiteral("   www.orvanta.example"));
    }

    void printerIndex_data()
    {
        QTest::addColumn<bool>("listReadable");
        QTest::addColumn<QStringList>("printers");
        QTest::addColumn<QString>("saved");  // "<none>": no setting
        QTest::addColumn<int>("expected");
        const QStringList two{QStringLiteral("A"), QStringLiteral("B")};
        QTest::newRow("no printer, saved 1") << true << QStringList() << "1" << -1;
        QTest::newRow("no printer, no setting") << true << QStringList() << "<none>" << -1;
        QTest::newRow("two printers, saved 5") << true << two << "5" << 0;
        QTest::newRow("two printers, saved -1") << true << two << "-1" << 0;
        QTest::newRow("two printers, saved 1") << true << two << "1" << 1;
        QTest::newRow("two printers, saved -3") << true << two << "-3" << -3;
        QTest::newRow("two printers, unreadable") << true << two << "abc" << 0;
        QTest::newRow("two printers, empty value") << true << two << "" << 0;
        QTest::newRow("two printers, out of 16 bits") << true << two << "40000" << 0;
        QTest::newRow("two printers, 0.5 rounds to 0") << true << two << "0.5" << 0;
        QTest::newRow("two printers, 1.5 rounds to 2, past the last") << true << two << "1.5" << 0;
        QTest::newRow("two printers, blanks around 1") << true << two << " 1 " << 1;
        QTest::newRow("list cannot be read") << false << two << "1" << -1;
    }
    void printerIndex()
    {
        QFETCH(bool, listReadable);
        QFETCH(QStringList, printers);
        QFETCH(QString, saved);
        QFETCH(int, expected);
        if (saved != QLatin1String("<none>")) saveSetting(QStringLiteral("rep_nprn"), saved);
        printing::test::setPrinters(listReadable ? optional<QStringList>(printers) : std::nullopt);
        main_ = std::make_unique<core::MainWindow>();
        QCOMPARE(core::printerIndex, expected);
    }

    void wholeNumbers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");  // -99999: no value
        QTest::newRow("plain") << "12" << 12;
        QTest::newRow("negative") << "-7" << -7;
        QTest::newRow("half to even down") << "2.5" << 2;
        QTest::newRow("half to even up") << "3.5" << 4;
        QTest::newRow("upper bound") << "32767" << 32767;
        QTest::newRow("past upper bound") << "32768" << -99999;
        QTest::newRow("lower bound") << "-32768" << -32768;
        QTest::newRow("comma is no decimal point") << "1,5" << -99999;
        QTest::newRow("letters") << "12a" << -99999;
        QTest::newRow("blank") << "  " << -99999;
    }
    void wholeNumbers()
    {
        QFETCH(QString, text);
        QFETCH(int, value);
        QCOMPARE(core::wholeNumber16(text).value_or(-99999), value);
    }

    void caption_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("lost");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("dataCode");
        QTest::addColumn<double>("jugada");
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("title");
        const QString base = QStringLiteral("Plexa v3.8.2.4");
        const QString brand = QStringLiteral("   www.orvanta.example");
        QTest::newRow("r = 1") << "B01" << 0 << "BANCA UNO" << "DEMO" << 100.0 << 100.0
                               << base + " - BANCA UNO (B) " + brand;
        QTest::newRow("r = 1, $ code") << "B01" << 0 << "BANCA UNO" << "DE$MO" << 100.0 << 100.0
                                       << base + " - BANCA UNO ($) " + brand;
        QTest::newRow("r = 5") << "B01" << 0 << "BANCA UNO" << "DEMO" << 500.0 << 100.0 << base + " - BANCA UNO " + brand;
        QTest::newRow("r = 10") << "B01" << 0 << "BANCA UNO" << "DEMO" << 1000.0 << 100.0
                                << base + " - BANCA UNO (P) " + brand;
        QTest::newRow("r = 100") << "B01" << 0 << "BANCA UNO" << "DE$MO" << 10000.0 << 100.0
                                 << base + " - BANCA UNO (P) " + brand;
        QTest::newRow("r = 100.5") << "B01" << 0 << "BANCA UNO" << "DEMO" << 10050.0 << 100.0
                                   << base + " - BANCA UNO " + brand;
        QTest::newRow("r below 1") << "B01" << 0 << "BANCA UNO" << "DEMO" << 1.0 << 100.0
                                   << base + " - BANCA UNO (B) " + brand;
        QTest::newRow("blank group name: data code without $")
            << "B01" << 0 << "   " << "$DE$MO$" << 100.0 << 100.0 << base + " - DEMO ($) " + brand;
        QTest::newRow("name kept untrimmed") << "B01" << 0 << " BANCA " << "DEMO" << 100.0 << 100.0
                                             << base + " -  BANCA  (B) " + brand;
        QTest::newRow("connection lost") << "B01" << 1 << "BANCA UNO" << "DEMO" << 100.0 << 100.0
                                         << base + " Sin Conexión";
        QTest::newRow("nobody logged in") << "***" << 0 << "BANCA UNO" << "DEMO" << 100.0 << 100.0
                                          << base + " Sin Conexión";
    }
    void caption()
    {
        QFETCH(QString, group);
        QFETCH(int, lost);
        QFETCH(QString, name);
        QFETCH(QString, dataCode);
        QFETCH(double, jugada);
        QFETCH(double, scale);
        QFETCH(QString, title);
        settings::setDeployment(QStringLiteral("web_address"), QStringLiteral("www.orvanta.example"));
        main_ = std::make_unique<core::MainWindow>();
        core::groupCode = group;
        core::connectionLost = lost;
        core::groupName = name;
        core::dataCode = dataCode;
        core::JUGADA_SYS = jugada;
        core::SYSTEM_MOD = scale;
        main_->main_caption();
        QCOMPARE(main_->windowTitle(), title);
        // Only a title with the group starts the heartbeat.
        QCOMPARE(main_->timers->isActive(), !title.endsWith(QStringLiteral("Sin Conexión")));
    }

    void lostTitleLeavesRunningTimerAlone()
    {
        main_ = std::make_unique<core::MainWindow>();
        core::groupCode = QStringLiteral("B01");
        main_->main_caption();
        QVERIFY(main_->timers->isActive());
        core::connectionLost = 1;
        main_->main_caption();
        QVERIFY(main_->windowTitle().endsWith(QStringLiteral(" Sin Conexión")));
        QVERIFY(main_->timers->isActive());
    }

    void menuBar_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("menuCaption");
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QStringList>("captions");
        QTest::newRow("archivos") << "archivos" << "Archivos" << QStringList{"act_ven", "act_bco"}
                                  << QStringList{"Agencias", "Cuentas Bancarias"};
        QTest::newRow("movimientos") << "movimientos" << "Movimientos"
                                     << QStringList{"mov_blo", "mov_prm", "mov_lup", "mov_bco", "mov_dpb"}
                                     << QStringList{"Bloqueos", "Números Premiados", "Cuadre de Cuentas",
                                                    "Movimientos Bancarios", "Depósitos Banca"};
        QTest::newRow("procesos") << "procesos" << "Procesos" << QStringList{"pro_mnt"} << QStringList{"Ventas en Línea"};
        QTest::newRow("reportes") << "reportes" << "Reportes"
                                  << QStringList{"rep_vtq", "rep_rve", "rep_rge", "rep_lup", "rep_bco"}
                                  << QStringList{"Ventas Agencias", "Resultados Agencias", "Resultados Generales",
                                                 "Cuadre de Cuentas", "Movimientos Bancarios"};
        QTest::newRow("otros") << "otros" << "Otros" << QStringList{"conex", "userx", "parax", "men_sys"}
                               << QStringList{"Conexión", "Usuarios", "Parámetros", "Mensajes"};
        QTest::newRow("parax") << "parax" << "Parámetros" << QStringList{"par_sys", "par_prn"}
                               << QStringList{"Generales", "Impresoras"};
    }
    void menuBar()
    {
        QFETCH(QString, menu);
        QFETCH(QString, menuCaption);
        QFETCH(QStringList, items);
        QFETCH(QStringList, captions);
        main_ = std::make_unique<core::MainWindow>();
        auto* m = main_->findChild<QMenu*>(menu);
        QVERIFY(m);
        QCOMPARE(m->title(), menuCaption);
        QVERIFY(m->menuAction()->isVisible());
        QStringList names, texts;
        for (QAction* a : m->actions()) {
            names << a->objectName();
            texts << a->text();
        }
        QCOMPARE(names, items);
        QCOMPARE(texts, captions);
    }

    void menuBarOrder()
    {
        main_ = std::make_unique<core::MainWindow>();
        QStringList visible;
        for (QAction* a : main_->menuBar()->actions())
            if (a->isVisible()) visible << a->objectName() + QLatin1Char('=') + a->text();
        QCOMPARE(visible, (QStringList{"archivos=Archivos", "movimientos=Movimientos", "procesos=Procesos",
                                       "reportes=Reportes", "otros=Otros", "salir=Salir"}));
        QVERIFY(!main_->item(QStringLiteral("salir"))->menu());
    }

    void popups_data()
    {
        QTest::addColumn<QString>("popup");
        QTest::addColumn<QStringList>("items");
        QTest::newRow("menuven") << "menuven"
                                 << QStringList{"ven_incluir=Incluir", "ven_modificar=Modificar", "ven_eliminar=Eliminar",
                                                "ven_plexa=Plexa", "ven_agencia=Agencia", "aqw=-", "ven_imprimir=Imprimir",
                                                "ven_buscar=Buscar", "ven_copiar=Copiar"};
        QTest::newRow("menubco") << "menubco"
                                 << QStringList{"bco_incluir=Incluir", "bco_modificar=Modificar", "bco_eliminar=Eliminar"};
        QTest::newRow("menublo") << "menublo" << QStringList{"blo_incluir=Incluir", "blo_eliminar=Eliminar"};
        QTest::newRow("menulup") << "menulup"
                                 << QStringList{"lup_histor=Histórico", "lup_cuenta=Cuenta", "lup_movim=Movimientos",
                                                "lup_depot=Depósitos", "lup_incluir=Incluir", "lup_status=Status"};
        QTest::newRow("menumbc") << "menumbc"
                                 << QStringList{"mbc_incluir=Incluir", "mbc_modificar=Modificar", "mbc_eliminar=Eliminar",
                                                "mbc_depositos=Depósitos"};
        QTest::newRow("menuusr") << "menuusr"
                                 << QStringList{"usr_incluir=Incluir", "usr_modificar=Modificar", "usr_eliminar=Eliminar",
                                                "rdf=-", "usr_permisos=Permisos"};
        QTest::newRow("menumen") << "menumen" << QStringList{"men_incluir=Incluir", "men_eliminar=Eliminar"};
        QTest::newRow("menudpo") << "menudpo" << QStringList{"dpo_procesar=Procesar", "dpo_eliminar=Eliminar"};
        QTest::newRow("menudpb") << "menudpb"
                                 << QStringList{"dpb_incluir=Incluir", "dpb_modificar=Modificar", "dpb_eliminar=Eliminar"};
    }
    void popups()
    {
        QFETCH(QString, popup);
        QFETCH(QStringList, items);
        main_ = std::make_unique<core::MainWindow>();
        QMenu* m = main_->popup(popup);
        QVERIFY(m);
        QCOMPARE(m->title(), popup);
        QVERIFY(!m->menuAction()->isVisible());  // never shown in the bar
        QStringList got;
        for (QAction* a : m->actions())
            got << a->objectName() + QLatin1Char('=') + (a->isSeparator() ? QStringLiteral("-") : a->text());
        QCOMPARE(got, items);
        for (QAction* a : m->actions()) QVERIFY(a->isEnabled() && a->isVisible());
    }

    void unknownNames()
    {
        main_ = std::make_unique<core::MainWindow>();
        QVERIFY(!main_->popup(QStringLiteral("archivos")));
        QVERIFY(!main_->popup(QStringLiteral("nada")));
        QVERIFY(!main_->item(QStringLiteral("nada")));
        // An item whose window has no handler yet does nothing (and does not crash).
        main_->item(QStringLiteral("mbc_depositos"))->trigger();
        QCOMPARE(ui::test::endCount(), 0);
    }

    void itemsCallTheirHandlers_data()
    {
        QTest::addColumn<QString>("item");
        QTest::newRow("menu bar item") << "rep_rge";
        QTest::newRow("submenu item") << "par_prn";
        QTest::newRow("popup item") << "dpo_procesar";
    }
    void itemsCallTheirHandlers()
    {
        QFETCH(QString, item);
        main_ = std::make_unique<core::MainWindow>();
        QStringList calls;
        core::registerMenuHandler(item, [&calls, item] { calls << item; });
        main_->item(item)->trigger();
        QCOMPARE(calls, QStringList{item});
    }

    void f8OpensSalesMonitor()
    {
        main_ = std::make_unique<core::MainWindow>();
        QCOMPARE(main_->item(QStringLiteral("pro_mnt"))->shortcut(), QKeySequence(Qt::Key_F8));
        int calls = 0;
        core::registerMenuHandler(QStringLiteral("pro_mnt"), [&calls] { ++calls; });
        core::groupCode = QStringLiteral("B01");  // logged in: no log-in dialog on activation
        main_->show();
        main_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main_.get()));
        QTest::keyClick(main_.get(), Qt::Key_F8);
        QCOMPARE(calls, 1);
    }

    void salirEndsAtOnce()
    {
        main_ = std::make_unique<core::MainWindow>();
        env_->connect();
        main_->item(QStringLiteral("salir"))->trigger();
        QCOMPARE(ui::test::endCount(), 1);
        QVERIFY(core::dbConnection.isOpen());  // no closing step runs
    }

    void closingClosesChildrenAndConnection()
    {
        main_ = std::make_unique<core::MainWindow>();
        env_->connect();
        core::groupCode = QStringLiteral("B01");
        auto* child = new QWidget;
        QPointer<QWidget> guard(child);
        child->setAttribute(Qt::WA_DeleteOnClose);
        main_->showChild(child);
        main_->show();
        QVERIFY(main_->close());
        QVERIFY(!core::dbConnection.isOpen());
        QTRY_VERIFY(guard.isNull());
        QCOMPARE(ui::test::endCount(), 0);
    }

    // Closing the work windows, as a log-in does first, closes a dialog open over them too.
    void closingWorkWindowsClosesDialogs()
    {
        main_ = std::make_unique<core::MainWindow>();
        main_->show();
        QDialog dialog(main_.get());
        bool closed = false;
        ui::test::queueDialogAction([&closed](QDialog* d) {
            core::MainWindow::closeWorkWindows();
            closed = !d->isVisible();
            d->reject();
        });
        ui::execDialog(&dialog);
        QVERIFY(closed);
    }

    void firstActivationShowsLogin()
    {
        main_ = std::make_unique<core::MainWindow>();
        core::MainWindow* w = main_.get();
        QString dialogName;
        bool hiddenMeanwhile = false;
        QString groupMeanwhile;
        ui::test::queueDialogAction([&](QDialog* d) {
            dialogName = d->objectName();
            hiddenMeanwhile = !w->isVisible();
            groupMeanwhile = core::groupCode;
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("b_cancelar")), Qt::LeftButton);
        });
        w->show();
        QTRY_COMPARE(dialogName, QStringLiteral("conexion"));
        QVERIFY(hiddenMeanwhile);
        QCOMPARE(groupMeanwhile, QStringLiteral("***"));
        // Closed while nobody is logged in: the program ends.
        QCOMPARE(ui::test::endCount(), 1);
        QTRY_VERIFY(w->isVisible());
        QVERIFY(w->isMaximized());
        QCOMPARE(w->pos(), QPoint(0, 0));

        // Later activations do nothing.
        w->MDIForm_Activate();
        w->hide();
        w->show();
        QTest::qWait(20);
        QCOMPARE(ui::test::unansweredDialogs(), 0);
    }

    // The deployment's TLS mode is checked before the log-in: only modes that require
    // encryption start the program; any other ends it with the message, before anything connects.
    void encryptionSettingAtStartup_data()
    {
        QTest::addColumn<bool>("written");
        QTest::addColumn<QString>("value");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("missing") << false << QString() << true;
        QTest::newRow("empty") << true << QString() << true;
        QTest::newRow("require") << true << QStringLiteral("require") << true;
        // Taken only when the installed driver can connect so.
        QTest::newRow("strict") << true << QStringLiteral("strict") << db::driverTakesEncryption(QStringLiteral("strict"));
        QTest::newRow("capitals and blanks") << true << QStringLiteral(" Require ") << true;
        QTest::newRow("off") << true << QStringLiteral("off") << false;
        QTest::newRow("request") << true << QStringLiteral("request") << false;
        QTest::newRow("no") << true << QStringLiteral("no") << false;
        QTest::newRow("garbage") << true << QStringLiteral("requiere;Encryption=off") << false;
    }
    void encryptionSettingAtStartup()
    {
        QFETCH(bool, written);
        QFETCH(QString, value);
        QFETCH(bool, accepted);
        if (written) QVERIFY(settings::setDeployment(QStringLiteral("db_encryption"), value));
        main_ = std::make_unique<core::MainWindow>();
        QString dialogName;
        ui::test::queueDialogAction([&](QDialog* d) {
            dialogName = d->objectName();
            d->reject();
        });
        main_->MDIForm_Activate();
        if (accepted) {
            QCOMPARE(dialogName, QStringLiteral("conexion"));
            QCOMPARE(testenv::messageTexts(), QStringList());
        } else {
            // A mode that lowers nothing but the installed driver cannot connect with is named
            // as such; anything else is not a mode at all.
            const QString why = db::isRequiredEncryption(value.trimmed().toLower())
                ? QStringLiteral("no se puede usar: el controlador ODBC instalado no admite ese modo de cifrado. Use require.")
                : QStringLiteral("no es válida: la conexión con el servidor solo admite require o strict.");
            EXPECT_ONE_MESSAGE(QStringLiteral("La configuración db_encryption = \"%1\" %2 El programa no se inicia.")
                                   .arg(value.trimmed(), why),
                               ui::Icon::Critical);
            QCOMPARE(ui::test::lastEndCode(), 1);
            QCOMPARE(dialogName, QString());  // no log-in, so nothing connected
            QVERIFY(!core::dbConnection.isOpen());
        }
        QCOMPARE(ui::test::endCount(), 1);  // refused, or the log-in closed without logging in
    }

    // A work window opened while the one in front is maximised opens maximised, and covers
    // the whole client area wherever it placed itself and whatever size it gave itself: its
    // frame stands at the area's corner, as large as the area, and none of the windows behind
    // it shows through.
    void maximisedWindowFillsTheClientArea_data()
    {
        QTest::addColumn<QSize>("size");  // the size the window gives itself; none: its layout's
        QTest::addColumn<QPoint>("place");  // in twips
        QTest::addColumn<bool>("focused");  // a box of it took the focus as it loaded
        QTest::newRow("placed, own size") << QSize(600, 400) << QPoint(450, 700) << false;
        QTest::newRow("placed, layout's size") << QSize() << QPoint(450, 700) << false;
        QTest::newRow("taller than the area below its place") << QSize(900, 1400) << QPoint(1200, 3000) << false;
        QTest::newRow("focused, own size") << QSize(600, 400) << QPoint(450, 700) << true;
        QTest::newRow("focused, layout's size") << QSize() << QPoint(450, 700) << true;
    }
    void maximisedWindowFillsTheClientArea()
    {
        QFETCH(QSize, size);
        QFETCH(QPoint, place);
        QFETCH(bool, focused);
        main_ = std::make_unique<core::MainWindow>();
        core::groupCode = QStringLiteral("B01");  // logged in: no log-in dialog on activation
        main_->resize(1280, 800);
        main_->show();
        main_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main_.get()));
        const auto open = [](const QColor& colour, const QSize& own, const QPoint& at, bool focus = false) {
            auto* w = new QWidget;
            w->setAttribute(Qt::WA_DeleteOnClose);
            w->setAutoFillBackground(true);
            QPalette palette = w->palette();
            palette.setColor(QPalette::Window, colour);
            w->setPalette(palette);
            auto* layout = new QVBoxLayout(w);
            layout->addWidget(new QLabel(QStringLiteral("Salir")));
            auto* box = new QLineEdit;
            box->setStyleSheet(QStringLiteral("background: blue; border: none"));
            layout->addWidget(box);
            if (focus) box->setFocus();
            if (own.isValid()) w->resize(own);
            core::placeWindow(w, at.x(), at.y());
            core::showWorkWindow(w);
            return qobject_cast<QMdiSubWindow*>(w->parentWidget());
        };
        QMdiArea* area = main_->mdiArea();
        QMdiSubWindow* first = open(Qt::red, QSize(500, 300), QPoint(0, 0));
        QVERIFY(first);
        first->showMaximized();  // the user maximises it
        QMdiSubWindow* second = open(Qt::green, QSize(500, 300), QPoint(1500, 1500));
        QMdiSubWindow* last = open(Qt::blue, size, place, focused);
        QVERIFY(second && last);
        QCOMPARE(area->activeSubWindow(), last);
        QTRY_VERIFY(last->isMaximized());
        QTRY_COMPARE(last->geometry(), area->viewport()->rect());
        QCOMPARE(last->widget()->size(), area->viewport()->size());

        // Painted whole over the others: every pixel of the client area is the last window's.
        const QImage shot = main_->grab().toImage();
        grabTo(main_.get(), QStringLiteral("maximised_") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
        const QRect client(area->viewport()->mapTo(main_.get(), QPoint(0, 0)), area->viewport()->size());
        const QRgb blue = QColor(Qt::blue).rgb();
        int others = 0;
        for (int y = client.top(); y <= client.bottom(); ++y)
            for (int x = client.left(); x <= client.right(); ++x) {
                const QRgb p = shot.pixel(x, y);
                if (p == QColor(Qt::red).rgb() || p == QColor(Qt::green).rgb()) ++others;
            }
        QCOMPARE(others, 0);
        QVERIFY(shot.pixel(client.topLeft() + QPoint(2, 2)) == blue);
        QVERIFY(shot.pixel(client.bottomRight() - QPoint(2, 2)) == blue);

        // Opened again from its menu item, it stays maximised in front.
        core::showWorkWindow(last->widget());
        QVERIFY(last->isMaximized());
        QCOMPARE(last->geometry(), area->viewport()->rect());

        // Restored, it stands where it placed itself.
        last->showNormal();
        QCOMPARE(last->pos(), QPoint(core::px(place.x()), core::px(place.y())));
        if (size.isValid() && size.height() < area->viewport()->height() - last->y())
            QCOMPARE(last->widget()->size(), size);
        grabTo(main_.get(), QStringLiteral("restored_") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));

        // Minimised, it comes back when it is opened again.
        last->showMinimized();
        core::showWorkWindow(last->widget());
        QVERIFY(!last->isMinimized());
        QCOMPARE(area->activeSubWindow(), last);
    }

    // Restored from maximised, the main window's frame, title bar included, lies wholly on
    // the screen: where it stood before when that is on the screen, else in the middle of the
    // screen's available area, made smaller when it does not fit.
    void restoredFrameOnScreen_data() { testenv::restorePlaceRows(); }
    void restoredFrameOnScreen()
    {
        QFETCH(QPointF, place);
        QFETCH(QSizeF, size);
        QFETCH(bool, kept);
        main_ = testenv::mainWindowAt(place, size);
        const QRect room = main_->screen()->availableGeometry();
        QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
        const QRect before = main_->frameGeometry();

        main_->showMaximized();
        QTRY_VERIFY(main_->isMaximized());
        main_->showNormal();
        QTRY_VERIFY(!main_->isMaximized());
        if (kept) {
            QTRY_COMPARE(main_->frameGeometry(), before);
            runPosted(main_.get());  // nothing moves it afterwards
            QCOMPARE(main_->frameGeometry(), before);
            return;
        }
        // Restored (not at the maximised frame) and on the screen.
        QTRY_VERIFY(main_->frameGeometry() != room && room.contains(main_->frameGeometry()));
        runPosted(main_.get());
        QVERIFY(testenv::centredIn(main_->frameGeometry(), room));
    }

    // After the log-in the window is maximised; restored, its frame stands at left 0, top 0,
    // wholly on the screen, title bar included.
    void restoredAfterLogInOnScreen()
    {
        settings::setDeployment(QStringLiteral("bootstrap_password"), QString::fromLatin1(server::demo::kPassword));
        saveSetting(QStringLiteral("cox_serv"), QStringLiteral("127.1.1.1"));
        saveSetting(QStringLiteral("cox_port"), QString::fromLatin1(server::demo::kPort));
        main_ = std::make_unique<core::MainWindow>();
        ui::test::queueDialogAction([](QDialog* d) {
            auto* login = qobject_cast<core::conexion*>(d);
            QVERIFY(login);
            testenv::logInAsDemoUser(login);
        });
        main_->show();
        QTRY_COMPARE(core::groupCode, QString::fromLatin1(server::demo::kGroupCode));
        QTRY_VERIFY(main_->isVisible() && main_->isMaximized());
        QCOMPARE(testenv::messageTexts(), QStringList());
        const QRect room = main_->screen()->availableGeometry();
        QTRY_COMPARE(main_->frameGeometry(), room);
        grabTo(main_.get(), QStringLiteral("main_after_login_maximised"));

        main_->showNormal();
        QTRY_VERIFY(!main_->isMaximized());
        // Restored (not at the maximised frame) at left 0, top 0, the title bar's room above the
        // client area.
        QTRY_VERIFY(main_->frameGeometry() != room && main_->frameGeometry().topLeft() == room.topLeft());
        runPosted(main_.get());
        QCOMPARE(main_->frameGeometry().topLeft(), room.topLeft());
        QVERIFY(room.contains(main_->frameGeometry()));
        QVERIFY(main_->geometry().top() > room.top());
        grabTo(main_.get(), QStringLiteral("main_after_login_restored"));

        // Maximised again and restored again: the same place.
        const QRect restored = main_->frameGeometry();
        main_->showMaximized();
        QTRY_VERIFY(main_->isMaximized());
        main_->showNormal();
        QTRY_COMPARE(main_->frameGeometry(), restored);
        runPosted(main_.get());
        QCOMPARE(main_->frameGeometry(), restored);
    }

    void conexionFromMenuWhileLoggedIn()
    {
        main_ = std::make_unique<core::MainWindow>();
        core::groupCode = QStringLiteral("B01");
        core::loginUser = QStringLiteral("ANA");
        QString focusName;
        ui::test::queueDialogAction([&](QDialog* d) {
            focusName = d->focusWidget() ? d->focusWidget()->objectName() : QString();
            d->reject();  // the close box or Escape
        });
        main_->item(QStringLiteral("conex"))->trigger();
        QCOMPARE(focusName, QStringLiteral("tx_clav"));
        QCOMPARE(core::groupCode, QStringLiteral("B01"));
        QCOMPARE(ui::test::endCount(), 0);
    }

private:
    std::unique_ptr<testenv::Env> env_;
    std::unique_ptr<core::MainWindow> main_;
};

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
