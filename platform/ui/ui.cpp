#include "platform/ui/ui.h"
#include "platform/ui/handoff.h"

#include <QApplication>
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
#include <QPointer>
#include <QProcess>
#include <QSettings>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <deque>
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

Answer message(const QString& text, Icon icon, Buttons buttons, const QString& title)
{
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
    QMessageBox box(qtIcon(icon), title, text,
                    buttons == Buttons::Ok ? QMessageBox::Ok : (QMessageBox::Ok | QMessageBox::Cancel),
                    QApplication::activeWindow());
    box.setTextFormat(Qt::PlainText);
    // A message must be readable with the normal cursor even while a call shows the wait cursor.
    const bool wasWaiting = g_wait;
    if (wasWaiting) QApplication::setOverrideCursor(Qt::ArrowCursor);
    const int r = box.exec();
    if (wasWaiting) QApplication::restoreOverrideCursor();
    return r == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
}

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
// A wait this short blocks the thread and is over before anything would need painting: a
// window that makes many quick calls does not paint between each two.
constexpr int kHandoffBlockMs = 10;
constexpr int kWaitCursorAfterMs = 250;
// How long a program that ends waits for the work it cancelled.
constexpr int kCancelGraceMs = 1500;

// While the program's own thread waits for work, the ticks of its timers (QTimer) that come
// due are held and run after the wait, each once, in the order they came due: as on a thread
// the work held, no tick runs inside a call. The waits' own timers tick.
class HeldTicks final : public QObject {
public:
    void exempt(QObject* own) { own_.push_back(own); }
    void unexempt(QObject* own) { std::erase(own_, own); }

    // Runs the held ticks: each is posted, so it runs once the thread is back in its loop.
    void release()
    {
        const auto held = std::exchange(held_, {});
        for (const Held& h : held) {
            if (!h.timer) continue;
            if (h.restart && !h.timer->isActive()) h.timer->start();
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
        // One with no interval would come due again at once, all through the wait.
        if (timer->interval() == 0) {
            timer->stop();
            held->restart = true;
        }
        return true;
    }

private:
    struct Held {
        QPointer<QTimer> timer;
        bool restart;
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

// Runs a loop of the program's own thread, the user's input held, until `over` or `ms`.
void paintWhile(const std::function<bool()>& over, int ms)
{
    QEventLoop loop;
    QTimer look;
    look.setInterval(10);
    QElapsedTimer since;
    since.start();
    heldTicks().exempt(&look);
    QObject::connect(&look, &QTimer::timeout, &loop, [&] {
        if (over() || since.elapsed() >= ms) loop.quit();
    });
    look.start();
    if (!over()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    heldTicks().unexempt(&look);
}

// Cancels the work waited for and gives it a moment to end.
void cancelHandoffs()
{
    if (g_handoffs.empty()) return;
    for (Handoff* work : g_handoffs) work->cancel();
    paintWhile([] { return std::all_of(g_handoffs.begin(), g_handoffs.end(), [](Handoff* w) { return w->done(); }); },
               kCancelGraceMs);
}
} // namespace

void waitFor(Handoff& work)
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app || QThread::currentThread() != app->thread()) {
        block(work);
        return;
    }
    if (block(work, kHandoffBlockMs)) return;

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
    });
    slow.start();
    work.whenDone([&loop] { QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection); });
    while (!work.done()) loop.exec(QEventLoop::ExcludeUserInputEvents);
    work.whenDone({});
    heldTicks().unexempt(&slow);
    if (cursorShown) setWaitCursor(false);
    g_handoffs.pop_back();
    if (g_handoffs.empty()) {
        app->removeEventFilter(&heldTicks());
        heldTicks().release();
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
} // namespace test

} // namespace ui
