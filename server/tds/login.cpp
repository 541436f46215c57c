// A link's log-in: its PRELOGIN, the TLS handshake inside it, and its LOGIN7.

#include "server/tds/session.h"

#include <openssl/ssl.h>

namespace server::tds {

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

} // namespace server::tds
