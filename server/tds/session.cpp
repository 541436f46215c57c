// A link's session: its messages read in packets and served one after the other.

#include "server/tds/session.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>

// glibc's allocator, unless a sanitizer's takes its place: that one holds all the memory, and
// glibc's heap, never set up, would be set up by the first trim, from whichever link thread
// ends first, which glibc does not guard against two threads at once.
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#define PLEXA_GLIBC_ALLOCATOR 1
#include <malloc.h>
#endif

namespace server::tds {

namespace {

// What a link may hold, close to what a SQL Server allows, so no client can make the server
// spend its memory, threads or descriptors.
// Before the log-in a client sends only PRELOGIN (its TLS handshake included) and LOGIN7,
// each well under a packet: a few packets are plenty, and an unknown client can hold no more.
constexpr int kMaxMessageBeforeLogin = 4 * kDefaultPacket;
// After it, the program's widest request carries a few kilobytes (its longest text parameter
// is 500 characters): a megabyte leaves a wide margin for long texts.
constexpr int kMaxMessage = 1024 * 1024;

// A message this long, or a reply longer than what is held back, marks a link whose end gives
// its memory back.
constexpr int kHeavyMessage = 64 * 1024;

// The bytes a kept buffer holds room for.
qint64 room(const QByteArray& b) { return b.capacity(); }
qint64 room(const Writer& w) { return w.data().capacity(); }
qint64 room(const Batch& b) { return qint64(b.capacityBytes()); }
template <class T>
qint64 room(const std::vector<T>& v)
{
    return qint64(v.capacity() * sizeof(T));
}

} // namespace

void giveFreedMemoryBack()
{
#ifdef PLEXA_GLIBC_ALLOCATOR
    ::malloc_trim(0);
#endif
}

void keepLittleFreedMemory()
{
#ifdef PLEXA_GLIBC_ALLOCATOR
    constexpr int kKeptBytes = 128 * 1024;
    ::mallopt(M_MMAP_THRESHOLD, kKeptBytes);
    ::mallopt(M_TRIM_THRESHOLD, kKeptBytes);
#endif
}

LinkSession::Read LinkSession::readMessage(quint8& type, QByteArray& payload)
{
    if (early_) {
        type = early_->type;
        payload = std::move(early_->payload);
        const Read got = early_->read;
        early_.reset();
        return got;
    }
    return pull(true, type, payload);
}

LinkSession::Read LinkSession::pull(bool wait, quint8& type, QByteArray& payload)
{
    // Bytes read; 0 when none had arrived (without `wait`); -1 at the link's end.
    auto take = [&](char* p, int n) {
        for (;;) {
            const int got = io_->read(p, n);
            if (got != 0 || !wait) return got;
            if (!awaitInput()) return -1;
        }
    };
    // Reads no further than the message it is in, so nothing of what follows (the records of
    // a TLS link that starts after the handshake) is taken early. Within a message, a packet's
    // last bytes are read with the next packet's header, which follows them.
    for (;;) {
        if (!in_.inPacket) {
            if (in_.headerRead < 8) {
                const int got = take(in_.header + in_.headerRead, 8 - in_.headerRead);
                if (got < 0) return Read::Closed;
                if (got == 0) return Read::Partial;
                in_.headerRead += got;
                if (in_.headerRead < 8) continue;
            }
            const int length = (quint8(in_.header[2]) << 8) | quint8(in_.header[3]);
            if (length < 8) return Read::Closed;
            const bool begun = in_.received > 0;
            // The headers count toward the limit, so packets that carry nothing cannot go on
            // without end.
            in_.received += length;
            if (in_.received > (loggedIn_ ? kMaxMessage : kMaxMessageBeforeLogin)) return Read::Closed;
            if (!begun) in_.type = quint8(in_.header[0]);
            // An ATTENTION among a request's packets: the client gave the request up while it
            // sent it, and sends its rest all the same. The packet is no part of the request.
            in_.interrupting = begun && quint8(in_.header[0]) == kAttention && in_.type != kAttention;
            in_.attended = in_.attended || in_.interrupting;
            in_.inPacket = true;
            in_.packetBytes = in_.packetLeft = length - 8;
            in_.lastPacket = !in_.interrupting && (quint8(in_.header[1]) & 0x01);
            in_.ahead = in_.lastPacket ? 0 : 8;
            // (Room for the next header after the packet's bytes, which the header takes.)
            kept_.inbound.resize(kept_.inbound.size() + in_.packetLeft + in_.ahead);
        }
        int next = 0;  // the bytes of the next packet's header read with this one's
        if (in_.packetLeft > 0) {
            char* rest = kept_.inbound.data() + kept_.inbound.size() - in_.ahead - in_.packetLeft;
            const int got = take(rest, in_.packetLeft + in_.ahead);
            if (got < 0) return Read::Closed;
            if (got == 0) return Read::Partial;
            next = std::max(0, got - in_.packetLeft);
            in_.packetLeft -= got - next;
            if (in_.packetLeft > 0) continue;
            std::memcpy(in_.header, rest + (got - next), size_t(next));
        }
        in_.headerRead = next;
        in_.inPacket = false;
        kept_.inbound.chop(in_.ahead);
        if (in_.interrupting) kept_.inbound.chop(in_.packetBytes);
        if (in_.lastPacket) {
            type = quint8(in_.header[0]);
            // The buffer given, emptied, takes the next message's bytes: a link's buffers are
            // used again.
            payload.swap(kept_.inbound);
            if (in_.received >= kHeavyMessage) heavy_ = true;
            in_.received = 0;
            // Status 0x02 with the last packet's: the client gave up a request it had not
            // sent whole (an ATTENTION is no request: it has nothing to give up).
            const bool ignored = (quint8(in_.header[1]) & 0x02) && type != kAttention;
            const bool attended = std::exchange(in_.attended, false);
            if (!attended && !ignored) return Read::Message;
            payload.resize(0);
            return attended ? Read::Interrupted : Read::Ignored;
        }
        if (!wait) return Read::Packet;
    }
}

bool LinkSession::awaitInput()
{
    using namespace std::chrono;
    // The reply's bytes still in the socket are those the client has not acknowledged: its
    // window is shut while it does not read. They are looked at a few times in the time-out.
    ReaderPace pace(link_.fd, link_.sendTimeout);
    // Between messages, what the link keeps for its requests goes once it has been idle long
    // (not while a message is served, which may wait for more: a log-in's TLS handshake; nor
    // once the next has begun to come).
    const bool between = !in_.begun();
    for (;;) {
        if (!pace.takes()) return false;
        const auto now = steady_clock::now();
        milliseconds wait = pace.waiting() ? pace.step() : milliseconds::max();
        if (keeping_ && between) {
            const auto idle = duration_cast<milliseconds>(now - idleSince_);
            if (idle >= link_.idleRelease)
                letGoOfKeptMemory();
            else
                wait = std::min(wait, link_.idleRelease - idle);
        }
        pollfd in{link_.fd, POLLIN, 0};
        const int ready = ::poll(&in, 1, wait == milliseconds::max() ? -1 : int(wait.count()));
        if (ready > 0) return true;  // bytes, or the link's end: the next read tells
        if (ready < 0 && errno != EINTR) return false;
    }
}

void LinkSession::run()
{
    session_.remote = true;
    session_.interrupt = &interrupt_;
    // What a call changes is committed once its answer is the client's.
    session_.holdsCommits = true;
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    cancelWake_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    struct Pipe {
        int* fds;
        int& cancel;
        ~Pipe()
        {
            ::close(fds[0]);
            ::close(fds[1]);
            if (cancel >= 0) ::close(cancel);
        }
    } pipe{wake_, cancelWake_};
    if (cancelWake_ < 0) return;
    // Before the pipe closes, however the link ends.
    struct Watcher {
        LinkSession* link;
        ~Watcher() { link->stopWatcher(); }
    } watcher{this};
    try {
        quint8 type = 0;
        QByteArray& payload = kept_.request;
        for (Read got; (got = readMessage(type, payload)) != Read::Closed;) {
            bool keep = false;
            keeping_ = false;
            requestBegins();
            Writer givenUp;
            if (got != Read::Message) {
                // A request the client gave up before its end runs not at all: it is answered
                // as given up, then an ATTENTION among its packets is acknowledged. Before the
                // log-in there is no request to give up: it is a message out of place.
                keep = loggedIn_ && (type == kSqlBatch || type == kRpc || type == kTransaction) && endCancelled(givenUp);
                attention_ = keep && got == Read::Interrupted;
            } else switch (type) {
            case kPrelogin:
                // Once, first: the client's TLS handshake follows inside PRELOGIN packets.
                keep = !loggedIn_ && !preloginSeen_ && prelogin(payload);
                preloginSeen_ = true;
                break;
            case kLogin7:
                keep = !loggedIn_ && login(payload);
                break;
            case kSqlBatch:
                keep = loggedIn_ && batch(payload);
                break;
            case kRpc:
                keep = loggedIn_ && rpc(payload);
                break;
            case kTransaction:
                keep = loggedIn_ && transaction(payload);
                break;
            case kAttention:
                // The request it cancels has been answered in full; the client now waits
                // for the acknowledgement. Before the log-in there is nothing to cancel: it
                // is a message out of place, as any other there.
                attention_ = loggedIn_;
                keep = loggedIn_;
                break;
            default:
                keep = false;
                break;
            }
            // A cancel the watcher reads after the reply is acknowledged after it too.
            endWatch();
            // (Nothing of the reply was left to cut when the cancel came.)
            const bool afterTheReply = got == Read::Message && !replyHandled_;
            replyHandled_ = false;
            if (keep && attention_.exchange(false)) {
                if (afterTheReply && link_.attentionsAfterReplies) ++*link_.attentionsAfterReplies;
                keep = acknowledgeAttention();
            }
            if (!keep) break;
            requestServed();
        }
    } catch (const ProtocolError&) {
        // A request that cannot be read ends the link.
    }
    db::Error ignored;
    undoCall();
    if (session_.inTransaction) server_.endTransaction(session_, false, ignored);
    catalogQuery_.reset();
    const QString connection = session_.connection;
    session_ = server::Session();
    server_.closeConnection(connection);
}

Writer& LinkSession::newReply()
{
    kept_.reply.data().resize(0);
    return kept_.reply;
}

void LinkSession::requestServed()
{
    // (A message the watcher has begun reading meanwhile keeps the buffer it is in.)
    kept_.served(in_.begun());
    idleSince_ = std::chrono::steady_clock::now();
    keeping_ = true;
    if (link_.keptCounted) link_.kept = kept_.bytes();
}

void LinkSession::letGoOfKeptMemory()
{
    kept_.letGo();
    keeping_ = false;
    if (link_.keptCounted) link_.kept = kept_.bytes();
    if (std::exchange(heavy_, false)) giveFreedMemoryBack();
}

void LinkSession::Kept::served(bool nextBegun)
{
    requests.clear();
    params.clear();
    request.resize(0);
    if (!nextBegun && request.capacity() > inbound.capacity()) request.swap(inbound);
}

void LinkSession::Kept::letGo()
{
    each(*this, [](auto& b) { b = std::remove_reference_t<decltype(b)>(); });
}

qint64 LinkSession::Kept::bytes() const
{
    qint64 n = 0;
    each(*this, [&n](const auto& b) { n += room(b); });
    return n;
}

} // namespace server::tds
