#include "server/tds/front.h"

#include "server/statements.h"
#include "server/tds/channel.h"
#include "server/tds/spool.h"
#include "server/tds/wire.h"

#include <openssl/ssl.h>

#include <QDir>
#include <QFile>
#include <QHostAddress>
#include <QThread>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace server::tds {

namespace {

// Packet types.
constexpr quint8 kSqlBatch = 1, kRpc = 3, kReply = 4, kAttention = 6, kTransaction = 14, kLogin7 = 16,
                 kPrelogin = 18;
// Tokens.
constexpr quint8 kColMetadata = 0x81, kRow = 0xD1, kNbcRow = 0xD2, kReturnStatus = 0x79, kReturnValue = 0xAC,
                 kError = 0xAA, kInfo = 0xAB, kLoginAck = 0xAD, kEnvChange = 0xE3, kDone = 0xFD, kDoneProc = 0xFE,
                 kDoneInProc = 0xFF;
// DONE status bits.
constexpr quint16 kDoneMore = 0x01, kDoneError = 0x02, kDoneCount = 0x10, kDoneAttn = 0x20;

constexpr int kDefaultPacket = 4096;

// What a link may hold, close to what a SQL Server allows, so no client can make the server
// spend its memory, threads or descriptors.
// Before the log-in a client sends only PRELOGIN (its TLS handshake included) and LOGIN7,
// each well under a packet: a few packets are plenty, and an unknown client can hold no more.
constexpr int kMaxMessageBeforeLogin = 4 * kDefaultPacket;
// After it, the program's widest request carries a few kilobytes (its longest text parameter
// is 500 characters): a megabyte leaves a wide margin for long texts.
constexpr int kMaxMessage = 1024 * 1024;
// From the connection to the log-in's answer, as a server's login time-out; a client that
// stalls in between loses its link.
constexpr std::chrono::milliseconds kHandshakeTimeout{30000};
// A client that takes no byte of its reply for this long loses its link, and its transaction
// is rolled back: a client that stopped reading keeps neither its place nor its locks.
constexpr std::chrono::milliseconds kSendTimeout{30000};
// The links served at once: an office's copies of the program with room to spare. Over it a
// new client is told so and its link closed.
constexpr int kDefaultMaxLinks = 64;
// After a failed accept (out of descriptors or memory) the listener waits before it tries
// again, doubling up to a second, instead of retrying at once.
constexpr std::chrono::milliseconds kAcceptBackoffFirst{50}, kAcceptBackoffMost{1000};
const char* const kServerName = "PLEXA-STANDIN";

} // namespace

struct Link {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> finished{false};
    std::atomic<bool> dropped{false};
    std::atomic<bool> loggedIn{false};
    std::chrono::steady_clock::time_point handshakeEnds;
    std::chrono::milliseconds sendTimeout = kSendTimeout;
    QString address;  // the endpoint the client reached
    QString port;
    quint16 spid = 0;
};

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
    int maxLinks = kDefaultMaxLinks;

    void acceptLoop();
    void refuse(int fd);
    // Closes the links whose handshake ran out of time; the time until the next one does.
    std::chrono::milliseconds expireHandshakes();
    void reap(bool all);
};

