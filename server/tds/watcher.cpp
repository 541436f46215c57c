// The cancel watcher of a link: it reads the client's bytes while a request runs.

#include "server/tds/session.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <system_error>

namespace server::tds {

bool LinkSession::over(Read got, quint8 type, QByteArray& payload)
{
    // The client's cancel or the link's end tells the request to stop; its next message
    // waits its turn (served after this request) and stops nothing, nor does one it gave up
    // (an ATTENTION among that message's packets is that message's).
    if (got == Read::Packet || got == Read::Partial) return false;
    if (got == Read::Closed)
        closed_ = true;
    else if (got == Read::Message && type == kAttention)
        // The link's thread cuts the reply at its next write; nothing is handed meanwhile.
        attention_ = true;
    else
        early_.emplace(Early{type, std::move(payload), got});
    if (!early_) {
        interrupt_.requested = true;
        cancelCame();
    }
    return true;
}

bool LinkSession::watched(const std::function<void()>& request)
{
    if (!requestWatched_) {
        // The request's first step. What has already arrived is looked at before it begins,
        // so a cancel sent with the request stops it at its first step, however the threads
        // are scheduled. A message read then waits its turn, and nothing behind it is read
        // before it is served: the watcher is not armed, so a second one cannot take its place.
        requestWatched_ = true;
        interrupt_.requested = false;
        // (No message read ahead waits here: readMessage took it, and this request is it.)
        bool watching = true;
        while (watching) {
            quint8 type = 0;
            QByteArray payload;
            const Read got = pull(false, type, payload);
            if (got == Read::Partial) break;
            watching = !over(got, type, payload);
        }
        if (watching) {
            // The watcher reads on while the request runs, step after step, until it ends.
            if (!watcher_.joinable()) {
                try {
                    watcher_ = link_.watcherCalls.start([this] { watch(); });
                } catch (const std::system_error& e) {
                    watcherFailed(e.what());
                    return false;
                }
            }
            {
                std::lock_guard<std::mutex> hold(linkUse_);
                reading_ = true;
            }
            armedChanged_.notify_one();
        }
    }
    request();
    return !closed_;
}

void LinkSession::watch()
{
    // It takes only what has arrived and waits for the rest, so a message sent in part (half
    // an ATTENTION's header) never holds back the reply: the link's next read goes on from
    // where it stopped.
    pollfd fds[2] = {{link_.fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(linkUse_);
            armedChanged_.wait(hold, [this] { return reading_ || quit_; });
            if (quit_) return;
            quint8 type = 0;
            QByteArray payload;
            const Read got = pull(false, type, payload);
            const bool done = over(got, type, payload);
            if (done) reading_ = false;
            watcherRead_.notify_one();
            // A client that keeps sending may never leave the socket empty: the link is let
            // go after each of its packets, so the request's writes are not held back.
            if (done || got == Read::Packet) continue;
        }
        if (link_.watcherCalls.poll(fds, 2, -1) < 0 && errno != EINTR) {
            const int error = errno;
            {
                std::lock_guard<std::mutex> hold(linkUse_);
                reading_ = false;
            }
            watcherRead_.notify_one();
            watcherFailed(strerror(error));
            return;
        }
    }
}

void LinkSession::watcherFailed(const char* what)
{
    // Cancels would go unseen for the rest of the link: it ends, and its request with it.
    qWarning("plexa stand-in: the link of spid %d ends, its cancel watcher failed: %s", int(link_.spid), what);
    closed_ = true;
    interrupt_.requested = true;
    cancelCame();
    ::shutdown(link_.fd, SHUT_RDWR);
}

void LinkSession::endWatch()
{
    if (!requestWatched_) return;
    requestWatched_ = false;
    {
        // Once this is held the watcher reads no more: the link's thread reads on alone.
        std::lock_guard<std::mutex> hold(linkUse_);
        reading_ = false;
    }
    interrupt_.requested = false;
}

void LinkSession::stopWatcher()
{
    if (!watcher_.joinable()) return;
    {
        std::lock_guard<std::mutex> hold(linkUse_);
        reading_ = false;
        quit_ = true;
    }
    armedChanged_.notify_one();
    const char c = 0;
    (void)!::write(wake_[1], &c, 1);
    watcher_.join();
}

} // namespace server::tds
