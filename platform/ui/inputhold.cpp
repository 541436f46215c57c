#include "platform/ui/handoff.h"
#include "platform/ui/internal.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMenuBar>
#include <QMessageBox>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qwindowsysteminterface_p.h>
#include <deque>
#include <memory>
#include <utility>

// Qt's private window-system API: the public one cannot hold the window manager's close while
// still seeing it, nor deliver queued input one event at a time.

namespace ui {

QWidget* detail::widgetFor(QWindow* window)
{
    if (!window) return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window) return w;
    return nullptr;
}

namespace {
using detail::widgetFor;

// The program's window the user was in last: a message shown while none is active (a wait
// under way) stands over it, and gives the focus back to it.
QPointer<QWindow> g_lastActive;
void watchLastActive()
{
    g_lastActive = QGuiApplication::focusWindow();
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qGuiApp, [](QWindow* w) {
        if (w) g_lastActive = w;
    });
}

// How often input held for a window that a modal window has come to block is looked at again.
constexpr int kBlockedLookMs = 50;

using WindowSystem = QWindowSystemInterfacePrivate;

QWindow* windowOf(const WindowSystem::WindowSystemEvent* e)
{
    switch (e->type) {
    case WindowSystem::Close: return static_cast<const WindowSystem::CloseEvent*>(e)->window;
    case WindowSystem::Enter: return static_cast<const WindowSystem::EnterEvent*>(e)->enter;
    case WindowSystem::Leave: return static_cast<const WindowSystem::LeaveEvent*>(e)->leave;
    case WindowSystem::ContextMenu: return static_cast<const WindowSystem::ContextMenuEvent*>(e)->window;
    case WindowSystem::Mouse:
    case WindowSystem::Wheel:
    case WindowSystem::Key:
    case WindowSystem::Touch:
    case WindowSystem::Tablet:
    case WindowSystem::TabletEnterProximity:
    case WindowSystem::TabletLeaveProximity:
        return static_cast<const WindowSystem::UserEvent*>(e)->window;
    default: return nullptr;
    }
}

// A copy of an input event to deliver later; none for a kind that is not known here (it is
// then delivered at once rather than lost).
std::unique_ptr<WindowSystem::WindowSystemEvent> copyOf(const WindowSystem::WindowSystemEvent* e)
{
    const auto copy = [e]<class T>(T*) -> std::unique_ptr<WindowSystem::WindowSystemEvent> {
        return std::make_unique<T>(*static_cast<const T*>(e));
    };
    switch (e->type) {
    case WindowSystem::Close: return copy(static_cast<WindowSystem::CloseEvent*>(nullptr));
    case WindowSystem::Enter: return copy(static_cast<WindowSystem::EnterEvent*>(nullptr));
    case WindowSystem::Leave: return copy(static_cast<WindowSystem::LeaveEvent*>(nullptr));
    case WindowSystem::Mouse: return copy(static_cast<WindowSystem::MouseEvent*>(nullptr));
    case WindowSystem::Wheel: return copy(static_cast<WindowSystem::WheelEvent*>(nullptr));
    case WindowSystem::Key: return copy(static_cast<WindowSystem::KeyEvent*>(nullptr));
    case WindowSystem::Touch: return copy(static_cast<WindowSystem::TouchEvent*>(nullptr));
    case WindowSystem::ContextMenu: return copy(static_cast<WindowSystem::ContextMenuEvent*>(nullptr));
    default: return nullptr;
    }
}

