#pragma once
// UI services: the only way the program shows a message box, runs a modal dialog, sets
// the wait cursor, or ends and restarts itself. Tests answer and observe all of them.
// One concern a file: message boxes in messages.cpp, dialogs in dialogs.cpp, the wait cursor in
// waitcursor.cpp, the two waits in wait.cpp (a call's wait declared in handoff.h), the input
// held during a call's wait in inputhold.cpp, ending and restarting in ending.cpp, the test
// mode in testmode.cpp; internal.h is what they share.

#include <QEvent>
#include <QString>
#include <functional>

class QDialog;
class QObject;
class QWidget;

namespace ui {

enum class Icon { None, Information, Question, Warning, Critical };
enum class Buttons { Ok, OkCancel };
enum class Answer { Ok, Cancel };

// Shows a plain-text message box (title "Plexa" unless given) and waits for the answer.
Answer message(const QString& text, Icon icon, Buttons buttons = Buttons::Ok,
               const QString& title = QStringLiteral("Plexa"));

// Runs a dialog modally; returns its result code (QDialog::Accepted / Rejected). The dialog
// keeps the size it opens with, unless it was let grow: the window manager is offered no
// other size, no maximised and no full-screen state, and the dialog stays in its own state
// should one be put on it all the same. Only its contents can make it larger, when they need
// more room than it has.
int execDialog(QDialog* dialog);
// Marks a dialog whose layout gives the room it gains to its contents (a list that then shows
// more lines): execDialog leaves its size to the window manager.
void letGrow(QDialog* dialog);

// The application-wide wait cursor: a state, not a stack. It never shows over a message box
// that waits for the user, whatever asks for it meanwhile (a timer's call under the box); the
// box turns the state off and puts back after it the state it found.
void setWaitCursor(bool on);
bool waitCursor();
// How many message boxes wait for the user now, one inside another.
int boxesWaiting();

// What a wait shows: a line of text and how far the work has come, in hundredths (-1 while
// that is not known).
struct Progress {
    QString text;
    int percent = -1;
};
// Waits, on the program's own thread, for work it cannot hurry: `poll` is asked at once and
// then every few milliseconds, and the wait ends when it answers false. Meanwhile the
// program keeps painting and its timers run: for a moment with the user's input held back,
// then with a modal box over the windows ("espera": the text and a bar of how far the work
// has come, no button, Esc and the window's close ignored), so other windows take no input,
// the held input included. Open popups and menus are closed first (one that will not close
// stays). Work that runs meanwhile may delete any window: the box is the wait's own. False at
// once, without asking, off the program's own thread.
bool waitWithProgress(const std::function<bool(Progress&)>& poll);
// True while such a wait runs: a timer's tick that would call the server is skipped.
bool waiting();

// Runs `work` on the program's own thread once it is back in its loop, unless `context` is
// gone by then. Work that comes due while a call waits (ui::waitFor) runs after the call, in
// the order posted, like the ticks of the program's timers: the program's posted work is posted
// through this.
void later(QObject* context, std::function<void()> work);

// Marks a window whose close by the window manager, or a control (a button, an item of a menu
// bar) whose click, ends the program. While a call waits these act at once: the call is
// cancelled, nothing more is sent, and the program ends (every other input waits for the call).
void endsProgram(QObject* windowOrControl);

// Ends the program at once, with no window's closing steps; only the work given to
// beforeEnd runs first (the program's own data files closed).
void endProgram(int code = 0);
void beforeEnd(std::function<void()> work);
// Starts this executable afresh, then ends the running one.
void restartProgram();

// ---- Test support -------------------------------------------------------------------
struct MessageRecord {
    QString title;
    Icon icon;
    QString text;
    Buttons buttons;
    Answer answer;
};

namespace test {
// Turns on test mode: message boxes are recorded and answered from the queue (OK when it is
// empty), dialogs are handed to the queued actions, and the program is never really ended.
void enable();
void reset();
bool enabled();

void queueAnswer(Answer a);
// Message boxes show as to a user, and are recorded once answered: the case answers them as a
// user does (the screen's keys and mouse). Off again at reset().
void showBoxes(bool on);
// Runs once while the next message box is "open" (before it is answered): what a timer
// firing under a message does.
void duringNextMessage(std::function<void()> action);
const std::vector<MessageRecord>& messages();
void clearMessages();

// The next modal dialog runs its event loop and, once shown, gets this action; the action
// must close it (accept, reject, or a click on its buttons). A dialog with no queued action
// is rejected at once and counted in unansweredDialogs().
void queueDialogAction(std::function<void(QDialog*)> action);
int unansweredDialogs();

int endCount();      // how many times endProgram was called
int lastEndCode();
int restartCount();
// How many input events of the window system wait to be delivered (held during a call), or of
// those how many Qt makes events of `kind` of (a key's press, a button's release, a close).
int heldInput(QEvent::Type kind = QEvent::None);
// Cancels the work the program's own thread waits for now, as ending the program does, and
// ends nothing.
void cancelWaits();
}

} // namespace ui
