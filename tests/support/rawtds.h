#pragma once
// A TDS client of bare packets on loopback, for what no driver sends: truncated, oversized,
// malformed and stalled requests. It speaks without TLS, or over TLS from its log-in's
// handshake on; every wait is bounded.

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

struct ssl_st;

namespace testenv {

// A port of loopback free at the moment.
quint16 freePort();

// How long a client waits for a reply, a packet of one, a log-in's answer or the server's
// close: long enough for a sanitized build on a loaded machine running a query of many rows
// first. It bounds a wait that would otherwise hang; no test times a reply with it.
constexpr int kReplyWait = 30000;

// Packet types a client sends.
enum : quint8 { kTdsBatch = 1, kTdsRpc = 3, kTdsReply = 4, kTdsAttention = 6, kTdsLogin7 = 16, kTdsPrelogin = 18 };

class RawTds {
public:
    explicit RawTds(quint16 port, const char* host = "127.0.0.1");
    ~RawTds();
    RawTds(const RawTds&) = delete;
    RawTds& operator=(const RawTds&) = delete;

    bool connected() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    void close();

    // False when the link is closed or takes no byte for kReplyWait.
    bool sendBytes(const QByteArray& bytes);
    // One packet: its header with this status (0x01: the message's last) and the payload.
    bool sendPacket(quint8 type, const QByteArray& payload, bool last = true);
    // A message in packets of at most 4,096 bytes.
    bool sendMessage(quint8 type, const QByteArray& payload);
    // The next whole message; false when the link closed or nothing came in time (each
    // packet's wait bounded by `timeoutMs`: kReplyWait, or a short one where nothing should come).
    bool readMessage(QByteArray& payload, int timeoutMs);
    // The next packet, its header (8 bytes) and payload apart.
    bool readPacket(QByteArray& header, QByteArray& payload, int timeoutMs);
    // True when the server closes the link within the time (whatever it sends before).
    bool closedWithin(int timeoutMs);

    // PRELOGIN (no encryption) then LOGIN7; true when the log-in is acknowledged. With `tls`
    // the PRELOGIN asks for encryption and the TLS handshake follows inside PRELOGIN packets:
    // from then on the whole link is TLS. `packetSize`: the size the server's packets take.
    bool logIn(const QString& user, const QString& password, const QString& catalog = QString(), bool tls = false,
               int packetSize = 4096);
    // The same with the LOGIN7 given; false when no reply came, else its reply in `reply`.
    bool sendLogIn(const QByteArray& login7, bool tls, QByteArray& reply);

private:
    bool handshake();
    // Up to n bytes that have arrived or arrive within the time; 0 when none did, -1 when the
    // link closed or failed.
    int receive(char* p, int n, int timeoutMs);
    bool readExact(char* p, int n, int timeoutMs);
    // Waits for the link to be ready for `events` (POLLIN, POLLOUT), `timeoutMs` at most.
    bool ready(short events, int timeoutMs) const;
    int fd_ = -1;
    ssl_st* ssl_ = nullptr;  // the link's TLS once its handshake is done
};

// The payloads of the messages a client sends.
QByteArray preloginPayload(quint8 encryption = 2);
// A LOGIN7 as a client of that TDS version sends it (7.0 and 7.1 without the change of password
// and the long SSPI length), asking for packets of `packetSize`.
QByteArray login7Payload(const QString& user, const QString& password, const QString& catalog = QString(),
                         quint32 tdsVersion = 0x74000004, int packetSize = 4096);
// A message as a client sends it: packets of at most 4,096 bytes, only the last marked so.
QByteArray messagePackets(quint8 type, const QByteArray& payload);
// A text batch outside a transaction.
QByteArray batchPayload(const QString& sql);
// An RPC by name with its parameters already encoded (name, status, type, value each).
QByteArray rpcPayload(const QString& procedure, const QByteArray& parameters = QByteArray());
// One Int4 input parameter, as a driver encodes it (IntN of four bytes).
QByteArray intParameter(const QString& name, qint32 value);

// What a reply holds, walked token by token (parseTdsReply).
struct Reply {
    bool readable = false;  // every token walked to the end, each as long as it says
    bool loginAck = false;
    QList<int> errors;
    std::optional<qint32> status;
    int dones = 0;
};
Reply readReply(const QByteArray& payload);

} // namespace testenv
