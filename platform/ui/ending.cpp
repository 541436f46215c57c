#include "platform/ui/handoff.h"
#include "platform/ui/internal.h"

#include <QCoreApplication>
#include <QProcess>
#include <QVariant>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace ui {

namespace {
using detail::st;
constexpr char kEndsProgram[] = "plexaEndsProgram";

// Cancels the work waited for and gives it a moment to end: the windows paint, the input that
// comes is held, and the thread sleeps until the work ends or the moment is over. Work that a
// cancel does not stop gets no moment: it would use it to send more.
void cancelHandoffs()
{
    const std::vector<Handoff*> works = detail::handoffs();
    for (Handoff* work : works) work->cancel();
    if (std::all_of(works.begin(), works.end(), [](Handoff* w) { return w->done() || w->stoppable(); }))
        detail::loopUntilOver(works, kCancelGraceMs);
}

bool g_ending = false;

std::vector<std::function<void()>>& endWork()
{
    static std::vector<std::function<void()>> work;
    return work;
}
} // namespace

bool detail::endsProgramMarked(const QObject* o) { return o && o->property(kEndsProgram).toBool(); }

void endsProgram(QObject* windowOrControl) { windowOrControl->setProperty(kEndsProgram, true); }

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
} // namespace ui
