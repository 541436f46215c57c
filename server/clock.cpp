// The server's clock: a test's fixed time or the system's, and server_clock() for the SQL.

#include "server/serverparts.h"

#include <sqlite3.h>

namespace server {

namespace {
// server_clock(): the server's clock as "yyyy-MM-dd HH:mm:ss", for the SQL that reads what has
// happened by it: the instant of the call that runs the statement (Call::now), else the
// server's clock itself.
void serverClock(sqlite3_context* context, int, sqlite3_value**)
{
    auto* server = static_cast<Server*>(sqlite3_user_data(context));
    Call* call = runningCall;
    const QDateTime at = call && &call->server() == server ? call->now() : server->now();
    const QByteArray text = at.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
    sqlite3_result_text(context, text.constData(), int(text.size()), SQLITE_TRANSIENT);
}
} // namespace

void addClock(QSqlDatabase& db, const Server* server)
{
    if (sqlite3* handle = handleOf(db))
        sqlite3_create_function_v2(handle, "server_clock", 0, SQLITE_UTF8, const_cast<Server*>(server), serverClock,
                                   nullptr, nullptr, nullptr);
}

QDateTime Server::now() const
{
    QMutexLocker lock(&mutex_);
    // The machine's wall clock, as a datetime without a zone: its steps are the clock's own,
    // whatever the zone's daylight saving does.
    if (!fixedNow_.isValid()) return db::dateTimeValue(QDateTime::currentDateTime());
    const QDateTime at = fixedNow_;
    fixedNow_ = fixedNow_.addMSecs(clockStep_);
    return at;
}

void Server::setClockStep(qint64 milliseconds)
{
    QMutexLocker lock(&mutex_);
    clockStep_ = milliseconds;
}

void Server::setClock(const QDateTime& at)
{
    QMutexLocker lock(&mutex_);
    fixedNow_ = db::dateTimeValue(at);
}

void Server::advanceClock(qint64 seconds)
{
    QMutexLocker lock(&mutex_);
    fixedNow_ = now().addSecs(seconds);
}

void Server::runClock()
{
    QMutexLocker lock(&mutex_);
    fixedNow_ = QDateTime();
}

} // namespace server
