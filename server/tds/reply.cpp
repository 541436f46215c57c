// The reply stream of a link: its packets spooled and handed to the client as it takes them,
// and the cut a cancel makes of them.

#include "server/tds/session.h"

#include <linux/sockios.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace server::tds {

ReaderPace::ReaderPace(int fd, std::chrono::milliseconds timeout)
    : fd_(fd), timeout_(timeout),
      step_(std::clamp(timeout / 4, std::chrono::milliseconds{10}, std::chrono::milliseconds{1000})),
      since_(std::chrono::steady_clock::now())
{
}

bool ReaderPace::takes(qint64 handed)
{
    int unsent = 0;
    if (::ioctl(fd_, SIOCOUTQ, &unsent) != 0) unsent = 0;
    const auto now = std::chrono::steady_clock::now();
    // Bytes acknowledged, or more taken by the socket (its room came from bytes acknowledged).
    if (unsent < unsent_ || unsent == 0 || handed > handed_) since_ = now;
    unsent_ = unsent;
    handed_ = handed;
    return now - since_ < timeout_;
}

bool LinkSession::send(const QByteArray& payload, quint8 type)
{
    // The watcher reads nothing while the packets are framed; drain() lets it read while the
    // client takes them.
    std::unique_lock<std::mutex> hold(linkUse_);
    bool put = true;
    if (!attention_ || (!replyHandled_ && framed_ == 0))
        // A reply none of which had left when the cancel came is sent as its request wrote it.
        put = writePackets(payload.constData(), payload.size(), type, true);
    else if (!replyHandled_)
        put = cutReply(payload, true);
    replyHandled_ = replyHandled_ || attention_;
    unsentEnds_.clear();
    return put && drain(hold, Wait::End);
}

bool LinkSession::drain(std::unique_lock<std::mutex>& hold, Wait until, bool room)
{
    ReaderPace pace(link_.fd, link_.sendTimeout);
    for (;;) {
        if (attention_ && !replyHandled_) {
            // Between a request's steps its cancel ends it (endCancelled cuts the reply).
            if (until == Wait::Cancel) return true;
            // A cancel read while the client took the reply's last packets ends the reply.
            if (until == Wait::End && !cutFramedReply()) return false;
        }
        const bool handed = out_.flush(false);
        link_.spooled = out_.spooled();
        if (!handed) return false;
        if (out_.spooled() == 0 && (!room || io_->writable())) return true;
        if (out_.spooled() > 0 && cancelMayWait()) {
            // The watcher reads what has arrived first: it may be a cancel.
            watcherRead_.wait_for(hold, std::chrono::milliseconds(100));
            continue;
        }
        // (Not holding the link: the watcher reads meanwhile.)
        hold.unlock();
        const bool taking = awaitTaking(pace, until == Wait::Cancel);
        hold.lock();
        // A client that takes nothing for the send time-out loses its link, as a send would.
        if (!taking) return false;
    }
}

bool LinkSession::awaitTaking(ReaderPace& pace, bool toCancel)
{
    pollfd fds[2] = {{link_.fd, POLLOUT, 0}, {cancelWake_, POLLIN, 0}};
    const int ready = ::poll(fds, toCancel ? 2 : 1, int(pace.step().count()));
    if (ready < 0) return errno == EINTR;
    if (fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) return false;
    if (ready > 0) {
        eventfd_t seen = 0;
        if (fds[1].revents & POLLIN) (void)!::eventfd_read(cancelWake_, &seen);
        return true;
    }
    return pace.takes(out_.handedSoFar());
}

void LinkSession::cancelCame()
{
    if (cancelWake_ >= 0) (void)!::eventfd_write(cancelWake_, 1);
}

bool LinkSession::awaitReader(Writer& w, bool whole)
{
    if (!sendSoFar(w, whole)) return false;
    if (out_.spooled() == 0 && (!whole || io_->writable())) return true;
    std::unique_lock<std::mutex> hold(linkUse_);
    link_.awaitingReader = 1;
    const bool handed = drain(hold, Wait::Cancel, whole);
    link_.awaitingReader = 0;
    return handed;
}

