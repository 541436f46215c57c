#include "support/rawtds.h"

#include "support/tdsclient.h"

#include <openssl/ssl.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace testenv {

namespace {

void u16le(QByteArray& b, quint16 v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

void u32le(QByteArray& b, quint32 v)
{
    u16le(b, quint16(v));
    u16le(b, quint16(v >> 16));
}

QByteArray ucs2(const QString& s)
{
    QByteArray b;
    for (QChar c : s) u16le(b, c.unicode());
    return b;
}

QByteArray packet(quint8 type, const QByteArray& payload, bool last)
{
    const int length = int(payload.size()) + 8;
    QByteArray packet;
    packet.append(char(type));
    packet.append(char(last ? 0x01 : 0x00));
    packet.append(char((length >> 8) & 0xFF));
    packet.append(char(length & 0xFF));
    packet.append(QByteArray(4, '\0'));
    packet.append(payload);
    return packet;
}

// ALL_HEADERS: the transaction descriptor header only, outside a transaction.
QByteArray requestHeaders()
{
    QByteArray b;
    u32le(b, 22);
    u32le(b, 18);
    u16le(b, 2);
    b.append(QByteArray(8, '\0'));
    u32le(b, 1);
    return b;
}

} // namespace

RawTds::RawTds(quint16 port, const char* host)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, host, &sa.sin_addr);
    // Connected without blocking, so a listener that never takes the link (its queue full)
    // holds the test no longer than a reply would; the link blocks again afterwards.
    const int flags = ::fcntl(fd_, F_GETFL);
    ::fcntl(fd_, F_SETFL, flags | O_NONBLOCK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0) {
        int error = 0;
        socklen_t length = sizeof error;
        if (errno != EINPROGRESS || !ready(POLLOUT, kReplyWait)
            || ::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            close();
            return;
        }
    }
    ::fcntl(fd_, F_SETFL, flags);
}

bool RawTds::ready(short events, int timeoutMs) const
{
    for (;;) {
        pollfd pfd{fd_, events, 0};
        const int got = ::poll(&pfd, 1, timeoutMs);
        if (got < 0 && errno == EINTR) continue;
        return got > 0;
    }
}

RawTds::~RawTds() { close(); }

