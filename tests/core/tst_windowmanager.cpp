// The main window and the dialogs under a real window manager: run on an X server with
// openbox (support/withopenbox.sh), whose frames, title bar buttons and answers come
// asynchronously, as on a user's desktop. What the X server holds is read from it, and the
// title bar's buttons are clicked where openbox draws them.
#include "core/conexion.h"
#include "core/globals.h"
#include "core/heartbeat.h"
#include "core/mainwindow.h"
#include "core/startup.h"
#include "core/update.h"
#include "core/windows.h"
#include "platform/printing.h"
#include "platform/settings.h"
#include "server/server.h"
#include "support/mainfixture.h"
#include "support/testenv.h"
#include "support/workframes.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTreeWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// The X connection the program's own windows live on.
xcb_connection_t* x11()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t rootWindow() { return xcb_setup_roots_iterator(xcb_get_setup(x11())).data->root; }

template <class T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t atom(const char* name)
{
    const xcb_intern_atom_cookie_t asked = xcb_intern_atom(x11(), 0, uint16_t(std::strlen(name)), name);
    const Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(x11(), asked, nullptr), &std::free);
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QString atomName(xcb_atom_t a)
{
    const Reply<xcb_get_atom_name_reply_t> r(xcb_get_atom_name_reply(x11(), xcb_get_atom_name(x11(), a), nullptr),
                                             &std::free);
    return r ? QString::fromLatin1(xcb_get_atom_name_name(r.get()), xcb_get_atom_name_name_length(r.get())) : QString();
}

// A property of 32-bit values, as the X server holds it now (empty when it is not set).
QList<quint32> property32(WId window, const char* name)
{
    const xcb_get_property_cookie_t asked =
        xcb_get_property(x11(), 0, xcb_window_t(window), atom(name), XCB_GET_PROPERTY_TYPE_ANY, 0, 64);
    const Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(x11(), asked, nullptr), &std::free);
    QList<quint32> out;
    if (!r || r->format != 32) return out;
    const auto* values = static_cast<const quint32*>(xcb_get_property_value(r.get()));
    for (int i = 0; i < xcb_get_property_value_length(r.get()) / 4; ++i) out << values[i];
    return out;
}

QStringList atomNames(WId window, const char* property)
{
    QStringList out;
    for (const quint32 a : property32(window, property)) out << atomName(a);
    return out;
}

// A top-level window as the X server holds it now.
struct Seen {
    QRect client;  // the client area, in screen coordinates
    QMargins borders;  // the frame around it (_NET_FRAME_EXTENTS)
    QStringList state;  // _NET_WM_STATE

    QRect frame() const { return client.marginsAdded(borders); }
    bool maximised() const
    {
        return state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_VERT"))
            && state.contains(QStringLiteral("_NET_WM_STATE_MAXIMIZED_HORZ"));
    }
};

Seen seen(const QWidget* w)
{
    const auto id = xcb_window_t(w->winId());
    Seen s;
    const Reply<xcb_get_geometry_reply_t> g(xcb_get_geometry_reply(x11(), xcb_get_geometry(x11(), id), nullptr),
                                            &std::free);
    const xcb_translate_coordinates_cookie_t asked = xcb_translate_coordinates(x11(), id, rootWindow(), 0, 0);
    const Reply<xcb_translate_coordinates_reply_t> at(xcb_translate_coordinates_reply(x11(), asked, nullptr),
                                                      &std::free);
    if (g && at) s.client = QRect(at->dst_x, at->dst_y, g->width, g->height);
    // left, right, top, bottom
    if (const QList<quint32> e = property32(w->winId(), "_NET_FRAME_EXTENTS"); e.size() == 4)
        s.borders = QMargins(int(e[0]), int(e[2]), int(e[1]), int(e[3]));
    s.state = atomNames(w->winId(), "_NET_WM_STATE");
    return s;
}

// A message to the window manager about `window`, as other programs send it.
void tellWindowManager(xcb_window_t window, const char* message, const std::array<quint32, 4>& data)
{
    xcb_client_message_event_t e;
    std::memset(&e, 0, sizeof e);
    e.response_type = XCB_CLIENT_MESSAGE;
    e.format = 32;
    e.window = window;
    e.type = atom(message);
    std::copy(data.begin(), data.end(), e.data.data32);
    xcb_send_event(x11(), 0, rootWindow(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&e));
    xcb_flush(x11());
}

