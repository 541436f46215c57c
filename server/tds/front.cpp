#include "server/tds/front.h"

#include "server/tds/session.h"

#include <QHostAddress>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <list>
#include <mutex>
#include <thread>

namespace server::tds {

namespace {

// From the connection to the log-in's answer, as a server's login time-out; a client that
// stalls in between loses its link.
constexpr std::chrono::milliseconds kHandshakeTimeout{30000};
// The links served at once: an office's copies of the program with room to spare. Over it a
// new client is told so and its link closed.
constexpr int kDefaultMaxLinks = 64;
// After a failed accept (out of descriptors or memory) the listener waits before it tries
// again, doubling up to a second, instead of retrying at once.
constexpr std::chrono::milliseconds kAcceptBackoffFirst{50}, kAcceptBackoffMost{1000};

} // namespace

struct Front::State {
    explicit State(Server& s) : server(s) {}
    Server& server;
    int listenFd = -1;
    int wake[2] = {-1, -1};
    std::thread acceptor;
    QString host;
    quint16 port = 0;
    mutable std::mutex mutex;
    std::list<std::shared_ptr<Link>> links;
    quint16 nextSpid = 51;
    std::shared_ptr<TlsContext> tls;
    std::chrono::milliseconds handshakeTimeout = kHandshakeTimeout;
    std::chrono::milliseconds sendTimeout = kSendTimeout;
    std::chrono::milliseconds idleRelease = kIdleRelease;
    int maxLinks = kDefaultMaxLinks;
    WatcherCalls watcherCalls;
    ReplyHold replyHold;
    bool keptCounted = false;
    std::atomic<qint64> batchCharacters{0};
    std::atomic<qint64> attentionsAfterReplies{0};

    // A figure of the link whose client's end is at `clientPort`; -1 when there is none.
    qint64 figure(quint16 clientPort, std::atomic<qint64> Link::*which) const;

    void acceptLoop();
    void refuse(int fd);
    // Closes the links whose handshake ran out of time; the time until the next one does.
    std::chrono::milliseconds expireHandshakes();
    void reap(bool all);
};

Front::Front(Server& server) : d_(std::make_unique<State>(server)) {}

Front::~Front() { stop(); }

bool Front::listen(const QString& host, quint16 port, QString& why)
{
    stop();
    QHostAddress address;
    if (!address.setAddress(host) || address.protocol() != QAbstractSocket::IPv4Protocol) {
        why = QStringLiteral("'%1' is not an IPv4 address.").arg(host);
        return false;
    }
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        why = QString::fromLocal8Bit(strerror(errno));
        return false;
    }
    const int one = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address.toIPv4Address());
    if (::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || ::listen(fd, 16) != 0) {
        why = QStringLiteral("%1:%2: %3").arg(host).arg(port).arg(QString::fromLocal8Bit(strerror(errno)));
        ::close(fd);
        return false;
    }
    socklen_t len = sizeof sa;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    if (::pipe2(d_->wake, O_CLOEXEC) != 0) {
        why = QString::fromLocal8Bit(strerror(errno));
        ::close(fd);
        return false;
    }
    d_->listenFd = fd;
    d_->host = host;
    d_->port = ntohs(sa.sin_port);
    d_->server.addFront(this);
    d_->acceptor = std::thread([this] { d_->acceptLoop(); });
    return true;
}