bool blocked(QWindow* window)
{
    return window && QGuiApplicationPrivate::instance()->isWindowBlocked(window);
}
// Whether a message box (ui::message) blocks the window now.
bool blockedByMessage(QWindow* window)
{
    QWindow* by = nullptr;
    if (!window || !QGuiApplicationPrivate::instance()->isWindowBlocked(window, &by)) return false;
    return qobject_cast<QMessageBox*>(widgetFor(by)) != nullptr;
}
// A key, a click (not a mere move) or the window manager's close: input meant for its window.
bool aimed(const WindowSystem::WindowSystemEvent* e)
{
    return e->type == WindowSystem::Key || e->type == WindowSystem::Close
        || (e->type == WindowSystem::Mouse && static_cast<const WindowSystem::MouseEvent*>(e)->buttonType != QEvent::MouseMove);
}
// The control that ends the program under a point of a window that takes input: a marked
// button, or a marked item of a menu bar.
QObject* quitControlAt(QWindow* window, const QPointF& local)
{
    QWidget* top = widgetFor(window);
    if (!top || blocked(window)) return nullptr;
    const QPoint at = local.toPoint();
    QWidget* child = top->childAt(at);
    if (detail::endsProgramMarked(child)) return child;
    if (auto* bar = qobject_cast<QMenuBar*>(child)) {
        QAction* item = bar->actionAt(bar->mapFrom(top, at));
        if (detail::endsProgramMarked(item)) return item;
    }
    return nullptr;
}

// The window system's input while a call waits is held, and delivered once the window thread
// is back in a loop as if typed then: one event at a time, what each one posts (a posted call,
// a zero-time timer) run before the next, to the window it was aimed at. Input that comes
// meanwhile queues behind it. The ways to end the program act at once instead; the window
// manager's close of another window cancels the call at once and is delivered after it.
// Whatever loop a wait runs under holds input alike: only the one event being delivered
// passes, so a dialog that a delivered click or key opens holds the input of the waits made
// while it is open, and the held input goes on being delivered inside its loop.
class InputHold final : public QWindowSystemEventHandler {
public:
    InputHold()
    {
        step_.setSingleShot(true);
        step_.setInterval(0);
        detail::exemptFromHold(&step_);
        QObject::connect(&step_, &QTimer::timeout, [this] { deliverNext(); });
        // A delivered event that runs a loop of its own (a dialog it opens): the held input
        // behind it goes on in that loop, after what the event started before it.
        if (auto* dispatcher = QAbstractEventDispatcher::instance(QCoreApplication::instance()->thread()))
            QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &step_, [this] {
                if (depth_ > 0 && !held_.empty() && !step_.isActive() && !handingOff()) step_.start(0);
            });
        // Keys waiting for a dialog to take the focus go once it has.
        QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, &step_, [this] {
            if (!held_.empty() && !handingOff()) deliverSoon();
        });
    }

    bool sendEvent(WindowSystem::WindowSystemEvent* e) override
    {
        if (e == delivering_ || !(e->type & WindowSystem::UserInputEvent)) return QWindowSystemEventHandler::sendEvent(e);
        const bool waiting = handingOff();
        if (waiting && endsProgramNow(e)) {
            endProgram(0);
            return true;
        }
        if (!waiting && !queuesBehind(e)) return deliver(e);
        auto copy = copyOf(e);
        if (!copy) return QWindowSystemEventHandler::sendEvent(e);
        held_.push_back(Held{std::move(copy), blocked(windowOf(e))});
        if (waiting && e->type == WindowSystem::Close) {
            // The user closes a window the call keeps busy: the call is cancelled now, the
            // window's close follows once it has ended.
            for (Handoff* work : detail::handoffs()) work->cancel();
        }
        if (!waiting) deliverSoon();
        return true;
    }

    // The outermost wait is over: what it held goes out once the thread is back in a loop.
    void waitEnded()
    {
        if (!held_.empty()) deliverSoon();
    }
    int held() const { return int(held_.size()); }

