#include "platform/ui/handoff.h"
#include "platform/ui/internal.h"

#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QLabel>
#include <QProgressBar>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>
#include <QTimerEvent>
#include <QVBoxLayout>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <limits>
#include <mutex>
#include <utility>

namespace ui {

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
        detail::keepSize(this);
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
// The interval a held timer of no interval is given for the rest of the wait: it would come
// due again at once, all through the wait.
constexpr int kParkedInterval = std::numeric_limits<int>::max();

// The turns of the window thread's loop, watched from the first call on: a quick call's
// allowance counts from the last one. A look for input before a request is no turn, nor one
// inside it (a look may run another: posted work it delivers makes a call).
struct LoopTurns {
    QElapsedTimer last;
    int looking = 0;  // looks under way, one inside another
    bool watched = false;
};
LoopTurns& loopTurns()
{
    static LoopTurns turns;
    return turns;
}
void watchLoopTurns(QCoreApplication* app)
{
    LoopTurns& turns = loopTurns();
    if (turns.watched) return;
    turns.watched = true;
    turns.last.start();
    if (auto* dispatcher = QAbstractEventDispatcher::instance(app->thread()))
        QObject::connect(dispatcher, &QAbstractEventDispatcher::awake, app, [] {
            if (loopTurns().looking == 0) loopTurns().last.restart();
        });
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

// Blocks until the work is over, or for at most `ms` when it is not negative; true when the
// work is over. (Off the program's own thread a wait only blocks.)
bool block(Handoff& work, int ms = -1)
{
    std::mutex lock;
    std::condition_variable woken;
    bool over = false;
    const auto forget = qScopeGuard([&work] { work.whenDone({}); });
    work.whenDone([&] {
        std::lock_guard hold(lock);
        over = true;
        woken.notify_one();
    });
    std::unique_lock hold(lock);
    if (ms < 0)
        woken.wait(hold, [&] { return over; });
    else
        woken.wait_for(hold, std::chrono::milliseconds(ms), [&] { return over; });
    return work.done();
}

int g_waitCursorsShown = 0;

void startHandoff(QCoreApplication* app, Handoff& work)
{
    g_handoffs.push_back(&work);
    if (g_handoffs.size() == 1) app->installEventFilter(&heldTicks());
}
// The innermost wait is over; after the outermost, what it held runs once the thread is back
// in a loop.
void endHandoff(QCoreApplication* app)
{
    g_handoffs.pop_back();
    if (!g_handoffs.empty()) return;
    app->removeEventFilter(&heldTicks());
    for (auto& [context, posted] : std::exchange(g_later, {}))
        if (context) later(context, std::move(posted));
    heldTicks().release();
    detail::inputWaitEnded();
}
} // namespace

const std::vector<Handoff*>& detail::handoffs() { return g_handoffs; }
void detail::exemptFromHold(QObject* timer) { heldTicks().exempt(timer); }
void detail::unexemptFromHold(QObject* timer) { heldTicks().unexempt(timer); }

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

bool detail::loopUntilOver(const std::vector<Handoff*>& works, int ms)
{
    const auto over = [&works] { return std::all_of(works.begin(), works.end(), [](Handoff* w) { return w->done(); }); };
    QEventLoop loop;
    QTimer bound;
    bound.setSingleShot(true);
    QObject::connect(&bound, &QTimer::timeout, &loop, &QEventLoop::quit);
    heldTicks().exempt(&bound);
    const auto after = qScopeGuard([&] {
        for (Handoff* work : works) work->whenDone({});
        heldTicks().unexempt(&bound);
    });
    for (Handoff* work : works)
        work->whenDone([&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    if (ms >= 0) bound.start(ms);
    // Input is held by the input hold, not by the loop: the window system's close of a window
    // that ends the program must be seen now.
    while (!over() && (ms < 0 || bound.isActive())) loop.exec();
    return over();
}

void waitFor(Handoff& work)
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) {
        block(work);
        return;
    }
    watchLoopTurns(app);
    detail::holdInput();
    const qint64 allowance = kHandoffBlockMs - loopTurns().last.elapsed();
    if (allowance > 0 && block(work, int(allowance))) return;

    startHandoff(app, work);
    QTimer slow;
    slow.setSingleShot(true);
    slow.setInterval(kWaitCursorAfterMs);
    heldTicks().exempt(&slow);
    bool cursorShown = false;
    // However the wait ends, a throw included, it holds nothing after.
    const auto after = qScopeGuard([&] {
        heldTicks().unexempt(&slow);
        if (cursorShown) setWaitCursor(false);
        loopTurns().last.restart();
        endHandoff(app);
    });
    QObject::connect(&slow, &QTimer::timeout, [&] {
        if (waitCursor()) return;
        setWaitCursor(true);
        cursorShown = true;
        ++g_waitCursorsShown;
    });
    slow.start();
    detail::loopUntilOver({&work});
}

bool handingOff() { return !g_handoffs.empty(); }

namespace {
// The work of a look before a hand-off: over before it begins.
class Over final : public Handoff {
public:
    bool done() const override { return true; }
    void whenDone(std::function<void()> wake) override
    {
        if (wake) wake();
    }
    void cancel() override {}
};
} // namespace

void beforeHandoff()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) return;
    detail::holdInput();
    // As a wait: input is held, the program's ticks and posted work too, and the ways to quit
    // act. The window system's events that have come are read (without timers, so nothing
    // paints); the allowance of a quick call still counts from the loop's last turn.
    Over look;
    startHandoff(app, look);
    ++loopTurns().looking;
    const auto after = qScopeGuard([app] {
        --loopTurns().looking;
        endHandoff(app);
    });
    QCoreApplication::processEvents(QEventLoop::ExcludeSocketNotifiers | QEventLoop::X11ExcludeTimers);
    QWindowSystemInterface::sendWindowSystemEvents(QEventLoop::AllEvents);
}

int test::waitCursorsShown() { return g_waitCursorsShown; }
bool test::waitedWorkOver() { return !g_handoffs.empty() && g_handoffs.back()->done(); }

} // namespace ui