void Front::State::acceptLoop()
{
    using namespace std::chrono;
    milliseconds backoff{0};  // the last wait after a failed accept; 0 after a good one
    bool resting = false;     // this round waits out `backoff` without the listener
    for (;;) {
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wake[0], POLLIN, 0}};
        const milliseconds wait = resting ? backoff : expireHandshakes();
        const int n = ::poll(resting ? fds + 1 : fds, resting ? 1 : 2, int(wait.count()));
        if (n < 0 && errno != EINTR) return;
        if (fds[1].revents) return;
        reap(false);
        if (std::exchange(resting, false)) continue;
        if (!(fds[0].revents & POLLIN)) continue;
        sockaddr_in peer{};
        socklen_t len = sizeof peer;
        const int fd = ::accept4(listenFd, reinterpret_cast<sockaddr*>(&peer), &len, SOCK_CLOEXEC);
        if (fd < 0) {
            // Out of descriptors or memory the client stays queued: wait, longer each time.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                backoff = backoff.count() == 0 ? kAcceptBackoffFirst : std::min(backoff * 2, kAcceptBackoffMost);
                resting = true;
            }
            continue;
        }
        backoff = milliseconds{0};
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        sockaddr_in local{};
        len = sizeof local;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
        std::unique_lock<std::mutex> lock(mutex);
        if (int(links.size()) >= maxLinks) {
            lock.unlock();
            refuse(fd);
            continue;
        }
        auto link = std::make_shared<Link>();
        link->fd = fd;
        link->address = QHostAddress(ntohl(local.sin_addr.s_addr)).toString();
        link->port = QString::number(ntohs(local.sin_port));
        link->handshakeEnds = steady_clock::now() + handshakeTimeout;
        link->spid = nextSpid++;
        link->clientPort = ntohs(peer.sin_port);
        link->batchCharacters = &batchCharacters;
        link->attentionsAfterReplies = &attentionsAfterReplies;
        link->watcherCalls = watcherCalls;
        link->replyHold = replyHold;
        link->keptCounted = keptCounted;
        if (nextSpid > 30000) nextSpid = 51;
        // A send waits this long for the client to take a byte, then fails and the link ends.
        link->sendTimeout = sendTimeout;
        link->idleRelease = idleRelease;
        const timeval sendWait{time_t(sendTimeout.count() / 1000), suseconds_t(sendTimeout.count() % 1000 * 1000)};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &sendWait, sizeof sendWait);
        links.push_back(link);
        Link* raw = link.get();
        Server* srv = &server;
        std::shared_ptr<TlsContext> secure = tls;
        link->thread = std::thread([raw, srv, secure] {
            // A client that drops the link mid-handshake must not kill the process: the TLS
            // library writes with plain write(), so EPIPE has to come back as an error here.
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
            bool heavy = false;
            {
                Channel channel(raw->fd);
                LinkSession session(*srv, *raw, channel, secure.get());
                session.run();
                heavy = session.tookMuchMemory();
            }
            ::shutdown(raw->fd, SHUT_RDWR);
            // What the link held (its requests, their statements and replies, its SQLite
            // connection) is freed by now; the allocator would keep it for good.
            if (heavy) giveFreedMemoryBack();
            raw->finished = true;
        });
    }
}

