#include "platform/ui/ui.h"
#include "platform/ui/handoff.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QMenuBar>
#include <QGuiApplication>
#include <QTimerEvent>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QLayout>
#include <QMessageBox>
#include <QProgressBar>
#include <QScopeGuard>
#include <QThread>
#include <QVBoxLayout>
#include <QWindow>
#include <QtGui/private/qguiapplication_p.h>
#include <qpa/qwindowsysteminterface_p.h>
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <deque>
#include <limits>
#include <memory>
#include <utility>
#include <cstdio>
#include <unistd.h>

namespace ui {

namespace {
struct TestState {
    bool enabled = false;
    std::deque<Answer> answers;
    std::vector<MessageRecord> messages;
    std::deque<std::function<void(QDialog*)>> dialogActions;
    std::function<void()> duringMessage;
    int unanswered = 0;
    int ends = 0;
    int lastEnd = 0;
    int restarts = 0;
};
TestState& st()
{
    static TestState s;
    return s;
}
bool g_wait = false;

QWidget* widgetFor(QWindow* window)
{
    if (!window) return nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->windowHandle() == window) return w;
    return nullptr;
}

QMessageBox::Icon qtIcon(Icon i)
{
    switch (i) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}
} // namespace

namespace {
int g_boxes = 0;
// The program's window the user was in last: a message shown while none is active (a wait
// under way) stands over it, and gives the focus back to it.
QPointer<QWindow>& lastActiveWindow()
{
    static QPointer<QWindow> last;
    static const bool watched = [] {
        last = QGuiApplication::focusWindow();
        if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            QObject::connect(app, &QGuiApplication::focusWindowChanged, app, [](QWindow* w) {
                if (w) last = w;
            });
        return true;
    }();
    (void)watched;
    return last;
}
} // namespace