// Asks the window manager to put a window in one state or two, as a pager or a key binding
// does (1: add; 2: asked by the user).
void askState(const QWidget* w, const char* first, const char* second = nullptr)
{
    tellWindowManager(xcb_window_t(w->winId()), "_NET_WM_STATE", {1, atom(first), second ? atom(second) : 0, 2});
}

// A click of the left mouse button at a place on the screen, through the X server, as the
// user's; false when it could not be sent.
bool click(const QPoint& at)
{
    const QStringList args{QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                           QStringLiteral("click"), QStringLiteral("1")};
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

// openbox's maximise (and restore) button as its default theme draws it: second from the
// right end of the title bar.
QPoint maximiseButton(const QRect& frame) { return QPoint(frame.right() - 25, frame.top() + 10); }

QString text(const QRect& r)
{
    return QStringLiteral("%1,%2 %3x%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Waits as long as it takes (the watchdog ends a hang), the program's events running meanwhile.
template <class Condition>
void waitUntil(Condition done)
{
    while (!done()) QTest::qWait(10);
}

// Runs what the program has queued so far, and waits for it.
void runPosted(QObject* o)
{
    bool ran = false;
    QTimer::singleShot(0, o, [&ran] { ran = true; });
    waitUntil([&ran] { return ran; });
}

// Waits until the window manager has let go of a window that was hidden: it then deletes the
// window's WM_STATE or sets it withdrawn (0). Until then it still manages the window, and what
// the program asks of the window meanwhile, such as the state to show it in again, goes with it.
void withdrawn(const QWidget* w)
{
    waitUntil([w] {
        const QList<quint32> state = property32(w->winId(), "WM_STATE");
        return state.isEmpty() || state.first() == 0;
    });
}

// Waits until openbox has done all it was doing: it handles what it is sent in order, and
// answers a request for the frame it would give a window it does not manage (one never shown,
// made for this) by setting that window's property.
void windowManagerCaughtUp()
{
    static const xcb_window_t probe = [] {
        const xcb_window_t id = xcb_generate_id(x11());
        xcb_create_window(x11(), XCB_COPY_FROM_PARENT, id, rootWindow(), 0, 0, 1, 1, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                          XCB_COPY_FROM_PARENT, 0, nullptr);
        return id;
    }();
    xcb_delete_property(x11(), probe, atom("_NET_FRAME_EXTENTS"));
    tellWindowManager(probe, "_NET_REQUEST_FRAME_EXTENTS", {});
    waitUntil([] { return property32(probe, "_NET_FRAME_EXTENTS").size() == 4; });
}

// Waits until the window manager's answers are in and the program has answered them: the X
// server holds the window maximised or not, the program sees that state and the client area
// the X server holds, and neither the window manager nor the program has more to do with it.
void settle(QWidget* w, bool maximised)
{
    const auto agreed = [w, maximised] {
        const Seen s = seen(w);
        return s.maximised() == maximised && w->isMaximized() == maximised && w->geometry() == s.client;
    };
    do {
        waitUntil(agreed);
        windowManagerCaughtUp();
        runPosted(w);
    } while (!agreed());
}

// What the window system told the program of a window, each seen before the program
// answered it: the states it put the window in, and the frames it gave it in the normal state.
class Told : public QObject {
public:
    explicit Told(QWidget* w) : w_(w) { w->installEventFilter(this); }
    QList<Qt::WindowStates> states;
    QList<QRect> normalFrames;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (o != w_) return false;
        if (e->type() == QEvent::WindowStateChange) states << w_->windowState();
        if ((e->type() == QEvent::Move || e->type() == QEvent::Resize)
            && !(w_->windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)))
            normalFrames << w_->frameGeometry();
        return false;
    }

private:
    QWidget* w_;
};

// The screen once `w` has painted where it now stands (the X server keeps no picture of
// what was covered or off the screen), saved for the current row as `step`.
void shot(QWidget* w, const QString& step)
{
    // Once a round trip has come back, the X server's exposures of what came on the screen
    // are in, and the program answers them.
    std::free(xcb_get_input_focus_reply(x11(), xcb_get_input_focus(x11()), nullptr));
    QCoreApplication::processEvents();
    w->repaint();
    QString name = QString::fromLatin1(QTest::currentTestFunction());
    if (const char* row = QTest::currentDataTag())
        name += QLatin1Char('_') + QString::fromLatin1(row).replace(u' ', u'_');
    testenv::grabScreenTo(name + QLatin1Char('_') + step);
}

// Waits until openbox manages the dialog (it has framed it and said what it allows) and the
// program holds the client area the X server holds.
void managed(QDialog* d)
{
    waitUntil([d] { return d->windowHandle() && d->windowHandle()->isExposed(); });
    windowManagerCaughtUp();
    waitUntil([d] { return d->geometry() == seen(d).client; });
}

// No control of the dialog is cut by its edge (one placed wholly outside it, out of sight by
// design, is left alone), and it is as large as its layout needs: a size held fixed cuts
// nothing.
void nothingCut(const QDialog* d)
{
    if (const QLayout* layout = d->layout()) {
        const QSize needed = layout->totalMinimumSize();
        QVERIFY2(d->width() >= needed.width() && d->height() >= needed.height(),
                 qPrintable(QStringLiteral("%1x%2 for a layout of at least %3x%4")
                                .arg(d->width()).arg(d->height()).arg(needed.width()).arg(needed.height())));
    }
    for (const QWidget* child : d->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && !child->isHidden() && d->rect().intersects(child->geometry()))
            QVERIFY2(d->rect().contains(child->geometry()),
                     qPrintable(child->objectName() + QLatin1Char(' ') + text(child->geometry())));
}

// A dialog shown at the size it opens with offers the window manager only that size: neither
// resizing nor the maximised or full-screen state, and neither its title bar's maximise
// button nor a request for either state changes it.
void offersOnlyItsSize(QDialog* d)
{
    managed(d);
    const QStringList allowed = atomNames(d->winId(), "_NET_WM_ALLOWED_ACTIONS");
    QVERIFY2(allowed.contains(QStringLiteral("_NET_WM_ACTION_MOVE"))
                 && allowed.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")),
             qPrintable(allowed.join(u' ')));
    for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                               "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ACTION_RESIZE"})
        QVERIFY2(!allowed.contains(QLatin1String(action)), qPrintable(allowed.join(u' ')));
    // The size hints: a minimum and a maximum (flags 16 and 32), both the client area's size.
    const QList<quint32> hints = property32(d->winId(), "WM_NORMAL_HINTS");
    QVERIFY(hints.size() >= 9);
    QCOMPARE(hints[0] & (16 | 32), 16u | 32u);
    const QSize client = seen(d).client.size();
    QCOMPARE(QSize(int(hints[5]), int(hints[6])), client);
    QCOMPARE(QSize(int(hints[7]), int(hints[8])), client);
    // The hints say so too, those that are given (a title bar without buttons gives only the
    // functions): functions (flag 1) without maximise (16) and not "all" (1), decorations
    // (flag 2) without the maximise button (64) and not "all" (1).
    const QList<quint32> motif = property32(d->winId(), "_MOTIF_WM_HINTS");
    QVERIFY(motif.size() >= 3);
    QVERIFY(motif[0] & 3);
    if (motif[0] & 1) QCOMPARE(motif[1] & (16 | 1), 0u);
    if (motif[0] & 2) QCOMPARE(motif[2] & (64 | 1), 0u);
    nothingCut(d);

    const Seen before = seen(d);
    shot(d, QStringLiteral("shown"));
    const Told told(d);
    QVERIFY(click(maximiseButton(before.frame())));
    askState(d, "_NET_WM_STATE_FULLSCREEN");
    askState(d, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
    windowManagerCaughtUp();
    runPosted(d);
    QVERIFY(d->isVisible());  // the click fell on no other button
    const Seen after = seen(d);
    QCOMPARE(after.state, before.state);
    QCOMPARE(after.frame(), before.frame());
    QCOMPARE(d->windowState(), Qt::WindowNoState);
    // Not even for a moment.
    QCOMPARE(told.states, QList<Qt::WindowStates>());
    QCOMPARE(d->geometry(), before.client);
    shot(d, QStringLiteral("maximise_clicked"));
}

