#include "server/tds/session.h"

#include "server/statements.h"

#include <openssl/ssl.h>

#include <linux/sockios.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <system_error>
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

bool isLinkFault(const db::Error& e) { return e.sqlState == QLatin1String("08S01"); }

// A message this long, or a reply longer than what is held back, marks a link whose end gives
// its memory back.
constexpr int kHeavyMessage = 64 * 1024;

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
    // Reads no further than the packet it is in, so nothing of what follows (the records of
    // a TLS link that starts after the handshake) is taken early.
    for (;;) {
        if (in_.headerRead < 8) {
            const int got = take(in_.header + in_.headerRead, 8 - in_.headerRead);
            if (got < 0) return Read::Closed;
            if (got == 0) return Read::Partial;
            in_.headerRead += got;
            if (in_.headerRead < 8) continue;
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
            in_.packetLeft = length - 8;
            in_.lastPacket = !in_.interrupting && (quint8(in_.header[1]) & 0x01);
            in_.payload.resize(in_.payload.size() + in_.packetLeft);
        }
        if (in_.packetLeft > 0) {
            const int got = take(in_.payload.data() + in_.payload.size() - in_.packetLeft, in_.packetLeft);
            if (got < 0) return Read::Closed;
            if (got == 0) return Read::Partial;
            in_.packetLeft -= got;
            if (in_.packetLeft > 0) continue;
        }
        in_.headerRead = 0;
        if (in_.interrupting) in_.payload.chop(((quint8(in_.header[2]) << 8) | quint8(in_.header[3])) - 8);
        if (in_.lastPacket) {
            type = quint8(in_.header[0]);
            payload = std::exchange(in_.payload, QByteArray());
            if (in_.received >= kHeavyMessage) heavy_ = true;
            in_.received = 0;
            // Status 0x02 with the last packet's: the client gave up a request it had not
            // sent whole (an ATTENTION is no request: it has nothing to give up).
            const bool ignored = (quint8(in_.header[1]) & 0x02) && type != kAttention;
            const bool attended = std::exchange(in_.attended, false);
            if (!attended && !ignored) return Read::Message;
            payload = QByteArray();
            return attended ? Read::Attended : Read::Ignored;
        }
        if (!wait) return Read::Packet;
    }
}

bool LinkSession::awaitInput()
{
    using namespace std::chrono;
    // The reply's bytes still in the socket are those the client has not acknowledged: its
    // window is shut while it does not read. They are looked at a few times in the time-out.
    const milliseconds step = std::clamp(link_.sendTimeout / 4, milliseconds{10}, milliseconds{1000});
    int waiting = 0;
    auto since = steady_clock::now();  // when the client last took a byte
    for (;;) {
        int unsent = 0;
        if (::ioctl(link_.fd, SIOCOUTQ, &unsent) != 0) unsent = 0;
        const auto now = steady_clock::now();
        if (unsent < waiting || unsent == 0) since = now;
        if (unsent > 0 && now - since >= link_.sendTimeout) return false;
        waiting = unsent;
        pollfd in{link_.fd, POLLIN, 0};
        const int ready = ::poll(&in, 1, unsent > 0 ? int(step.count()) : -1);
        if (ready > 0) return true;  // bytes, or the link's end: the next read tells
        if (ready < 0 && errno != EINTR) return false;
    }
}

bool LinkSession::send(const QByteArray& payload, quint8 type)
{
    // The watcher reads nothing while the packets are framed; drain() lets it read while the
    // client takes them.
    std::unique_lock<std::mutex> hold(linkUse_);
    tokenEnds(payload.size());
    bool put = true;
    if (!attention_ || (!replyHandled_ && framed_ == 0))
        // A reply none of which had left when the cancel came is sent as its request wrote it.
        put = writePackets(payload.constData(), payload.size(), type, true);
    else if (!replyHandled_)
        put = cutReply(payload);
    replyHandled_ = replyHandled_ || attention_;
    unsentEnds_.clear();
    return put && drain(hold);
}

