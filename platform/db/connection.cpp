#include "platform/db/connection.h"

namespace db {

namespace {
ProviderFactory& defaultFactory()
{
    static ProviderFactory f;
    return f;
}
} // namespace

void setDefaultBackend(ProviderFactory factory) { defaultFactory() = std::move(factory); }

std::unique_ptr<ProviderConnection> createBackend()
{
    if (defaultFactory()) return defaultFactory()();
    return createOdbcBackend();
}

bool Connection::open()
{
    return guarded(record(), [&](Error& err) {
        if (isOpen()) {
            err = {3705, QStringLiteral("Operation is not allowed when the object is open."), {}, false};
            return false;
        }
        backend_ = createBackend();
        inTransaction_ = false;
        defaultDatabase_ = props_.initialCatalog;
        if (!backend_->open(props_, err)) {
            backend_.reset();
            if (!err.isSet()) err = {-1, QStringLiteral("Connection failed."), {}, false};
            return false;
        }
        return true;
    });
}

bool Connection::close()
{
    // Refused, the running request keeps its session and ends as it would have.
    return guarded(record(), [&](Error&) {
        if (backend_) backend_->close();
        backend_.reset();
        inTransaction_ = false;
        return true;
    });
}

bool Connection::linkAlive()
{
    bool alive = true;
    guarded(record(), [&](Error&) {
        alive = backend_ && backend_->linkAlive();
        return alive;
    });
    return alive;
}

ObjectState Connection::state() const
{
    return backend_ && backend_->isOpen() ? ObjectState::Open : ObjectState::Closed;
}

bool Connection::setDefaultDatabase(const QString& name)
{
    Error& err = record();
    err.clear();
    if (!isOpen()) {
        err = {3709, QStringLiteral("The connection is closed."), {}, false};
        return false;
    }
    if (!request(err, [&](ProviderConnection& b, Error& own) { return b.setCatalog(name, own); })) return false;
    defaultDatabase_ = name;
    return true;
}

bool Connection::beginTrans()
{
    Error& err = record();
    err.clear();
    if (!isOpen()) {
        err = {3709, QStringLiteral("The connection is closed."), {}, false};
        return false;
    }
    if (!request(err, [&](ProviderConnection& b, Error& own) { return b.beginTrans(own); })) return false;
    inTransaction_ = true;
    return true;
}

bool Connection::commitTrans()
{
    Error& err = record();
    err.clear();
    if (!isOpen() || !inTransaction_) {
        err = {3709, QStringLiteral("No transaction is active."), {}, false};
        return false;
    }
    return endTransaction(err, true);
}

bool Connection::rollbackTrans()
{
    Error& err = record();
    err.clear();
    if (!isOpen() || !inTransaction_) {
        inTransaction_ = false;
        err = {3709, QStringLiteral("No transaction is active."), {}, false};
        return false;
    }
    return endTransaction(err, false);
}

bool Connection::endTransaction(Error& err, bool commit)
{
    // Sent, the transaction is over whatever the answer; refused, it stays as it is.
    return request(err, [&](ProviderConnection& b, Error& own) {
        inTransaction_ = false;
        return commit ? b.commitTrans(own) : b.rollbackTrans(own);
    });
}

} // namespace db
