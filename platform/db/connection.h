#pragma once
// ADO-like Connection: provider properties, open, close, state, default database and
// transactions. Failures are recorded in lastError(), never thrown.

#include "platform/db/provider.h"

namespace db {

class Connection {
public:
    Connection() = default;
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    ConnectionProperties& properties() { return props_; }
    const ConnectionProperties& properties() const { return props_; }

    // Opens with the configured properties (ADO: Open with an empty connection string).
    bool open();
    // False when refused: a request is under way (lastError() says so) and keeps its session.
    bool close();
    ObjectState state() const;
    bool isOpen() const { return state() == ObjectState::Open; }
    // False when the link to the server is known to be gone (checked, not assumed). Asked
    // while a request is under way, the link is that request's and is not asked: nothing is
    // known of it, the answer is true, and lastError() holds the refusal.
    bool linkAlive();

    // True while a request of the connection is under way. A request can wait on the
    // program's own thread (the in-process server's wait for its own work runs the event
    // loop), so work posted earlier may ask for another meanwhile: it is refused with
    // busyError() and nothing reaches the backend. Every use of the backend is a request:
    // a command and its link check, the default database, a transaction's begin and end, an
    // open and a close, which would pull the session from under the running request.
    bool busy() const { return busy_; }
    // Runs `work` on the backend as the connection's one request under way.
    template <class Work>
    bool request(Error& err, Work&& work)
    {
        return guarded(err, [&] { return work(*backend_); });
    }

    // The connection's default database (switched on the open connection, never by SQL text).
    bool setDefaultDatabase(const QString& name);
    QString defaultDatabase() const { return defaultDatabase_; }

    bool beginTrans();
    bool commitTrans();
    bool rollbackTrans();
    bool inTransaction() const { return inTransaction_; }

    const Error& lastError() const { return lastError_; }
    void clearError() { lastError_.clear(); }

    ProviderConnection* backend() { return backend_.get(); }

private:
    bool endTransaction(bool commit);
    // The one place that holds the rule: `work` runs as the request under way, or is refused.
    template <class Work>
    bool guarded(Error& err, Work&& work)
    {
        if (busy_) {
            err = busyError();
            return false;
        }
        busy_ = true;
        struct Done {
            bool& busy;
            ~Done() { busy = false; }
        } done{busy_};
        return work();
    }

    ConnectionProperties props_;
    std::unique_ptr<ProviderConnection> backend_;
    QString defaultDatabase_;
    bool inTransaction_ = false;
    bool busy_ = false;
    Error lastError_;
};

} // namespace db
