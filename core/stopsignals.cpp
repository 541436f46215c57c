#include "core/stopsignals.h"

#include "platform/ui/ui.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace core {

namespace {
int stopSocket[2] = {-1, -1};

void onStopSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(stopSocket[1], &byte, 1);
    errno = saved;
}

// Reads what the handler wrote, up to the socket being empty.
void drainStopSocket()
{
    char bytes[512];
    for (;;) {
        const ssize_t n = ::read(stopSocket[0], bytes, sizeof bytes);
        if (n > 0 || (n < 0 && errno == EINTR)) continue;
        return;
    }
}
} // namespace

bool endOnStopSignals(QCoreApplication& app)
{
    if (stopSocket[0] >= 0) return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, stopSocket) != 0) {
        stopSocket[0] = stopSocket[1] = -1;
        return false;
    }
    auto* notifier = new QSocketNotifier(stopSocket[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        drainStopSocket();
        ui::endProgram(0);
    });
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    return true;
}

std::pair<int, int> stopSignalSocket() { return {stopSocket[0], stopSocket[1]}; }

} // namespace core
