#include "core/mainwindow.h"

#include "core/conexion.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/heartbeat.h"
#include "core/icon.h"
#include "core/look.h"
#include "core/startup.h"
#include "core/windows.h"
#include "platform/ui/handoff.h"
#include "platform/ui/ui.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>
#include <QTimer>

namespace core {

namespace {
MainWindow* g_main = nullptr;

// One row of the menu bar or of a popup menu: an item's name and caption; a caption "-"
// is a separator line.
struct ItemDef {
    const char* name;
    const char* caption;
};
struct MenuDef {
    const char* name;
    const char* caption;
    std::vector<ItemDef> items;
};

const std::vector<MenuDef>& menuBarDefs()
{
    static const std::vector<MenuDef> defs = {
        {"archivos", "Archivos", {{"act_ven", "Agencias"}, {"act_bco", "Cuentas Bancarias"}}},
        {"movimientos", "Movimientos",
         {{"mov_blo", "Bloqueos"}, {"mov_prm", "Números Premiados"}, {"mov_lup", "Cuadre de Cuentas"},
          {"mov_bco", "Movimientos Bancarios"}, {"mov_dpb", "Depósitos Banca"}}},
        {"procesos", "Procesos", {{"pro_mnt", "Ventas en Línea"}}},
        {"reportes", "Reportes",
         {{"rep_vtq", "Ventas Agencias"}, {"rep_rve", "Resultados Agencias"}, {"rep_rge", "Resultados Generales"},
          {"rep_lup", "Cuadre de Cuentas"}, {"rep_bco", "Movimientos Bancarios"}}},
        // "Otros" is built by hand: it holds the submenu "Parámetros".
    };
    return defs;
}

const std::vector<MenuDef>& popupDefs()
{
    static const std::vector<MenuDef> defs = {
        {"menuven", "menuven",
         {{"ven_incluir", "Incluir"}, {"ven_modificar", "Modificar"}, {"ven_eliminar", "Eliminar"},
          {"ven_plexa", "Plexa"}, {"ven_agencia", "Agencia"}, {"aqw", "-"}, {"ven_imprimir", "Imprimir"},
          {"ven_buscar", "Buscar"}, {"ven_copiar", "Copiar"}}},
        {"menubco", "menubco", {{"bco_incluir", "Incluir"}, {"bco_modificar", "Modificar"}, {"bco_eliminar", "Eliminar"}}},
        {"menublo", "menublo", {{"blo_incluir", "Incluir"}, {"blo_eliminar", "Eliminar"}}},
        {"menulup", "menulup",
         {{"lup_histor", "Histórico"}, {"lup_cuenta", "Cuenta"}, {"lup_movim", "Movimientos"},
          {"lup_depot", "Depósitos"}, {"lup_incluir", "Incluir"}, {"lup_status", "Status"}}},
        {"menumbc", "menumbc",
         {{"mbc_incluir", "Incluir"}, {"mbc_modificar", "Modificar"}, {"mbc_eliminar", "Eliminar"},
          {"mbc_depositos", "Depósitos"}}},
        {"menuusr", "menuusr",
         {{"usr_incluir", "Incluir"}, {"usr_modificar", "Modificar"}, {"usr_eliminar", "Eliminar"}, {"rdf", "-"},
          {"usr_permisos", "Permisos"}}},
        {"menumen", "menumen", {{"men_incluir", "Incluir"}, {"men_eliminar", "Eliminar"}}},
        {"menudpo", "menudpo", {{"dpo_procesar", "Procesar"}, {"dpo_eliminar", "Eliminar"}}},
        {"menudpb", "menudpb", {{"dpb_incluir", "Incluir"}, {"dpb_modificar", "Modificar"}, {"dpb_eliminar", "Eliminar"}}},
    };
    return defs;
}

QMenu* makeMenu(QWidget* parent, const QString& name, const QString& caption)
{
    auto* m = new QMenu(caption, parent);
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    return m;
}

// Every item hands its choice to the handler its subsystem registered under the item's
// name; an item whose window does not exist yet does nothing.
QAction* addItem(QMenu* menu, const ItemDef& def)
{
    const QString name = QString::fromUtf8(def.name);
    QAction* a = nullptr;
    if (qstrcmp(def.caption, "-") == 0) {
        a = menu->addSeparator();
    } else {
        a = menu->addAction(QString::fromUtf8(def.caption));
        QObject::connect(a, &QAction::triggered, a, [name] { invokeMenuHandler(name); });
    }
    a->setObjectName(name);
    return a;
}

// core's own items: a new log-in, and the end of the program without any closing step.
const MenuRegistrar regConex(QStringLiteral("conex"), [] { showLoginDialog(MainWindow::instance()); });
const MenuRegistrar regSalir(QStringLiteral("salir"), [] { ui::endProgram(0); });
} // namespace

MainWindow::MainWindow(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("main"));
    setWindowTitle(QStringLiteral("Plexa"));
    // Its close ends the program; while a call waits it acts at once.
    ui::endsProgram(this);
    applyProgramIcon();
    mdi_ = new QMdiArea(this);
    mdi_->setObjectName(QStringLiteral("mdiArea"));
    mdi_->setBackground(QBrush(QColor(64, 64, 64)));
    setCentralWidget(mdi_);