// A dialog whose contents take the room it gains: maximised with its title bar's button, it
// covers the screen's free area, `grows` grows by as much as the client area and `stays`
// keeps its distance from the right edge; restored, it is back in its frame.
void growsWithItsFrame(QDialog* d, const QString& grows, const QString& stays)
{
    managed(d);
    const QStringList allowed = atomNames(d->winId(), "_NET_WM_ALLOWED_ACTIONS");
    for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT", "_NET_WM_ACTION_RESIZE"})
        QVERIFY2(allowed.contains(QLatin1String(action)), qPrintable(allowed.join(u' ')));
    auto* view = d->findChild<QWidget*>(grows);
    auto* right = d->findChild<QWidget*>(stays);
    QVERIFY(view && right);
    const Seen before = seen(d);
    const QSize viewBefore = view->size();
    const int marginBefore = d->width() - right->geometry().right();
    shot(d, QStringLiteral("shown"));

    QVERIFY(click(maximiseButton(before.frame())));
    settle(d, true);
    const Seen grown = seen(d);
    QCOMPARE(grown.frame(), d->screen()->availableGeometry());
    QCOMPARE(view->size(), viewBefore + (grown.client.size() - before.client.size()));
    QCOMPARE(d->width() - right->geometry().right(), marginBefore);
    nothingCut(d);
    shot(d, QStringLiteral("maximised"));

    QVERIFY(click(maximiseButton(grown.frame())));
    settle(d, false);
    QCOMPARE(seen(d).frame(), before.frame());
    QCOMPARE(view->size(), viewBefore);
}

