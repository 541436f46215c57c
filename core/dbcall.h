#pragma once
// The data path of every window: the one connection, the connection procedures and the
// stored-procedure call pattern (one execution; on failure one reconnection and one retry;
// on a second failure the connection-lost state with one message).

#include "platform/db/command.h"
#include "platform/db/procedures.h"

#include <functional>
#include <optional>

namespace core {

extern db::Connection dbConnection;
// Commands prepared at log-in for the heartbeat, its message poll and the sales monitor.
extern db::Command heartbeatCommand, messageCommand, statusCommand, monitorCommand;
// The last error recorded by a connection procedure (what the log-in inspects).
extern db::Error lastError;

void config_cox();
// What config_cox sets, with the given initial catalog (the log-in's attempts connect in
// the bootstrap login's own default database, an empty catalog).
void configureConnection(const QString& catalog);
// Closes the program's connection. Refused while a request of it is under way (this runs
// inside that request's wait): the connection is the request's and works, so it is left as
// it is, core::lastError holds the refusal, and the answer is false.
bool cerrar_cox();
// Work that would close the connection, asked for inside the wait of a request under way,
// cannot go on: true, with the user told to try again once the request ends, when a request
// holds the connection so. Such work checks this before it changes anything.
bool connectionHeld();
void abrir_cox();
// The connection-lost state and its message; inside the wait of a request under way the
// connection works and is not lost: the user is told to try again instead.
void sin_cox();

// The logged-in user's name and password, held in memory only (never saved, never shown)
// from an accepted log-in until the next log-in attempt. The server binds a session to its
// user on that one connection, so every reconnection proves the user again before any
// other call.
void rememberUser(const QString& user, const QString& password);
void forgetUser();
// Proves the remembered user on the open connection with the user check: true when the
// server accepts the user for the group logged in (or nobody is remembered); otherwise the
// connection is closed and core::lastError says why.
bool proveUser();

// The TLS mode of the database connection from the deployment setting `db_encryption`:
// "require" when it is missing or empty, else "require" or "strict" as written when the
// installed driver can connect so; no value for anything else, which the program refuses at
// start-up and the connection never uses.
std::optional<QString> dbEncryption();
QString nuevo_id();
QString idFromGuid(const QString& guidText);  // the 24 digits nuevo_id keeps of a GUID

// A request the user stopped: the close of the window it waited for, or a quit. A cancelled
// one ends quietly and leaves the connection as it is (the server answered the cancel); one
// given up (the server answered not even the cancel in time, and its link was closed) enters
// the connection-lost state quietly, the connection closed. True for either: its caller uses
// nothing of it, and neither reconnects nor retries.
bool stoppedByUser(const db::Error& err);

// The main window registers how its title is rebuilt; sin_cox and a recovering call use it.
void setCaptionHandler(std::function<void()> handler);
void rebuildCaption();

// One stored-procedure call. A window lists the parameters in the procedure's order, runs
// the call, and reads the answer only when run() returned true:
//
//     core::Call c("dspvev");
//     c.in("p01", db::DataType::Char, 3, core::groupCode).in("p02", db::DataType::Char, 3, "   ");
//     if (!c.run()) return;
//     while (c.next()) names << c.text("nomven");
class Call {
public:
    explicit Call(const QString& procedure);

    Call& ret(const QString& name = QStringLiteral("p0"), db::DataType type = db::DataType::Integer);
    Call& in(const QString& name, db::DataType type, int size, const QVariant& value);
    Call& in(const QString& name, db::DataType type, const QVariant& value) { return in(name, type, 0, value); }
    Call& out(const QString& name, db::DataType type, int size = 0);
    // Several executions with one set of parameters: change a value, then run() again.
    Call& set(const QString& name, const QVariant& value);

    // Runs the call pattern. True when the answer may be used: the call executed and the
    // connection is not in the lost state. The wait cursor is shown meanwhile as a nested
    // core::WaitCursor scope: it stays on after the call when the window holds a scope.
    bool run();
    // The log-in's variant: one execution, no reconnection, no message and no cursor change;
    // a failure is recorded in core::lastError. True when the call executed.
    bool runOnce();
    bool usable() const { return usable_; }
    bool reachedServer() const { return executed_; }

    // Rows of the answer (none unless usable), forward only. A field is read by its name; the
    // name's column is looked up once per call.
    bool next();
    const QVariant& field(const QString& name) const { return usable_ ? rows_->field(column(name)) : nullField(); }
    QString text(const QString& name) const { return field(name).toString(); }
    db::Recordset& rows() { return *rows_; }

    // Null unless the call is usable.
    QVariant returnValue() const;
    QVariant output(const QString& name) const;

    const db::Error& error() const { return cmd_.error(); }
    const QString& procedure() const { return cmd_.commandText; }

private:
    // The column of a field name. The cache keeps a copy of each name it has seen, so that
    // name's buffer can neither change nor be reused while the call lives (by QString's own
    // contract for raw data too): the same buffer is the same name.
    int column(const QString& name) const
    {
        if (!columns_.empty()) {
            if (nextColumn_ == columns_.size()) nextColumn_ = 0;  // the next row's first field
            const Column& c = columns_[nextColumn_];
            if (c.name.constData() == name.constData() && c.name.size() == name.size()) {
                ++nextColumn_;
                return c.index;
            }
        }
        return findColumn(name);
    }
    int findColumn(const QString& name) const;
    void failWithoutSending();
    static const QVariant& nullField();
    void setRows(db::RecordsetPtr rows);

    struct Column {
        QString name;
        int index;
    };
    db::Command cmd_;
    db::RecordsetPtr rows_;
    mutable std::vector<Column> columns_;  // the names read so far, in the order first read
    mutable size_t nextColumn_ = 0;        // where the next name is looked for first
    bool usable_ = false;
    bool executed_ = false;
    bool started_ = false;
};

// Runs several write calls as one unit: all or nothing. Inside it a failed call is not
// retried: the transaction is rolled back and the connection-lost path is taken. Once the
// transaction has ended under the save (a failed call, a closed connection), no further call
// of the save executes, and the save fails with the connection-lost message. `body` returns
// false to abandon the save (rolled back, no message).
bool runInTransaction(const std::function<bool()>& body);

} // namespace core
