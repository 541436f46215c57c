#pragma once
// ADO-like Connection: provider properties, open, close, state, default database and
// transactions. Failures are recorded in lastError(), never thrown. A connection is used from
// one thread, the one that owns it; its backend may serve it from another (db::onItsOwnThread).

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
    // Runs `work(backend, error)` as the connection's one request under way, and as one
    // request of its backend: a cancel stops the whole of it. The work records its failure in
    // an error of its own, which becomes `err` once the request is over: the backend's thread
    // never writes what this thread may read meanwhile. Refused, `err` is busyError().
    template <class Work>
    bool request(Error& err, Work&& work)
    {
        return guarded(err, [&](Error& own) {
            return backend_->request(own, [&](ProviderConnection& b, Error& e) { return work(b, e); });
        });
    }

    // The connection's default database (switched on the open connection, never by SQL text).
    bool setDefaultDatabase(const QString& name);
    QString defaultDatabase() const { return defaultDatabase_; }

    bool beginTrans();
    bool commitTrans();
    bool rollbackTrans();
    bool inTransaction() const { return inTransaction_; }

    // The failure of the last request of the connection, recorded once it is over. While a
    // request is under way, that of the last asked for meanwhile (refused, or failed before it
    // could be sent): the request under way keeps its own record, which no refusal touches.
    const Error& lastError() const { return busy_ ? insideError_ : lastError_; }
    void clearError() { record().clear(); }

    ProviderConnection* backend() { return backend_.get(); }

private:
    bool endTransaction(Error& err, bool commit);
    // Where a request asked for now records its failure: lastError_, or insideError_ while
    // another is under way.
    Error& record() { return busy_ ? insideError_ : lastError_; }
    // The one place that holds the rule: `work(error)` runs as the request under way, or is
    // refused. The work fails into an error of its own, copied to `err` once it is over, so a
    // refusal meanwhile, written to its own `err` at once, never touches what the request
    // under way records.
    template <class Work>
    bool guarded(Error& err, Work&& work)
    {
        if (busy_) {
            err = busyError();
            return false;
        }
        busy_ = true;
        insideError_.clear();
        struct Done {
            bool& busy;
            ~Done() { busy = false; }
        } done{busy_};
        Error own;
        const bool ok = work(own);
        err = std::move(own);
        return ok;
    }

    ConnectionProperties props_;
    std::unique_ptr<ProviderConnection> backend_;
    QString defaultDatabase_;
    bool inTransaction_ = false;
    bool busy_ = false;
    Error lastError_;
    Error insideError_;
};

} // namespace db