namespace {

// ---------------------------------------------------------------- tokens

void writeDone(Writer& w, quint8 token, quint16 status, quint16 command, quint64 rows)
{
    w.u8(token);
    w.u16(status);
    w.u16(command);
    w.u64(rows);
}

// SQL Server's classes for the errors the stand-in raises.
quint8 errorClass(int number)
{
    switch (number) {
    case 18456: return 14;
    case 4060: return 11;
    case 911: return 16;
    default: return 16;
    }
}

void writeError(Writer& w, const db::Error& e, const QString& procedure = QString())
{
    w.u8(kError);
    const int start = w.mark();
    w.i32(e.number > 0 ? e.number : 50000);
    w.u8(1);
    w.u8(errorClass(e.number));
    w.usVarchar(e.text);
    w.bVarchar(QString::fromLatin1(kServerName));
    w.bVarchar(procedure);
    w.i32(1);
    w.patchLength(start);
}

void writeInfo(Writer& w, int number, const QString& text)
{
    w.u8(kInfo);
    const int start = w.mark();
    w.i32(number);
    w.u8(1);
    w.u8(0);
    w.usVarchar(text);
    w.bVarchar(QString::fromLatin1(kServerName));
    w.bVarchar(QString());
    w.i32(1);
    w.patchLength(start);
}

void envText(Writer& w, quint8 type, const QString& now, const QString& before)
{
    w.u8(kEnvChange);
    const int start = w.mark();
    w.u8(type);
    w.bVarchar(now);
    w.bVarchar(before);
    w.patchLength(start);
}

void envBytes(Writer& w, quint8 type, const QByteArray& now, const QByteArray& before)
{
    w.u8(kEnvChange);
    const int start = w.mark();
    w.u8(type);
    w.u8(quint8(now.size()));
    w.bytes(now);
    w.u8(quint8(before.size()));
    w.bytes(before);
    w.patchLength(start);
}

// The wire type of a result column: its declaration; a column typed by its values (an
// ad-hoc set) takes what they hold.
TypeInfo columnType(const Column& declared, const db::Recordset& rs, int column)
{
    TypeInfo t;
    switch (declared.type) {
    case ColumnType::Decimal:
        t.type = DecimalN;
        t.precision = quint8(qBound(1, declared.precision, 38));
        t.scale = quint8(qBound(0, declared.scale, int(t.precision)));
        t.maxLength = t.precision <= 9 ? 5 : t.precision <= 19 ? 9 : t.precision <= 28 ? 13 : 17;
        return t;
    case ColumnType::Char:
    case ColumnType::VarChar: {
        const bool wide = declared.width <= 0 || declared.width > 4000;
        t.type = declared.type == ColumnType::Char && !wide ? NChar : NVarChar;
        t.maxLength = wide ? 0xFFFF : quint32(declared.width * 2);
        return t;
    }
    case ColumnType::TinyInt: t.type = IntN; t.maxLength = 1; return t;
    case ColumnType::Int: t.type = IntN; t.maxLength = 4; return t;
    case ColumnType::BigInt: t.type = IntN; t.maxLength = 8; return t;
    case ColumnType::Real: t.type = FltN; t.maxLength = 4; return t;
    case ColumnType::Float: t.type = FltN; t.maxLength = 8; return t;
    case ColumnType::DateTime: t.type = DateTimN; t.maxLength = 8; return t;
    case ColumnType::Values: break;
    }
    bool text = false, real = false, wide = false, integer = false, date = false, bytes = false;
    qsizetype longest = 0;
    for (size_t i = 0; i < rs.rowCount(); ++i) {
        const QVariant& v = rs.row(i)[size_t(column)];
        if (v.isNull() || !v.isValid()) continue;
        switch (v.typeId()) {
        case QMetaType::Int: case QMetaType::Bool: case QMetaType::Short: case QMetaType::UShort: case QMetaType::UChar:
            integer = true;
            break;
        case QMetaType::LongLong: case QMetaType::UInt: case QMetaType::ULongLong: case QMetaType::Long:
            integer = wide = true;
            break;
        case QMetaType::Double: case QMetaType::Float:
            real = true;
            break;
        case QMetaType::QDateTime: case QMetaType::QDate:
            date = true;
            break;
        case QMetaType::QByteArray:
            bytes = true;
            longest = qMax(longest, v.toByteArray().size());
            break;
        default:
            text = true;
            longest = qMax(longest, v.toString().size());
            break;
        }
    }
    if (text || (date && (integer || real))) {
        t.type = NVarChar;
        t.maxLength = longest > 4000 ? 0xFFFF : 8000;
    } else if (bytes) {
        t.type = BigVarBin;
        t.maxLength = longest > 8000 ? 0xFFFF : 8000;
    } else if (real) {
        t.type = FltN;
        t.maxLength = 8;
    } else if (integer) {
        t.type = IntN;
        t.maxLength = wide ? 8 : 4;
    } else if (date) {
        t.type = DateTimN;
        t.maxLength = 8;
    } else {
        t.type = NVarChar;
        t.maxLength = 8000;
    }
    return t;
}

// Called after each row a reply writes; false when the reply cannot go on (the link closed).
using RowWritten = std::function<bool(Writer&)>;

// COLMETADATA, the rows and the DONEINPROC (or DONE) of one result set. A value its
// column's type cannot hold travels as Null rather than breaking the reply. False when
// `rowWritten` stopped it.
bool writeResultSet(Writer& w, const db::Recordset& rs, const std::vector<Column>* declared, quint8 doneToken,
                    const RowWritten& rowWritten = {})
{
    const int n = int(rs.columns().size());
    std::vector<TypeInfo> types(static_cast<size_t>(n));
    w.u8(kColMetadata);
    w.u16(quint16(n));
    for (int i = 0; i < n; ++i) {
        const Column d = declared && size_t(i) < declared->size() ? (*declared)[size_t(i)] : Column{};
        types[size_t(i)] = columnType(d, rs, i);
        w.u32(0);          // user type
        w.u16(0x0001);     // nullable
        writeTypeInfo(w, types[size_t(i)]);
        w.bVarchar(rs.columns()[i]);
    }
    for (size_t r = 0; r < rs.rowCount(); ++r) {
        const auto& row = rs.row(r);
        bool nulls = false;
        for (int i = 0; i < n; ++i)
            if (row[size_t(i)].isNull() || !row[size_t(i)].isValid()) nulls = true;
        if (nulls) {
            w.u8(kNbcRow);
            QByteArray bitmap((n + 7) / 8, '\0');
            for (int i = 0; i < n; ++i)
                if (row[size_t(i)].isNull() || !row[size_t(i)].isValid()) bitmap[i / 8] = char(bitmap[i / 8] | (1 << (i % 8)));
            w.bytes(bitmap);
        } else {
            w.u8(kRow);
        }
        for (int i = 0; i < n; ++i) {
            const QVariant& v = row[size_t(i)];
            if (nulls && (v.isNull() || !v.isValid())) continue;
            Writer one;
            if (writeValue(one, types[size_t(i)], v))
                w.bytes(one.data());
            else
                writeValue(w, types[size_t(i)], QVariant());
        }
        if (rowWritten && !rowWritten(w)) return false;
    }
    writeDone(w, doneToken, kDoneMore | kDoneCount, 0xC1, rs.rowCount());
    return true;
}

bool writeResults(Writer& w, const std::vector<db::RecordsetPtr>& results,
                  const std::vector<std::vector<Column>>& declared, quint8 doneToken, const RowWritten& rowWritten)
{
    for (size_t i = 0; i < results.size(); ++i) {
        if (!results[i] || results[i]->columns().isEmpty()) continue;
        if (!writeResultSet(w, *results[i], i < declared.size() ? &declared[i] : nullptr, doneToken, rowWritten))
            return false;
    }
    return true;
}

bool isLinkFault(const db::Error& e) { return e.sqlState == QLatin1String("08S01"); }

// One client's link, served on its own thread.
class LinkSession {
public:
    LinkSession(Server& server, Link& link, Channel& channel, TlsContext* tls)
        : server_(server), link_(link), io_(&channel), tls_(tls), out_(&channel, kDefaultPacket)
    {
    }

