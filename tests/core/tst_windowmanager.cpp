// The main window and the log-in dialog under a real window manager: run on an X server with
// openbox (support/withopenbox.sh), whose frames, title bar buttons and answers come
// asynchronously, as on a user's desktop. What the X server holds is read from it, and the
// title bar's buttons are clicked where openbox draws them.
#include "core/conexion.h"
#include "core/globals.h"
#include "core/mainwindow.h"
#include "core/startup.h"
#include "platform/settings.h"
#include "server/server.h"
#include "support/mainfixture.h"
#include "support/testenv.h"

#include <QGuiApplication>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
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

} // namespace

class TestWindowManager : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        env_ = std::make_unique<testenv::Env>();
        settings::setDeployment(QStringLiteral("bootstrap_password"), QString::fromLatin1(server::demo::kPassword));
        QVERIFY(settings::set(core::kSettingsApp, core::kSettingsSection, QStringLiteral("cox_serv"),
                              QStringLiteral("127.1.1.1")));
        QVERIFY(settings::set(core::kSettingsApp, core::kSettingsSection, QStringLiteral("cox_port"),
                              QString::fromLatin1(server::demo::kPort)));
    }
    void cleanup()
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
    // where it stood when that was wholly on the screen, else in the middle of the screen,
    // made smaller when it does not fit.
    void restoreKeepsTheFrameOnScreen_data() { testenv::restorePlaceRows(); }
    void restoreKeepsTheFrameOnScreen()
    {
        QFETCH(QPointF, place);
        QFETCH(QSizeF, size);
        QFETCH(bool, kept);
        main_ = testenv::mainWindowAt(place, size);
        const QRect room = main_->screen()->availableGeometry();
        settle(main_.get(), false);
        const QRect before = seen(main_.get()).frame();
        QCOMPARE(room.contains(before), kept);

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

    // The log-in dialog, of fixed size, offers the window manager neither the maximised nor
    // the full-screen state, and neither its title bar's maximise button nor a request for
    // either state changes it.
    void logInOffersNoMaximiseOrFullScreen()
    {
        main_ = std::make_unique<core::MainWindow>();
        bool checked = false;
        ui::test::queueDialogAction([&checked](QDialog* d) {
            const auto close = qScopeGuard([d] { d->reject(); });
            // Managed: openbox has framed it and said what it allows.
            waitUntil([d] { return d->windowHandle() && d->windowHandle()->isExposed(); });
            windowManagerCaughtUp();
            waitUntil([d] { return d->geometry() == seen(d).client; });
            const QStringList allowed = atomNames(d->winId(), "_NET_WM_ALLOWED_ACTIONS");
            QVERIFY2(allowed.contains(QStringLiteral("_NET_WM_ACTION_MOVE"))
                         && allowed.contains(QStringLiteral("_NET_WM_ACTION_CLOSE")),
                     qPrintable(allowed.join(u' ')));
            for (const char* action : {"_NET_WM_ACTION_MAXIMIZE_HORZ", "_NET_WM_ACTION_MAXIMIZE_VERT",
                                       "_NET_WM_ACTION_FULLSCREEN", "_NET_WM_ACTION_RESIZE"})
                QVERIFY2(!allowed.contains(QLatin1String(action)), qPrintable(allowed.join(u' ')));
            // The hints say so too: flags, functions, decorations (no maximise function, bit
            // 16, nor button, bit 64, and not "all", bit 1).
            const QList<quint32> motif = property32(d->winId(), "_MOTIF_WM_HINTS");
            QVERIFY(motif.size() >= 3);
            QVERIFY((motif[0] & 3) == 3);
            QCOMPARE(motif[1] & (16 | 1), 0u);
            QCOMPARE(motif[2] & (64 | 1), 0u);

            const Seen before = seen(d);
            shot(d, QStringLiteral("shown"));
            const Told told(d);
            QVERIFY(click(maximiseButton(before.frame())));
            askState(d, "_NET_WM_STATE_FULLSCREEN");
            askState(d, "_NET_WM_STATE_MAXIMIZED_VERT", "_NET_WM_STATE_MAXIMIZED_HORZ");
            windowManagerCaughtUp();
            runPosted(d);
            const Seen after = seen(d);
            QCOMPARE(after.state, before.state);
            QCOMPARE(after.frame(), before.frame());
            QCOMPARE(d->windowState(), Qt::WindowNoState);
            // Not even for a moment.
            QCOMPARE(told.states, QList<Qt::WindowStates>());
            QCOMPARE(d->geometry(), before.client);
            shot(d, QStringLiteral("asked_to_grow"));
            checked = true;
        });
        main_->startUp();
        waitUntil([] { return ui::test::endCount() > 0; });  // closed without a log-in
        QVERIFY(checked);
    }

private:
    std::unique_ptr<testenv::Env> env_;
    std::unique_ptr<core::MainWindow> main_;
};

QTEST_MAIN(TestWindowManager)
#include "tst_windowmanager.moc"