// Each dialog class, opened as the user opens it: first a work window from its menu item, then
// steps that each open a modal dialog over the one before. A step names a button of the window
// in front (clicked), its list "lista" (double-clicked on its current row), or else a menu or
// popup item. A dialog the program opens by itself has an opener of its own, which shows it and
// hands it to the check.
using Check = std::function<void(QDialog*)>;
struct DialogCase {
    const char* caption;
    const char* window;           // the dialog's object name
    const char* workWindow = "";  // its menu item
    QStringList steps = {};
    void (*open)(const Check&) = nullptr;  // instead of steps
    const char* grows = "";       // the view that takes the room gained, for a dialog that grows
    const char* stays = "";       // a control that stays at the right edge meanwhile
};

void openSystemMessage(const Check& check)
{
    ui::test::queueDialogAction(testenv::closingAfter(check));
    core::showSystemMessage(QStringLiteral("Fecha : 15-12-2026\r\nHora  : 09:00\r\n\r\nCierre a la hora habitual."));
}

// The update downloads as soon as it shows: held back here, since only its frame is looked at.
void openUpdate(const Check& check)
{
    class HoldDownload : public QObject {
    public:
        using QObject::QObject;
        bool eventFilter(QObject*, QEvent* e) override { return e->type() == QEvent::Show; }
    };
    core::UpdateWindow* update = core::instance<core::UpdateWindow>();  // the one the menu item opens
    update->installEventFilter(new HoldDownload(update));
    ui::test::queueDialogAction(testenv::closingAfter(check));
    QVERIFY(core::invokeMenuHandler(QStringLiteral("b_actua")));
}

// The box a wait shows once it lasts: the wait ends once the box has been looked at.
void openWait(const Check& check)
{
    bool looked = false;
    bool looking = false;
    ui::waitWithProgress([&](ui::Progress& p) {
        p.text = QStringLiteral("Esperando la respuesta del servidor...");
        if (looked) return false;
        if (looking) return true;  // asked again while the box is being looked at
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QDialog*>(w);
            if (!box || box->objectName() != QLatin1String("espera") || !box->isVisible()) continue;
            looking = true;
            check(box);
            looked = true;
        }
        return true;
    });
}