bool LinkSession::drain(std::unique_lock<std::mutex>& hold)
{
    for (;;) {
        // A cancel read while the client took the reply's last packets ends the reply.
        if (attention_ && !replyHandled_ && !cutFramedReply()) return false;
        const bool handed = out_.flush(false);
        link_.spooled = out_.spooled();
        if (!handed) return false;
        if (out_.spooled() == 0) return true;
        if (cancelMayWait()) {
            // The watcher reads what has arrived first: it may be a cancel.
            watcherRead_.wait_for(hold, std::chrono::milliseconds(100));
            continue;
        }
        hold.unlock();
        pollfd out{link_.fd, POLLOUT, 0};
        const int ready = ::poll(&out, 1, int(link_.sendTimeout.count()));
        const int error = errno;
        hold.lock();
        // A client that takes nothing for the send time-out loses its link, as a send would.
        if (ready == 0 || (ready < 0 && error != EINTR)) return false;
    }
}

bool LinkSession::cancelMayWait() const
{
    const bool begun = in_.headerRead > 0 || in_.received > 0;
    if (!reading_ || (begun && quint8(in_.header[0]) != kAttention)) return false;
    pollfd in{link_.fd, POLLIN, 0};
    return ::poll(&in, 1, 0) > 0;
}

bool LinkSession::acknowledgeAttention()
{
    Writer w;
    writeDone(w, kDone, kDoneAttn, 0, 0);
    return send(w.data());
}