Answer message(const QString& text, Icon icon, Buttons buttons, const QString& title)
{
    // A box waits for the user: no busy cursor over it, whatever a call made under it (a
    // timer's) shows while it waits; the state before it comes back after it.
    const bool wasWaiting = g_wait;
    setWaitCursor(false);
    ++g_boxes;
    const auto after = qScopeGuard([wasWaiting] {
        --g_boxes;
        setWaitCursor(wasWaiting);
    });
    if (st().enabled) {
        Answer a = Answer::Ok;
        if (!st().answers.empty()) {
            a = st().answers.front();
            st().answers.pop_front();
        }
        if (buttons == Buttons::Ok) a = Answer::Ok;
        st().messages.push_back({title, icon, text, buttons, a});
        if (auto during = std::exchange(st().duringMessage, {})) during();
        return a;
    }
    QPointer<QWidget> userWindow = QApplication::activeWindow();
    if (!userWindow) userWindow = widgetFor(lastActiveWindow());
    if (userWindow && !userWindow->isVisible()) userWindow = nullptr;
    QMessageBox box(qtIcon(icon), title, text,
                    buttons == Buttons::Ok ? QMessageBox::Ok : (QMessageBox::Ok | QMessageBox::Cancel), userWindow);
    box.setTextFormat(Qt::PlainText);
    const int r = box.exec();
    // The focus goes back where the user was, not to whatever the window system picks.
    if (userWindow && userWindow->isVisible() && QApplication::activeWindow() != userWindow) userWindow->activateWindow();
    return r == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

int boxesWaiting() { return g_boxes; }

namespace {
constexpr char kKeepsSize[] = "plexaKeepsSize";
constexpr char kGrows[] = "plexaGrows";

// Holds a dialog at the size it opens with: its minimum and maximum size are both that size,
// so a window manager offers neither to resize nor to maximise it. Contents that come to need
// more room make it larger, never smaller.
class SizeKeeper : public QObject {
public:
    explicit SizeKeeper(QDialog* dialog) : QObject(dialog), dialog_(dialog) { dialog->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != dialog_) return false;
        switch (event->type()) {
        case QEvent::Show:
            // Its layout is in place and its size final (its own, or the one its layout asks).
            fit();
            break;
        case QEvent::LayoutRequest:
            if (dialog_->isVisible()) fit();
            break;
        case QEvent::WindowStateChange: {
            // Put in a larger state all the same (by a window system that ignores the size, or
            // by a caller), it stays at its own size and place.
            constexpr Qt::WindowStates grown = Qt::WindowMaximized | Qt::WindowFullScreen;
            if (dialog_->windowState() & grown) dialog_->setWindowState(dialog_->windowState() & ~grown);
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    void fit()
    {
        QSize size = dialog_->size();
        if (const QLayout* layout = dialog_->layout()) size = size.expandedTo(layout->totalMinimumSize());
        if (dialog_->minimumSize() != size || dialog_->maximumSize() != size) dialog_->setFixedSize(size);
    }

    QDialog* dialog_;
};

void keepSize(QDialog* dialog)
{
    if (dialog->property(kKeepsSize).toBool()) return;
    dialog->setProperty(kKeepsSize, true);
    new SizeKeeper(dialog);
    // A utility window to the window manager, not a dialog: a window manager may offer a dialog
    // the full-screen state whatever its size, a utility window only what its size allows.
    constexpr Qt::WindowFlags buttons = Qt::WindowMinMaxButtonsHint | Qt::WindowFullscreenButtonHint;
    const Qt::WindowFlags flags = (dialog->windowFlags() & ~(Qt::WindowType_Mask | buttons)) | Qt::Tool
        | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (flags != dialog->windowFlags()) dialog->setWindowFlags(flags);
}
} // namespace

void letGrow(QDialog* dialog) { dialog->setProperty(kGrows, true); }

int execDialog(QDialog* dialog)
{
    if (!dialog) return QDialog::Rejected;
    if (!dialog->property(kGrows).toBool()) keepSize(dialog);
    if (st().enabled) {
        if (st().dialogActions.empty()) {
            ++st().unanswered;
            return QDialog::Rejected;
        }
        auto action = std::move(st().dialogActions.front());
        st().dialogActions.pop_front();
        QPointer<QDialog> guard(dialog);
        QTimer::singleShot(0, dialog, [guard, action]() {
            if (guard) action(guard.data());
        });
    }
    return dialog->exec();
}

void setWaitCursor(bool on)
{
    if (on == g_wait) return;
    g_wait = on;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

bool waitCursor() { return g_wait; }

namespace {
int g_waits = 0;
// How often a wait is looked at, and after how long its box shows: a wait shorter than
// that shows nothing.
constexpr int kWaitPollMs = 20;
constexpr int kWaitBoxAfterMs = 300;
// Popups closed before a wait: a menu and its open submenus.
constexpr int kPopupsClosedAtMost = 8;

class WaitBox : public QDialog {
public:
    explicit WaitBox(QWidget* parent)
        : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    {
        keepSize(this);
        setObjectName(QStringLiteral("espera"));
        setWindowTitle(QStringLiteral("Plexa"));
        setWindowModality(Qt::ApplicationModal);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(18, 16, 18, 18);
        layout->setSpacing(10);
        text_ = new QLabel(this);
        text_->setObjectName(QStringLiteral("texto"));
        text_->setTextFormat(Qt::PlainText);
        bar_ = new QProgressBar(this);
        bar_->setObjectName(QStringLiteral("avance"));
        bar_->setTextVisible(true);
        layout->addWidget(text_);
        layout->addWidget(bar_);
        setMinimumWidth(text_->fontMetrics().averageCharWidth() * 52);
    }
    void show(const Progress& p)
    {
        text_->setText(p.text);
        if (p.percent < 0) {
            bar_->setRange(0, 0);
        } else {
            bar_->setRange(0, 100);
            bar_->setValue(std::clamp(p.percent, 0, 100));
        }
    }
    // The wait ends the box, not the user.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* e) override { e->ignore(); }

private:
    QLabel* text_ = nullptr;
    QProgressBar* bar_ = nullptr;
};
} // namespace

bool waitWithProgress(const std::function<bool(Progress&)>& poll)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return false;
    Progress shown;
    if (!poll(shown)) return true;
    ++g_waits;
    const auto done = qScopeGuard([] { --g_waits; });
    // A popup that will not close is left open rather than asked again and again.
    for (int asked = 0; asked < kPopupsClosedAtMost; ++asked) {
        QWidget* popup = QApplication::activePopupWidget();
        if (!popup) break;
        popup->close();
    }
    QEventLoop loop;
    QTimer looks;
    looks.setInterval(kWaitPollMs);
    QElapsedTimer since;
    since.start();
    bool over = false;
    bool boxed = false;
    // The box belongs to the wait, not to a window: work that runs meanwhile may close and
    // delete any window, the one in front included. It stands over the window in front and
    // should it go all the same, the next look puts up another.
    QPointer<WaitBox> box;
    const auto showBox = [&] {
        if (box) {
            box->show(shown);
            return;
        }
        box = new WaitBox(nullptr);
        box->show(shown);
        box->adjustSize();
        if (QWidget* front = QApplication::activeWindow()) {
            box->move(front->frameGeometry().center() - box->rect().center());
            box->winId();
            if (QWindow* frontWindow = front->windowHandle()) box->windowHandle()->setTransientParent(frontWindow);
        }
        box->QDialog::show();
    };
    QObject::connect(&looks, &QTimer::timeout, &loop, [&] {
        if (over) return;
        if (!poll(shown)) {
            over = true;
            loop.quit();
        } else if (boxed) {
            showBox();
        } else if (since.elapsed() >= kWaitBoxAfterMs) {
            loop.quit();  // on to the box
        }
    });
    looks.start();
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (!over) {
        boxed = true;
        showBox();
        loop.exec();
        delete box.data();
    }
    return true;
}

bool waiting() { return g_waits > 0; }

namespace {
// The work the program's own thread waits for now (waitFor), the innermost last.
std::vector<Handoff*> g_handoffs;
// A call made within this long of the last turn of the window thread's loop blocks the thread
// and is over before anything would need painting; the allowance is counted from that turn,
// not a call, so a run of quick calls still paints every few milliseconds.
constexpr int kHandoffBlockMs = 10;
constexpr int kWaitCursorAfterMs = 250;
// How long a program that ends waits for the work it cancelled.
constexpr int kCancelGraceMs = 1500;
// How often input held for a window that a modal window has come to block is looked at again.
constexpr int kBlockedLookMs = 50;
// The interval a held timer of no interval is given for the rest of the wait: it would come
// due again at once, all through the wait.
constexpr int kParkedInterval = std::numeric_limits<int>::max();

// When the window thread's loop last turned.
QElapsedTimer& loopTurned()
{
    static QElapsedTimer turned;
    return turned;
}
void watchLoopTurns(QCoreApplication* app)
{
    static bool watching = false;
    if (watching) return;
    watching = true;
    loopTurned().start();
    if (auto* dispatcher = QAbstractEventDispatcher::instance(app->thread()))
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, app, [] { loopTurned().restart(); });
}

// Work the program posts for its own thread (ui::later) that comes due during a wait: run after
// it, in the order posted.
std::vector<std::pair<QPointer<QObject>, std::function<void()>>> g_later;

// While the program's own thread waits for work, the ticks of its timers (QTimer) that come
// due are held and run after the outermost wait, each once, in the order they came due: as on
// a thread the work held, no tick runs inside a call. The waits' own timers tick.
class HeldTicks final : public QObject {
public:
    void exempt(QObject* own) { own_.push_back(own); }
    void unexempt(QObject* own) { std::erase(own_, own); }

    // Runs the held ticks: each is posted, so it runs once the thread is back in its loop. A
    // timer stopped (or given another interval) by the program meanwhile is left as it is.
    void release()
    {
        const auto held = std::exchange(held_, {});
        for (const Held& h : held) {
            if (!h.timer) continue;  // deleted meanwhile
            if (h.parked && h.timer->isActive() && h.timer->interval() == kParkedInterval) h.timer->setInterval(0);
            // A timer stopped meanwhile has no tick due any more.
            if (h.timer->isActive()) QCoreApplication::postEvent(h.timer, new QTimerEvent(h.timer->timerId()));
        }
    }

protected:
    bool eventFilter(QObject* receiver, QEvent* e) override
    {
        if (e->type() != QEvent::Timer) return false;
        auto* timer = qobject_cast<QTimer*>(receiver);
        if (!timer || std::find(own_.begin(), own_.end(), receiver) != own_.end()) return false;
        auto held = std::find_if(held_.begin(), held_.end(), [timer](const Held& h) { return h.timer == timer; });
        if (held == held_.end()) held = held_.insert(held_.end(), Held{timer, false});
        if (timer->interval() == 0) {
            timer->setInterval(kParkedInterval);
            held->parked = true;
        }
        return true;
    }

private:
    struct Held {
        QPointer<QTimer> timer;
        bool parked;  // given kParkedInterval for the wait
    };
    std::vector<Held> held_;
    std::vector<QObject*> own_;
};
HeldTicks& heldTicks()
{
    static HeldTicks* held = new HeldTicks;  // lives as long as the program's windows
    return *held;
}

// ---- Input during a wait

using WindowSystem = QWindowSystemInterfacePrivate;
constexpr char kEndsProgram[] = "plexaEndsProgram";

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

bool endsProgram(const QObject* o) { return o && o->property(kEndsProgram).toBool(); }

// The control that ends the program under a point of a window that takes input: a marked
// button, or a marked item of a menu bar.
QObject* quitControlAt(QWindow* window, const QPointF& local)
{
    QWidget* top = widgetFor(window);
    if (!top || blocked(window)) return nullptr;
    const QPoint at = local.toPoint();
    QWidget* child = top->childAt(at);
    if (endsProgram(child)) return child;
    if (auto* bar = qobject_cast<QMenuBar*>(child)) {
        QAction* item = bar->actionAt(bar->mapFrom(top, at));
        if (endsProgram(item)) return item;
    }
    return nullptr;
}

void endDuringWait();

// The window system's input while a call waits is held, and delivered once the window thread
// is back in its loop as if typed then: one event at a time, what each one posts (a posted
// call, a zero-time timer) run before the next, to the window it was aimed at. Input that
// comes meanwhile queues behind it. The ways to end the program act at once instead.
class InputHold final : public QWindowSystemEventHandler {
public:
    InputHold()
    {
        step_.setSingleShot(true);
        step_.setInterval(0);
        heldTicks().exempt(&step_);
        QObject::connect(&step_, &QTimer::timeout, [this] { deliverNext(); });
    }

    bool sendEvent(WindowSystem::WindowSystemEvent* e) override
    {
        if (delivering_ || !(e->type & WindowSystem::UserInputEvent)) return QWindowSystemEventHandler::sendEvent(e);
        const bool waiting = !g_handoffs.empty();
        if (waiting && endsProgramNow(e)) {
            endDuringWait();
            return true;
        }
        if (!waiting && !queuesBehind(e)) return deliver(e);
        auto copy = copyOf(e);
        if (!copy) return QWindowSystemEventHandler::sendEvent(e);
        held_.push_back(Held{std::move(copy), blocked(windowOf(e))});
        if (!waiting) deliverSoon();
        return true;
    }

    // The outermost wait is over: what it held goes out once the thread is back in its loop.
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

    // A held key or click that a modal window opened since blocks (a message the call shows)
    // waits for it to close, and input for other windows (that modal one) goes straight
    // through meanwhile. The pointer's moves and crossings go out as they are: Qt drops those
    // for a blocked window, as it would have then.
    bool waitsForModal(const Held& h) const
    {
        const WindowSystem::WindowSystemEvent* e = h.event.get();
        const bool aimed = e->type == WindowSystem::Key
            || (e->type == WindowSystem::Mouse
                && static_cast<const WindowSystem::MouseEvent*>(e)->buttonType != QEvent::MouseMove);
        return aimed && !h.blockedWhenTyped && blocked(windowOf(e));
    }
    bool queuesBehind(const WindowSystem::WindowSystemEvent* e) const
    {
        if (held_.empty()) return false;
        return !waitsForModal(held_.front()) || blocked(windowOf(e));
    }

    // A click on a control that ends the program is a press and a release on it.
    bool endsProgramNow(const WindowSystem::WindowSystemEvent* e)
    {
        if (e->type == WindowSystem::Close) return endsProgram(widgetFor(static_cast<const WindowSystem::CloseEvent*>(e)->window));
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

    void deliverSoon() { step_.start(); }

    // Delivers one event, then what it posted: the next event the window system has queued
    // meets the state the user saw, on a busy machine too.
    bool deliver(WindowSystem::WindowSystemEvent* e)
    {
        delivering_ = true;
        const bool sent = QWindowSystemEventHandler::sendEvent(e);
        delivering_ = false;
        QCoreApplication::sendPostedEvents();
        return sent;
    }

    void deliverNext()
    {
        if (!g_handoffs.empty() || held_.empty()) return;  // the wait's end calls again
        if (waitsForModal(held_.front())) {
            step_.start(kBlockedLookMs);
            return;
        }
        std::unique_ptr<WindowSystem::WindowSystemEvent> e = std::move(held_.front().event);
        held_.pop_front();
        // What it posted runs before the next; a zero-time timer it started ticks before the
        // next step's, started after it.
        deliver(e.get());
        if (!held_.empty()) step_.start(0);
    }

    std::deque<Held> held_;
    QPointer<QObject> pressedOn_;
    bool delivering_ = false;
    QTimer step_;
};
InputHold* g_inputHold = nullptr;

void holdInput()
{
    if (g_inputHold) return;
    g_inputHold = new InputHold;  // lives as long as the program's windows
    QWindowSystemInterfacePrivate::installWindowSystemEventHandler(g_inputHold);
}

// Blocks until the work is over, or for at most `ms` when it is not negative; true when the
// work is over. (Off the program's own thread a wait only blocks.)
bool block(Handoff& work, int ms = -1)
{
    std::mutex lock;
    std::condition_variable woken;
    bool over = false;
    work.whenDone([&] {
        std::lock_guard hold(lock);
        over = true;
        woken.notify_one();
    });
    {
        std::unique_lock hold(lock);
        if (ms < 0)
            woken.wait(hold, [&] { return over; });
        else
            woken.wait_for(hold, std::chrono::milliseconds(ms), [&] { return over; });
    }
    work.whenDone({});
    return work.done();
}

// Cancels the work waited for and gives it a moment to end: the windows paint, the input that
// comes is held, and the thread sleeps until the work ends or the moment is over.
void cancelHandoffs()
{
    if (g_handoffs.empty()) return;
    const std::vector<Handoff*> works = g_handoffs;
    QEventLoop loop;
    QTimer grace;
    grace.setSingleShot(true);
    heldTicks().exempt(&grace);
    QObject::connect(&grace, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto over = [&works] { return std::all_of(works.begin(), works.end(), [](Handoff* w) { return w->done(); }); };
    for (Handoff* work : works) {
        work->whenDone([&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
        work->cancel();
    }
    grace.start(kCancelGraceMs);
    while (!over() && grace.isActive()) loop.exec();
    for (Handoff* work : works) work->whenDone({});
    heldTicks().unexempt(&grace);
}

bool g_ending = false;
int g_waitCursorsShown = 0;
void endDuringWait() { endProgram(0); }
} // namespace

void later(QObject* context, std::function<void()> work)
{
    QPointer<QObject> guard(context);
    QTimer::singleShot(0, context, [guard, work = std::move(work)]() mutable {
        if (!guard) return;
        if (handingOff()) {
            g_later.emplace_back(guard, std::move(work));
            return;
        }
        work();
    });
}

void endsProgram(QObject* windowOrControl) { windowOrControl->setProperty(kEndsProgram, true); }

void waitFor(Handoff& work)
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) {
        block(work);
        return;
    }
    watchLoopTurns(app);
    lastActiveWindow();
    holdInput();
    const qint64 allowance = kHandoffBlockMs - loopTurned().elapsed();
    if (allowance > 0 && block(work, int(allowance))) return;

    g_handoffs.push_back(&work);
    if (g_handoffs.size() == 1) app->installEventFilter(&heldTicks());
    QEventLoop loop;
    QTimer slow;
    slow.setSingleShot(true);
    slow.setInterval(kWaitCursorAfterMs);
    heldTicks().exempt(&slow);
    bool cursorShown = false;
    QObject::connect(&slow, &QTimer::timeout, &loop, [&] {
        if (g_wait) return;
        setWaitCursor(true);
        cursorShown = true;
        ++g_waitCursorsShown;
    });
    slow.start();
    work.whenDone([&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    // Input is held by InputHold, not by the loop: the window system's close of a window that
    // ends the program must be seen now.
    while (!work.done()) loop.exec();
    work.whenDone({});
    heldTicks().unexempt(&slow);
    if (cursorShown) setWaitCursor(false);
    loopTurned().restart();
    g_handoffs.pop_back();
    if (g_handoffs.empty()) {
        app->removeEventFilter(&heldTicks());
        for (auto& [context, posted] : std::exchange(g_later, {}))
            if (context) later(context, std::move(posted));
        heldTicks().release();
        g_inputHold->waitEnded();
    }
}

bool handingOff() { return !g_handoffs.empty(); }

namespace {
std::vector<std::function<void()>>& endWork()
{
    static std::vector<std::function<void()>> work;
    return work;
}
} // namespace

void endProgram(int code)
{
    if (st().enabled) {
        ++st().ends;
        st().lastEnd = code;
        return;
    }
    // Asked again while it ends (a second close during the cancel's grace): it is ending.
    if (g_ending) return;
    g_ending = true;
    // A request under way is cancelled on the server, not left to run for a client gone.
    cancelHandoffs();
    // Settings written through QSettings are flushed when their objects go out of scope;
    // nothing else may run but what closes the program's own files, so leave at once.
    for (const auto& work : endWork()) work();
    ::fflush(nullptr);
    ::_exit(code);
}

void beforeEnd(std::function<void()> work) { endWork().push_back(std::move(work)); }

void restartProgram()
{
    if (st().enabled) {
        ++st().restarts;
        return;
    }
    QProcess::startDetached(QCoreApplication::applicationFilePath(), {});
    endProgram(0);
}

namespace test {
void enable() { st().enabled = true; }
void reset()
{
    const bool on = st().enabled;
    st() = TestState();
    st().enabled = on;
    g_wait = false;
}
bool enabled() { return st().enabled; }
void queueAnswer(Answer a) { st().answers.push_back(a); }
void duringNextMessage(std::function<void()> action) { st().duringMessage = std::move(action); }
const std::vector<MessageRecord>& messages() { return st().messages; }
void clearMessages() { st().messages.clear(); }
void queueDialogAction(std::function<void(QDialog*)> action) { st().dialogActions.push_back(std::move(action)); }
int unansweredDialogs() { return st().unanswered; }
int endCount() { return st().ends; }
int lastEndCode() { return st().lastEnd; }
int restartCount() { return st().restarts; }
int heldInput() { return g_inputHold ? g_inputHold->held() : 0; }
int waitCursorsShown() { return g_waitCursorsShown; }
} // namespace test

} // namespace ui