private:
    struct Held {
        std::unique_ptr<WindowSystem::WindowSystemEvent> event;
        bool blockedWhenTyped;  // aimed at a window a modal one blocked then: Qt drops it
    };

    // A held key, click or close whose window a message opened since blocks (a message the
    // call shows) waits for it to close, and input for other windows (that message) goes
    // straight through meanwhile. The pointer's moves and crossings go out as they are: Qt
    // drops those for a blocked window, as it would have then.
    bool waitsForMessage(const Held& h) const
    {
        const WindowSystem::WindowSystemEvent* e = h.event.get();
        return aimed(e) && !h.blockedWhenTyped && blockedByMessage(windowOf(e));
    }
    // A held key for a window that another modal window now blocks (a dialog a click held
    // with it opened), or that is gone or hidden, goes where a key typed now goes: to the
    // window that has the focus, once one that takes input has it. Null until then.
    QWindow* keyTarget(const Held& h) const
    {
        QWindow* window = windowOf(h.event.get());
        if (h.event->type != WindowSystem::Key || h.blockedWhenTyped) return window;
        if (window && window->isVisible() && !blocked(window)) return window;
        QWindow* focus = QGuiApplication::focusWindow();
        return focus && focus->isVisible() && !blocked(focus) ? focus : nullptr;
    }
    bool queuesBehind(const WindowSystem::WindowSystemEvent* e) const
    {
        if (held_.empty()) return false;
        return !waitsForMessage(held_.front()) || blocked(windowOf(e));
    }

    // A click on a control that ends the program is a press and a release on it.
    bool endsProgramNow(const WindowSystem::WindowSystemEvent* e)
    {
        if (e->type == WindowSystem::Close) return detail::endsProgramMarked(widgetFor(static_cast<const WindowSystem::CloseEvent*>(e)->window));
        if (e->type != WindowSystem::Mouse) return false;
        const auto* m = static_cast<const WindowSystem::MouseEvent*>(e);
        if (m->button != Qt::LeftButton || m->nonClientArea) return false;
        if (m->buttonType == QEvent::MouseButtonPress) {
            pressedOn_ = quitControlAt(m->window, m->localPos);
            return false;
        }
        if (m->buttonType != QEvent::MouseButtonRelease) return false;
        QObject* on = quitControlAt(m->window, m->localPos);
        const bool clicked = on && on == pressedOn_;
        pressedOn_ = nullptr;
        return clicked;
    }

    void deliverSoon() { step_.start(0); }

    // Delivers one event, then what it posted: the next event the window system has queued
    // meets the state the user saw, on a busy machine too. Only this event passes the hold.
    bool deliver(WindowSystem::WindowSystemEvent* e)
    {
        WindowSystem::WindowSystemEvent* outer = std::exchange(delivering_, e);
        ++depth_;
        const bool sent = QWindowSystemEventHandler::sendEvent(e);
        --depth_;
        delivering_ = outer;
        QCoreApplication::sendPostedEvents();
        return sent;
    }

    void deliverNext()
    {
        if (handingOff() || held_.empty()) return;  // the wait's end calls again
        Held& front = held_.front();
        QWindow* target = keyTarget(front);
        if (waitsForMessage(front) || (front.event->type == WindowSystem::Key && !target)) {
            step_.start(kBlockedLookMs);
            return;
        }
        if (front.event->type == WindowSystem::Key) static_cast<WindowSystem::KeyEvent*>(front.event.get())->window = target;
        std::unique_ptr<WindowSystem::WindowSystemEvent> e = std::move(front.event);
        held_.pop_front();
        // What it posted runs before the next; a zero-time timer it started ticks before the
        // next step's, started after it.
        deliver(e.get());
        if (!held_.empty()) step_.start(0);
    }

    std::deque<Held> held_;
    QPointer<QObject> pressedOn_;
    // The event being delivered, which alone passes; how many deliveries are under way.
    WindowSystem::WindowSystemEvent* delivering_ = nullptr;
    int depth_ = 0;
    QTimer step_;
};
InputHold* g_inputHold = nullptr;
} // namespace

void detail::holdInput()
{
    if (g_inputHold) return;
    watchLastActive();
    g_inputHold = new InputHold;  // lives as long as the program's windows
    QWindowSystemInterfacePrivate::installWindowSystemEventHandler(g_inputHold);
}

void detail::inputWaitEnded()
{
    if (g_inputHold) g_inputHold->waitEnded();
}

QWindow* detail::lastActiveWindow() { return g_lastActive; }

int detail::heldInputCount() { return g_inputHold ? g_inputHold->held() : 0; }

} // namespace ui
