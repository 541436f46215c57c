#pragma once
// What a link sends its client: to the socket while it takes bytes at once, then to a spool
// on disk, so a reply is written out whole (and its result sets let go) whether the client
// reads or not.

#include "server/tds/channel.h"

#include <QByteArray>
#include <deque>
#include <functional>
#include <vector>
#include <sys/types.h>
#include <unistd.h>

namespace server::tds {

// The bytes of a reply that its client has not taken yet, in a temporary file of the link's
// own that has no name (it goes with the link): a client that does not read holds disk
// space for them, never the server's memory.
class Spool {
public:
    // How the file is written: pwrite's contract (a count, maybe short, or -1 with errno).
    using Write = ssize_t (*)(int fd, const void* p, size_t n, off_t at);
    explicit Spool(Write write = ::pwrite) : write_(write) {}
    ~Spool();
    Spool(const Spool&) = delete;
    Spool& operator=(const Spool&) = delete;

    bool empty() const { return next_ == end_; }
    qint64 size() const { return end_ - next_; }
    // Keeps n bytes after those it holds; false, keeping none of them, when it cannot keep
    // them all (no file can be made, or the disk is full).
    bool append(const char* p, qsizetype n);
    // The bytes kept from the `from`th oldest on, up to n of them; -1 when they cannot be read
    // back.
    qsizetype peek(char* p, qsizetype n, qint64 from = 0) const;
    // The client has the oldest n bytes; once it has all, the file is emptied for the next.
    void drop(qsizetype n);
    // Of the bytes kept, only the oldest n stay.
    void keep(qint64 n);

private:
    bool open();

    Write write_;
    int fd_ = -1;
    qint64 next_ = 0;  // the first byte the client has not taken
    qint64 end_ = 0;   // past the last byte kept
};

// A link's outgoing bytes, in order and each one once. Bytes the socket does not take at
// once go to the spool; when the spool cannot keep them, the link sends what it holds and
// then the rest, waiting for the client (which must take bytes within the socket's send
// time-out, or the link fails). They are whole packets of the link's size (a message's last
// may be shorter), and are handed to the link in whole packets while it takes them at once (as
// many in one write as its socket surely takes), so the spool always begins with a whole packet.
class Outgoing {
public:
    // Whether the link has input to be read first: meanwhile nothing is handed to the link,
    // so a cancel on its way is read before more of the reply leaves, and cuts it shorter.
    using Held = std::function<bool()>;
    Outgoing(Channel* channel, int packetSize, Spool::Write write = ::pwrite, Held held = {})
        : io_(channel), spool_(write), packetSize_(packetSize), held_(std::move(held))
    {
    }
    // The stream the bytes go to from now on (TLS after the handshake).
    void setChannel(Channel* channel) { io_ = channel; }
    // The piece sent at a time while the client takes bytes at once.
    void setPacketSize(int size) { packetSize_ = size; }

    // False when the link failed. `tokenEnds`: where tokens end in `data` (offsets, ascending;
    // one at a packet's end given as the next packet's start), for cut() to find them. `now`:
    // handed to the link even while its input is held (the socket is known to take them).
    bool put(const char* data, qsizetype size, const std::vector<qint64>& tokenEnds = {}, bool now = false);
    // Sends what the spool holds: all of it, or (without `wait`) what the socket takes at once
    // while the link's input is not held first.
    bool flush(bool wait);
    // The bytes the spool keeps, not yet handed to the link.
    qint64 spooled() const { return spool_.size(); }
    // The bytes put so far, and of them those handed to the link, counted from the link's start.
    qint64 putSoFar() const { return put_; }
    qint64 handedSoFar() const { return handed(); }
    // Where the first token ends at or after the bytes handed to the link, counted from the
    // spool's first byte; -1 when no token put ends there.
    qint64 tokenEnd();
    // The client cancelled: the spool keeps its bytes up to `end` (a tokenEnd()) only, and the
    // bytes of the packet `end` falls in are given back to be framed again, its header left
    // out; none when `end` ends a packet. The spool holds one message's packets, all whole
    // but its last. False when they cannot be read back.
    bool cut(qint64 end, QByteArray& rest);

private:
    bool held() const { return held_ && held_(); }
    // Where the spool begins, in the count of bytes put.
    qint64 handed() const { return put_ - spool_.size(); }
    // Lets go of the token ends the client has been handed.
    void forgetHanded();

    Channel* io_;
    Spool spool_;
    int packetSize_;
    Held held_;
    qint64 put_ = 0;  // the bytes put so far
    // Where tokens end, in the count of bytes put: at most one a packet (the first at or
    // after its start), none before the spool's first byte.
    std::deque<qint64> tokenEnds_;
    QByteArray chunk_;     // what flush() moves from the spool to the socket at a time
};

} // namespace server::tds
