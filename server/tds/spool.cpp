#include "server/tds/spool.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <stdlib.h>

namespace server::tds {

Spool::~Spool()
{
    if (fd_ >= 0) ::close(fd_);
}

bool Spool::append(const char* p, qsizetype n)
{
    if (fd_ < 0 && !open()) return false;
    // The bytes count as kept only once all are written: what a failed write left in the
    // file lies past the end and is written over by the next.
    qint64 at = end_;
    while (n > 0) {
        const ssize_t put = write_(fd_, p, size_t(n), at);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return false;
        p += put;
        n -= put;
        at += put;
    }
    end_ = at;
    return true;
}

qsizetype Spool::peek(char* p, qsizetype n, qint64 from) const
{
    for (;;) {
        const ssize_t got = ::pread(fd_, p, size_t(qMin<qint64>(n, end_ - next_ - from)), next_ + from);
        if (got < 0 && errno == EINTR) continue;
        return got > 0 ? qsizetype(got) : -1;
    }
}

void Spool::drop(qsizetype n)
{
    next_ += n;
    if (next_ >= end_) keep(0);
}

void Spool::keep(qint64 n)
{
    if (n > 0) {
        end_ = next_ + n;
        return;
    }
    // Nothing kept: the file is emptied for the next bytes.
    next_ = end_ = 0;
    if (fd_ >= 0) (void)!::ftruncate(fd_, 0);
}

bool Spool::open()
{
    const QByteArray dir = QFile::encodeName(QDir::tempPath());
    fd_ = ::open(dir.constData(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0) return true;
    // A file system without unnamed files: a named one, its name removed at once.
    QByteArray name = dir + "/plexa-reply-XXXXXX";
    fd_ = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd_ >= 0) ::unlink(name.constData());
    return fd_ >= 0;
}

bool Outgoing::put(const char* data, qsizetype size, const std::vector<qint64>& tokenEnds, bool now)
{
    forgetHanded();
    for (const qint64 end : tokenEnds)
        if (tokenEnds_.empty() || tokenEnds_.back() < put_ + end) tokenEnds_.push_back(put_ + end);
    put_ += size;
    while (size > 0 && spool_.empty() && (now || !held()) && io_->writable()) {
        // As many whole packets as the socket surely takes at once go in one write: the
        // client is woken once for them.
        qsizetype n = qMin<qsizetype>(size, packetSize_);
        if (size > n) {
            const qsizetype room = io_->room();
            n = room >= size ? size : qMax(n, room / packetSize_ * packetSize_);
        }
        if (!io_->writeAll(data, int(n))) return false;
        data += n;
        size -= n;
    }
    if (size == 0) return true;
    // The spool kept none of the bytes: they follow what it holds, as the client takes them.
    if (!spool_.append(data, size)) return flush(true) && io_->writeAll(data, int(size));
    return flush(false);
}

void Outgoing::forgetHanded()
{
    while (!tokenEnds_.empty() && tokenEnds_.front() < handed()) tokenEnds_.pop_front();
}

qint64 Outgoing::tokenEnd()
{
    forgetHanded();
    return tokenEnds_.empty() ? -1 : tokenEnds_.front() - handed();
}

bool Outgoing::cut(qint64 end, QByteArray& rest)
{
    // The spool begins with a whole packet: the one `end` falls in begins a whole number of
    // packets on.
    rest.clear();
    qint64 kept = end;
    if (end % packetSize_ != 0) {
        kept = (end - 1) / packetSize_ * packetSize_;
        rest.resize(qMax<qint64>(0, end - kept - 8));
        if (!rest.isEmpty() && spool_.peek(rest.data(), rest.size(), kept + 8) != rest.size()) return false;
    }
    put_ = handed() + kept;  // (before the spool lets go of the rest)
    spool_.keep(kept);
    tokenEnds_.clear();
    return true;
}

bool Outgoing::flush(bool wait)
{
    // Waiting, in large pieces; else a packet at a time, which a socket that has room takes
    // without waiting.
    constexpr int kLargest = 64 * 1024;
    while (!spool_.empty()) {
        if (!wait && (held() || !io_->writable())) return true;
        if (chunk_.size() < kLargest) chunk_.resize(kLargest);
        const qsizetype got = spool_.peek(chunk_.data(), wait ? kLargest : packetSize_);
        if (got < 0 || !io_->writeAll(chunk_.constData(), int(got))) return false;
        spool_.drop(got);
    }
    forgetHanded();
    return true;
}

} // namespace server::tds
