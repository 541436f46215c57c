// The local provider: the program's connections to the stand-in in the same process.

#include "server/server.h"
#include "server/serverparts.h"

#include "platform/db/procedures.h"

namespace server {

namespace {
class LocalConnection : public db::ProviderConnection {
public:
    bool open(const db::ConnectionProperties& props, db::Error& err) override
    {
        Server* srv = Server::current();
        if (!srv) {
            err = {17, QStringLiteral("SQL Server does not exist or access denied."), QStringLiteral("08001"), false};
            return false;
        }
        if (!srv->openSession(props, session_, err)) return false;
        open_ = true;
        return true;
    }
    void close() override
    {
        if (open_ && session_.inTransaction && Server::current()) Server::current()->sessionDb(session_).rollback();
        session_ = Session();
        open_ = false;
    }
    bool isOpen() const override { return open_; }
    bool setCatalog(const QString& name, db::Error& err) override
    {
        Server* srv = Server::current();
        if (!srv || !srv->hasCatalog(name)) {
            err = {911, QStringLiteral("Database '%1' does not exist.").arg(name), QStringLiteral("42000"), true};
            return false;
        }
        session_.catalog = name;
        return true;
    }
    bool execute(const QString& text, db::CommandType type, db::ParameterList& params, int,
                 std::vector<db::RecordsetPtr>& results, db::Error& err) override
    {
        Server* srv = Server::current();
        if (!srv) {
            err = linkFailure(false);
            return false;
        }
        return srv->execute(session_, text, type, params, results, err, session_.inTransaction);
    }
    bool beginTrans(db::Error& err) override
    {
        Server* srv = Server::current();
        if (!srv) {
            err = linkFailure(false);
            return false;
        }
        return srv->beginTransaction(session_, err);
    }
    bool commitTrans(db::Error& err) override { return finish(true, err); }
    bool rollbackTrans(db::Error& err) override { return finish(false, err); }
    bool linkAlive() override
    {
        Server* srv = Server::current();
        return open_ && srv && srv->linkAlive(session_);
    }

    Session session_;

private:
    bool finish(bool commit, db::Error& err)
    {
        Server* srv = Server::current();
        if (!srv) {
            session_.inTransaction = false;
            err = Server::noTransaction(commit);
            err.reachedServer = false;
            return false;
        }
        return srv->endTransaction(session_, commit, err);
    }
    bool open_ = false;
};
} // namespace

std::unique_ptr<db::ProviderConnection> createLocalBackend() { return std::make_unique<LocalConnection>(); }

Session* sessionOf(db::ProviderConnection* connection)
{
    auto* local = dynamic_cast<LocalConnection*>(connection);
    return local && local->isOpen() ? &local->session_ : nullptr;
}

void installLocal(const QString& path, const QDateTime& clock)
{
    Server::open(path, clock);
    db::setDefaultBackend([] { return createLocalBackend(); });
}

} // namespace server