    void run();

private:
    // What a read of the link gave: a whole message; a packet of a message not yet ended
    // (without waiting only: more may have arrived); part of one, all that had arrived (kept
    // for the next read); or the end of the link (closed, or a message that breaks the rules).
    enum class Read { Message, Packet, Partial, Closed };
    // The next message, waiting for it.
    bool readMessage(quint8& type, QByteArray& payload);
    // Reads on into the message begun; without `wait` only what has arrived.
    Read pull(bool wait, quint8& type, QByteArray& payload);
    // Waits for the client's next bytes; false when it has left its last reply untaken (none
    // of it acknowledged) for the send time-out, as a client that stopped reading.
    bool awaitInput();
    bool send(const QByteArray& payload, quint8 type = kReply);
    // The acknowledgement of a client's ATTENTION: a message of its own, after the whole
    // reply of the request it cancelled, so the client can tell the two apart.
    bool acknowledgeAttention();
    // Sends the whole packets of what a reply has written so far, none marked as its last,
    // and keeps the rest in `w`: the client reads the first rows of a long result while
    // the next are written, as SQL Server streams its results.
    bool sendSoFar(Writer& w);
    bool writePackets(const char* data, qsizetype size, quint8 type, bool last);
    RowWritten streaming() { return [this](Writer& w) { return sendSoFar(w); }; }