bool LinkSession::answerGivenUp()
{
    Writer w;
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

bool LinkSession::sendSoFar(Writer& w)
{
    tokenEnds(w.size());
    if (!readyToSend(w)) return true;
    // The watcher, armed for the whole request, reads nothing while its packets are written.
    std::lock_guard<std::mutex> hold(linkUse_);
    const int room = packetSize_ - 8;
    const int whole = w.size() / room * room;
    heavy_ = true;
    if (attention_) {
        const bool ended = replyHandled_ || cutReply(w.data());
        unsentEnds_.clear();
        w.data().clear();
        return ended;
    }
    if (!writePackets(w.data().constData(), whole, kReply, false)) return false;
    w.data().remove(0, whole);
    return true;
}

bool LinkSession::cutReply(const QByteArray& unsent)
{
    replyHandled_ = true;
    QByteArray rest;
    // The client holds nothing of a message not begun; of one begun, it may hold the start of
    // a token, framed or not.
    if (framed_ > 0) {
        const qint64 end = out_.tokenEnd();
        if (end >= 0) {
            if (!out_.cut(end, rest)) return false;
        } else if (!unsentEnds_.empty()) {
            rest = unsent.left(unsentEnds_.front());
        }
    }
    return endCutReply(std::move(rest));
}

bool LinkSession::cutFramedReply()
{
    replyHandled_ = true;
    const qint64 end = out_.tokenEnd();
    // The client takes the message's own end: the spool holds no more (or no token ends in
    // it but the message's).
    if (end < 0 || end == out_.spooled()) return true;
    QByteArray rest;
    return out_.cut(end, rest) && endCutReply(std::move(rest));
}

bool LinkSession::endCutReply(QByteArray rest)
{
    unsentEnds_.clear();
    Writer end;
    // (Told again if its ENVCHANGE did reach the client: the same change twice is harmless.)
    if (databaseBefore_) envText(end, 1, session_.catalog, *databaseBefore_);
    writeDone(end, kDone, kDoneError, 0, 0);
    rest += end.data();
    const bool put = writePackets(rest.constData(), rest.size(), kReply, true);
    link_.spooled = out_.spooled();
    return put;
}

AfterRow LinkSession::rowWritten(Writer& w)
{
    if (link_.rowsWritten) ++*link_.rowsWritten;
    if (!sendSoFar(w)) return AfterRow::Fail;
    return replyHandled_ ? AfterRow::Stop : AfterRow::GoOn;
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
    QByteArray packets;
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
    const bool put = out_.put(packets.constData(), packets.size(), ends);
    link_.spooled = out_.spooled();
    return put;
}

AfterRow LinkSession::holdReply(Writer& w)
{
    tokenEnds(w.size());
    std::unique_lock<std::mutex> hold(linkUse_);
    if (!attention_ && !w.data().isEmpty()) {
        // The last packet may be short: the spool is empty again once the client has it all,
        // so the packets after it are whole from the spool's start.
        if (!writePackets(w.data().constData(), w.size(), kReply, false) || !out_.flush(true)) return AfterRow::Fail;
        link_.spooled = out_.spooled();
        w.data().clear();
    }
    // (A watcher that read another message has stopped reading: no cancel comes then.)
    watcherRead_.wait(hold, [this] { return interrupt_.requested.load() || !reading_; });
    return closed_ ? AfterRow::Fail : AfterRow::GoOn;
}

QByteArray LinkSession::descriptor() const
{
    QByteArray d(8, '\0');
    quint64 v = (quint64(link_.spid) << 32) | transactions_;
    for (int i = 0; i < 8; ++i) d[i] = char((v >> (8 * i)) & 0xFF);
    return d;
}

bool LinkSession::prelogin(const QByteArray& payload)
{
    Reader r(payload);
    // The options: token, offset, length (big-endian), up to 0xFF. Of the client's, only
    // its encryption matters.
    quint8 clientEncryption = 2;
    for (int i = 0; i < 16; ++i) {
        const quint8 token = r.u8();
        if (token == 0xFF) break;
        const int offset = (r.u8() << 8) | r.u8();
        const int length = (r.u8() << 8) | r.u8();
        if (token == 0x01 && length >= 1 && offset < payload.size()) clientEncryption = quint8(payload[offset]);
    }
    // With a certificate every link is encrypted whole; without one none is.
    const quint8 encryption = !tls_ ? 2 : clientEncryption == 2 ? 3 : 1;
    struct Option {
        quint8 token;
        QByteArray data;
    };
    const std::vector<Option> options = {
        {0x00, QByteArray("\x10\x00\x07\xD0\x00\x00", 6)},  // version 16.0.2000
        {0x01, QByteArray(1, char(encryption))},            // encryption: on, required or not offered
        {0x02, QByteArray("\x00", 1)},                      // instance: the default one
        {0x03, QByteArray()},                               // thread id
        {0x04, QByteArray("\x00", 1)},                      // no MARS
    };
    QByteArray out;
    int offset = int(options.size()) * 5 + 1;
    QByteArray data;
    for (const auto& o : options) {
        out.append(char(o.token));
        out.append(char((offset >> 8) & 0xFF));
        out.append(char(offset & 0xFF));
        out.append(char((o.data.size() >> 8) & 0xFF));
        out.append(char(o.data.size() & 0xFF));
        offset += int(o.data.size());
        data.append(o.data);
    }
    out.append(char(0xFF));
    out.append(data);
    if (!send(out)) return false;
    if (encryption == 3) return false;  // the client offers no encryption: it cannot stay
    return encryption == 2 || handshake();
}

bool LinkSession::handshake()
{
    SSL* ssl = SSL_new(static_cast<SSL_CTX*>(tls_->handle()));
    if (!ssl) return false;
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, in, out);
    SSL_set_accept_state(ssl);
    // The handshake travels inside PRELOGIN packets.
    for (;;) {
        const int r = SSL_do_handshake(ssl);
        if (BIO_pending(out) > 0) {
            QByteArray flight(int(BIO_pending(out)), '\0');
            BIO_read(out, flight.data(), int(flight.size()));
            if (!send(flight, kPrelogin)) break;
        }
        if (r == 1) {
            // From here on TLS records go straight over the socket.
            BIO* socket = BIO_new_socket(link_.fd, BIO_NOCLOSE);
            SSL_set_bio(ssl, socket, socket);
            secured_ = std::make_unique<TlsChannel>(link_.fd, ssl);
            io_ = secured_.get();
            out_.setChannel(io_);
            return true;
        }
        if (SSL_get_error(ssl, r) != SSL_ERROR_WANT_READ) break;
        quint8 type = 0;
        QByteArray payload;
        if (readMessage(type, payload) != Read::Message || type != kPrelogin) break;
        BIO_write(in, payload.constData(), int(payload.size()));
    }
    SSL_free(ssl);
    return false;
}

