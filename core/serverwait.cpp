#include "core/serverwait.h"

#include "core/dates.h"
#include "platform/ui/ui.h"

namespace core {

QString waitText(const server::WaitProgress& p)
{
    if (!p.day.isValid()) return QStringLiteral("Preparando las ventas…");
    return QStringLiteral("Preparando las ventas del día %1…").arg(showDate(p.day));
}

void showServerWaits()
{
    server::setWaiter([](const std::function<bool(server::WaitProgress&)>& poll) {
        return ui::waitWithProgress([&poll](ui::Progress& shown) {
            server::WaitProgress p;
            if (!poll(p)) return false;
            shown.text = waitText(p);
            shown.percent = p.total > 0 ? int(p.done * 100 / p.total) : -1;
            return true;
        });
    });
}

} // namespace core
