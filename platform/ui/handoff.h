#pragma once
// Work handed to a thread of its own (a request to the server), waited for by the thread that
// handed it over without holding the windows. ui::endProgram cancels the work waited for and
// gives it a moment to end, but never waits for it longer: a request stuck in its driver does
// not keep the program.
// The wait and the ticks and posted work it holds are in wait.cpp, the input it holds in
// inputhold.cpp, the quit that cancels it in ending.cpp.

#include <functional>

namespace ui {

// The moment cancelled work is given to end: a program that ends waits no longer for it, and a
// request whose server answers not even its cancel in that time is given up.
inline constexpr int kCancelGraceMs = 1500;

class Handoff {
public:
    virtual ~Handoff() = default;
    // Whether the work is over. Asked from any thread.
    virtual bool done() const = 0;
    // `wake` runs once the work is over: on the working thread, or here at once when it
    // already is. It replaces an earlier one; an empty one ends the calls, and once that
    // returns no earlier `wake` is running.
    virtual void whenDone(std::function<void()> wake) = 0;
    // Asks the work to stop early (a request cancelled on the server). Never waits for it.
    virtual void cancel() = 0;
    // Whether cancel() stops the work where it is. Work that nothing stops once it has begun
    // (a connection being opened: the driver goes on through the log-in's steps whatever it is
    // told) is not waited for by a program that ends: it would go on sending.
    virtual bool stoppable() const { return true; }
};

// Waits for `work` to be over. On the program's own thread the windows keep painting
// meanwhile, and nothing else of the program runs: the window system's input is held and
// delivered after, one event at a time as if typed then, to where it was aimed; the ticks of
// the program's timers (QTimer) and the work it posts (ui::later) that come due run after the
// outermost wait, each once, in order. What runs inside is painting, layout, the window
// system's changes other than input, and Qt's own timers and posted events. A wait holds the
// input under whatever loop it runs, a dialog's that a delivered click opened included. The
// window manager's close of a window, or a click on a control, that ends the program
// (ui::endsProgram) ends it at once, also while a dialog is open over that window; its close
// of another window cancels the work at once and is delivered after it. The wait cursor shows
// once the wait has lasted a moment. Off that thread it only blocks.
void waitFor(Handoff& work);
// True while the program's own thread waits so.
bool handingOff();
// Called before work is handed over (a request sent): on the program's own thread, the window
// system's events that have come are read first, input held as in a wait, so that a quit the
// user asked for ends the program before anything more is sent (a call made after the one
// before it, within the allowance, would otherwise go out before any loop sees the quit).
void beforeHandoff();

namespace test {
// How many times a wait has shown the wait cursor.
int waitCursorsShown();
// Whether the work the program's own thread waits for now (the innermost) is over.
bool waitedWorkOver();
}

} // namespace ui
