// The menu permissions of a user, opened from the user list: the catalogue by the user's
// kind, the stored locks as unticked rows, the save replacing the set whole or not at all,
// and the next log-in locking the menu items.
#include "users/permisos.h"
#include "users/usuarios.h"
#include "core/conexion.h"
#include "core/look.h"
#include "platform/settings.h"
#include "usersfixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStyleOptionTitleBar>

using namespace userstest;
using users::permisos;
using users::usuarios;

namespace {
const QStringList kOfficeCodes = {"102", "103", "200", "201", "202", "203", "204", "301",
                                  "401", "402", "403", "404", "405", "503", "504"};

// How much of a window's caption a frame of the window's width shows: the toolkit's own title
// bar with an icon and minimize, maximize and close buttons, the caption bold and centred on
// the bar. Empty when it shows whole, else the widths that do not fit.
QString titleShortfall(const QWidget* window)
{
    QStyleOptionTitleBar bar;
    bar.initFrom(window);
    bar.text = window->windowTitle();
    bar.titleBarFlags = Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                        | Qt::WindowCloseButtonHint;
    bar.subControls = QStyle::SC_All;
    bar.rect = QRect(0, 0, window->width(), window->style()->pixelMetric(QStyle::PM_TitleBarHeight, &bar, window));
    const QRect label = window->style()->subControlRect(QStyle::CC_TitleBar, &bar, QStyle::SC_TitleBarLabel, window);
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);
    const int text = QFontMetrics(font).horizontalAdvance(bar.text);
    const int left = (bar.rect.width() - text) / 2;
    if (left >= label.left() && left + text <= label.left() + label.width()) return QString();
    return QStringLiteral("caption %1 px from %2, room %3 px from %4").arg(text).arg(left).arg(label.width()).arg(label.left());
}
} // namespace

class TestPermisos : public QObject {
    Q_OBJECT
    Fixture fx_;

    QStringList stored(const QString& login)
    {
        return column(fx_.server(), "SELECT code FROM user_menu_locks WHERE login = ? ORDER BY rowid", {login});
    }

    // Opens the permissions of a user from the list; `inside` acts in the window, which it
    // must close.
    void permissionsOf(const QString& login, const std::function<void(permisos*)>& inside)
    {
        usuarios* w = fx_.open<usuarios>(QStringLiteral("userx"));
        QVERIFY(w);
        QVERIFY(clickRow(w->lista, 0, login));
        ui::test::queueDialogAction([&](QDialog* d) { inside(qobject_cast<permisos*>(d)); });
        QTest::mouseClick(w->b_permiso, Qt::LeftButton);
        QCOMPARE(ui::test::unansweredDialogs(), 0);
    }

private slots:
    void init() { fx_.start(); }
    void cleanup() { fx_.stop(); }

    void officeUserWithoutLocks()
    {
        fx_.server().clearCounters();
        QString caption;
        QList<bool> shown;
        QStringList captions;
        int width = 0;
        permissionsOf(QStringLiteral("CONTADOR"), [&](permisos* p) {
            caption = p->windowTitle();
            shown = ticks(p->lista);
            captions = columnTexts(p->lista, 0);
            width = p->lista->columnWidth(0);
            QTest::mouseClick(p->b_aceptar, Qt::LeftButton);
        });
        QCOMPARE(caption, QStringLiteral("Permisos - Usuario: CONTADOR (Plexa)"));
        QCOMPARE(shown, QList<bool>(15, true));
        QCOMPARE(captions, core::groupMenuCaptions);
        QCOMPARE(captions.first(), QStringLiteral("Archivos - Agencias"));
        QCOMPARE(width, core::px(4170));
        QCOMPARE(fx_.server().executions(QStringLiteral("delmap")), 1);
        QCOMPARE(fx_.server().executions(QStringLiteral("actmap")), 0);
        QVERIFY(stored(QStringLiteral("CONTADOR")).isEmpty());
    }