    timers = new QTimer(this);
    timers->setObjectName(QStringLiteral("timers"));
    timers->setInterval(60000);
    connect(timers, &QTimer::timeout, this, &timers_Timer);

    buildMenus();
    g_main = this;
    setCaptionHandler([this] { main_caption(); });
    MDIForm_Load();
}

MainWindow::~MainWindow()
{
    if (g_main == this) {
        g_main = nullptr;
        setCaptionHandler(nullptr);
    }
}

MainWindow* MainWindow::instance() { return g_main; }

void MainWindow::buildMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    for (const auto& def : menuBarDefs()) {
        QMenu* m = makeMenu(this, QString::fromUtf8(def.name), QString::fromUtf8(def.caption));
        for (const auto& item : def.items) addItem(m, item);
        bar->addMenu(m);
    }
    item(QStringLiteral("pro_mnt"))->setShortcut(QKeySequence(Qt::Key_F8));

    QMenu* otros = makeMenu(this, QStringLiteral("otros"), QStringLiteral("Otros"));
    addItem(otros, {"conex", "Conexión"});
    addItem(otros, {"userx", "Usuarios"});
    QMenu* parax = makeMenu(otros, QStringLiteral("parax"), QStringLiteral("Parámetros"));
    addItem(parax, {"par_sys", "Generales"});
    addItem(parax, {"par_prn", "Impresoras"});
    otros->addMenu(parax);
    addItem(otros, {"men_sys", "Mensajes"});
    bar->addMenu(otros);

    QAction* salir = bar->addAction(QStringLiteral("Salir"));
    salir->setObjectName(QStringLiteral("salir"));
    ui::endsProgram(salir);
    connect(salir, &QAction::triggered, salir, [] { invokeMenuHandler(QStringLiteral("salir")); });

    // The popup menus are menu titles that never show in the bar; list windows pop them up.
    for (const auto& def : popupDefs()) {
        QMenu* m = makeMenu(this, QString::fromUtf8(def.name), QString::fromUtf8(def.caption));
        for (const auto& item : def.items) addItem(m, item);
        bar->addMenu(m);
        m->menuAction()->setVisible(false);
    }
}

QMenu* MainWindow::popup(const QString& name) const
{
    for (const auto& def : popupDefs())
        if (name == QLatin1String(def.name)) return findChild<QMenu*>(name);
    return nullptr;
}

QAction* MainWindow::item(const QString& name) const
{
    const auto all = findChildren<QAction*>(name);
    for (QAction* a : all)
        if (!a->menu()) return a;  // the item itself, not a menu title of the same name
    return nullptr;
}

void MainWindow::MDIForm_Load()
{
    // Off the screen until the log-in has succeeded.
    move(px(20000), px(20000));
    loadStartupValues();
}

void MainWindow::startUp()
{
    show();
    ui::later(this, [this] { MDIForm_Activate(); });
}