bool LinkSession::login(const QByteArray& payload)
{
    Reader r(payload);
    r.skip(4);                      // length
    const quint32 version = r.u32();
    if (!servedTds(version)) {
        // Refused before anything else of it (the password) is read, in the client's own
        // format. A TDS 7.0 client sends no PRELOGIN, so no TLS: it is told in clear. A
        // version the server does not know is named as the client sent it.
        const QString client = beforeTds72(version)
                                   ? QStringLiteral("speaks TDS %1.%2").arg(version >> 28).arg((version >> 24) & 0xF)
                                   : QStringLiteral("names an unknown TDS version (0x%1)").arg(version, 8, 16, QLatin1Char('0'));
        const QString said = QStringLiteral("Login failed: the client %1, and this server speaks TDS 7.2, "
                                            "7.3 and 7.4 only. Connect with TDS version 7.2 or later.")
                                 .arg(client);
        Writer w;
        writeLoginRefusal(w, {18456, said, QStringLiteral("28000"), true}, version);
        send(w.data());
        return false;
    }
    // With a certificate the password travels only inside TLS.
    if (tls_ && !secured_) return false;
    const quint32 packet = r.u32();
    r.seek(36);
    auto field = [&](int at) {
        Reader f(payload, at);
        const quint16 offset = f.u16();
        const quint16 chars = f.u16();
        Reader s(payload, offset);
        return std::make_pair(s, int(chars));
    };
    auto text = [&](int at) {
        auto [s, chars] = field(at);
        return s.ucs2(chars);
    };
    db::ConnectionProperties props;
    props.workstationId = text(36);
    props.userId = text(40);
    {
        auto [s, chars] = field(44);
        QByteArray pw = s.bytes(chars * 2);
        // The password travels with its nibbles swapped and every byte XORed with 0xA5.
        for (char& c : pw) {
            const quint8 b = quint8(c) ^ 0xA5;
            c = char(quint8((b << 4) | (b >> 4)));
        }
        Reader p(pw);
        props.password = p.ucs2(chars);
        pw.fill('\0');
    }
    props.applicationName = text(48);
    props.initialCatalog = text(68);
    props.server = link_.address;
    props.port = link_.port;

    db::Error err;
    // The link's own SQLite connection, opened only for a client that presents a log-in.
    if (session_.connection.isEmpty()) session_.connection = server_.openConnection();
    if (session_.connection.isEmpty()) {
        props.password.fill(QChar(0));
        return false;
    }
    if (!server_.openSession(props, session_, err)) {
        props.password.fill(QChar(0));
        // An endpoint that is down does not answer at all.
        if (err.number == 17) return false;
        Writer w;
        writeLoginRefusal(w, err, version);
        send(w.data());
        return false;
    }
    props.password.fill(QChar(0));
    if (packet >= 512 && packet <= 32767) packetSize_ = int(packet);
    out_.setPacketSize(packetSize_);
    // A client of TDS 7.2 or 7.3 is answered in its own version, which it then speaks; any
    // other (7.4 or newer) is answered in the newest.
    const quint32 linkVersion = (version >> 24) >= (kTds72 >> 24) && version < kTds74 ? version : kTds74;

    Writer w;
    envText(w, 1, session_.catalog, QStringLiteral("master"));
    writeInfo(w, 5701, QStringLiteral("Changed database context to '%1'.").arg(session_.catalog));
    envBytes(w, 7, collation(), QByteArray());
    envText(w, 2, QStringLiteral("us_english"), QString());
    writeInfo(w, 5703, QStringLiteral("Changed language setting to us_english."));
    writeLoginAck(w, linkVersion);
    envText(w, 4, QString::number(packetSize_), QString::number(kDefaultPacket));
    writeDone(w, kDone, 0, 0, 0);
    loggedIn_ = true;
    link_.loggedIn = true;
    return send(w.data());
}