    bool prelogin(const QByteArray& payload);
    bool handshake();
    bool login(const QByteArray& payload);
    bool batch(const QByteArray& payload);
    bool rpc(const QByteArray& payload);
    bool transaction(const QByteArray& payload);
    // Frees a request's result sets once they are written out (what the client has yet to
    // take is in the spool), and hands the memory of large ones back to the system.
    void freeResultsAndTrimHeap(std::vector<db::RecordsetPtr>& results);
    // Runs a request while reading the link for the client's ATTENTION, which stops it at its
    // next step; false when the link closed meanwhile.
    bool watched(const std::function<void()>& request);
    QByteArray descriptor() const;

    Server& server_;
    Link& link_;
    Channel* io_;
    TlsContext* tls_;
    std::unique_ptr<Channel> secured_;
    server::Session session_;
    bool loggedIn_ = false;
    bool preloginSeen_ = false;
    int packetSize_ = kDefaultPacket;
    quint8 packetId_ = 1;
    quint64 transactions_ = 0;
    Interrupt interrupt_;
    int wake_[2] = {-1, -1};          // tells the attention reader that the request ended
    bool attention_ = false;          // an ATTENTION arrived for the request: acknowledge it
    std::optional<std::pair<quint8, QByteArray>> early_;  // another message read meanwhile
    // The message being read: its current packet's header as far as it came, what is left
    // of that packet, the payload so far, and the bytes of its packets, headers included.
    struct Inbound {
        char header[8] = {};
        int headerRead = 0;
        int packetLeft = 0;
        bool lastPacket = false;
        QByteArray payload;
        int received = 0;
    } in_;
    Outgoing out_;
};

bool LinkSession::readMessage(quint8& type, QByteArray& payload)
{
    if (early_) {
        type = early_->first;
        payload = std::move(early_->second);
        early_.reset();
        return true;
    }
    return pull(true, type, payload) == Read::Message;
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
            // The headers count toward the limit, so packets that carry nothing cannot go on
            // without end.
            in_.received += length;
            if (in_.received > (loggedIn_ ? kMaxMessage : kMaxMessageBeforeLogin)) return Read::Closed;
            in_.packetLeft = length - 8;
            in_.lastPacket = quint8(in_.header[1]) & 0x01;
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
        if (in_.lastPacket) {
            type = quint8(in_.header[0]);
            payload = std::exchange(in_.payload, QByteArray());
            in_.received = 0;
            return Read::Message;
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
    return writePackets(payload.constData(), payload.size(), type, true) && out_.flush(true);
}

bool LinkSession::acknowledgeAttention()
{
    Writer w;
    writeDone(w, kDone, kDoneAttn, 0, 0);
    return send(w.data());
}

bool LinkSession::sendSoFar(Writer& w)
{
    constexpr int kStreamPackets = 8;  // what a reply holds back before it sends
    const int room = packetSize_ - 8;
    if (w.size() < kStreamPackets * room) return true;
    const int whole = w.size() / room * room;
    if (!writePackets(w.data().constData(), whole, kReply, false)) return false;
    w.data().remove(0, whole);
    return true;
}

// A message in packets of the link's size; only the last packet of a message is marked as
// such (an empty message is one empty packet).
bool LinkSession::writePackets(const char* data, qsizetype size, quint8 type, bool last)
{
    const int room = packetSize_ - 8;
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
    return out_.put(packets.constData(), packets.size());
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
        if (!readMessage(type, payload) || type != kPrelogin) break;
        BIO_write(in, payload.constData(), int(payload.size()));
    }
    SSL_free(ssl);
    return false;
}

bool LinkSession::login(const QByteArray& payload)
{
    Reader r(payload);
    r.skip(4);                      // length
    r.skip(4);                      // TDS version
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
        writeError(w, err);
        writeDone(w, kDone, kDoneError, 0, 0);
        send(w.data());
        return false;
    }
    props.password.fill(QChar(0));
    if (packet >= 512 && packet <= 32767) packetSize_ = int(packet);
    out_.setPacketSize(packetSize_);