void RawTds::close()
{
    if (ssl_) SSL_free(ssl_);
    ssl_ = nullptr;
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

bool RawTds::sendBytes(const QByteArray& bytes)
{
    // A server that stops reading fills the socket: each wait for room in it is bounded.
    if (fd_ < 0) return false;
    const char* p = bytes.constData();
    qsizetype n = bytes.size();
    while (n > 0) {
        if (ssl_) {
            // The socket is non-blocking under TLS: a record the socket cannot take yet is
            // written again, the same bytes, once it can.
            const int put = SSL_write(ssl_, p, int(qMin<qsizetype>(n, 16384)));
            if (put > 0) {
                p += put;
                n -= put;
                continue;
            }
            if (SSL_get_error(ssl_, put) != SSL_ERROR_WANT_WRITE || !ready(POLLOUT, kReplyWait)) return false;
            continue;
        }
        if (!ready(POLLOUT, kReplyWait)) return false;
        const ssize_t put = ::send(fd_, p, size_t(n), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (put < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (put <= 0) return false;
        p += put;
        n -= put;
    }
    return true;
}

bool RawTds::sendPacket(quint8 type, const QByteArray& payload, bool last) { return sendBytes(packet(type, payload, last)); }

bool RawTds::sendMessage(quint8 type, const QByteArray& payload) { return sendBytes(messagePackets(type, payload)); }

int RawTds::receive(char* p, int n, int timeoutMs)
{
    using namespace std::chrono;
    const auto end = steady_clock::now() + milliseconds(timeoutMs);
    for (;;) {
        // Bytes TLS has already taken from the socket are read without waiting for more.
        if (!ssl_ || SSL_pending(ssl_) == 0) {
            const int left = int(duration_cast<milliseconds>(end - steady_clock::now()).count());
            pollfd pfd{fd_, POLLIN, 0};
            if (left <= 0) return 0;
            const int ready = ::poll(&pfd, 1, left);
            if (ready < 0 && errno == EINTR) continue;
            if (ready <= 0) return ready < 0 ? -1 : 0;
        }
        if (ssl_) {
            const int got = SSL_read(ssl_, p, n);
            if (got > 0) return got;
            // A record that has arrived in part waits for its rest.
            if (SSL_get_error(ssl_, got) == SSL_ERROR_WANT_READ) continue;
            return -1;
        }
        const ssize_t got = ::recv(fd_, p, size_t(n), 0);
        if (got < 0 && errno == EINTR) continue;
        return got > 0 ? int(got) : -1;
    }
}

bool RawTds::readExact(char* p, int n, int timeoutMs)
{
    using namespace std::chrono;
    const auto end = steady_clock::now() + milliseconds(timeoutMs);
    while (n > 0) {
        const int left = int(duration_cast<milliseconds>(end - steady_clock::now()).count());
        const int got = left > 0 ? receive(p, n, left) : 0;
        if (got <= 0) return false;
        p += got;
        n -= got;
    }
    return true;
}

bool RawTds::readMessage(QByteArray& payload, int timeoutMs)
{
    payload.clear();
    QByteArray header, part;
    for (;;) {
        if (!readPacket(header, part, timeoutMs)) return false;
        payload += part;
        if (quint8(header[1]) & 0x01) return true;
    }
}

bool RawTds::readPacket(QByteArray& header, QByteArray& payload, int timeoutMs)
{
    header = QByteArray(8, '\0');
    payload.clear();
    if (fd_ < 0 || !readExact(header.data(), 8, timeoutMs)) return false;
    const int length = (quint8(header[2]) << 8) | quint8(header[3]);
    if (length < 8) return false;
    payload.resize(length - 8);
    return length == 8 || readExact(payload.data(), length - 8, timeoutMs);
}

bool RawTds::closedWithin(int timeoutMs)
{
    using namespace std::chrono;
    if (fd_ < 0) return true;
    const auto end = steady_clock::now() + milliseconds(timeoutMs);
    char sink[4096];
    for (;;) {
        const int left = int(duration_cast<milliseconds>(end - steady_clock::now()).count());
        const int got = left > 0 ? receive(sink, sizeof sink, left) : 0;
        if (got == 0) return false;
        if (got < 0) return true;  // closed or reset
    }
}

bool RawTds::logIn(const QString& user, const QString& password, const QString& catalog, bool tls, int packetSize)
{
    // (The log-in's hash work takes its time on a loaded machine, the more under the sanitizers.)
    QByteArray reply;
    if (!sendLogIn(login7Payload(user, password, catalog, 0x74000004, packetSize), tls, reply)) return false;
    const TdsReply answer = parseTdsReply(reply);
    if (!answer.loginAck) qWarning("RawTds: the log-in of %s was refused: %s", qPrintable(user), qPrintable(answer.describe()));
    return answer.loginAck;
}

bool RawTds::sendLogIn(const QByteArray& login7, bool tls, QByteArray& reply)
{
    const auto failed = [](const char* why) {
        qWarning("RawTds: %s", why);
        return false;
    };
    if (!connected()) return failed("no link: the connection was refused or not taken in time");
    if (!sendMessage(kTdsPrelogin, preloginPayload(tls ? 1 : 2))) return failed("the PRELOGIN could not be sent");
    if (!readMessage(reply, kReplyWait)) return failed("the PRELOGIN was not answered: the link closed, or no reply came in time");
    if (tls && !handshake()) return failed("the TLS handshake failed");
    if (!sendMessage(kTdsLogin7, login7)) return failed("the LOGIN7 could not be sent");
    if (!readMessage(reply, kReplyWait)) return failed("the LOGIN7 was not answered: the link closed, or no reply came in time");
    return true;
}

bool RawTds::handshake()
{
    // The server's certificate is the test's own: it is not checked.
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    if (!ctx) return false;
    SSL* ssl = SSL_new(ctx);
    SSL_CTX_free(ctx);
    if (!ssl) return false;
    BIO* in = BIO_new(BIO_s_mem());
    BIO* out = BIO_new(BIO_s_mem());
    SSL_set_bio(ssl, in, out);
    SSL_set_connect_state(ssl);
    // Each flight travels as a PRELOGIN message, the server's as its reply.
    for (;;) {
        const int r = SSL_do_handshake(ssl);
        if (BIO_pending(out) > 0) {
            QByteArray flight(int(BIO_pending(out)), '\0');
            BIO_read(out, flight.data(), int(flight.size()));
            if (!sendMessage(kTdsPrelogin, flight)) break;
        }
        if (r == 1) {
            // From here on TLS records go straight over the socket, which waits for nothing.
            BIO* socket = BIO_new_socket(fd_, BIO_NOCLOSE);
            SSL_set_bio(ssl, socket, socket);
            ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) | O_NONBLOCK);
            ssl_ = ssl;
            return true;
        }
        QByteArray payload;
        if (SSL_get_error(ssl, r) != SSL_ERROR_WANT_READ || !readMessage(payload, kReplyWait)) break;
        BIO_write(in, payload.constData(), int(payload.size()));
    }
    SSL_free(ssl);
    return false;
}

quint16 freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof sa;
    ::bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    ::close(fd);
    return ntohs(sa.sin_port);
}

