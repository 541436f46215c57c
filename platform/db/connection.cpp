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
    lastError_.clear();
    return guarded(lastError_, [&] {
        if (isOpen()) {
            lastError_ = {3705, QStringLiteral("Operation is not allowed when the object is open."), {}, false};
            return false;
        }
        backend_ = createBackend();
        inTransaction_ = false;
        defaultDatabase_ = props_.initialCatalog;
        if (!backend_->open(props_, lastError_)) {
            backend_.reset();
            if (!lastError_.isSet()) lastError_ = {-1, QStringLiteral("Connection failed."), {}, false};
            return false;
        }
        return true;
    });
}

bool Connection::close()
{
    // Refused, the running request keeps its session and ends as it would have.
    return guarded(lastError_, [&] {
        if (backend_) backend_->close();
        backend_.reset();
        inTransaction_ = false;
        return true;
    });
}

bool Connection::linkAlive()
{
    bool alive = true;
    guarded(lastError_, [&] {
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
    lastError_.clear();
    if (!isOpen()) {
        lastError_ = {3709, QStringLiteral("The connection is closed."), {}, false};
        return false;
    }
    if (!request(lastError_, [&](ProviderConnection& b) { return b.setCatalog(name, lastError_); })) return false;
    defaultDatabase_ = name;
    return true;
}

bool Connection::beginTrans()
{
    lastError_.clear();
    if (!isOpen()) {
        lastError_ = {3709, QStringLiteral("The connection is closed."), {}, false};
        return false;
    }
    if (!request(lastError_, [&](ProviderConnection& b) { return b.beginTrans(lastError_); })) return false;
    inTransaction_ = true;
    return true;
}

bool Connection::commitTrans()
{
    lastError_.clear();
    if (!isOpen() || !inTransaction_) {
        lastError_ = {3709, QStringLiteral("No transaction is active."), {}, false};
        return false;
    }
    return endTransaction(true);
}

bool Connection::rollbackTrans()
{
    lastError_.clear();
    if (!isOpen() || !inTransaction_) {
        inTransaction_ = false;
        lastError_ = {3709, QStringLiteral("No transaction is active."), {}, false};
        return false;
    }
    return endTransaction(false);
}

bool Connection::endTransaction(bool commit)
{
    // Sent, the transaction is over whatever the answer; refused, it stays as it is.
    return request(lastError_, [&](ProviderConnection& b) {
        inTransaction_ = false;
        return commit ? b.commitTrans(lastError_) : b.rollbackTrans(lastError_);
    });
}

} // namespace db