    Writer w;
    envText(w, 1, session_.catalog, QStringLiteral("master"));
    writeInfo(w, 5701, QStringLiteral("Changed database context to '%1'.").arg(session_.catalog));
    envBytes(w, 7, collation(), QByteArray());
    envText(w, 2, QStringLiteral("us_english"), QString());
    writeInfo(w, 5703, QStringLiteral("Changed language setting to us_english."));
    w.u8(kLoginAck);
    const int start = w.mark();
    w.u8(1);                                      // T-SQL
    w.bytes(QByteArray("\x74\x00\x00\x04", 4));   // TDS 7.4
    w.bVarchar(QStringLiteral("Plexa stand-in"));
    w.bytes(QByteArray("\x10\x00\x07\xD0", 4));
    w.patchLength(start);
    envText(w, 4, QString::number(packetSize_), QString::number(kDefaultPacket));
    writeDone(w, kDone, 0, 0, 0);
    loggedIn_ = true;
    link_.loggedIn = true;
    return send(w.data());
}

bool LinkSession::batch(const QByteArray& payload)
{
    Reader r(payload);
    skipHeaders(r);
    const QString text = r.ucs2(r.remaining() / 2);

    Writer w;
    const Batch parsed = readBatch(text);
    if (parsed.error) {
        // Nothing of a batch the server cannot read in full is run.
        writeError(w, *parsed.error);
        writeDone(w, kDone, kDoneError, 0, 0);
        return send(w.data());
    }
    auto single = [&](const QVariant& v) {
        db::Recordset rs(QStringList{QString()});
        rs.addRow({v});
        writeResultSet(w, rs, nullptr, kDone);
    };
    for (const Statement& statement : parsed.statements) {
        if (attention_) {
            // The client's cancel cuts the rest of the batch short.
            writeDone(w, kDone, kDoneError, 0, 0);
            return send(w.data());
        }
        switch (statement.kind) {
        case Statement::TextSize:
            writeDone(w, kDone, kDoneMore, 0xBE, 0);
            break;
        case Statement::Spid:
            single(int(link_.spid));
            break;
        case Statement::One:
            single(1);
            break;
        case Statement::Use: {
            const QString& name = statement.name;
            if (!server_.hasCatalogOn(server_.sessionDb(session_), name)) {
                writeError(w, {911, QStringLiteral("Database '%1' does not exist. Make sure that the name is entered correctly.").arg(name),
                               QStringLiteral("42000"), true});
                writeDone(w, kDone, kDoneError, 0, 0);
                return send(w.data());
            }
            const QString before = session_.catalog;
            session_.catalog = name;
            envText(w, 1, name, before);
            writeInfo(w, 5701, QStringLiteral("Changed database context to '%1'.").arg(name));
            writeDone(w, kDone, kDoneMore, 0, 0);
            break;
        }
        case Statement::Now:
        case Statement::Call: {
            // The server runs these itself: the clock, and a call without parameters.
            if (server_.takeFailBefore()) return false;
            db::ParameterList params;
            std::vector<db::RecordsetPtr> results;
            std::vector<std::vector<Column>> declared;
            db::Error err;
            bool ok = false;
            if (!watched([&] {
                    ok = server_.execute(session_, statement, params, results, err, false, &declared);
                }))
                return false;
            if (!ok && isLinkFault(err)) return false;
            if (!ok && attention_) {
                // Cut short by the client's cancel: the reply is a DONE marked as an error.
                writeDone(w, kDone, kDoneError, 0, 0);
                return send(w.data());
            }
            if (!writeResults(w, results, declared, kDone, streaming())) return false;
            freeResultsAndTrimHeap(results);
            if (!ok) {
                writeError(w, err);
                writeDone(w, kDone, kDoneError, 0, 0);
                return send(w.data());
            }
            break;
        }
        }
    }
    writeDone(w, kDone, 0, 0, 0);
    return send(w.data());
}