const std::vector<DialogCase>& dialogCases()
{
    static const std::vector<DialogCase> cases = {
        {"Agencias - Incluir", "ctaven_e", "act_ven", {"ven_incluir"}},
        {"Buscar Agencias", "busven", "act_ven", {"ven_buscar"}},
        {"Copiar Agencia", "copven", "act_ven", {"ven_copiar"}},
        {"Parametros Agencia", "ctaage", "act_ven", {"ven_agencia"}},
        {"Parámetros Loterías de la agencia", "parven", "act_ven", {"ven_agencia", "b_param"}},
        {"Parámetros Loterías de la agencia - Modificar", "parven_e", "act_ven", {"ven_agencia", "b_param", "b_modificar"}},
        {"Parámetros Plexa", "ctaplx", "act_ven", {"ven_plexa"}},
        {"Parámetros Loterías de la plexa", "parplx", "act_ven", {"ven_plexa", "b_param"}},
        {"Parámetros Loterías de la plexa - Modificar", "parplx_e", "act_ven", {"ven_plexa", "b_param", "b_modificar"}},
        {"Cuentas Bancarias - Incluir", "ctabco_e", "act_bco", {"bco_incluir"}},
        {"Cuentas Bancarias - Depósitos", "padbco", "act_bco", {"b_depot"}},
        {"Movimientos Bancarios - Incluir", "movbco_e", "mov_bco", {"mbc_incluir"}},
        {"Depósitos de las agencias", "movdpo", "mov_bco", {"mbc_depositos"}},
        {"Depósitos Banca - Incluir", "movdpb_e", "mov_dpb", {"dpb_incluir"}},
        {"Bloqueos - Incluir", "movblo_e", "mov_blo", {"blo_incluir"}},
        {"Histórico Line-Up", "movhlp", "mov_lup", {"lup_histor"}},
        {"Movimientos de la agencia", "movmlp", "mov_lup", {"lup_movim"}},
        {"Movimientos de la agencia - Incluir", "movmlp_e", "mov_lup", {"lup_movim", "b_incluir"}},
        {"Depósitos de la agencia", "movdlp", "mov_lup", {"lup_depot"}},
        {"Depósitos de la agencia - Incluir", "movdlp_e", "mov_lup", {"lup_depot", "b_incluir"}},
        {"Movimientos - Incluir", "movlup_e", "mov_lup", {"lup_incluir"}},
        {"Usuarios - Incluir", "usuarios_e", "userx", {"usr_incluir"}},
        {"Permisos", "permisos", "userx", {"usr_permisos"}},
        {"Mensaje - Incluir", "mensajes_e", "men_sys", {"men_incluir"}},
        {"Mensajes - Recibidos", "mensajes_v", "men_sys", {"lista"}},
        {"Parámetros Generales", "parsys", "", {"par_sys"}},
        {"Parámetros Impresoras", "parprn", "", {"par_prn"}},
        {"Conexión", "conexion", "", {"conex"}},
        {"Mensaje del Sistema", "mensaje", "", {}, &openSystemMessage},
        {"Actualización", "update", "", {}, &openUpdate},
        {"Espera", "espera", "", {}, &openWait},
        {"Cuenta Agencia", "movclp", "mov_lup", {"lup_cuenta"}, nullptr, "lista", "b_salir"},
    };
    return cases;
}

// Takes one step in the window in front (null: none but the main window).
void takeStep(QWidget* front, const QString& step)
{
    if (front) {
        if (auto* button = front->findChild<QPushButton*>(step)) {
            button->click();
            return;
        }
        if (auto* list = front->findChild<QTreeWidget*>(step)) {
            QVERIFY(list->currentItem());
            QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->currentItem()).center());
            return;
        }
    }
    QVERIFY2(core::invokeMenuHandler(step), qPrintable(step));
}

// Takes the steps from `step` on, each opening a dialog over the window in front; the last
// one is handed to `check`. Each dialog closes once the ones over it have.
void openSteps(const QStringList& steps, int step, QWidget* front, const Check& check)
{
    const bool last = step + 1 == steps.size();
    ui::test::queueDialogAction(testenv::closingAfter([=](QDialog* d) {
        if (last)
            check(d);
        else
            openSteps(steps, step + 1, d, check);
    }));
    takeStep(front, steps[step]);
}

} // namespace

