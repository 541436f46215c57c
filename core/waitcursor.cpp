#include "core/waitcursor.h"

#include "platform/ui/ui.h"

#include <vector>

namespace core {

namespace {
// The scopes open at each depth of message boxes: a scope opened under a box (a timer's call
// while the box waits for the user) ends the cursor when it closes, whatever the scopes of the
// step that showed the box hold.
std::vector<int>& depths()
{
    static std::vector<int> d;
    return d;
}
}

WaitCursor::WaitCursor() : boxes_(ui::boxesWaiting())
{
    if (depths().size() <= size_t(boxes_)) depths().resize(size_t(boxes_) + 1, 0);
    ++depths()[size_t(boxes_)];
    ui::setWaitCursor(true);
}

WaitCursor::~WaitCursor()
{
    int& open = depths()[size_t(boxes_)];
    if (open > 0) --open;
    if (open == 0) ui::setWaitCursor(false);
}

int WaitCursor::depth()
{
    int all = 0;
    for (int open : depths()) all += open;
    return all;
}

} // namespace core