bool LinkSession::batch(QByteArray payload)
{
    Reader r(payload);
    skipHeaders(r);
    QString text;
    // The message's bytes are read where they are, then let go: the text is the request now.
    const TextFault fault = readUtf16(QByteArray::fromRawData(payload.constData() + r.pos(), r.remaining()), text);
    payload = QByteArray();

    Writer w;
    if (fault == TextFault::OddLength) {
        // A stray byte is not dropped to run the rest: nothing of the batch runs.
        writeError(w, notUtf16Error(describe(fault)));
        writeDone(w, kDone, kDoneError, 0, 0);
        return send(w.data());
    }
    // The text is read as a statement runs, watching for the client's cancel: a batch the
    // cancel (or the link's end) cuts short while it is read runs nothing.
    Batch parsed;
    if (!watched([&] { parsed = readBatch(text, &interrupt_.requested); })) return false;
    if (link_.batchCharacters) *link_.batchCharacters += parsed.visited;
    if (attention_ || parsed.stopped) {
        writeDone(w, kDone, kDoneError, 0, 0);
        return send(w.data());
    }
    if (parsed.error) {
        // Nothing of a batch the server cannot read in full is run.
        writeError(w, *parsed.error);
        writeDone(w, kDone, kDoneError, 0, 0);
        return send(w.data());
    }
    auto single = [&](const QVariant& v) {
        db::Recordset rs(QStringList{QString()});
        rs.addRow({v});
        writeResultSet(w, rs, nullptr, kDone, {}, !noCount_);
    };
    auto failWith = [&](const db::Error& err) {
        writeError(w, err);
        writeDone(w, kDone, kDoneError, 0, 0);
        return false;
    };
    bool lost = false;  // a transaction's end found the link broken
    // Answers a statement that needs no call; false when it fails, its error written.
    auto answer = [&](const Statement& statement) {
        switch (statement.kind) {
        case Statement::TextSize:
            writeDone(w, kDone, kDoneMore, 0xBE, 0);
            break;
        case Statement::Option:
            if (statement.name == QLatin1String("NOCOUNT")) {
                noCount_ = statement.on;
            } else if (!statement.on) {
                // The server behaves by each of these options ON, and cannot otherwise.
                return failWith({1934, QStringLiteral("SET %1 OFF is not supported: this server always runs with %1 ON.")
                                           .arg(statement.name),
                                 QStringLiteral("42000"), true});
            }
            writeDone(w, kDone, kDoneMore, 0xBE, 0);
            break;
        case Statement::Begin:
        case Statement::Commit:
        case Statement::Rollback: {
            db::Error err;
            const quint16 request = statement.kind == Statement::Begin    ? kBeginRequest
                                    : statement.kind == Statement::Commit ? kCommitRequest
                                                                          : kRollbackRequest;
            if (!transact(request, false, w, err)) {
                lost = isLinkFault(err);
                return failWith(err);
            }
            writeDone(w, kDone, kDoneMore, 0, 0);
            break;
        }
        case Statement::Spid:
            single(int(link_.spid));
            break;
        case Statement::One:
            single(1);
            break;
        case Statement::Use: {
            const QString& name = statement.name;
            if (!server_.hasCatalogOn(server_.sessionDb(session_), name))
                return failWith({911, QStringLiteral("Database '%1' does not exist. Make sure that the name is entered correctly.").arg(name),
                                 QStringLiteral("42000"), true});
            const QString before = session_.catalog;
            session_.catalog = name;
            if (!databaseBefore_) databaseBefore_ = before;
            envText(w, 1, name, before);
            writeInfo(w, 5701, QStringLiteral("Changed database context to '%1'.").arg(name));
            writeDone(w, kDone, kDoneMore, 0, 0);
            break;
        }
        case Statement::Now:
        case Statement::Call:
            break;
        }
        return true;
    };
    auto needsCall = [](Statement::Kind kind) { return kind == Statement::Now || kind == Statement::Call; };
    const Batch& statements = parsed;
    for (size_t next = 0; next < statements.size();) {
        if (attention_) {
            // The client's cancel cuts the rest of the batch short.
            writeDone(w, kDone, kDoneError, 0, 0);
            return send(w.data());
        }
        if (needsCall(statements.kind(next))) {
            // The server runs these itself: the clock, and a call without parameters.
            db::ParameterList params;
            db::Error err;
            switch (runStatement(statements[next++], params, kDone, w, err)) {
            case Outcome::LinkLost: return false;
            case Outcome::Cancelled: return send(w.data());
            case Outcome::Failed:
                writeError(w, err);
                writeDone(w, kDone, kDoneError, 0, 0);
                return send(w.data());
            case Outcome::Ran: break;
            }
            continue;
        }
        // The statements up to the next call are answered watching for the cancel too: tens
        // of thousands of them stop at it, or at the link's end. Their answers leave as a
        // call's rows do, a few packets at a time: the step ends when they fill them, and
        // they are sent between steps, the watcher holding off while they are written.
        bool failed = false;
        if (!watched([&] {
                for (; next < statements.size() && !needsCall(statements.kind(next)) && !interrupt_.requested && !readyToSend(w);
                     ++next)
                    if (!answer(statements[next])) {
                        failed = true;
                        break;
                    }
            }))
            return false;
        if (failed) return !lost && send(w.data());
        if (!sendSoFar(w)) return false;
    }
    writeDone(w, kDone, 0, 0, 0);
    return send(w.data());
}

