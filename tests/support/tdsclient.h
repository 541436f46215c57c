#pragma once
// A TDS client for the wire tests, over the bare client of support/rawtds.h: it writes the
// requests as other clients do (RPC with typed parameters, transaction-manager requests with
// names, attention) and reads the reply's tokens back (column types, rows, return status and
// values, errors, DONE flags), so a test sees what a client not the program's own would see.

#include "server/tds/wire.h"
#include "support/rawtds.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <memory>
#include <optional>
#include <vector>

namespace testenv {

struct TdsReply {
    struct Set {
        QStringList names;
        std::vector<server::tds::TypeInfo> types;
        std::vector<std::vector<QVariant>> rows;
        bool ended = false;  // a DONE not marked as an error came after its rows
    };
    struct Output {
        QString name;
        server::tds::TypeInfo type;
        QVariant value;
        QByteArray bytes;  // the value as it came: its length, then its data
    };
    std::vector<Set> sets;
    std::vector<std::pair<int, QString>> errors;  // number, text
    std::optional<int> status;                   // RETURNSTATUS
    std::vector<Output> outputs;
    std::vector<quint16> dones;                  // status bits of each DONE token, in order
    std::vector<quint8> doneTokens;              // and which of DONE, DONEPROC, DONEINPROC each is
    std::vector<quint64> doneRows;               // and the row count each carries
    std::vector<quint8> envChanges;              // the type of each ENVCHANGE, in order
    std::vector<int> statuses;                   // every RETURNSTATUS, in order
    QByteArray transaction;                      // the descriptor of the last transaction begun
    std::vector<std::pair<QString, QString>> databases;  // each change of database: the new one, the old
    QByteArray ended;                            // and of the last one committed or rolled back
    // Each ENVCHANGE of a transaction in order: 8 with the descriptor begun, 9 or 10 with the one ended.
    std::vector<std::pair<int, QByteArray>> transactions;
    bool loginAck = false;
    // No whole reply came: the link closed first, or its tokens do not add up (`malformed`
    // says where).
    bool lost = false;
    QString malformed;

    bool attentionAcknowledged() const;
    // Nothing but the DONE that ends a request a cancel cut (marked as an error): no result
    // set, return status, output, error or other DONE.
    bool isCutAlone() const;
    // What a test says of a reply it did not expect: lost or malformed, its errors, its
    // return status, its result sets and outputs, and its DONEs.
    QString describe() const;
    int errorNumber() const { return errors.empty() ? 0 : errors.front().first; }
};
// The tokens of a reply's whole payload, walked by their lengths: each token that carries
// its length must hold exactly its fields, and the last must end with the payload.
TdsReply parseTdsReply(const QByteArray& payload);

// The messages a stream of a server's packets holds, each one's payload (its packets' headers
// taken away) up to the packet marked as its last; a message not ended is left out.
std::vector<QByteArray> messagesOf(const QByteArray& stream);

// One parameter of an RPC: its type description and value as it goes on the wire.
struct TdsParam {
    QString name;
    server::tds::TypeInfo type;
    QVariant value;
    bool output = false;
};
TdsParam tdsInt(const QString& name, const QVariant& v, bool output = false);
TdsParam tdsText(const QString& name, const QString& v, int chars = 0, bool output = false);  // nvarchar(chars)
TdsParam tdsTime(const QString& name, quint8 type, quint8 scale, bool output);                // time family, Null
// One request of an RPC message as it goes on the wire: its name, option flags and
// parameters; empty when a value does not fit its type.
QByteArray tdsCall(const QString& procedure, const std::vector<TdsParam>& params);

class TdsClient {
public:
    TdsClient();
    ~TdsClient();
    TdsClient(const TdsClient&) = delete;
    TdsClient& operator=(const TdsClient&) = delete;

    bool connect(const QString& host, quint16 port);
    // Pre-log-in, then LOGIN7 (over TLS with `tls`); true when the server acknowledged it.
    bool logIn(const QString& user, const QString& password, const QString& catalog, bool tls = false);

    TdsReply rpc(const QString& procedure, const std::vector<TdsParam>& params);
    // Sends an RPC without waiting for its reply.
    bool startRpc(const QString& procedure, const std::vector<TdsParam>& params);
    // One RPC message of several requests (each as tdsCall writes it), `separator` before
    // each but the first (and after the last with `trailing`).
    TdsReply rpcs(const QByteArrayList& calls, quint8 separator = 0xFF, bool trailing = false);
    // The same message sent without waiting for its reply.
    bool startRpcs(const QByteArrayList& calls, quint8 separator = 0xFF, bool trailing = false);
    // Transaction-manager requests: begin (5), commit (7), rollback (8), with a name; a commit
    // or rollback with `again` begins the next transaction.
    TdsReply transaction(quint16 request, const QString& name = QString(), bool again = false);
    bool sendAttention();
    // Reads one whole reply; `waitMs` bounds the wait for each of its packets (kReplyWait, or
    // a short one where nothing should come). The calls above wait kReplyWait.
    TdsReply read(int waitMs);
    TdsReply batch(const QString& sql);
    // A batch of the text's bytes as given (UTF-16LE, or not even that).
    TdsReply batchBytes(const QByteArray& text);
    // The bare client under it, for a test that reads the reply packet by packet.
    RawTds& raw() { return *raw_; }

private:
    bool send(quint8 type, const QByteArray& payload);
    static QByteArray headers(const QByteArray& transaction);
    std::unique_ptr<RawTds> raw_;
    QByteArray transaction_ = QByteArray(8, '\0');
};

} // namespace testenv
