#pragma once
// What the tests of a call's wait share: the stand-in over TDS behind a delaying proxy, the main
// window shown on the X server under openbox, and the demo group logged in through the proxy;
// keys typed and windows closed as a user does, and the screen read as another client sees it.
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/mainwindow.h"
#include "support/delayproxy.h"
#include "support/mainfixture.h"
#include "support/standin.h"
#include "support/tdsfixture.h"
#include "support/within.h"

#include <QApplication>
#include <QDate>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace testenv {

// Polls `done` off the window thread; false when it has not come after a minute, which tells a
// window thread that never let it come (the case then lets its call end, and fails).
template <class Condition>
inline bool comes(Condition done)
{
    return within(60000, done);
}

// Runs `work` on the window thread from another thread, and waits until it has run there.
template <class Work>
inline void onWindowThread(Work work)
{
    QMetaObject::invokeMethod(qApp, work, Qt::BlockingQueuedConnection);
}

// The X server as a second client sees it, from a thread of the case's own.
class Screen {
public:
    Screen() : c_(xcb_connect(nullptr, nullptr)) { root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }
    ~Screen()
    {
        if (cover_) xcb_destroy_window(c_, cover_);
        xcb_disconnect(c_);
    }
    // The pixels of an area of the screen.
    QByteArray image(const QRect& r)
    {
        auto* got = xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()),
                              uint16_t(r.height()), ~0u),
            nullptr);
        if (!got) return {};
        QByteArray out(reinterpret_cast<const char*>(xcb_get_image_data(got)), xcb_get_image_data_length(got));
        std::free(got);
        return out;
    }
    // A black window over the area, as another program's window put over the program; not
    // managed by the window manager, so it takes no focus.
    void cover(const QRect& r)
    {
        cover_ = xcb_generate_id(c_);
        const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const uint32_t values[] = {s->black_pixel, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, cover_, root_, int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()),
                          uint16_t(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c_, cover_);
        xcb_flush(c_);
    }
    // Asks the window manager to close a window, as its close button does (_NET_CLOSE_WINDOW).
    void closeByWindowManager(xcb_window_t window)
    {
        const char name[] = "_NET_CLOSE_WINDOW";
        auto* atom = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof name - 1, name), nullptr);
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom ? atom->atom : XCB_NONE;
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = 2;  // from a pager: what a user asked for
        std::free(atom);
        xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(c_);
    }
    // Sends a window the window manager's close as openbox sends it (WM_DELETE_WINDOW), and
    // returns once the X server has passed it on to the window's program.
    void deleteWindow(xcb_window_t window)
    {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom("WM_PROTOCOLS");
        message.data.data32[0] = atom("WM_DELETE_WINDOW");
        message.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(c_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
        std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr));
    }
    void uncover()
    {
        xcb_destroy_window(c_, cover_);
        cover_ = 0;
        xcb_flush(c_);
    }

private:
    xcb_atom_t atom(const char* name)
    {
        auto* got = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, uint16_t(std::strlen(name)), name), nullptr);
        const xcb_atom_t a = got ? got->atom : XCB_NONE;
        std::free(got);
        return a;
    }

    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_window_t cover_ = 0;
};

// Types on the X server as a keyboard does (xdotool: the XTEST extension).
inline void typeKeys(const char* keys)
{
    const QString command = QStringLiteral("xdotool %1").arg(QString::fromLatin1(keys));
    if (std::system(command.toLocal8Bit().constData()) != 0) qWarning("xdotool failed: %s", keys);
}

// The stand-in over TDS behind a proxy, the main window shown on the screen, and the demo group
// logged in through the proxy.
struct WaitCase {
    std::unique_ptr<Env> env_;
    std::unique_ptr<TdsFixture> tds_;
    std::unique_ptr<DelayProxy> proxy_;
    std::unique_ptr<core::MainWindow> main_;

    server::Server& server() { return env_->server(); }
    void start(bool tls = true)
    {
        env_ = std::make_unique<Env>();
        tds_ = std::make_unique<TdsFixture>(*env_, QStringLiteral("127.0.0.1"), tls);
        proxy_ = std::make_unique<DelayProxy>(QStringLiteral("127.0.0.1"), quint16(tds_->port().toUInt()));
        main_ = std::make_unique<core::MainWindow>();
        // Logged in as far as the main window can tell: its first activation shows no log-in.
        core::groupCode = QString::fromLatin1(server::demo::kGroupCode);
        main_->setGeometry(100, 100, 900, 600);
        main_->show();
        QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
        QVERIFY2(env_->connectTo(QStringLiteral("127.0.0.1"), proxy_->portText()), qPrintable(core::lastError.text));
        env_->bindSession(QString::fromLatin1(server::demo::kGroupCode));
        core::groupName = QString::fromLatin1(server::demo::kGroupName);
        core::dataCode = QStringLiteral("DEMO");
        core::workDate = QDate::currentDate();
    }
    void stop()
    {
        proxy_.reset();
        main_.reset();
        tds_.reset();
        env_.reset();
    }
};

} // namespace testenv
