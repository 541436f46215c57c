// The server's life: opening the database and its schema, running batches, closing.

#include "server/serverparts.h"

#include <QFileInfo>
#include <QSqlError>
#include <algorithm>

namespace server {

namespace {
Server*& currentServer()
{
    static Server* s = nullptr;
    return s;
}
} // namespace

Server::Server(const QString& path) : path_(path)
{
    static int n = 0;
    connName_ = QStringLiteral("plexa-standin-%1").arg(++n);
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connName_);
    db_.setDatabaseName(path);
    // The sessions in process wait too: the demo's days may be written in the background.
    db_.setConnectOptions(waitForWriters(lockTimeout_));
}

Server& Server::open(const QString& path, const QDateTime& clock)
{
    Server*& cur = currentServer();
    if (cur && QFileInfo(cur->path_).absoluteFilePath() == QFileInfo(path).absoluteFilePath()) return *cur;
    shutdown();
    auto* s = new Server(path);
    if (!s->db_.open()) {
        const QString why = s->db_.lastError().text();
        delete s;
        throw std::runtime_error(QStringLiteral("cannot open the database %1: %2").arg(path, why).toStdString());
    }
    QSqlQuery(s->db_).exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    QSqlQuery(s->db_).exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    addClock(s->db_, s);
    if (clock.isValid()) s->setClock(clock);
    cur = s;
    s->createSchema();
    return *s;
}

Server* Server::current() { return currentServer(); }

void Server::shutdown()
{
    Server*& cur = currentServer();
    if (!cur) return;
    // What the background batch has committed stays; its next start goes on from there.
    cur->backgroundStop_.requested = true;
    cur->awaitBackground();
    const QString name = cur->connName_;
    cur->db_.close();
    cur->db_ = QSqlDatabase();
    delete cur;
    cur = nullptr;
    QSqlDatabase::removeDatabase(name);
}

void Server::run(const std::function<void(Call&)>& fn)
{
    Session s;
    runBatch(s, QStringLiteral("(batch)"), fn);
}

void Server::runBatch(Session& s, const QString& name, const std::function<void(Call&)>& fn, bool lockFirst)
{
    db::ParameterList none;
    static const Signature empty;
    Call c(*this, s, name, none, empty, 0);
    if (lockFirst) c.beginAtomic();
    try {
        fn(c);
    } catch (...) {
        c.endAtomic(false);
        ++endpoints_;
        throw;
    }
    c.endAtomic(true);
    ++endpoints_;  // a batch may have changed the endpoint table
}

Server::~Server()
{
    backgroundStop_.requested = true;
    awaitBackground();
}

void Server::createSchema()
{
    run([&](Call& c) {
        c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS schema_modules (module TEXT PRIMARY KEY, version INTEGER NOT NULL)"));
        c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS endpoints (address TEXT NOT NULL, port TEXT NOT NULL, up INTEGER NOT NULL DEFAULT 1, PRIMARY KEY (address, port))"));
        c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS sql_logins (login TEXT PRIMARY KEY, password_hash TEXT NOT NULL, default_db TEXT NOT NULL)"));
        c.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS catalogs (name TEXT PRIMARY KEY)"));
    });
    QStringList created;
    for (auto& [module, steps] : schemas()) {
        run([&, mod = module](Call& c) {
            QSqlQuery q = c.exec(QStringLiteral("SELECT version FROM schema_modules WHERE module = ?"), {mod});
            const int have = q.next() ? q.value(0).toInt() : 0;
            // A statement left open would keep a step from dropping a table.
            q.finish();
            for (int v = have; v < int(steps.size()); ++v) steps[size_t(v)](c);
            if (have < int(steps.size()))
                c.exec(QStringLiteral("INSERT OR REPLACE INTO schema_modules (module, version) VALUES (?, ?)"),
                       {mod, int(steps.size())});
            if (have == 0) created << mod;
        });
    }
    std::vector<Demo> order = demos();
    std::stable_sort(order.begin(), order.end(), [](const Demo& a, const Demo& b) { return a.order < b.order; });
    for (const auto& d : order)
        if (created.contains(d.module)) run(d.fill);
}

void Server::addFront(LinkFront* front)
{
    QMutexLocker lock(&mutex_);
    fronts_.push_back(front);
}

void Server::removeFront(LinkFront* front)
{
    QMutexLocker lock(&mutex_);
    fronts_.erase(std::remove(fronts_.begin(), fronts_.end(), front), fronts_.end());
}

} // namespace server