bool LinkSession::rpc(const QByteArray& payload)
{
    // Read whole before any request runs: a message that breaks off after its first requests
    // ends the link with none of them done.
    const std::vector<RpcRequest> requests = readRpc(payload);
    Writer w;
    for (size_t i = 0; i < requests.size(); ++i) {
        if (attention_) {
            // The client's cancel stops the requests not yet begun.
            writeDone(w, kDone, kDoneError, 0, 0);
            break;
        }
        // A request that fails is answered with its error and the next one runs, as a
        // SQL Server does with the errors that end a statement only.
        switch (call(requests[i], i + 1 < requests.size() ? kDoneMore : 0, w)) {
        case Outcome::LinkLost: return false;
        case Outcome::Cancelled: return send(w.data());
        case Outcome::Ran:
        case Outcome::Failed: break;
        }
        if (!sendSoFar(w)) return false;
    }
    return send(w.data());
}

LinkSession::Outcome LinkSession::call(const RpcRequest& request, quint16 more, Writer& w)
{
    auto refuse = [&](const db::Error& err, const QString& procedure) {
        writeError(w, err, procedure);
        writeDone(w, kDoneProc, kDoneError | more, 0, 0);
        return Outcome::Failed;
    };
    if (request.noExec) {
        // The client sent it not to run (0xFE after it): it is answered as a call that cannot
        // run, and the next one runs.
        return refuse({8199, QStringLiteral("The call was not executed: the client marked it not to run."),
                       QStringLiteral("42000"), true},
                      request.name);
    }
    if (request.byNumber) {
        // The system procedures by number (prepared statements and the like) are not served.
        return refuse({2812, QStringLiteral("Could not find stored procedure '%1'.").arg(request.procedureId),
                       QStringLiteral("42000"), true},
                      QString());
    }
    const QString& name = request.name;
    // A parameter the stream cannot carry as sent: 8016 for its name, its text or its type's
    // length, 8023 for a value that is no instance of its type.
    auto badParameter = [](int number, size_t ordinal, const QString& parameter, const QString& why) {
        return db::Error{number,
                         QStringLiteral("The incoming tabular data stream (TDS) remote procedure call (RPC) protocol stream is incorrect. "
                                        "Parameter %1 (\"%2\"): %3.")
                             .arg(ordinal).arg(parameter, why),
                         QStringLiteral("42000"), true};
    };
    auto notUtf16 = [&](size_t ordinal, const QString& parameter, const char* what, TextFault fault) {
        return badParameter(8016, ordinal, parameter,
                            QStringLiteral("%1 is not valid UTF-16 (%2)").arg(QLatin1String(what), describe(fault)));
    };
    // A name longer than a name may be, or one that is not whole characters, and a text that
    // would be stored altered (a stray byte dropped, a lone surrogate) are refused with the
    // call: no reply would hold them as sent. So are a decimal whose declared length cannot
    // hold its precision (an output would be cut to it), a float that is no number (NaN) or
    // infinite, and a date or time outside its type's form (24:00, a day past the last): no
    // value outside its type is stored or returned.
    for (size_t i = 0; i < request.parameters.size(); ++i) {
        const RpcParameter& p = request.parameters[i];
        if (p.name.size() > kMaxIdentifier) return refuse(identifierTooLong(p.name), name);
        if (!p.name.isValidUtf16()) return refuse(notUtf16(i + 1, p.name, "the name", TextFault::LoneSurrogate), name);
        if (p.fault != TextFault::None) return refuse(notUtf16(i + 1, p.name, "the text", p.fault), name);
        if ((p.type.type == DecimalN || p.type.type == NumericN) && !decimalLengthHolds(p.type))
            return refuse(badParameter(8016, i + 1, p.name,
                                       QStringLiteral("a decimal of %1 bytes cannot hold its precision of %2 digits")
                                           .arg(p.type.maxLength).arg(p.type.precision)),
                          name);
        if (p.notInstance)
            return refuse(badParameter(8023, i + 1, p.name,
                                       QStringLiteral("the supplied value is not a valid instance of data type %1")
                                           .arg(typeName(nullableType(p.type)))),
                          name);
        if (p.value.typeId() == QMetaType::Double && !std::isfinite(p.value.toDouble()))
            return refuse(badParameter(8023, i + 1, p.name,
                                       QStringLiteral("the supplied value is not a valid instance of data type float")),
                          name);
    }
    db::ParameterList params;
    params.push_back(db::Parameter{QStringLiteral("@RETURN_VALUE"), db::DataType::Integer, db::Direction::ReturnValue, 0, {}});
    std::vector<TypeInfo> types{TypeInfo{}};
    for (const RpcParameter& in : request.parameters) {
        db::Parameter p;
        p.name = in.name;
        p.value = in.value;
        p.type = dataTypeOf(in.type, p.size);
        // A money converts into an integer rounded, where a decimal's exact text goes toward zero.
        if ((in.type.type == Money || in.type.type == Money4 || in.type.type == MoneyN) && !in.value.isNull())
            p.value = moneyValue(in.value.toString());
        p.direction = (in.status & 0x01) ? db::Direction::Output : db::Direction::Input;
        params.push_back(p);
        types.push_back(in.type);
    }

    db::Error err;
    const Outcome ran = runStatement(Statement{Statement::Call, name.trimmed(), name}, params, kDoneInProc, w, err);
    if (ran == Outcome::Failed) return refuse(err, name);
    if (ran != Outcome::Ran) return ran;
    // An output its declared type cannot hold fails the call, with none of the outputs sent.
    Writer outputs;
    for (size_t i = 1; i < params.size(); ++i)
        if (params[i].direction == db::Direction::Output
            && !writeReturnValue(outputs, quint16(i - 1), params[i].name, types[i], params[i].value, err))
            return refuse(err, name);
    // A return value outside the procedure's contract (Null) is not sent: the client reads Null.
    if (!params[0].value.isNull()) writeReturnStatus(w, params[0].value.toInt());
    w.bytes(outputs.data());
    writeDone(w, kDoneProc, more, 0, 0);
    return Outcome::Ran;
}

