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
    void close();
    ObjectState state() const;
    bool isOpen() const { return state() == ObjectState::Open; }
    // False when the link to the server is known to be gone (checked, not assumed).
    bool linkAlive() { return backend_ && backend_->linkAlive(); }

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
    ConnectionProperties props_;
    std::unique_ptr<ProviderConnection> backend_;
    QString defaultDatabase_;
    bool inTransaction_ = false;
    Error lastError_;
};

} // namespace db
