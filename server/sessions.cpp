// Sessions: a client's log-in, its connection, its link's health and its transaction.

#include "server/serverparts.h"

#include <QSqlError>

namespace server {

db::Error linkFailure(bool reachedServer)
{
    return {10054, QStringLiteral("Communication link failure"), QStringLiteral("08S01"), reachedServer};
}

void Server::confirmDelivery(Session& s)
{
    if (s.onDelivered.empty()) return;
    const auto work = std::move(s.onDelivered);
    s.onDelivered.clear();
    db::ParameterList none;
    static const Signature empty;
    Call c(*this, s, QStringLiteral("(delivered)"), none, empty, 0);
    // Inside the client's own transaction the work stands or falls with it.
    c.setNested(s.inTransaction);
    try {
        for (const auto& w : work) w(c);
        c.endAtomic(true);
    } catch (const std::exception&) {
        c.endAtomic(false);  // not recorded: what waited for the answer is done again next time
    }
}

QSqlDatabase Server::sessionDb(const Session& s)
{
    return s.connection.isEmpty() ? db_ : QSqlDatabase::database(s.connection, false);
}

QString Server::openConnection()
{
    QString name;
    {
        QMutexLocker lock(&mutex_);
        name = connName_ + QStringLiteral("-link%1").arg(++connections_);
    }
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    db.setDatabaseName(path_);
    db.setConnectOptions(waitForWriters(lockTimeout_));
    if (!db.open()) {
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(name);
        return QString();
    }
    QSqlQuery(db).exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    addClock(db, this);
    return name;
}

void Server::closeConnection(const QString& name)
{
    if (name.isEmpty()) return;
    {
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.isOpen()) {
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(name);
}

bool Server::linkAlive(Session& s)
{
    if (s.epoch != epoch()) return false;
    // The endpoint table is read again only after it may have changed.
    const quint64 version = endpoints_;
    if (s.endpoints == version) return true;
    if (!endpointUpOn(sessionDb(s), s.address, s.port, s.remote)) return false;
    s.endpoints = version;
    return true;
}

void Server::setLockTimeout(int milliseconds) { lockTimeout_ = qMax(0, milliseconds); }

db::Error Server::noTransaction(bool commit)
{
    return commit ? db::Error{3902, QStringLiteral("The COMMIT TRANSACTION request has no corresponding BEGIN TRANSACTION."),
                              QStringLiteral("25000"), true}
                  : db::Error{3903, QStringLiteral("The ROLLBACK TRANSACTION request has no corresponding BEGIN TRANSACTION."),
                              QStringLiteral("25000"), true};
}

bool Server::beginTransaction(Session& s, db::Error& err)
{
    if (!linkAlive(s)) {
        err = linkFailure(false);
        return false;
    }
    if (s.inTransaction) return true;
    confirmDelivery(s);
    // Nothing is locked yet: the first change takes the write lock (Call::beginAtomic).
    s.inTransaction = true;
    s.writing = false;
    return true;
}

bool Server::endTransaction(Session& s, bool commit, db::Error& err)
{
    if (!s.inTransaction) {
        err = noTransaction(commit);
        err.reachedServer = false;  // the program's own connection knew it had none
        return false;
    }
    s.inTransaction = false;
    const bool writing = std::exchange(s.writing, false);
    QSqlDatabase db = sessionDb(s);
    // A transaction that changed nothing has nothing to commit or undo.
    if (!writing) return true;
    if (!commit) {
        if (db.rollback()) return true;
        err = {3903, db.lastError().text(), QStringLiteral("25000"), true};
        return false;
    }
    if (db.commit()) return true;
    // A commit that failed ends the transaction all the same: nothing of it stays.
    err = {3902, db.lastError().text(), QStringLiteral("25000"), true};
    db.rollback();
    return false;
}

bool Server::hasCatalog(const QString& name) { return hasCatalogOn(db_, name); }

bool Server::hasCatalogOn(QSqlDatabase db, const QString& name)
{
    QSqlQuery q = catalogQuery(db);
    return hasCatalogIn(q, name);
}

QSqlQuery Server::catalogQuery(QSqlDatabase db)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM catalogs WHERE name = ? COLLATE NOCASE"));
    return q;
}

bool Server::hasCatalogIn(QSqlQuery& prepared, const QString& name)
{
    prepared.bindValue(0, name.trimmed());
    const bool found = prepared.exec() && prepared.next();
    // The query ends its read at once, so it holds no lock while it waits for the next name.
    prepared.finish();
    return found;
}

bool Server::openSession(const db::ConnectionProperties& props, Session& s, db::Error& err)
{
    QSqlDatabase db = sessionDb(s);
    if (!endpointUpOn(db, props.server, props.port, s.remote)) {
        err = {17, QStringLiteral("SQL Server does not exist or access denied."), QStringLiteral("08001"), false};
        return false;
    }
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT password_hash, default_db FROM sql_logins WHERE login = ?"));
    q.bindValue(0, props.userId);
    // An unknown name is checked against a hash of the same work as a stored one, so the time
    // of the answer does not tell which names exist.
    static const QString unknownName = hashPassword(QString());
    const bool known = q.exec() && q.next();
    const bool accepted = checkPassword(props.password, known ? q.value(0).toString() : unknownName) && known;
    if (!accepted) {
        err = {18456, QStringLiteral("Login failed for user '%1'.").arg(props.userId), QStringLiteral("28000"), true};
        return false;
    }
    QString catalog = q.value(1).toString();
    if (!props.initialCatalog.isEmpty()) {
        if (!hasCatalogOn(db, props.initialCatalog)) {
            err = {4060, QStringLiteral("Cannot open database \"%1\" requested by the login. The login failed.").arg(props.initialCatalog),
                   QStringLiteral("42000"), true};
            return false;
        }
        catalog = props.initialCatalog;
    }
    // What the front that serves it set stays.
    const QString connection = s.connection;
    const bool remote = s.remote;
    const bool holdsCommits = s.holdsCommits;
    Interrupt* interrupt = s.interrupt;
    s = Session();
    s.connection = connection;
    s.remote = remote;
    s.holdsCommits = holdsCommits;
    s.interrupt = interrupt;
    s.login = props.userId;
    s.catalog = catalog;
    s.workstation = props.workstationId;
    s.application = props.applicationName;
    s.address = props.server.trimmed().toLower();
    s.port = props.port.trimmed();
    s.endpoints = endpoints_;
    QMutexLocker lock(&mutex_);
    s.epoch = epoch_;
    return true;
}

void Server::bind(Session& s, const QString& group, const QString& user)
{
    s.group = group;
    s.user = user;
}

bool Server::admit(Session& s, db::Error& err)
{
    QSqlDatabase db = sessionDb(s);
    watchLocks(db, s.interrupt, lockTimeout_);
    if (!linkAlive(s)) {
        if (s.inTransaction && s.writing) db.rollback();
        s.inTransaction = s.writing = false;
        err = linkFailure(false);
        return false;
    }
    if (failBefore(s)) {
        err = linkFailure(false);
        return false;
    }
    confirmDelivery(s);
    return true;
}

} // namespace server