void MainWindow::MDIForm_Activate()
{
    if (!groupCode.isEmpty()) return;
    hide();
    groupCode = QStringLiteral("***");
    // A deployment that would lower the connection's protection ends the program before
    // anything connects.
    if (const QString refused = deploymentRefusal(); !refused.isEmpty()) {
        ui::message(refused, ui::Icon::Critical);
        ui::endProgram(1);
        return;
    }
    showLoginDialog(this);  // closing it without a log-in ends the program
    move(0, 0);  // the frame's place, as for every move of a window
    // The place a restore brings it back to, at the size it has now: a window system may
    // restore it where it stood before the log-in, off the screen, or with its client area
    // rather than its frame at the corner, the title bar above the screen. Hidden, its frame
    // may not be known yet.
    placeAt_ = QPoint(0, 0);
    placeSize_ = size();
    setWindowState(windowState() | Qt::WindowMaximized);
    show();
    // Where the window system shows it in the normal state after all.
    ui::later(this, [this] { keepOnScreen(); });
}

namespace {
constexpr Qt::WindowStates kNotNormal = Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen;

bool onAScreen(const QRect& frame)
{
    for (const QScreen* s : QGuiApplication::screens())
        if (s->availableGeometry().contains(frame)) return true;
    return false;
}
} // namespace

void MainWindow::changeEvent(QEvent* e)
{
    QMainWindow::changeEvent(e);
    if (e->type() != QEvent::WindowStateChange) return;
    restoring_ = (static_cast<QWindowStateChangeEvent*>(e)->oldState() & kNotNormal) && !(windowState() & kNotNormal);
    // Some window systems give the restored geometry with the new state, others after it.
    placeOnResize_ = restoring_ && size() == maximisedSize_;
    if (restoring_) ui::later(this, [this] { keepOnScreen(); });
}

void MainWindow::moveEvent(QMoveEvent* e)
{
    QMainWindow::moveEvent(e);
    keepPlace();
}

void MainWindow::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    if (windowState() & Qt::WindowMaximized) maximisedSize_ = size();
    if (placeOnResize_ && !(windowState() & kNotNormal)) {
        placeOnResize_ = false;
        ui::later(this, [this] { keepOnScreen(); });
    }
    keepPlace();
}

void MainWindow::keepPlace()
{
    if (!isVisible() || restoring_ || (windowState() & kNotNormal)) return;
    placeAt_ = frameGeometry().topLeft();
    placeSize_ = size();
}

void MainWindow::placeFrame(const QPoint& at, const QSize& client, const QMargins& borders)
{
    // setGeometry() places the client area, so the frame's corner is moved in by its borders.
    // One request: a move and a resize apart would each be answered on its own, and the
    // first answer would show a place that is neither the old nor the new one.
    setGeometry(QRect(at + QPoint(borders.left(), borders.top()), client));
}

void MainWindow::keepOnScreen()
{
    if (!isVisible() || (windowState() & kNotNormal) || placeOnResize_) return;
    restoring_ = false;
    // By the frame, title bar included.
    const QRect frame = frameGeometry();
    if (onAScreen(frame)) {
        keepPlace();
        return;
    }
    const QRect client = geometry();
    const QMargins borders(client.left() - frame.left(), client.top() - frame.top(), frame.right() - client.right(),
                           frame.bottom() - client.bottom());
    if (placeSize_.isValid() && onAScreen(QRect(placeAt_, placeSize_.grownBy(borders)))) {
        placeFrame(placeAt_, placeSize_, borders);
        return;
    }
    const QScreen* s = QGuiApplication::screenAt(frame.center());
    if (!s) s = screen();
    if (!s) return;
    const QRect room = s->availableGeometry();
    const QSize whole = frame.size().boundedTo(room.size());
    placeFrame(QPoint(room.x() + (room.width() - whole.width()) / 2, room.y() + (room.height() - whole.height()) / 2),
               whole.shrunkBy(borders), borders);
}

void MainWindow::MDIForm_Unload()
{
    cerrar_cox();  // not refused: closeEvent lets no request under way reach this
}

bool MainWindow::event(QEvent* e)
{
    if (e->type() == QEvent::WindowActivate && groupCode.isEmpty())
        ui::later(this, [this] { MDIForm_Activate(); });
    return QMainWindow::event(e);
}

void MainWindow::closeEvent(QCloseEvent* e)
{
    // A request that waits for the server ends with the program, cancelled: the windows'
    // closing steps would need the connection it holds.
    if (ui::handingOff()) {
        e->ignore();
        ui::endProgram(0);
        return;
    }
    // Inside the wait of a request under way the program cannot end under it: its windows
    // and the connection stay.
    if (connectionHeld()) {
        e->ignore();
        return;
    }
    // The child windows run their own closing steps first.
    mdi_->closeAllSubWindows();
    MDIForm_Unload();
    e->accept();
}