bool LinkSession::transaction(const QByteArray& payload)
{
    Reader r(payload);
    skipHeaders(r);
    const quint16 request = r.u16();
    bool again = false;
    if (request == kCommitRequest || request == kRollbackRequest) {
        r.skip(r.u8());  // the transaction's name: its length in bytes, then UTF-16
        again = !r.atEnd() && r.u8() != 0;
    }
    Writer w;
    db::Error err;
    if (!transact(request, again, w, err)) {
        if (isLinkFault(err)) return false;
        writeError(w, err);
        writeDone(w, kDone, kDoneError, 0, 0);
        return send(w.data());
    }
    writeDone(w, kDone, 0, 0, 0);
    return send(w.data());
}

bool LinkSession::transact(quint16 request, bool again, Writer& w, db::Error& err)
{
    auto begin = [&] {
        if (!server_.beginTransaction(session_, err)) return false;
        ++transactions_;
        envBytes(w, 8, descriptor(), QByteArray());
        return true;
    };
    switch (request) {
    case kBeginRequest:
        return begin();
    case kCommitRequest:
    case kRollbackRequest: {
        const bool commit = request == kCommitRequest;
        if (!session_.inTransaction) {
            err = Server::noTransaction(commit);
            return false;
        }
        const QByteArray before = descriptor();
        if (!server_.endTransaction(session_, commit, err)) {
            envBytes(w, 10, QByteArray(), before);
            return false;
        }
        envBytes(w, commit ? 9 : 10, QByteArray(), before);
        return !again || begin();
    }
    default:
        err = {8522, QStringLiteral("The transaction request is not supported."), QStringLiteral("42000"), true};
        return false;
    }
}

