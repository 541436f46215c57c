#include "platform/ui/internal.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <vector>

namespace ui {

namespace {
bool g_wait = false;   // the state the program asked for
bool g_shown = false;  // the application's override cursors hold the wait cursor
// Qt keeps the application's override cursors as a stack with no handle on an entry: the wait
// cursor's is known by its place, counted when it was pushed. Others may push and pop theirs
// over it meanwhile; its end takes out its own alone.
int g_place = 0;

// Takes every override cursor off, the lowest first in what it returns.
std::vector<QCursor> takeOverrideCursors()
{
    std::vector<QCursor> taken;
    while (const QCursor* c = QGuiApplication::overrideCursor()) {
        taken.insert(taken.begin(), *c);
        QGuiApplication::restoreOverrideCursor();
    }
    return taken;
}
void putBack(const std::vector<QCursor>& cursors)
{
    for (const QCursor& c : cursors) QGuiApplication::setOverrideCursor(c);
}

// The screen shows the state asked for, but never over a box that waits for the user: what
// runs under it (a timer's call and its wait) may ask for the cursor, the box keeps the normal
// one.
void showAsAsked()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    const bool on = g_wait && boxesWaiting() == 0;
    if (on == g_shown) return;
    g_shown = on;
    std::vector<QCursor> cursors = takeOverrideCursors();
    if (on) {
        g_place = int(cursors.size());
        cursors.emplace_back(Qt::WaitCursor);
    } else if (g_place < int(cursors.size()) && cursors[size_t(g_place)].shape() == Qt::WaitCursor) {
        cursors.erase(cursors.begin() + g_place);
    }
    putBack(cursors);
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
