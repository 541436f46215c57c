#include "support/tdsclient.h"

#include "support/rawtds.h"

#include "server/tds/tokens.h"

namespace testenv {

using namespace server::tds;

namespace {
constexpr quint8 kBatch = 1, kRpc = 3, kAttention = 6, kTransaction = 14;
} // namespace

namespace {

// A token that carries its length: `fields` reads what it holds, which must end exactly where
// the length says, inside the reply.
template <class Fields>
void counted(Reader& r, Fields fields)
{
    const int length = r.u16();
    if (length > r.remaining()) throw ProtocolError("a token's length runs past the reply's end");
    const int end = r.pos() + length;
    fields();
    if (r.pos() != end) throw ProtocolError("a token's fields do not end where its length says");
}

// A value of a row or an output as a reply carries it: a text, ntext or image value comes
// after a text pointer and a time stamp (none: Null); any other as a request carries it.
QVariant replyValue(Reader& r, const TypeInfo& t)
{
    if (t.type == Text || t.type == NText || t.type == Image) {
        const quint8 pointer = r.u8();
        if (pointer == 0) return QVariant();
        r.skip(pointer + 8);
    }
    return readValue(r, t);
}

void walk(const QByteArray& data, Reader& r, TdsReply& out)
{
    TdsReply::Set* set = nullptr;
    TdsReply::Set* unended = nullptr;  // the set whose DONE has not come
    while (!r.atEnd()) {
        const quint8 token = r.u8();
        switch (token) {
        case 0x81: {
            const quint16 n = r.u16();
            out.sets.emplace_back();
            set = unended = &out.sets.back();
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
            if (!set) throw ProtocolError("a row without metadata");
            const int n = int(set->types.size());
            QByteArray bitmap;
            if (token == 0xD2) bitmap = r.bytes((n + 7) / 8);
            std::vector<QVariant> row;
            for (int i = 0; i < n; ++i) {
                const bool null = token == 0xD2 && (quint8(bitmap[i / 8]) >> (i % 8)) & 1;
                row.push_back(null ? QVariant() : replyValue(r, set->types[size_t(i)]));
            }
            set->rows.push_back(std::move(row));
            break;
        }
        case 0x79:
            out.status = r.i32();
            out.statuses.push_back(*out.status);
            break;
        case 0xAC: {
            TdsReply::Output o;
            r.u16();
            o.name = r.bVarchar();
            r.u8();
            r.u32();
            r.u16();
            o.type = readTypeInfo(r);
            const int at = r.pos();
            o.value = replyValue(r, o.type);
            o.bytes = data.mid(at, r.pos() - at);
            out.outputs.push_back(o);
            break;
        }
        case 0xAA:
        case 0xAB:
            counted(r, [&] {
                const int number = r.i32();
                r.u8();  // state
                r.u8();  // class
                const QString text = r.usVarchar();
                r.bVarchar();  // server
                r.bVarchar();  // procedure
                r.i32();       // line
                if (token == 0xAA) out.errors.emplace_back(number, text);
            });
            break;
        case 0xE3:
            counted(r, [&] {
                const quint8 type = r.u8();
                out.envChanges.push_back(type);
                if (type >= 1 && type <= 6) {  // a text value: the database, the language, the packet size
                    const QString now = r.bVarchar();
                    const QString before = r.bVarchar();
                    if (type == 1) out.databases.emplace_back(now, before);
                } else if ((type >= 7 && type <= 12) || type == 17) {  // a binary one: the collation, a transaction
                    const QByteArray now = r.bytes(r.u8());
                    const QByteArray before = r.bytes(r.u8());
                    if (type == 8) out.transaction = now;
                    if (type == 9 || type == 10) out.ended = before;
                    if (type >= 8 && type <= 10) out.transactions.emplace_back(type, type == 8 ? now : before);
                } else {
                    throw ProtocolError("an unknown environment change");
                }
            });
            break;
        case 0xAD:
            counted(r, [&] {
                r.u8();      // interface
                r.u32();     // TDS version
                r.bVarchar();  // the server's program
                r.u32();     // its version
                out.loginAck = true;
            });
            break;
        case 0xFD:
        case 0xFE:
        case 0xFF:
            out.dones.push_back(r.u16());
            out.doneTokens.push_back(token);
            if (unended) unended->ended = !(out.dones.back() & 0x02);
            unended = nullptr;
            r.u16();
            out.doneRows.push_back(r.u64());
            break;
        default:
            throw ProtocolError("an unknown token");
        }
    }
}

} // namespace

TdsReply parseTdsReply(const QByteArray& data)
{
    TdsReply out;
    Reader r(data);
    try {
        walk(data, r, out);
    } catch (const ProtocolError& e) {
        out.lost = true;
        out.malformed = QStringLiteral("%1, at byte %2 of %3").arg(QString::fromLatin1(e.what())).arg(r.pos()).arg(data.size());
    }
    return out;
}

bool TdsReply::attentionAcknowledged() const
{
    for (quint16 d : dones)
        if (d & 0x20) return true;
    return false;
}

bool TdsReply::isCutAlone() const
{
    return !lost && dones == std::vector<quint16>{0x02} && doneTokens == std::vector<quint8>{kDone} && sets.empty() && !status
           && outputs.empty() && errors.empty();
}

QString TdsReply::describe() const
{
    QStringList parts;
    if (lost) parts << (malformed.isEmpty() ? QStringLiteral("no whole reply came") : QStringLiteral("malformed: ") + malformed);
    for (const auto& [number, text] : errors) parts << QStringLiteral("error %1: %2").arg(number).arg(text);
    parts << (status ? QStringLiteral("return status %1").arg(*status) : QStringLiteral("no return status"));
    if (!sets.empty()) parts << QStringLiteral("%1 result set(s)").arg(sets.size());
    if (!outputs.empty()) parts << QStringLiteral("%1 output(s)").arg(outputs.size());
    if (!loginAck && !lost && dones.empty()) parts << QStringLiteral("no DONE");
    QStringList done;
    for (size_t i = 0; i < dones.size() && i < doneTokens.size(); ++i) {
        const char* token = doneTokens[i] == kDone ? "DONE" : doneTokens[i] == kDoneProc ? "DONEPROC" : "DONEINPROC";
        done << QStringLiteral("%1 0x%2").arg(QLatin1String(token)).arg(dones[i], 0, 16);
    }
    if (!done.isEmpty()) parts << done.join(QStringLiteral(", "));
    return parts.join(QStringLiteral("; "));
}

std::vector<QByteArray> messagesOf(const QByteArray& stream)
{
    std::vector<QByteArray> messages;
    QByteArray message;
    for (qsizetype at = 0; at + 8 <= stream.size();) {
        const int length = (quint8(stream[at + 2]) << 8) | quint8(stream[at + 3]);
        if (length < 8 || at + length > stream.size()) break;
        message += stream.mid(at + 8, length - 8);
        if (quint8(stream[at + 1]) & 0x01) messages.push_back(std::exchange(message, QByteArray()));
        at += length;
    }
    return messages;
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

TdsClient::TdsClient() = default;
TdsClient::~TdsClient() = default;

bool TdsClient::connect(const QString& host, quint16 port)
{
    raw_ = std::make_unique<RawTds>(port, host.toLatin1().constData());
    if (!raw_->connected()) qWarning("TdsClient: cannot connect to %s:%u", qPrintable(host), unsigned(port));
    return raw_->connected();
}

bool TdsClient::send(quint8 type, const QByteArray& payload) { return raw_ && raw_->sendMessage(type, payload); }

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

bool TdsClient::logIn(const QString& user, const QString& password, const QString& catalog, bool tls)
{
    if (!raw_) qWarning("TdsClient: a log-in without a link");
    return raw_ && raw_->logIn(user, password, catalog, tls);
}

QByteArray tdsCall(const QString& procedure, const std::vector<TdsParam>& params)
{
    Writer w;
    w.u16(quint16(procedure.size()));
    w.ucs2(procedure);
    w.u16(0);
    for (const TdsParam& p : params) {
        w.bVarchar(p.name);
        w.u8(p.output ? 0x01 : 0x00);
        writeTypeInfo(w, p.type);
        if (!writeValue(w, p.type, p.value)) return QByteArray();
    }
    return w.data();
}

bool TdsClient::startRpc(const QString& procedure, const std::vector<TdsParam>& params)
{
    const QByteArray call = tdsCall(procedure, params);
    if (call.isEmpty()) {
        qWarning("TdsClient: a parameter of %s cannot be written", qPrintable(procedure));
        return false;
    }
    if (!send(kRpc, headers(transaction_) + call)) {
        qWarning("TdsClient: the call of %s could not be sent: the link closed, or took no byte in time", qPrintable(procedure));
        return false;
    }
    return true;
}

bool TdsClient::startRpcs(const QByteArrayList& calls, quint8 separator, bool trailing)
{
    QByteArray message = headers(transaction_);
    for (qsizetype i = 0; i < calls.size(); ++i) {
        if (i > 0) message.append(char(separator));
        message.append(calls[i]);
    }
    if (trailing) message.append(char(separator));
    return send(kRpc, message);
}

TdsReply TdsClient::rpcs(const QByteArrayList& calls, quint8 separator, bool trailing)
{
    TdsReply lost;
    lost.lost = true;
    if (!startRpcs(calls, separator, trailing)) return lost;
    return read(kReplyWait);
}

TdsReply TdsClient::rpc(const QString& procedure, const std::vector<TdsParam>& params)
{
    if (!startRpc(procedure, params)) {
        TdsReply lost;
        lost.lost = true;
        return lost;
    }
    return read(kReplyWait);
}

TdsReply TdsClient::transaction(quint16 request, const QString& name, bool again)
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
    if (request != 5) {
        w.u8(again ? 1 : 0);  // a new transaction after it
        if (again) {
            w.u8(0);  // its isolation level: unchanged
            w.u8(0);  // no name
        }
    }
    TdsReply lost;
    lost.lost = true;
    if (!send(kTransaction, w.data())) return lost;
    TdsReply r = read(kReplyWait);
    // As the server told it: a nested BEGIN or COMMIT tells nothing.
    for (const auto& [type, descriptor] : r.transactions) transaction_ = type == 8 ? descriptor : QByteArray(8, '\0');
    return r;
}

TdsReply TdsClient::batch(const QString& sql)
{
    Writer w;
    w.ucs2(sql);
    return batchBytes(w.data());
}

TdsReply TdsClient::batchBytes(const QByteArray& text)
{
    TdsReply lost;
    lost.lost = true;
    if (!send(kBatch, headers(transaction_) + text)) return lost;
    return read(kReplyWait);
}

bool TdsClient::sendAttention() { return send(kAttention, QByteArray()); }

TdsReply TdsClient::read(int waitMs)
{
    QByteArray payload;
    if (!raw_ || !raw_->readMessage(payload, waitMs)) {
        TdsReply lost;
        lost.lost = true;
        return lost;
    }
    return parseTdsReply(payload);
}

} // namespace testenv