bool LinkSession::readyToCommit(Writer& w, qsizetype tail)
{
    std::unique_lock<std::mutex> hold(linkUse_);
    QByteArray& unsent = w.data();
    const qsizetype before = unsent.size() - tail;
    if (before > 0) {
        // (What comes after it moves to the start, as sendSoFar moves it.)
        if (!writePackets(unsent.constData(), before, kReply, false)) return false;
        std::memmove(unsent.data(), unsent.constData() + before, size_t(tail));
        unsent.truncate(tail);
    }
    link_.awaitingReader = 1;
    const bool ready = drain(hold, Wait::Whole, true);
    link_.awaitingReader = 0;
    return ready;
}

bool LinkSession::cancelMayWait() const
{
    if (!reading_ || (in_.begun() && quint8(in_.header[0]) != kAttention)) return false;
    pollfd in{link_.fd, POLLIN, 0};
    return ::poll(&in, 1, 0) > 0;
}

bool LinkSession::acknowledgeAttention()
{
    Writer w;
    writeDone(w, kDone, kDoneAttn, 0, 0);
    return send(w.data());
}

bool LinkSession::endCancelled(Writer& w)
{
    // (Of a reply already cut, nothing more is sent: its end is written.)
    writeDone(w, kDone, kDoneError, 0, 0);
    return send(w.data());
}

bool LinkSession::readyToSend(const Writer& w) const
{
    constexpr int kStreamPackets = 8;  // what a reply holds back before it sends
    return w.size() >= kStreamPackets * (packetSize_ - 8);
}

void LinkSession::tokenEnds(qsizetype at)
{
    const int room = packetSize_ - 8;
    if (unsentEnds_.empty() || at / room > unsentEnds_.back() / room) unsentEnds_.push_back(at);
}

bool LinkSession::sendSoFar(Writer& w, bool all)
{
    if (w.data().isEmpty()) return true;
    tokenEnds(w.size());
    if (!all && !readyToSend(w)) return true;
    // The watcher, armed for the whole request, reads nothing while its packets are written.
    std::lock_guard<std::mutex> hold(linkUse_);
    const int room = packetSize_ - 8;
    const int whole = all ? int(w.size()) : w.size() / room * room;
    if (!all) heavy_ = true;
    // (Handed at a step's end, a reply none of which had left when the cancel came goes as its
    // request wrote it, as send() sends it.)
    if (attention_ && !wholeCall_ && !(all && framed_ == 0)) {
        const bool ended = replyHandled_ || cutReply(w.data(), false);
        unsentEnds_.clear();
        w.data().resize(0);
        return ended;
    }
    if (!writePackets(w.data().constData(), whole, kReply, false)) return false;
    // The rest (less than a packet) moves to the start: the reply's buffer is used again as
    // it is, never grown nor moved while the reply goes on.
    QByteArray& unsent = w.data();
    const qsizetype rest = unsent.size() - whole;
    std::memmove(unsent.data(), unsent.constData() + whole, size_t(rest));
    unsent.truncate(rest);
    return true;
}

bool LinkSession::cutReply(const QByteArray& unsent, bool ends)
{
    replyHandled_ = true;
    // A call that wrote goes whole, then the end of the cut; all the reply when it ends there.
    if (wholeCall_) return ends ? writePackets(unsent.constData(), unsent.size(), kReply, true) : endCutReply(unsent);
    QByteArray rest;
    // The client holds nothing of a message not begun; of one begun, it may hold the start of
    // a token, framed or not.
    if (framed_ > 0) {
        const qint64 end = out_.tokenEnd();
        if (end >= 0) {
            if (!out_.cut(end, rest)) return false;
        } else if (!unsentEnds_.empty()) {
            rest = unsent.left(unsentEnds_.front());
        } else {
            // The client has the start of the message's last token: nothing is left to cut.
            return writePackets(unsent.constData(), unsent.size(), kReply, true);
        }
    }
    return endCutReply(std::move(rest));
}