LinkSession::Outcome LinkSession::runStatement(const Statement& statement, db::ParameterList& params, quint8 doneToken,
                                               Writer& w, db::Error& err)
{
    // A pending failure before the server closes the link unread.
    if (server_.takeFailBefore()) return Outcome::LinkLost;
    std::vector<db::RecordsetPtr> results;
    std::vector<std::vector<Column>> declared;
    bool ok = false;
    if (!watched([&] { ok = server_.execute(session_, statement, params, results, err, false, &declared); }))
        return Outcome::LinkLost;
    if (!ok && isLinkFault(err)) return Outcome::LinkLost;  // the answer is lost with the link
    if (!ok && attention_) {
        // Cut short by the client's cancel: the reply is a DONE marked as an error.
        writeDone(w, kDone, kDoneError, 0, 0);
        return Outcome::Cancelled;
    }
    const AfterRow written = writeResults(w, results, declared, doneToken, streaming(), !noCount_);
    if (written == AfterRow::Fail) return Outcome::LinkLost;
    freeResultsAndTrimHeap(results);
    // A reply the cancel cut is ended: its DONE is sent.
    if (written == AfterRow::Stop) return Outcome::Cancelled;
    return ok ? Outcome::Ran : Outcome::Failed;
}

void LinkSession::freeResultsAndTrimHeap(std::vector<db::RecordsetPtr>& results)
{
    // The allocator keeps what a thread frees for that thread's later use: each link would go
    // on holding the most its requests ever took. The memory of large sets (values of 32 bytes
    // each, and their texts: 4 MB and more) goes back to the system at once; giving it back
    // costs a few milliseconds, little beside the time such a set takes.
    constexpr size_t kLargeCells = 128 * 1024;
    size_t cells = 0;
    for (const auto& rs : results)
        if (rs) cells += rs->rowCount() * size_t(rs->columns().size());
    results.clear();
    if (cells >= kLargeCells) giveFreedMemoryBack();
}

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
    if (!early_) interrupt_.requested = true;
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

void LinkSession::run()
{
    session_.remote = true;
    session_.interrupt = &interrupt_;
    if (::pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) return;
    struct Pipe {
        int* fds;
        ~Pipe() { ::close(fds[0]); ::close(fds[1]); }
    } pipe{wake_};
    // Before the pipe closes, however the link ends.
    struct Watcher {
        LinkSession* link;
        ~Watcher() { link->stopWatcher(); }
    } watcher{this};
    try {
        quint8 type = 0;
        QByteArray payload;
        for (Read got; (got = readMessage(type, payload)) != Read::Closed;) {
            bool keep = false;
            if (got != Read::Message) {
                // A request the client gave up before its end runs not at all: it is answered
                // as given up, then an ATTENTION among its packets is acknowledged. Before the
                // log-in there is no request to give up: it is a message out of place.
                keep = loggedIn_ && (type == kSqlBatch || type == kRpc || type == kTransaction) && answerGivenUp();
                attention_ = keep && got == Read::Attended;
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
                keep = loggedIn_ && batch(std::exchange(payload, QByteArray()));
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
            databaseBefore_.reset();
            if (keep && attention_.exchange(false)) {
                if (afterTheReply && link_.attentionsAfterReplies) ++*link_.attentionsAfterReplies;
                keep = acknowledgeAttention();
            }
            if (!keep) break;
        }
    } catch (const ProtocolError&) {
        // A request that cannot be read ends the link.
    }
    if (session_.inTransaction) {
        db::Error ignored;
        server_.endTransaction(session_, false, ignored);
    }
    const QString connection = session_.connection;
    session_ = server::Session();
    server_.closeConnection(connection);
}

} // namespace server::tds
