// The network and the faults tests plant: endpoints up and down, failing or lost calls, restarts.

#include "server/serverparts.h"

#include <QSqlError>
#include <algorithm>

namespace server {

bool Server::endpointUpOn(QSqlDatabase db, const QString& address, const QString& port, bool overSocket)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT up FROM endpoints WHERE address = ? AND port = ?"));
    q.bindValue(0, address.trimmed().toLower());
    q.bindValue(1, port.trimmed());
    if (!q.exec()) return false;
    // A connection in process reaches only the endpoints the table names up: its network is
    // the table's. A link over a socket has reached an address this machine serves, which
    // answers unless the table marks it down.
    if (!q.next()) return overSocket;
    return q.value(0).toInt() != 0;
}

void Server::setEndpoint(const QString& address, const QString& port, bool up)
{
    QSqlQuery q(db_);
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO endpoints (address, port, up) VALUES (?, ?, ?)"));
    q.bindValue(0, address.trimmed().toLower());
    q.bindValue(1, port.trimmed());
    q.bindValue(2, up ? 1 : 0);
    q.exec();
    ++endpoints_;
    if (!up) {
        QMutexLocker lock(&mutex_);
        for (LinkFront* f : fronts_) f->dropLinks(address.trimmed().toLower(), port.trimmed());
    }
}

void Server::failNext(int count, FailMode mode)
{
    QMutexLocker lock(&mutex_);
    failCount_ = count;
    failMode_ = mode;
    // Links open now fail their next execution before it reaches the server: each closed
    // link takes one of the failures.
    if (mode == FailMode::BeforeServer)
        for (LinkFront* f : fronts_)
            if (failCount_ > 0) failCount_ = std::max(0, failCount_ - f->dropLinks(QString(), QString()));
}

bool Server::takePendingFailBefore()
{
    QMutexLocker lock(&mutex_);
    if (failCount_ <= 0 || failMode_ != FailMode::BeforeServer) return false;
    --failCount_;
    return true;
}

bool Server::failBefore(Session& s)
{
    // A link's own failures were taken when the front closed it.
    if (s.remote || failCount_ <= 0) return false;
    QMutexLocker lock(&mutex_);
    if (failCount_ <= 0 || failMode_ != FailMode::BeforeServer) return false;
    --failCount_;
    return true;
}

int Server::executions(const QString& name) const
{
    QMutexLocker lock(&mutex_);
    return executions_.value(name.toLower());
}

void Server::clearCounters()
{
    QMutexLocker lock(&mutex_);
    executions_.clear();
}

quint64 Server::epoch() const
{
    QMutexLocker lock(&mutex_);
    return epoch_;
}

void Server::failProcedure(const QString& name, bool on)
{
    QMutexLocker lock(&mutex_);
    failingProcedures_.removeAll(name.toLower());
    if (on) failingProcedures_ << name.toLower();
}

void Server::overrideReturn(const QString& name, const QVariant& value)
{
    QMutexLocker lock(&mutex_);
    returnOverrides_.insert(name.toLower(), value);
}

void Server::clearReturnOverride(const QString& name)
{
    QMutexLocker lock(&mutex_);
    returnOverrides_.remove(name.toLower());
}

void Server::restart()
{
    QMutexLocker lock(&mutex_);
    ++epoch_;
    for (LinkFront* f : fronts_) f->dropLinks(QString(), QString());
}

void Server::loseAnswers(const QString& name, bool on)
{
    QMutexLocker lock(&mutex_);
    losingProcedures_.removeAll(name.toLower());
    if (on) losingProcedures_ << name.toLower();
}

void Server::clearFaults()
{
    QMutexLocker lock(&mutex_);
    failCount_ = 0;
    failingProcedures_.clear();
    losingProcedures_.clear();
    returnOverrides_.clear();
}

} // namespace server
