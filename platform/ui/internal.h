#pragma once
// What the UI services' files share among themselves; nothing outside platform/ui uses it.
//   messages.cpp    message boxes, and the focus given back after one
//   dialogs.cpp     modal dialogs and the size they keep
//   waitcursor.cpp  the application's wait cursor
//   wait.cpp        the two waits (waitWithProgress, waitFor), the loop a call's wait runs and
//                   what it holds: the program's timer ticks and posted work; the turns of the
//                   window thread's loop
//   inputhold.cpp   the window system's input held during a call's wait (Qt's private API), the
//                   program's widget of a window and the window the user was in last
//   ending.cpp      ending and restarting the program, and the controls that end it
//   testmode.cpp    the test mode: recorded messages, queued answers and dialog actions

#include "platform/ui/ui.h"

#include <QEvent>
#include <QPointer>
#include <deque>
#include <functional>
#include <vector>

class QWindow;

namespace ui {

class Handoff;

namespace detail {

struct TestState {
    bool enabled = false;
    bool realBoxes = false;
    std::deque<Answer> answers;
    std::vector<MessageRecord> messages;
    std::deque<std::function<void(QDialog*)>> dialogActions;
    std::function<void()> duringMessage;
    int unanswered = 0;
    int ends = 0;
    int lastEnd = 0;
    int restarts = 0;
};
TestState& st();

// A dialog held at the size it opens with, a utility window to the window manager.
void keepSize(QDialog* dialog);

// Forgets the wait cursor's state without touching the screen's cursor (a test's reset).
void forgetWaitCursor();

// Timers whose ticks a call's wait does not hold: the waits' own.
void exemptFromHold(QObject* timer);
void unexemptFromHold(QObject* timer);
// The work the program's own thread waits for now, the innermost last.
const std::vector<Handoff*>& handoffs();
// Runs the window thread's loop until all of `works` are over, or for at most `ms` when it is
// not negative; true when they are. The windows paint; the input, the program's ticks and
// posted work stay held as the waits hold them.
bool loopUntilOver(const std::vector<Handoff*>& works, int ms = -1);

// Installs the input hold, once, and from then on watches the window the user was in last.
void holdInput();
// The top-level widget of a window of the program, if any.
QWidget* widgetFor(QWindow* window);
// The program's window the user was in last (watched from the first call on).
QWindow* lastActiveWindow();
// The outermost call's wait is over: the held input goes out.
void inputWaitEnded();
int heldInputCount(QEvent::Type kind);

// Whether a window or control was marked to end the program.
bool endsProgramMarked(const QObject* o);

} // namespace detail
} // namespace ui