bool LinkSession::cutFramedReply()
{
    replyHandled_ = true;
    // A call that wrote goes whole.
    if (wholeCall_) return true;
    const qint64 end = out_.tokenEnd();
    // No token ends in the spool but where more of the message follows: the client takes the
    // reply whole.
    if (end < 0) return true;
    QByteArray rest;
    return out_.cut(end, rest) && endCutReply(std::move(rest));
}

bool LinkSession::endCutReply(QByteArray rest)
{
    unsentEnds_.clear();
    Writer end;
    tellChangesSinceRequestBegan(end);
    writeDone(end, kDone, kDoneError, 0, 0);
    rest += end.data();
    const bool put = writePackets(rest.constData(), rest.size(), kReply, true);
    link_.spooled = out_.spooled();
    return put;
}

AfterToken LinkSession::tokenWritten(Writer& w)
{
    // Only the link's thread writes it: no other core's cache is touched.
    link_.resultTokensWritten.store(link_.resultTokensWritten.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (!sendSoFar(w)) return AfterToken::Fail;
    return replyHandled_ ? AfterToken::Stop : AfterToken::GoOn;
}

// A message in packets of the link's size; only the last packet of a message is marked as
// such (an empty message is one empty packet).
bool LinkSession::writePackets(const char* data, qsizetype size, quint8 type, bool last)
{
    // Only the link's thread writes its figure; the front reads it.
    if (size > link_.mostReplyHeld) link_.mostReplyHeld = size;
    const int room = packetSize_ - 8;
    // The token ends among these bytes, where they fall among the packets; those after them
    // are counted from where they stop.
    std::vector<qint64> ends;
    size_t framedEnds = 0;
    for (; framedEnds < unsentEnds_.size() && unsentEnds_[framedEnds] <= size; ++framedEnds) {
        const qsizetype at = unsentEnds_[framedEnds];
        const qsizetype packet = at == 0 ? 0 : (at - 1) / room;
        ends.push_back(at == 0 ? 0 : packet * packetSize_ + 8 + (at - packet * room));
    }
    unsentEnds_.erase(unsentEnds_.begin(), unsentEnds_.begin() + qsizetype(framedEnds));
    for (qsizetype& at : unsentEnds_) at -= size;
    framed_ = last ? 0 : framed_ + size;
    qsizetype pos = 0;
    QByteArray& packets = kept_.framing;
    packets.resize(0);
    packets.reserve(size + (size / room + 1) * 8);
    do {
        const int n = int(qMin<qsizetype>(room, size - pos));
        const bool final = last && pos + n >= size;
        const char header[8] = {char(type), char(final ? 0x01 : 0x00), char(((n + 8) >> 8) & 0xFF), char((n + 8) & 0xFF),
                                char(link_.spid >> 8), char(link_.spid & 0xFF), char(packetId_++), 0};
        packets.append(header, 8);
        packets.append(data + pos, n);
        pos += n;
    } while (pos < size);
    const bool put = out_.put(packets.constData(), packets.size(), ends, std::exchange(tailNow_, false));
    link_.spooled = out_.spooled();
    return put;
}

AfterToken LinkSession::holdReply(Writer& w)
{
    tokenEnds(w.size());
    std::unique_lock<std::mutex> hold(linkUse_);
    if (!attention_ && !w.data().isEmpty()) {
        // The last packet may be short: the spool is empty again once the client has it all,
        // so the packets after it are whole from the spool's start.
        if (!writePackets(w.data().constData(), w.size(), kReply, false) || !out_.flush(true)) return AfterToken::Fail;
        link_.spooled = out_.spooled();
        w.data().resize(0);
    }
    // (A watcher that read another message has stopped reading: no cancel comes then.) A
    // client that sends no cancel for the send time-out gets the rest of the reply.
    watcherRead_.wait_for(hold, link_.sendTimeout, [this] { return interrupt_.requested.load() || !reading_; });
    return closed_ ? AfterToken::Fail : AfterToken::GoOn;
}

} // namespace server::tds
