#include "core/waitcursor.h"

#include "platform/ui/ui.h"

namespace core {

namespace {
int g_depth = 0;
}

WaitCursor::WaitCursor()
{
    ++g_depth;
    ui::setWaitCursor(true);
}

WaitCursor::~WaitCursor()
{
    if (g_depth > 0) --g_depth;
    if (g_depth == 0) ui::setWaitCursor(false);
}

int WaitCursor::depth() { return g_depth; }

} // namespace core
