#pragma once
// What the UI services' files share among themselves; nothing outside platform/ui uses it.
//   messages.cpp    message boxes, and the window the user was in last
//   dialogs.cpp     modal dialogs and the size they keep
//   waitcursor.cpp  the application's wait cursor
//   wait.cpp        the two waits (waitWithProgress, waitFor) and what a call's wait holds:
//                   the program's timer ticks and posted work
//   inputhold.cpp   the window system's input held during a call's wait (Qt's private API)
//   ending.cpp      ending and restarting the program, and the controls that end it
//   testmode.cpp    the test mode: recorded messages, queued answers and dialog actions

#include "platform/ui/ui.h"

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

// The top-level widget of a window of the program, if any.
QWidget* widgetFor(QWindow* window);
// The program's window the user was in last (watched from the first call on).
QPointer<QWindow>& lastActiveWindow();

// A dialog held at the size it opens with, a utility window to the window manager.
void keepSize(QDialog* dialog);

// Forgets the wait cursor's state without touching the screen's cursor (a test's reset).
void forgetWaitCursor();

// Timers whose ticks a call's wait does not hold: the waits' own.
void exemptFromHold(QObject* timer);
void unexemptFromHold(QObject* timer);
// The work the program's own thread waits for now, the innermost last.
const std::vector<Handoff*>& handoffs();

// Installs the input hold, once.
void holdInput();
// The outermost call's wait is over: the held input goes out.
void inputWaitEnded();
int heldInputCount();

// Whether a window or control was marked to end the program.
bool endsProgramMarked(const QObject* o);

} // namespace detail
} // namespace ui