void Front::State::refuse(int fd)
{
    // The answer a server gives when its connections are used up, then the link is closed.
    Writer w;
    writeError(w, {17809,
                   QStringLiteral("Could not connect because the maximum number of '%1' user connections has already "
                                  "been reached. The connection has been closed.")
                       .arg(maxLinks),
                   QStringLiteral("08004"), true});
    writeDone(w, kDone, kDoneError, 0, 0);
    const QByteArray& payload = w.data();
    QByteArray packet(8, '\0');
    packet[0] = char(kReply);
    packet[1] = 0x01;
    packet[2] = char(((payload.size() + 8) >> 8) & 0xFF);
    packet[3] = char((payload.size() + 8) & 0xFF);
    packet[6] = 1;
    packet += payload;
    // A fresh socket's buffer takes the few bytes at once; the listener never waits on it.
    (void)!::send(fd, packet.constData(), size_t(packet.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

std::chrono::milliseconds Front::State::expireHandshakes()
{
    using namespace std::chrono;
    const auto now = steady_clock::now();
    milliseconds next{1000};
    std::lock_guard<std::mutex> lock(mutex);
    for (const auto& l : links) {
        if (l->finished || l->loggedIn) continue;
        if (now >= l->handshakeEnds) {
            // Unblocks the link's thread, which then ends and is reaped.
            if (!l->dropped.exchange(true)) ::shutdown(l->fd, SHUT_RDWR);
            continue;
        }
        next = std::min(next, duration_cast<milliseconds>(l->handshakeEnds - now) + milliseconds{1});
    }
    return next;
}

void Front::State::reap(bool all)
{
    std::list<std::shared_ptr<Link>> done;
    {
        std::lock_guard<std::mutex> lock(mutex);
        for (auto it = links.begin(); it != links.end();) {
            if (all) ::shutdown((*it)->fd, SHUT_RDWR);
            if (all || (*it)->finished) {
                done.push_back(*it);
                it = links.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& l : done) {
        if (l->thread.joinable()) l->thread.join();
        ::close(l->fd);
    }
}

void Front::stop()
{
    if (d_->listenFd < 0) return;
    d_->server.removeFront(this);
    const char c = 0;
    (void)!::write(d_->wake[1], &c, 1);
    if (d_->acceptor.joinable()) d_->acceptor.join();
    ::close(d_->listenFd);
    ::close(d_->wake[0]);
    ::close(d_->wake[1]);
    d_->listenFd = -1;
    d_->wake[0] = d_->wake[1] = -1;
    d_->reap(true);
}

void Front::setHandshakeTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard<std::mutex> lock(d_->mutex);
    d_->handshakeTimeout = timeout;
}

void Front::setSendTimeout(std::chrono::milliseconds timeout)
{
    std::lock_guard<std::mutex> lock(d_->mutex);
    d_->sendTimeout = std::max(timeout, std::chrono::milliseconds{1});
}

void Front::setIdleRelease(std::chrono::milliseconds idle)
{
    std::lock_guard<std::mutex> lock(d_->mutex);
    d_->idleRelease = std::max(idle, std::chrono::milliseconds{1});
}

void Front::setWatcherCalls(WatcherCalls calls)
{
    std::lock_guard<std::mutex> lock(d_->mutex);
    d_->watcherCalls = calls;
}

void Front::setReplyHold(ReplyHold hold)
{
    std::lock_guard<std::mutex> lock(d_->mutex);
    d_->replyHold = std::move(hold);
}

void Front::setKeptCounted(bool counted)
{
    std::lock_guard<std::mutex> lock(d_->mutex);
    d_->keptCounted = counted;
}

void Front::setMaxLinks(int links)
{
    std::lock_guard<std::mutex> lock(d_->mutex);
    d_->maxLinks = qMax(1, links);
}

int Front::defaultMaxLinks() { return kDefaultMaxLinks; }

void Front::setTls(std::unique_ptr<TlsContext> tls)
{
    std::lock_guard<std::mutex> lock(d_->mutex);
    d_->tls = std::move(tls);
}

QString Front::host() const { return d_->host; }

quint16 Front::port() const { return d_->port; }

int Front::linkCount() const
{
    std::lock_guard<std::mutex> lock(d_->mutex);
    int n = 0;
    for (const auto& l : d_->links)
        if (!l->finished) ++n;
    return n;
}

qint64 Front::batchCharactersRead() const { return d_->batchCharacters; }
qint64 Front::attentionsAfterReplies() const { return d_->attentionsAfterReplies; }
qint64 Front::State::figure(quint16 clientPort, std::atomic<qint64> Link::*which) const
{
    std::lock_guard<std::mutex> lock(mutex);
    // The newest first: an ended link's port may be taken again by a client's next link.
    for (auto l = links.rbegin(); l != links.rend(); ++l)
        if ((*l)->clientPort == clientPort) return ((**l).*which).load();
    return -1;
}

qint64 Front::mostReplyHeld(quint16 clientPort) const { return d_->figure(clientPort, &Link::mostReplyHeld); }

qint64 Front::spooled(quint16 clientPort) const { return d_->figure(clientPort, &Link::spooled); }

bool Front::awaitsReader(quint16 clientPort) const { return d_->figure(clientPort, &Link::awaitingReader) > 0; }

qint64 Front::resultTokensWritten(quint16 clientPort) const { return d_->figure(clientPort, &Link::resultTokensWritten); }

qint64 Front::kept(quint16 clientPort) const { return d_->figure(clientPort, &Link::kept); }

int Front::dropLinks(const QString& address, const QString& port)
{
    std::lock_guard<std::mutex> lock(d_->mutex);
    int n = 0;
    for (const auto& l : d_->links) {
        if (l->finished) continue;
        if (!address.isEmpty() && (l->address != address || l->port != port)) continue;
        // The client sees the link closed at once; the link's thread ends on its own.
        if (!l->dropped.exchange(true)) {
            ::shutdown(l->fd, SHUT_RDWR);
            ++n;
        }
    }
    return n;
}

} // namespace server::tds
