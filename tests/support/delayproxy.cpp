#include "support/delayproxy.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cerrno>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace testenv {

namespace {
using Clock = std::chrono::steady_clock;

struct Chunk {
    Clock::time_point due;
    std::vector<char> bytes;
    size_t sent = 0;
};

// One direction of a link: bytes read from `from`, written to `to` once due.
struct Way {
    int from = -1, to = -1;
    std::deque<Chunk> waiting;
    bool readEnded = false;
    bool reply = false;
};

struct Link {
    Way up, down;  // client to server, server to client
    bool closed = false;
};

void nonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }
} // namespace

struct DelayProxy::State {
    std::mutex lock;
    int listener = -1;
    int wake = -1;
    quint16 port = 0;
    sockaddr_in target{};
    int delayMs = 0;
    bool hold = false;
    bool refuse = false;
    bool cutAll = false;
    bool stop = false;
    std::atomic<std::int64_t> waitingReplies{0}, requests{0};
    QByteArray replied;  // every byte the server sent, as it came
    std::vector<std::unique_ptr<Link>> links;
    std::thread thread;

    void poke() const
    {
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(wake, &one, sizeof one);
    }

    void closeLink(Link& l)
    {
        if (l.closed) return;
        for (Way* w : {&l.up, &l.down}) {
            if (w->reply)
                for (const Chunk& c : w->waiting) waitingReplies -= std::int64_t(c.bytes.size() - c.sent);
            w->waiting.clear();
        }
        ::close(l.up.from);
        ::close(l.down.from);
        l.closed = true;
    }

    void accept()
    {
        const int client = ::accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (client < 0) return;
        if (refuse) {
            ::close(client);
            return;
        }
        const int server = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (server < 0 || ::connect(server, reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0) {
            if (server >= 0) ::close(server);
            ::close(client);
            return;
        }
        nonBlocking(server);
        const int on = 1;
        ::setsockopt(server, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        auto l = std::make_unique<Link>();
        l->up.from = client;
        l->up.to = server;
        l->down.from = server;
        l->down.to = client;
        l->down.reply = true;
        links.push_back(std::move(l));
    }

    // Reads what has come; false when the link is over.
    bool read(Way& w)
    {
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(w.from, buffer, sizeof buffer);
            if (n > 0) {
                w.waiting.push_back({Clock::now() + std::chrono::milliseconds(delayMs), {buffer, buffer + n}, 0});
                (w.reply ? waitingReplies : requests) += n;
                if (w.reply) replied.append(buffer, n);
                continue;
            }
            if (n == 0) {
                w.readEnded = true;
                return true;
            }
            return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
        }
    }

    // Writes what is due; false when the link is over.
    bool write(Way& w, Clock::time_point now)
    {
        if (w.reply && hold) return true;
        while (!w.waiting.empty() && w.waiting.front().due <= now) {
            Chunk& c = w.waiting.front();
            const ssize_t n = ::send(w.to, c.bytes.data() + c.sent, c.bytes.size() - c.sent, MSG_NOSIGNAL);
            if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR;
            c.sent += size_t(n);
            if (w.reply) waitingReplies -= n;
            if (c.sent < c.bytes.size()) return true;
            w.waiting.pop_front();
        }
        // Passed on whole, an ended side ends the other.
        if (w.readEnded && w.waiting.empty()) ::shutdown(w.to, SHUT_WR);
        return true;
    }

    void serve()
    {
        std::unique_lock hold_(lock);
        while (!stop) {
            if (cutAll) {
                for (auto& l : links) closeLink(*l);
                cutAll = false;
            }
            std::erase_if(links, [](const auto& l) { return l->closed; });
            const Clock::time_point now = Clock::now();
            int timeout = -1;
            std::vector<pollfd> fds{{listener, POLLIN, 0}, {wake, POLLIN, 0}};
            for (auto& l : links) {
                for (Way* w : {&l->up, &l->down}) {
                    if (!write(*w, now)) closeLink(*l);
                    if (l->closed) break;
                    if (!w->waiting.empty() && !(w->reply && hold)) {
                        const Clock::time_point due = w->waiting.front().due;
                        if (due <= now) {
                            fds.push_back({w->to, POLLOUT, 0});  // its socket is full: wait for room
                        } else {
                            const int left = int(std::chrono::ceil<std::chrono::milliseconds>(due - now).count());
                            timeout = timeout < 0 ? left : std::min(timeout, left);
                        }
                    }
                    const short events = w->readEnded ? 0 : POLLIN;
                    fds.push_back({w->from, events, 0});
                }
                if (l->up.readEnded && l->down.readEnded && l->up.waiting.empty() && l->down.waiting.empty())
                    closeLink(*l);
            }
            hold_.unlock();
            ::poll(fds.data(), fds.size(), timeout);
            hold_.lock();
            if (fds[1].revents & POLLIN) {
                std::uint64_t n;
                [[maybe_unused]] const ssize_t r = ::read(wake, &n, sizeof n);
            }
            if (fds[0].revents & POLLIN) accept();
            for (auto& l : links) {
                if (l->closed) continue;
                for (Way* w : {&l->up, &l->down})
                    if (!w->readEnded && !read(*w)) {
                        closeLink(*l);
                        break;
                    }
            }
        }
        for (auto& l : links) closeLink(*l);
    }
};

DelayProxy::DelayProxy(const QString& host, quint16 port, int delayMs, const QString& listenHost)
    : s_(std::make_unique<State>())
{
    s_->delayMs = delayMs;
    s_->target.sin_family = AF_INET;
    s_->target.sin_port = htons(port);
    if (::inet_pton(AF_INET, host.toLatin1().constData(), &s_->target.sin_addr) != 1)
        throw std::runtime_error("the proxy's server is not an IPv4 address");
    s_->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    if (::inet_pton(AF_INET, listenHost.toLatin1().constData(), &at.sin_addr) != 1)
        throw std::runtime_error("the proxy's own address is not an IPv4 address");
    socklen_t size = sizeof at;
    if (s_->listener < 0 || ::bind(s_->listener, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0
        || ::listen(s_->listener, 16) != 0 || ::getsockname(s_->listener, reinterpret_cast<sockaddr*>(&at), &size) != 0)
        throw std::runtime_error("the proxy cannot listen");
    s_->port = ntohs(at.sin_port);
    s_->wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    s_->thread = std::thread([s = s_.get()] { s->serve(); });
}

DelayProxy::~DelayProxy()
{
    {
        std::lock_guard hold(s_->lock);
        s_->stop = true;
    }
    s_->poke();
    s_->thread.join();
    ::close(s_->listener);
    ::close(s_->wake);
}

quint16 DelayProxy::port() const { return s_->port; }

void DelayProxy::setDelay(int ms)
{
    std::lock_guard hold(s_->lock);
    s_->delayMs = ms;
}

void DelayProxy::holdReplies(bool on)
{
    {
        std::lock_guard hold(s_->lock);
        s_->hold = on;
    }
    s_->poke();
}

std::int64_t DelayProxy::waitingReplyBytes() const { return s_->waitingReplies; }
std::int64_t DelayProxy::requestBytes() const { return s_->requests; }

QByteArray DelayProxy::replied() const
{
    std::lock_guard hold(s_->lock);
    return s_->replied;
}

void DelayProxy::cut()
{
    {
        std::lock_guard hold(s_->lock);
        s_->cutAll = true;
    }
    s_->poke();
}

void DelayProxy::refuseLinks(bool refuse)
{
    std::lock_guard hold(s_->lock);
    s_->refuse = refuse;
}

} // namespace testenv