QString MainWindow::captionText()
{
    const QString base = QStringLiteral("Plexa v") + versionNumber.trimmed() + versionBuild.trimmed();
    if (groupCode == QLatin1String("***") || connectionLost != 0) return base + QStringLiteral(" Sin Conexión");
    QString name = groupName;
    if (groupName.trimmed().isEmpty()) name = QString(dataCode).remove(QLatin1Char('$'));
    QString marker;
    // The log-in never takes a scale of 0 or less, so the ratio is always defined.
    const double r = SYSTEM_MOD > 0 ? JUGADA_SYS / SYSTEM_MOD : 1.0;
    if (r > 1)
        marker = (r >= 10 && r <= 100) ? QStringLiteral(" (P) ") : QStringLiteral(" ");
    else
        marker = dataCode.contains(QLatin1Char('$')) ? QStringLiteral(" ($) ") : QStringLiteral(" (B) ");
    return base + QStringLiteral(" - ") + name + marker + brandText;
}

void MainWindow::main_caption()
{
    setWindowTitle(captionText());
    const bool lost = groupCode == QLatin1String("***") || connectionLost != 0;
    if (!lost && !timers->isActive()) timers->start();
}

void MainWindow::showChild(QWidget* window, Opening opening)
{
    const bool fixed = hasFixedFrame(window);
    const bool normalOnly = fixed || opening == Opening::Normal;
    for (QMdiSubWindow* sub : mdi_->subWindowList()) {
        if (sub->widget() == window) {
            // A minimised window comes back; a maximised one stays maximised, unless it opens
            // in the normal state.
            if (sub->isMinimized() || (normalOnly && sub->isMaximized()))
                sub->showNormal();
            else
                sub->show();
            mdi_->setActiveSubWindow(sub);
            if (normalOnly && sub->isMaximized()) sub->showNormal();
            reactivateWorkWindow(window);
            return;
        }
    }
    // The frame takes the place the window gave itself (its Left and Top in the client area).
    // A window that gave itself a size keeps it, else it takes the size its layout asks.
    const QPoint at = window->pos();
    const QSize wanted = window->testAttribute(Qt::WA_Resized) ? window->size() : QSize();
    QMdiSubWindow* sub = mdi_->addSubWindow(window);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    keepFocusThroughStates(sub);
    if (fixed)
        sub->setWindowFlags(Qt::SubWindow | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                            | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    // The area maximises a window that opens while the one in front is maximised, as it adds
    // it or as it shows it. Such a frame is placed and sized as a normal one first, where a
    // restore brings it back, and maximised last: a maximised frame moved or sized stands off
    // the client area's corner, cut at the right, with the windows behind it showing above and
    // left of it.
    bool maximised = false;
    const auto unmaximise = [&] {
        if (!sub->isMaximized()) return;
        maximised = true;
        sub->setWindowState(sub->windowState() & ~Qt::WindowMaximized);
    };
    unmaximise();
    sub->move(at);
    sub->show();
    unmaximise();
    if (wanted.isValid()) sub->resize(wanted + (sub->size() - sub->contentsRect().size()));
    // A window taller than the client area below its place is shortened to fit; its list
    // then scrolls.
    const int room = mdi_->viewport()->height() - sub->y();
    if (sub->height() > room && !fixed) sub->resize(sub->width(), std::max(room, sub->minimumSizeHint().height()));
    if (fixed) sub->setFixedSize(sub->size());
    if (maximised && !normalOnly) sub->showMaximized();
    mdi_->setActiveSubWindow(sub);
    // Made active while the one in front is maximised, the area maximises it again.
    if (normalOnly && sub->isMaximized()) sub->showNormal();
}

void MainWindow::closeWorkWindows(QWidget* keep)
{
    if (g_main) g_main->mdi_->closeAllSubWindows();
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w == g_main || w == keep || qobject_cast<QMenu*>(w)) continue;
        const Qt::WindowType type = w->windowType();
        if (type != Qt::Window && type != Qt::Dialog && type != Qt::Tool) continue;
        if (keep && w->isAncestorOf(keep)) continue;
        w->close();
    }
}

} // namespace core
