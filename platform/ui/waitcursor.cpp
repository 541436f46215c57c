#include "platform/ui/internal.h"

#include <QApplication>
#include <QCoreApplication>

namespace ui {

namespace {
bool g_wait = false;   // the state the program asked for
bool g_shown = false;  // the application's override cursor is the wait cursor

// The screen shows the state asked for, but never over a box that waits for the user: what
// runs under it (a timer's call and its wait) may ask for the cursor, the box keeps the normal
// one.
void showAsAsked()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    const bool on = g_wait && boxesWaiting() == 0;
    if (on == g_shown) return;
    g_shown = on;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}
} // namespace

void setWaitCursor(bool on)
{
    g_wait = on;
    showAsAsked();
}

bool waitCursor() { return g_wait; }

void detail::forgetWaitCursor()
{
    g_wait = false;
    g_shown = false;
}

} // namespace ui
