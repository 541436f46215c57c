#pragma once
// A bare TDS client for the wire tests: it writes the requests byte by byte as other
// clients do (log-in, RPC, transaction-manager requests, attention) and reads the reply
// tokens back (column types, rows, return status and values, errors, DONE flags), so a test
// sees what a client that is not the program's own would see. Plain TCP on loopback only.

#include "server/tds/wire.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <optional>
#include <vector>

namespace testenv {

struct TdsReply {
    struct Set {
        QStringList names;
        std::vector<server::tds::TypeInfo> types;
        std::vector<std::vector<QVariant>> rows;
    };
    struct Output {
        QString name;
        server::tds::TypeInfo type;
        QVariant value;
    };
    std::vector<Set> sets;
    std::vector<std::pair<int, QString>> errors;  // number, text
    std::optional<int> status;                   // RETURNSTATUS
    std::vector<Output> outputs;
    std::vector<quint16> dones;                  // status bits of each DONE token, in order
    QByteArray transaction;                      // the descriptor of the last transaction begun
    bool lost = false;                           // the link closed before a whole reply came

    bool attentionAcknowledged() const;
    int errorNumber() const { return errors.empty() ? 0 : errors.front().first; }
};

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

class TdsClient {
public:
    TdsClient() = default;
    ~TdsClient();
    TdsClient(const TdsClient&) = delete;
    TdsClient& operator=(const TdsClient&) = delete;

    bool connect(const QString& host, quint16 port);
    // Pre-log-in without encryption, then LOGIN7; true when the server acknowledged it.
    bool logIn(const QString& user, const QString& password, const QString& catalog);

    TdsReply rpc(const QString& procedure, const std::vector<TdsParam>& params);
    // Sends an RPC without waiting for its reply.
    bool startRpc(const QString& procedure, const std::vector<TdsParam>& params);
    // Transaction-manager requests: begin (5), commit (7), rollback (8), with a name.
    TdsReply transaction(quint16 request, const QString& name = QString());
    bool sendAttention();
    // Reads one whole reply; `waitMs` bounds the wait for its first byte.
    TdsReply read(int waitMs = 10000);
    TdsReply batch(const QString& sql);

private:
    bool send(quint8 type, const QByteArray& payload);
    static QByteArray headers(const QByteArray& transaction);
    int fd_ = -1;
    QByteArray transaction_ = QByteArray(8, '\0');
};

} // namespace testenv