class TestWindowManager : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        // The rows of the dialogs' case share one logged-in program.
        if (sharedAcrossRows() && env_) return;
        main_.reset();
        env_.reset();
        env_ = std::make_unique<testenv::Env>();
        settings::setDeployment(QStringLiteral("bootstrap_password"), QString::fromLatin1(server::demo::kPassword));
        QVERIFY(settings::set(core::kSettingsApp, core::kSettingsSection, QStringLiteral("cox_serv"),
                              QStringLiteral("127.1.1.1")));
        QVERIFY(settings::set(core::kSettingsApp, core::kSettingsSection, QStringLiteral("cox_port"),
                              QString::fromLatin1(server::demo::kPort)));
    }
    void cleanup()
    {
        if (sharedAcrossRows()) return;
        main_.reset();
        env_.reset();
    }
    void cleanupTestCase()
    {
        main_.reset();
        env_.reset();
    }

    // After the log-in the window is maximised; restored with the title bar's button, its
    // frame stands at left 0, top 0, wholly on the screen, at the size the window had when the
    // log-in showed. Maximised and restored again, it comes back there.
    void restoreAfterLogIn_data()
    {
        QTest::addColumn<bool>("shownFirst");
        // As the program starts: shown off the screen, then the log-in.
        QTest::newRow("as the program starts") << true;
        // Never shown before the log-in: openbox restores it with the client area, not the
        // frame, at the corner, and the program puts it back at its place.
        QTest::newRow("first shown after the log-in") << false;
    }
    void restoreAfterLogIn()
    {
        QFETCH(bool, shownFirst);
        main_ = std::make_unique<core::MainWindow>();
        QSize normal;
        ui::test::queueDialogAction([&normal, this](QDialog* d) {
            auto* login = qobject_cast<core::conexion*>(d);
            if (!login) {
                d->reject();
                QFAIL("not the log-in dialog");
            }
            normal = main_->size();
            waitUntil([d] { return d->windowHandle() && d->windowHandle()->isExposed(); });
            testenv::logInAsDemoUser(login);
        });
        if (shownFirst)
            main_->startUp();
        else
            main_->MDIForm_Activate();
        waitUntil([] { return core::groupCode == QLatin1String(server::demo::kGroupCode); });
        QCOMPARE(testenv::messageTexts(), QStringList());
        QVERIFY(main_->isVisible());
        settle(main_.get(), true);
        const QRect room = main_->screen()->availableGeometry();
        QCOMPARE(seen(main_.get()).frame(), room);
        shot(main_.get(), QStringLiteral("maximised"));

        const Told given(main_.get());
        QVERIFY(click(maximiseButton(seen(main_.get()).frame())));
        settle(main_.get(), false);
        if (!shownFirst) {
            // The case this row is for: the window manager's restore put the title bar above
            // the screen.
            QVERIFY(!given.normalFrames.isEmpty());
            QVERIFY2(given.normalFrames.first().top() < room.top(),
                     qPrintable(QStringLiteral("restored by openbox to ") + text(given.normalFrames.first())));
        }
        const Seen restored = seen(main_.get());
        shot(main_.get(), QStringLiteral("restored"));
        QCOMPARE(main_->frameGeometry(), restored.frame());  // what the program placed it by
        QVERIFY2(room.contains(restored.frame()), qPrintable(text(restored.frame())));
        QCOMPARE(restored.frame().topLeft(), room.topLeft());
        QCOMPARE(restored.client.size(), normal);

        QVERIFY(click(maximiseButton(restored.frame())));
        settle(main_.get(), true);
        QCOMPARE(seen(main_.get()).frame(), room);
        QVERIFY(click(maximiseButton(room)));
        settle(main_.get(), false);
        QCOMPARE(seen(main_.get()).frame(), restored.frame());
    }

    // A window maximised and then restored with the title bar's button: its frame comes back
    // where it stood when that was wholly on the screen, title bar included, else in the
    // middle of the screen, made smaller when it does not fit.
    void restoreKeepsTheFrameOnScreen_data() { testenv::restorePlaceRows(); }
    void restoreKeepsTheFrameOnScreen()
    {
        QFETCH(QPointF, place);
        QFETCH(QSizeF, size);
        QFETCH(bool, kept);
        QFETCH(bool, clientOnScreen);
        main_ = testenv::mainWindowAt(place, size);
        const QRect room = main_->screen()->availableGeometry();
        settle(main_.get(), false);
        const QRect before = seen(main_.get()).frame();
        QCOMPARE(room.contains(before), kept);
        QCOMPARE(room.contains(seen(main_.get()).client), clientOnScreen);

        // Maximised from outside (its button may lie off the screen), restored with the button.
        askState(main_.get(), "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
        settle(main_.get(), true);
        QCOMPARE(seen(main_.get()).frame(), room);
        QVERIFY(click(maximiseButton(room)));
        settle(main_.get(), false);
        const QRect frame = seen(main_.get()).frame();
        shot(main_.get(), QStringLiteral("restored"));
        QCOMPARE(main_->frameGeometry(), frame);
        if (kept) {
            QCOMPARE(frame, before);
            return;
        }
        QVERIFY2(testenv::centredIn(frame, room), qPrintable(text(frame)));
    }

    // Moved by the user, then shown maximised again after it was moved off the screen while
    // hidden (as the program starts), the window restored comes back where the user moved it
    // when that place's frame lies wholly on the screen, else in the middle of the screen,
    // though the window manager restores it off the screen; either way at the client area's
    // size it had.
    void restoreAfterAMoveKeepsTheClientSize_data()
    {
        QTest::addColumn<bool>("onScreen");
        QTest::newRow("moved to a place on the screen") << true;
        // The frame's bottom below the screen by less than its borders: the client area's size
        // would fit there, the frame does not.
        QTest::newRow("moved to where only the client area's size fits") << false;
    }
    void restoreAfterAMoveKeepsTheClientSize()
    {
        QFETCH(bool, onScreen);
        main_ = testenv::mainWindowAt(QPointF(0.1, 0.05), QSizeF(0.5, 0.5));
        const QRect room = main_->screen()->availableGeometry();
        settle(main_.get(), false);
        const Seen shown = seen(main_.get());
        const int below = (shown.borders.top() + shown.borders.bottom()) / 2;
        const QPoint to(room.x() + room.width() / 12,
                        onScreen ? room.y() + room.height() / 10 : room.bottom() + 1 - shown.frame().height() + below);
        main_->move(to);  // the frame's place
        waitUntil([this, to] { return seen(main_.get()).frame().topLeft() == to; });
        settle(main_.get(), false);
        const Seen moved = seen(main_.get());
        QCOMPARE(room.contains(moved.frame()), onScreen);
        QVERIFY2(room.contains(QRect(moved.frame().topLeft(), moved.client.size())), qPrintable(text(moved.frame())));

        main_->hide();
        withdrawn(main_.get());
        main_->move(room.bottomRight() + QPoint(room.width(), room.height()));
        main_->showMaximized();
        settle(main_.get(), true);
        const Told given(main_.get());
        QVERIFY(click(maximiseButton(seen(main_.get()).frame())));
        settle(main_.get(), false);
        // The case this is for: the window manager's restore put it past the screen's right
        // and bottom, where it was moved while hidden.
        QVERIFY(std::any_of(given.normalFrames.begin(), given.normalFrames.end(),
                            [&room](const QRect& f) { return f.right() > room.right() && f.bottom() > room.bottom(); }));
        const Seen restored = seen(main_.get());
        shot(main_.get(), QStringLiteral("restored"));
        QCOMPARE(main_->frameGeometry(), restored.frame());
        if (onScreen)
            QCOMPARE(restored.frame(), moved.frame());
        else
            QVERIFY2(testenv::centredIn(restored.frame(), room), qPrintable(text(restored.frame())));
        QCOMPARE(restored.client.size(), moved.client.size());
    }

    // The log-in dialog, of fixed size, offers the window manager neither the maximised nor
    // the full-screen state, and neither its title bar's maximise button nor a request for
    // either state changes it.
    void logInOffersNoMaximiseOrFullScreen()
    {
        main_ = std::make_unique<core::MainWindow>();
        bool checked = false;
        ui::test::queueDialogAction(testenv::closingAfter([&checked](QDialog* d) {
            offersOnlyItsSize(d);
            checked = true;
        }));
        main_->startUp();
        waitUntil([] { return ui::test::endCount() > 0; });  // closed without a log-in
        QVERIFY(checked);
    }

    // Every dialog keeps the size it opens with, as far as the window manager is concerned
    // (offersOnlyItsSize), but for one whose contents grow with it (growsWithItsFrame).
    void dialogs_data()
    {
        QTest::addColumn<int>("index");
        for (size_t i = 0; i < dialogCases().size(); ++i) QTest::newRow(dialogCases()[i].caption) << int(i);
    }
    void dialogs()
    {
        QFETCH(int, index);
        const DialogCase& c = dialogCases()[size_t(index)];
        if (!main_) {
            // Logged in, the main window maximised, on an installation with printers.
            main_ = testenv::mainWindowAt(QPointF(0.1, 0.05), QSizeF(0.5, 0.5));
            env_->logIn(QString::fromLatin1(server::demo::kGroupCode), QString::fromLatin1(server::demo::kGroupName));
            printing::test::setPrinters(QStringList{QStringLiteral("Laser"), QStringLiteral("Matricial")});
            settle(main_.get(), false);
            askState(main_.get(), "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
            settle(main_.get(), true);
        }
        ui::test::reset();
        QWidget* work = nullptr;
        if (*c.workWindow) {
            QVERIFY(core::invokeMenuHandler(QString::fromLatin1(c.workWindow)));
            work = core::activeWorkWindow();
            QVERIFY(work);
            waitUntil([work] { return work->isVisible(); });
        }
        bool checked = false;
        const QString grows = QString::fromLatin1(c.grows);
        const QString stays = QString::fromLatin1(c.stays);
        const Check check = [&](QDialog* d) {
            QCOMPARE(d->objectName(), QString::fromLatin1(c.window));
            if (grows.isEmpty())
                offersOnlyItsSize(d);
            else
                growsWithItsFrame(d, grows, stays);
            checked = true;
        };
        if (c.open)
            c.open(check);
        else
            openSteps(c.steps, 0, work, check);
        QVERIFY2(checked, qPrintable(QStringLiteral("not opened; messages: ") + testenv::messageTexts().join(u'|')));
        QCOMPARE(ui::test::unansweredDialogs(), 0);
    }

    // The active work window minimised by a click on its title bar's button, as the user
    // does: the work window used before it takes over, and keys typed on the keyboard go to
    // the control it had the focus on. Restored by its button, the minimised one is active
    // again with its focus back. With the main window maximised and restored.
    void minimisedWorkWindowHandsOnTheFocus_data()
    {
        QTest::addColumn<bool>("maximised");
        QTest::newRow("main window maximised") << true;
        QTest::newRow("main window restored") << false;
    }
    void minimisedWorkWindowHandsOnTheFocus()
    {
        QFETCH(bool, maximised);
        main_ = testenv::mainWindowAt(QPointF(0.1, 0.05), QSizeF(0.7, 0.8));
        env_->logIn(QString::fromLatin1(server::demo::kGroupCode), QString::fromLatin1(server::demo::kGroupName));
        settle(main_.get(), false);
        if (maximised) {
            askState(main_.get(), "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
            settle(main_.get(), true);
        }
        waitUntil([this] { return main_->isActiveWindow(); });
        QMdiArea* area = main_->mdiArea();
        const auto open = [area](const char* item, const char* control) -> QPair<QMdiSubWindow*, QWidget*> {
            if (!core::invokeMenuHandler(QString::fromLatin1(item))) return {};
            QMdiSubWindow* frame = area->activeSubWindow();
            QWidget* box = frame ? frame->widget()->findChild<QWidget*>(QString::fromLatin1(control)) : nullptr;
            if (!box) return {};
            waitUntil([frame] { return frame->isVisible(); });
            box->setFocus(Qt::TabFocusReason);
            return {frame, box};
        };
        const auto [ventas, ticket] = open("rep_vtq", "tx_ntik");
        const auto [general, hasta] = open("rep_rge", "tx_hasta");
        QVERIFY(ticket && hasta);
        waitUntil([hasta] { return QApplication::focusWidget() == hasta; });

        QVERIFY(click(general->mapToGlobal(testenv::titleBarButton(general, QStyle::SC_TitleBarMinButton))));
        waitUntil([general] { return general->isMinimized(); });
        QCOMPARE(area->activeSubWindow(), ventas);
        QCOMPARE(QApplication::focusWidget(), ticket);
        const testenv::KeysReached reached;
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), QStringLiteral("42")}), 0);
        waitUntil([&reached] { return reached.keys.size() == 2; });
        for (const testenv::KeysReached::Key& key : reached.keys) QCOMPARE(key.widget.data(), ticket);
        QCOMPARE(qobject_cast<QLineEdit*>(ticket)->text(), QStringLiteral("42"));
        shot(main_.get(), QStringLiteral("minimised"));

        QVERIFY(click(general->mapToGlobal(testenv::titleBarButton(general, QStyle::SC_TitleBarNormalButton))));
        waitUntil([general] { return !general->isMinimized(); });
        QCOMPARE(area->activeSubWindow(), general);
        QCOMPARE(QApplication::focusWidget(), hasta);
        shot(main_.get(), QStringLiteral("restored"));
    }

private:
    static bool sharedAcrossRows() { return std::strcmp(QTest::currentTestFunction(), "dialogs") == 0; }

    std::unique_ptr<testenv::Env> env_;
    std::unique_ptr<core::MainWindow> main_;
};

QTEST_MAIN(TestWindowManager)
#include "tst_windowmanager.moc"
