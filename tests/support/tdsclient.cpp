#include "support/tdsclient.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace testenv {

using namespace server::tds;

namespace {
constexpr quint8 kBatch = 1, kRpc = 3, kAttention = 6, kTransaction = 14, kLogin7 = 16, kPrelogin = 18;

bool readAll(int fd, char* p, int n)
{
    while (n > 0) {
        const ssize_t got = ::recv(fd, p, size_t(n), 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        p += got;
        n -= int(got);
    }
    return true;
}

// One whole message (packets up to the one marked last); false when the link closed.
bool readMessage(int fd, QByteArray& payload, int waitMs)
{
    payload.clear();
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, waitMs) <= 0) return false;
    for (;;) {
        char h[8];
        if (!readAll(fd, h, 8)) return false;
        const int length = (quint8(h[2]) << 8) | quint8(h[3]);
        if (length < 8) return false;
        const qsizetype at = payload.size();
        payload.resize(at + length - 8);
        if (length > 8 && !readAll(fd, payload.data() + at, length - 8)) return false;
        if (quint8(h[1]) & 0x01) return true;
    }
}

TdsReply parse(const QByteArray& data)
{
    TdsReply out;
    Reader r(data);
    TdsReply::Set* set = nullptr;
    while (!r.atEnd()) {
        const quint8 token = r.u8();
        switch (token) {
        case 0x81: {
            const quint16 n = r.u16();
            out.sets.emplace_back();
            set = &out.sets.back();
            for (int i = 0; i < n && n != 0xFFFF; ++i) {
                r.u32();
                r.u16();
                set->types.push_back(readTypeInfo(r));
                set->names << r.bVarchar();
            }
            break;
        }
        case 0xD1:
        case 0xD2: {
            if (!set) throw ProtocolError("row without metadata");
            const int n = int(set->types.size());
            QByteArray bitmap;
            if (token == 0xD2) bitmap = r.bytes((n + 7) / 8);
            std::vector<QVariant> row;
            for (int i = 0; i < n; ++i) {
                const bool null = token == 0xD2 && (quint8(bitmap[i / 8]) >> (i % 8)) & 1;
                row.push_back(null ? QVariant() : readValue(r, set->types[size_t(i)]));
            }
            set->rows.push_back(std::move(row));
            break;
        }
        case 0x79:
            out.status = r.i32();
            break;
        case 0xAC: {
            TdsReply::Output o;
            r.u16();
            o.name = r.bVarchar();
            r.u8();
            r.u32();
            r.u16();
            o.type = readTypeInfo(r);
            o.value = readValue(r, o.type);
            out.outputs.push_back(o);
            break;
        }
        case 0xAA:
        case 0xAB: {
            const int length = r.u16();
            const int end = r.pos() + length;
            const int number = r.i32();
            r.u8();
            r.u8();
            const QString text = r.usVarchar();
            if (token == 0xAA) out.errors.emplace_back(number, text);
            r.seek(end);
            break;
        }
        case 0xE3: {
            const int length = r.u16();
            const int end = r.pos() + length;
            const quint8 type = r.u8();
            if (type == 8) out.transaction = r.bytes(r.u8());
            r.seek(end);
            break;
        }
        case 0xAD:
            r.skip(r.u16());
            break;
        case 0xFD:
        case 0xFE:
        case 0xFF:
            out.dones.push_back(r.u16());
            r.u16();
            r.u64();
            break;
        default:
            throw ProtocolError("unknown token");
        }
    }
    return out;
}
} // namespace

bool TdsReply::attentionAcknowledged() const
{
    for (quint16 d : dones)
        if (d & 0x20) return true;
    return false;
}

TdsParam tdsInt(const QString& name, const QVariant& v, bool output)
{
    TypeInfo t;
    t.type = IntN;
    t.maxLength = 4;
    return {name, t, v, output};
}

TdsParam tdsText(const QString& name, const QString& v, int chars, bool output)
{
    TypeInfo t;
    t.type = NVarChar;
    t.maxLength = quint32(qMax(1, chars > 0 ? chars : int(v.size())) * 2);
    return {name, t, v.isNull() ? QVariant() : QVariant(v), output};
}

TdsParam tdsTime(const QString& name, quint8 type, quint8 scale, bool output)
{
    TypeInfo t;
    t.type = type;
    t.scale = scale;
    return {name, t, QVariant(), output};
}

TdsClient::~TdsClient()
{
    if (fd_ >= 0) ::close(fd_);
}

bool TdsClient::connect(const QString& host, quint16 port)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    ::inet_pton(AF_INET, host.toLatin1().constData(), &sa.sin_addr);
    return fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
}

bool TdsClient::send(quint8 type, const QByteArray& payload)
{
    constexpr int kRoom = 4096 - 8;
    int pos = 0;
    quint8 id = 1;
    do {
        const int n = qMin(kRoom, int(payload.size()) - pos);
        QByteArray packet(8, '\0');
        packet[0] = char(type);
        packet[1] = char(pos + n >= payload.size() ? 0x01 : 0x00);
        packet[2] = char((n + 8) >> 8);
        packet[3] = char((n + 8) & 0xFF);
        packet[6] = char(id++);
        packet += payload.mid(pos, n);
        if (::send(fd_, packet.constData(), size_t(packet.size()), MSG_NOSIGNAL) != packet.size()) return false;
        pos += n;
    } while (pos < payload.size());
    return true;
}

