#include "platform/ui/handoff.h"
#include "platform/ui/internal.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMenuBar>
#include <QTimer>
#include <QWidget>
#include <QWindow>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qwindowsysteminterface_p.h>
#include <algorithm>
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

// How often a held key that waits for a window of the program to take the focus looks again.
constexpr int kFocusLookMs = 20;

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
// A window of the program that takes input now: shown, and blocked by no modal window.
QWindow* takingInput(QWindow* window) { return window && window->isVisible() && !blocked(window) ? window : nullptr; }
// The kind of event Qt makes of an input event.
QEvent::Type kindOf(const WindowSystem::WindowSystemEvent* e)
{
    switch (e->type) {
    case WindowSystem::Key: return static_cast<const WindowSystem::KeyEvent*>(e)->keyType;
    case WindowSystem::Mouse: return static_cast<const WindowSystem::MouseEvent*>(e)->buttonType;
    case WindowSystem::Close: return QEvent::Close;
    case WindowSystem::Wheel: return QEvent::Wheel;
    case WindowSystem::Enter: return QEvent::Enter;
    case WindowSystem::Leave: return QEvent::Leave;
    default: return QEvent::None;
    }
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
// a zero-time timer) run before the next. A key goes to the window that has the focus when it
// is delivered, a box the call showed included; a click or a close to the window it was aimed
// at, or nowhere when a modal window blocks that window then (as Qt drops it). Input aimed at a
// window that a modal window blocked when it came goes nowhere, as it would have then. Input
// that comes meanwhile queues behind; nothing held waits for a box to close. The ways to end
// the program act at once instead; the window manager's close of a window that takes input
// cancels the call at once and is delivered after it, one of a blocked window cancels nothing.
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
    }

    bool sendEvent(WindowSystem::WindowSystemEvent* e) override
    {
        if (e == delivering_ || !(e->type & WindowSystem::UserInputEvent)) return QWindowSystemEventHandler::sendEvent(e);
        const bool waiting = handingOff();
        if (waiting && endsProgramNow(e)) {
            endProgram(0);
            return true;
        }
        if (!waiting && held_.empty()) return deliver(e);
        auto copy = copyOf(e);
        if (!copy) return QWindowSystemEventHandler::sendEvent(e);
        // A key goes where the focus is when it is delivered; other input is aimed at its window.
        const bool dropped = e->type != WindowSystem::Key && aimed(e) && blocked(windowOf(e));
        held_.push_back(Held{std::move(copy), dropped});
        if (waiting && e->type == WindowSystem::Close && !dropped) {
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
    // How many held events are of `kind` (QEvent::None: all of them).
    int held(QEvent::Type kind) const
    {
        return int(std::count_if(held_.begin(), held_.end(), [kind](const Held& h) { return kind == QEvent::None || kindOf(h.event.get()) == kind; }));
    }

private:
    struct Held {
        std::unique_ptr<WindowSystem::WindowSystemEvent> event;
        bool dropped;  // aimed at a window a modal one blocked when it came: Qt drops it
    };

    // Where a held key goes: to the window that has the focus, when it takes input. While none
    // has (a box or a dialog shown but not yet given the focus, a window closed and the focus
    // not yet moved on) the key waits for one, until the user clicks or closes a window after
    // it: it then goes to the modal window that will take the focus, or to its own window, or
    // nowhere. `waits` tells the wait.
    QWindow* keyTarget(const Held& h, bool& waits) const
    {
        waits = false;
        if (QWindow* focus = takingInput(QGuiApplication::focusWindow())) return focus;
        const bool actedSince = std::any_of(held_.begin() + 1, held_.end(), [](const Held& later) {
            return later.event->type != WindowSystem::Key && aimed(later.event.get());
        });
        if (!actedSince) {
            waits = true;
            return nullptr;
        }
        if (QWindow* modal = takingInput(QGuiApplication::modalWindow())) return modal;
        return takingInput(windowOf(h.event.get()));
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
        bool goes = !front.dropped;
        if (goes && front.event->type == WindowSystem::Key) {
            bool waits = false;
            QWindow* target = keyTarget(front, waits);
            if (waits) {
                step_.start(kFocusLookMs);
                return;
            }
            static_cast<WindowSystem::KeyEvent*>(front.event.get())->window = target;
            goes = target != nullptr;
        }
        std::unique_ptr<WindowSystem::WindowSystemEvent> e = std::move(front.event);
        held_.pop_front();
        // What it posted runs before the next; a zero-time timer it started ticks before the
        // next step's, started after it.
        if (goes) deliver(e.get());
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

int detail::heldInputCount(QEvent::Type kind) { return g_inputHold ? g_inputHold->held(kind) : 0; }

} // namespace ui