bool LinkSession::rpc(const QByteArray& payload)
{
    const RpcRequest request = readRpc(payload);
    Writer w;
    if (request.byNumber) {
        // The system procedures by number (prepared statements and the like) are not served.
        writeError(w, {2812, QStringLiteral("Could not find stored procedure '%1'.").arg(request.procedureId),
                       QStringLiteral("42000"), true});
        writeDone(w, kDoneProc, kDoneError, 0, 0);
        return send(w.data());
    }
    const QString& name = request.name;
    // A text that is not valid UTF-16 would be stored altered: the call is refused instead.
    for (size_t i = 0; i < request.parameters.size(); ++i) {
        const QVariant& value = request.parameters[i].value;
        if (value.typeId() != QMetaType::QString || value.toString().isValidUtf16()) continue;
        writeError(w, {8016, QStringLiteral("The incoming tabular data stream (TDS) remote procedure call (RPC) protocol stream is incorrect. "
                                            "Parameter %1 (\"%2\"): the text is not valid UTF-16 (it holds a lone surrogate).")
                                 .arg(i + 1).arg(request.parameters[i].name),
                       QStringLiteral("42000"), true}, name);
        writeDone(w, kDoneProc, kDoneError, 0, 0);
        return send(w.data());
    }
    db::ParameterList params;
    params.push_back(db::Parameter{QStringLiteral("@RETURN_VALUE"), db::DataType::Integer, db::Direction::ReturnValue, 0, {}});
    std::vector<TypeInfo> types{TypeInfo{}};
    for (const RpcParameter& in : request.parameters) {
        db::Parameter p;
        p.name = in.name;
        p.value = in.value;
        p.type = dataTypeOf(in.type, p.size);
        p.direction = (in.status & 0x01) ? db::Direction::Output : db::Direction::Input;
        params.push_back(p);
        types.push_back(in.type);
    }

    // A pending failure before the server closes the link unread.
    if (server_.takeFailBefore()) return false;
    std::vector<db::RecordsetPtr> results;
    std::vector<std::vector<Column>> declared;
    db::Error err;
    bool ok = false;
    if (!watched([&] {
            ok = server_.execute(session_, name, db::CommandType::StoredProcedure, params, results, err, false, &declared);
        }))
        return false;
    if (!ok && isLinkFault(err)) return false;  // the answer is lost with the link
    if (!ok && attention_) {
        // Cut short by the client's cancel: the reply is a DONE marked as an error.
        writeDone(w, kDone, kDoneError, 0, 0);
        return send(w.data());
    }
    if (!writeResults(w, results, declared, kDoneInProc, streaming())) return false;
    freeResultsAndTrimHeap(results);
    if (!ok) {
        writeError(w, err, name);
        writeDone(w, kDoneProc, kDoneError, 0, 0);
        return send(w.data());
    }
    // A return value outside the procedure's contract (Null) is not sent: the client reads Null.
    if (!params[0].value.isNull()) {
        w.u8(kReturnStatus);
        w.i32(params[0].value.toInt());
    }
    for (size_t i = 1; i < params.size(); ++i) {
        if (params[i].direction != db::Direction::Output) continue;
        w.u8(kReturnValue);
        w.u16(quint16(i - 1));
        w.bVarchar(params[i].name);
        w.u8(0x01);
        w.u32(0);
        w.u16(0x0001);
        const TypeInfo t = nullableType(types[i]);
        writeTypeInfo(w, t);
        QVariant v = params[i].value;
        // A text longer than the client's declared output is cut to it, as the server's
        // conversion to the parameter's type does.
        if (!t.plp() && (t.type == NVarChar || t.type == NChar) && !v.isNull())
            v = v.toString().left(int(t.maxLength / 2));
        if (!writeValue(w, t, v)) writeValue(w, t, QVariant());
    }
    writeDone(w, kDoneProc, 0, 0, 0);
    return send(w.data());
}