QByteArray TdsClient::headers(const QByteArray& transaction)
{
    Writer w;
    w.u32(22);
    w.u32(18);
    w.u16(2);
    w.bytes(transaction);
    w.u32(1);
    return w.data();
}

bool TdsClient::logIn(const QString& user, const QString& password, const QString& catalog)
{
    // Pre-log-in: version, then encryption not supported.
    Writer pre;
    const QByteArray options("\x00\x00\x0B\x00\x06\x01\x00\x11\x00\x01\xFF", 11);
    pre.bytes(options);
    pre.bytes(QByteArray("\x10\x00\x00\x00\x00\x00", 6));
    pre.u8(2);
    QByteArray reply;
    if (!send(kPrelogin, pre.data()) || !readMessage(fd_, reply, 5000)) return false;

    const QStringList fields = {QStringLiteral("wire-test"), user, password, QStringLiteral("tdsclient"),
                                QStringLiteral("127.0.0.1"), QString(), QStringLiteral("tdsclient"), QString(), catalog};
    const int fixed = 94;
    Writer head, data;
    int offset = fixed;
    std::vector<std::pair<int, int>> places;
    for (int i = 0; i < fields.size(); ++i) {
        QByteArray bytes;
        Writer one;
        one.ucs2(fields[i]);
        bytes = one.data();
        if (i == 2)
            for (char& c : bytes) {
                const quint8 b = quint8(c);
                c = char(quint8(((b << 4) | (b >> 4)) ^ 0xA5));
            }
        places.emplace_back(offset, int(fields[i].size()));
        data.bytes(bytes);
        offset += int(bytes.size());
    }
    head.u32(quint32(offset));
    head.u32(0x74000004);
    head.u32(4096);
    head.u32(7);
    head.u32(0);
    head.u32(0);
    head.u8(0xE0);
    head.u8(0x03);
    head.u8(0);
    head.u8(0);
    head.u32(0);
    head.u32(0x0409);
    for (const auto& [at, chars] : places) {
        head.u16(quint16(at));
        head.u16(quint16(chars));
    }
    head.bytes(QByteArray(6, '\0'));  // client id
    for (int i = 0; i < 3; ++i) {     // SSPI, attach file, change password
        head.u16(quint16(offset));
        head.u16(0);
    }
    head.u32(0);
    if (head.size() != fixed) return false;
    if (!send(kLogin7, head.data() + data.data())) return false;
    const TdsReply r = read(5000);
    return !r.lost && r.errors.empty() && !r.dones.empty() && !(r.dones.back() & 0x02);
}

bool TdsClient::startRpc(const QString& procedure, const std::vector<TdsParam>& params)
{
    Writer w;
    w.bytes(headers(transaction_));
    w.u16(quint16(procedure.size()));
    w.ucs2(procedure);
    w.u16(0);
    for (const TdsParam& p : params) {
        w.bVarchar(p.name);
        w.u8(p.output ? 0x01 : 0x00);
        writeTypeInfo(w, p.type);
        if (!writeValue(w, p.type, p.value)) return false;
    }
    return send(kRpc, w.data());
}

TdsReply TdsClient::rpc(const QString& procedure, const std::vector<TdsParam>& params)
{
    if (!startRpc(procedure, params)) {
        TdsReply lost;
        lost.lost = true;
        return lost;
    }
    return read();
}

TdsReply TdsClient::transaction(quint16 request, const QString& name)
{
    Writer w;
    w.bytes(headers(transaction_));
    w.u16(request);
    Writer text;
    text.ucs2(name);
    if (request == 5) w.u8(0);  // isolation level: unchanged
    // The name travels with its length in bytes.
    w.u8(quint8(text.size()));
    w.bytes(text.data());
    if (request != 5) w.u8(0);  // no new transaction after it
    TdsReply lost;
    lost.lost = true;
    if (!send(kTransaction, w.data())) return lost;
    TdsReply r = read();
    if (!r.transaction.isEmpty()) transaction_ = r.transaction;
    if (request != 5 && !r.lost && r.errors.empty()) transaction_ = QByteArray(8, '\0');
    return r;
}

TdsReply TdsClient::batch(const QString& sql)
{
    Writer w;
    w.bytes(headers(transaction_));
    w.ucs2(sql);
    TdsReply lost;
    lost.lost = true;
    if (!send(kBatch, w.data())) return lost;
    return read();
}

bool TdsClient::sendAttention() { return send(kAttention, QByteArray()); }

TdsReply TdsClient::read(int waitMs)
{
    QByteArray payload;
    if (!readMessage(fd_, payload, waitMs)) {
        TdsReply lost;
        lost.lost = true;
        return lost;
    }
    return parse(payload);
}

} // namespace testenv
