#include "platform/ui/internal.h"

#include <QApplication>
#include <QCoreApplication>

namespace ui {

namespace {
bool g_wait = false;
} // namespace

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

void detail::forgetWaitCursor() { g_wait = false; }

} // namespace ui