    // The caption names the user; the window is wide enough to show it whole, and the list
    // and its buttons keep their sizes.
    void captionShowsWhole_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<QString>("caption");
        QTest::newRow("office user") << "ADMIN" << "Permisos - Usuario: ADMIN (Plexa)";
        QTest::newRow("longest office login") << "SUPERVISOR" << "Permisos - Usuario: SUPERVISOR (Plexa)";
        QTest::newRow("cash register") << "BENDICION1" << "Permisos - Usuario: BENDICION1 (Agencia)";
    }
    void captionShowsWhole()
    {
        QFETCH(QString, login);
        QFETCH(QString, caption);
        QString title, shortfall;
        QSize list, button;
        int gap = -1;
        permissionsOf(login, [&](permisos* p) {
            if (QTest::qWaitForWindowExposed(p)) {
                title = p->windowTitle();
                shortfall = titleShortfall(p);
                list = p->lista->size();
                button = p->b_cancelar->size();
                gap = p->b_cancelar->geometry().right() - p->lista->geometry().right();
                testenv::grabTo(p, QStringLiteral("permisos-") + login);
            }
            p->reject();
        });
        QCOMPARE(title, caption);
        QVERIFY2(shortfall.isEmpty(), qPrintable(shortfall));
        QCOMPARE(list, QSize(core::px(4500), core::px(2640)));
        QCOMPARE(button, QSize(core::px(1200), core::px(380)));
        QCOMPARE(gap, 0);  // the buttons end where the list ends
    }

    void agencyUserWithTwoLocks()
    {
        exec(fx_.server(), "INSERT INTO user_menu_locks (login, code) VALUES ('FORTUNA1', '503'), ('FORTUNA1', '301')");
        QString caption;
        QList<bool> shown;
        QStringList captions;
        int width = 0;
        permissionsOf(QStringLiteral("FORTUNA1"), [&](permisos* p) {
            caption = p->windowTitle();
            shown = ticks(p->lista);
            captions = columnTexts(p->lista, 0);
            width = p->lista->columnWidth(0);
            if (focusBox(p->lista)) QTest::keyClick(p->lista, Qt::Key_Return);  // Enter is "Aceptar"
            if (p->isVisible()) p->reject();
        });
        QCOMPARE(caption, QStringLiteral("Permisos - Usuario: FORTUNA1 (Agencia)"));
        QCOMPARE(shown, (QList<bool>{true, true, false, true, true, true, true, true, true, false}));
        QCOMPARE(captions.at(2), QStringLiteral("Procesos - Pago de Tickets"));
        QCOMPARE(captions.at(9), QStringLiteral("Otros - Claves"));
        QCOMPARE(width, core::px(4430));
        // Written again in list order.
        QCOMPARE(stored(QStringLiteral("FORTUNA1")), (QStringList{"301", "503"}));
    }

    void untickingEveryRowLocksEveryMenu()
    {
        permissionsOf(QStringLiteral("CONTADOR"), [&](permisos* p) {
            for (int i = p->lista->topLevelItemCount() - 1; i >= 0; --i) clickTick(p->lista, p->lista->topLevelItem(i));
            QTest::mouseClick(p->b_aceptar, Qt::LeftButton);
        });
        QCOMPARE(stored(QStringLiteral("CONTADOR")), kOfficeCodes);
    }

    void codesOfNoEntryAreDropped()
    {
        // "302" is a menu of the agency program only; "103" stored twice shows once.
        exec(fx_.server(), "INSERT INTO user_menu_locks (login, code) VALUES ('CONTADOR', '302'), ('CONTADOR', '103')");
        QList<bool> shown;
        permissionsOf(QStringLiteral("CONTADOR"), [&](permisos* p) {
            shown = ticks(p->lista);
            QTest::mouseClick(p->b_aceptar, Qt::LeftButton);
        });
        QList<bool> expected(15, true);
        expected[1] = false;
        QCOMPARE(shown, expected);
        QCOMPARE(stored(QStringLiteral("CONTADOR")), QStringList{"103"});
    }

    void headerAndCancelChangeNothing()
    {
        const QStringList before = stored(QStringLiteral("AUDITOR"));
        QList<bool> afterHeader, loaded;
        permissionsOf(QStringLiteral("AUDITOR"), [&](permisos* p) {
            loaded = ticks(p->lista);
            clickHeader(p->lista, 0);
            afterHeader = ticks(p->lista);
            clickTick(p->lista, p->lista->topLevelItem(5));
            QTest::mouseClick(p->b_cancelar, Qt::LeftButton);
        });
        QCOMPARE(afterHeader, loaded);
        QCOMPARE(fx_.server().executions(QStringLiteral("delmap")), 0);
        QCOMPARE(stored(QStringLiteral("AUDITOR")), before);
    }

    void aFailedWriteKeepsTheStoredSet()
    {
        const QStringList before = stored(QStringLiteral("AUDITOR"));
        QCOMPARE(before, (QStringList{"102", "103", "503"}));
        // The second code written fails on the server.
        exec(fx_.server(), "CREATE TEMP TRIGGER fail_second BEFORE INSERT ON user_menu_locks WHEN NEW.code = '103' "
                           "BEGIN SELECT RAISE(ABORT, 'disk full'); END");
        permissionsOf(QStringLiteral("AUDITOR"), [&](permisos* p) {
            clickTick(p->lista, p->lista->topLevelItem(2));  // 200 too: 102, 103, 200, 503 to write
            QTest::mouseClick(p->b_aceptar, Qt::LeftButton);
        });
        QCOMPARE(fx_.server().executions(QStringLiteral("actmap")), 2);
        QCOMPARE(core::connectionLost, 1);
        QCOMPARE(stored(QStringLiteral("AUDITOR")), before);
    }

    void aListThatDidNotLoadSavesNothing()
    {
        const QStringList before = stored(QStringLiteral("AUDITOR"));
        fx_.server().failProcedure(QStringLiteral("getmap"));
        int rows = -1, width = 0;
        permissionsOf(QStringLiteral("AUDITOR"), [&](permisos* p) {
            rows = p->lista->topLevelItemCount();
            width = p->lista->columnWidth(0);
            fx_.server().clearFaults();  // the server answers again by the time "Aceptar" is pressed
            QTest::mouseClick(p->b_aceptar, Qt::LeftButton);
        });
        QCOMPARE(rows, 0);
        QCOMPARE(width, core::px(4430));
        QCOMPARE(fx_.server().executions(QStringLiteral("delmap")), 0);
        QCOMPARE(fx_.server().executions(QStringLiteral("actmap")), 0);
        QCOMPARE(stored(QStringLiteral("AUDITOR")), before);
    }

    void nextLogInLocksTheMenus()
    {
        permissionsOf(QStringLiteral("CONTADOR"), [&](permisos* p) {
            clickTick(p->lista, p->lista->topLevelItem(1));   // 103 Cuentas Bancarias
            clickTick(p->lista, p->lista->topLevelItem(13));  // 503 Usuarios
            QTest::mouseClick(p->b_aceptar, Qt::LeftButton);
        });
        QCOMPARE(stored(QStringLiteral("CONTADOR")), (QStringList{"103", "503"}));

        settings::setDeployment(QStringLiteral("bootstrap_password"), QString::fromLatin1(server::demo::kPassword));
        core::cox_serv = QStringLiteral("127.1.1.1");  // the demo installation's server
        core::cox_port = QString::fromLatin1(server::demo::kPort);
        core::conexion dialog(fx_.main.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowActive(&dialog));
        dialog.tx_user->setText(QStringLiteral("CONTADOR"));
        dialog.tx_clav->setText(QStringLiteral("CUENTAS1"));
        dialog.tx_dtbs->setEditText(QString::fromLatin1(server::demo::kDataCode));
        QTest::mouseClick(dialog.b_conectar, Qt::LeftButton);
        QCOMPARE(core::loginUser, QStringLiteral("CONTADOR"));
        QVERIFY(!fx_.main->item(QStringLiteral("act_bco"))->isEnabled());
        QVERIFY(!fx_.main->item(QStringLiteral("userx"))->isEnabled());
        QVERIFY(fx_.main->item(QStringLiteral("act_ven"))->isEnabled());
        QVERIFY(fx_.main->item(QStringLiteral("men_sys"))->isEnabled());
    }
};

QTEST_MAIN(TestPermisos)
#include "tst_permisos.moc"