QByteArray preloginPayload(quint8 encryption)
{
    // Two options (version, encryption) and the terminator, then their data.
    QByteArray b;
    const int data = 2 * 5 + 1;
    b.append(char(0x00)); b.append(char(0)); b.append(char(data)); b.append(char(0)); b.append(char(6));
    b.append(char(0x01)); b.append(char(0)); b.append(char(data + 6)); b.append(char(0)); b.append(char(1));
    b.append(char(0xFF));
    b.append(QByteArray("\x0C\x00\x00\x00\x00\x00", 6));
    b.append(char(encryption));
    return b;
}

QByteArray login7Payload(const QString& user, const QString& password, const QString& catalog, quint32 tdsVersion,
                         int packetSize)
{
    // The password travels with each byte's nibbles swapped, then XORed with 0xA5.
    QByteArray secret = ucs2(password);
    for (char& c : secret) {
        const quint8 b = quint8(c);
        c = char(quint8((b << 4) | (b >> 4)) ^ 0xA5);
    }
    const QByteArray fields[] = {ucs2(QStringLiteral("WIRETEST")), ucs2(user), secret, ucs2(QStringLiteral("rawtds")),
                                 ucs2(QStringLiteral("server")), QByteArray(), ucs2(QStringLiteral("rawtds")),
                                 QByteArray(), ucs2(catalog)};
    const bool before72 = (tdsVersion >> 24) == 0x70 || (tdsVersion >> 24) == 0x71;
    const int fixed = before72 ? 86 : 94;
    QByteArray head;
    u32le(head, 0);             // length, patched below
    u32le(head, tdsVersion);
    u32le(head, quint32(packetSize));
    u32le(head, 0);             // client version
    u32le(head, quint32(::getpid()));
    u32le(head, 0);             // connection id
    head.append(QByteArray("\xE0\x03\x00\x00", 4));  // option flags, type flags
    u32le(head, 0);             // time zone
    u32le(head, 0x0409);        // LCID
    QByteArray data;
    for (const QByteArray& f : fields) {
        u16le(head, quint16(fixed + data.size()));
        u16le(head, quint16(f.size() / 2));
        data.append(f);
    }
    head.append(QByteArray(6, '\0'));  // client id
    for (int i = 0; i < (before72 ? 2 : 3); ++i) {  // SSPI, attach file, change password
        u16le(head, quint16(fixed + data.size()));
        u16le(head, 0);
    }
    if (!before72) u32le(head, 0);     // long SSPI
    QByteArray all = head + data;
    const quint32 n = quint32(all.size());
    for (int i = 0; i < 4; ++i) all[i] = char((n >> (8 * i)) & 0xFF);
    return all;
}

QByteArray messagePackets(quint8 type, const QByteArray& payload)
{
    constexpr int room = 4096 - 8;
    QByteArray out;
    qsizetype pos = 0;
    do {
        const QByteArray part = payload.mid(pos, room);
        pos += part.size();
        out += packet(type, part, pos >= payload.size());
    } while (pos < payload.size());
    return out;
}

QByteArray batchPayload(const QString& sql) { return requestHeaders() + ucs2(sql); }

QByteArray rpcPayload(const QString& procedure, const QByteArray& parameters)
{
    QByteArray b = requestHeaders();
    u16le(b, quint16(procedure.size()));
    b.append(ucs2(procedure));
    u16le(b, 0);  // options
    b.append(parameters);
    return b;
}

QByteArray intParameter(const QString& name, qint32 value)
{
    QByteArray b;
    b.append(char(name.size()));
    b.append(ucs2(name));
    b.append(char(0));     // input
    b.append(char(0x26));  // IntN
    b.append(char(4));
    b.append(char(4));
    u32le(b, quint32(value));
    return b;
}

Reply readReply(const QByteArray& payload)
{
    const TdsReply walked = parseTdsReply(payload);
    Reply r;
    r.readable = walked.malformed.isEmpty();
    r.loginAck = walked.loginAck;
    for (const auto& e : walked.errors) r.errors << e.first;
    r.status = walked.status;
    r.dones = int(walked.dones.size());
    return r;
}

} // namespace testenv