bool LinkSession::transaction(const QByteArray& payload)
{
    Reader r(payload);
    skipHeaders(r);
    const quint16 request = r.u16();
    Writer w;
    db::Error err;
    auto fail = [&] {
        if (isLinkFault(err)) return false;
        writeError(w, err);
        writeDone(w, kDone, kDoneError, 0, 0);
        return send(w.data());
    };
    auto begin = [&] {
        if (!server_.beginTransaction(session_, err)) return false;
        ++transactions_;
        envBytes(w, 8, descriptor(), QByteArray());
        return true;
    };
    switch (request) {
    case 5:  // begin
        if (!begin()) return fail();
        break;
    case 7:  // commit
    case 8: {  // rollback
        r.skip(r.u8());  // the transaction's name: its length in bytes, then UTF-16
        const bool again = !r.atEnd() && r.u8() != 0;
        if (session_.inTransaction) {
            const QByteArray before = descriptor();
            if (!server_.endTransaction(session_, request == 7, err)) {
                envBytes(w, 10, QByteArray(), before);
                return fail();
            }
            envBytes(w, request == 7 ? 9 : 10, QByteArray(), before);
        } else {
            err = Server::noTransaction(request == 7);
            return fail();
        }
        if (again && !begin()) return fail();
        break;
    }
    default:
        err = {8522, QStringLiteral("The transaction request is not supported."), QStringLiteral("42000"), true};
        return fail();
    }
    writeDone(w, kDone, 0, 0, 0);
    return send(w.data());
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
#ifdef __GLIBC__
    if (cells >= kLargeCells) ::malloc_trim(0);
#else
    Q_UNUSED(cells);
#endif
}

bool LinkSession::watched(const std::function<void()>& request)
{
    interrupt_.requested = false;
    bool closed = false;
    // The reader only reads while the request runs, and the request writes nothing to the
    // link until the reader has ended: the two never use the stream at once.
    // It takes only what has arrived and waits for the rest with the request's end in view,
    // so a message sent in part (half an ATTENTION's header) never holds back the reply: the
    // link's next read goes on from where it stopped.
    std::thread reader([&] {
        pollfd fds[2] = {{link_.fd, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        for (;;) {
            quint8 type = 0;
            QByteArray payload;
            const Read got = pull(false, type, payload);
            if (got == Read::Closed) {
                closed = true;
                break;
            }
            if (got == Read::Message) {
                if (type == kAttention) {
                    attention_ = true;
                    break;
                }
                early_.emplace(type, std::move(payload));  // out of turn: served after this request
                return;
            }
            if (got == Read::Packet) {
                // A client that keeps sending may never leave the socket empty: the request's
                // end is looked for after each of its packets.
                pollfd ended{wake_[0], POLLIN, 0};
                if (::poll(&ended, 1, 0) > 0) return;
                continue;
            }
            if (::poll(fds, 2, -1) < 0 && errno != EINTR) return;
            if (fds[1].revents) return;
        }
        interrupt_.requested = true;
    });
    request();
    const char c = 0;
    (void)!::write(wake_[1], &c, 1);
    reader.join();
    char drain[16];
    while (::read(wake_[0], drain, sizeof drain) > 0) {
    }
    interrupt_.requested = false;
    return !closed;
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
    try {
        quint8 type = 0;
        QByteArray payload;
        while (readMessage(type, payload)) {
            bool keep = false;
            switch (type) {
            case kPrelogin:
                // Once, first: the client's TLS handshake follows inside PRELOGIN packets.
                keep = !loggedIn_ && !preloginSeen_ && prelogin(payload);
                preloginSeen_ = true;
                break;
            case kLogin7:
                // With a certificate the password travels only inside TLS.
                keep = !loggedIn_ && (!tls_ || secured_) && login(payload);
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
            if (keep && std::exchange(attention_, false)) keep = acknowledgeAttention();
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

} // namespace

// ---------------------------------------------------------------- Front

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
        if (nextSpid > 30000) nextSpid = 51;
        // A send waits this long for the client to take a byte, then fails and the link ends.
        link->sendTimeout = sendTimeout;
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
            Channel channel(raw->fd);
            LinkSession session(*srv, *raw, channel, secure.get());
            session.run();
            ::shutdown(raw->fd, SHUT_RDWR);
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
