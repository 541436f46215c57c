#include "platform/ui/handoff.h"
#include "platform/ui/internal.h"

namespace ui {

namespace detail {
TestState& st()
{
    static TestState s;
    return s;
}
} // namespace detail

namespace test {
using detail::st;
void enable() { st().enabled = true; }
void reset()
{
    const bool on = st().enabled;
    st() = detail::TestState();
    st().enabled = on;
    detail::forgetWaitCursor();
}
bool enabled() { return st().enabled; }
void queueAnswer(Answer a) { st().answers.push_back(a); }
void showBoxes(bool on) { st().realBoxes = on; }
void duringNextMessage(std::function<void()> action) { st().duringMessage = std::move(action); }
const std::vector<MessageRecord>& messages() { return st().messages; }
void clearMessages() { st().messages.clear(); }
void queueDialogAction(std::function<void(QDialog*)> action) { st().dialogActions.push_back(std::move(action)); }
int unansweredDialogs() { return st().unanswered; }
int endCount() { return st().ends; }
int lastEndCode() { return st().lastEnd; }
int restartCount() { return st().restarts; }
int heldInput(QEvent::Type kind) { return detail::heldInputCount(kind); }
void cancelWaits()
{
    for (Handoff* work : detail::handoffs()) work->cancel();
}
} // namespace test

} // namespace ui
