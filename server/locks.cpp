// Lock waits: how a session waits for another's write, gives up as SQL Server's lock time-out
// does, and takes the write lock (the clients before the background writer).

#include "server/serverparts.h"

#include <QSqlDriver>
#include <QSqlError>
#include <sqlite3.h>
#include <algorithm>
#include <chrono>
#include <thread>

namespace server {

// A session waits for another connection's write to end, as a server's lock would.
QString waitForWriters(int milliseconds) { return QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(milliseconds); }

// A statement or a BEGIN that gave up waiting for another session's lock.
bool lockTimedOut(const QSqlError& e)
{
    const QString code = e.nativeErrorCode();
    return code == QLatin1String("5") || code == QLatin1String("6") || code == QLatin1String("517")
        || e.text().contains(QLatin1String("database is locked"), Qt::CaseInsensitive);
}

ProcError cancelled() { return ProcError(3617, QStringLiteral("The request was cancelled by the client.")); }

sqlite3* handleOf(QSqlDatabase& db)
{
    const QVariant h = db.driver() ? db.driver()->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0) return nullptr;
    return *static_cast<sqlite3* const*>(h.constData());
}

namespace {
// A lock wait naps a millisecond at a time, so a write gets the lock within a millisecond of
// its release (SQLite's own wait naps up to 100 ms). On a connection whose client can cancel,
// a running statement stops within a few thousand of SQLite's steps, and a lock wait polls
// the request between its naps.
struct Waiting {
    Interrupt* interrupt;
    int timeoutMs;
    std::chrono::steady_clock::time_point since;  // the present wait's start
};
// A statement that stops here fails with SQLITE_INTERRUPT; a read ends as if it had no more
// rows, which the procedure cannot tell from its end: the request is marked cut, and is
// answered as cancelled whatever the procedure made of it (Server::execute).
int stopRequested(void* context)
{
    auto* interrupt = static_cast<Interrupt*>(context);
    if (Call* call = runningCall) call->lookedForCancel();
    return interrupt->stopsHere() ? 1 : 0;
}
int waitForLock(void* context, int attempt)
{
    auto* w = static_cast<Waiting*>(context);
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0) w->since = now;
    if ((w->interrupt && w->interrupt->stopsHere()) || now - w->since >= std::chrono::milliseconds(w->timeoutMs)) return 0;
    sqlite3_sleep(1);
    return 1;
}
} // namespace

void watchLocks(QSqlDatabase& db, Interrupt* interrupt, int timeoutMs)
{
    sqlite3* handle = handleOf(db);
    if (!handle) return;
    // One context a thread: each link's connection lives on its own thread, the sessions in
    // process share the server's on the thread that serves them.
    thread_local Waiting waiting{nullptr, 0, {}};
    waiting = Waiting{interrupt, timeoutMs, {}};
    if (interrupt) sqlite3_progress_handler(handle, 1000, stopRequested, interrupt);
    sqlite3_busy_handler(handle, waitForLock, &waiting);
}

// Starts a transaction that holds the database's write lock from its start, waiting (the
// connection's busy time-out) for another session's transaction to end. A deferred one
// would take the lock at its first write and, having read before, fail at once.
void lockForWriting(QSqlDatabase& db, Interrupt* interrupt)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
        if (interrupt && interrupt->stopsHere()) throw cancelled();
        if (lockTimedOut(q.lastError())) throw lockTimeOut();
        throw ProcError(50001, q.lastError().text());
    }
}

// False while the connection is inside a transaction (the in-process sessions share one).
bool autocommit(QSqlDatabase& db)
{
    sqlite3* handle = handleOf(db);
    return !handle || sqlite3_get_autocommit(handle) != 0;
}

qint64 rowsChanged(QSqlDatabase& db)
{
    sqlite3* handle = handleOf(db);
    return handle ? sqlite3_total_changes64(handle) : 0;
}

TriggersOff::TriggersOff(Server& server, QSqlDatabase& db) : server_(server), db_(db), handle_(handleOf(db))
{
    if (!handle_ || sqlite3_db_config(handle_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 0, nullptr) != SQLITE_OK)
        throw ProcError(50001, QStringLiteral("the connection's triggers cannot be turned off"));
}

TriggersOff::~TriggersOff()
{
    int on = 0;
    if (!server_.triggersStayOff_ && sqlite3_db_config(handle_, SQLITE_DBCONFIG_ENABLE_TRIGGER, 1, &on) == SQLITE_OK && on == 1)
        return;
    // Closing rolls back what its transaction wrote, and nothing runs on it any more.
    qCritical("plexa stand-in: a connection's triggers could not be turned back on; the connection is closed");
    db_.close();
}

ProcError lockTimeOut() { return ProcError(1222, QStringLiteral("Lock request time out period exceeded.")); }

void Server::setWorkHold(WorkHold hold)
{
    QMutexLocker lock(&mutex_);
    workHeld_ = bool(hold);
    workHold_ = std::move(hold);
}

void Call::lookedForCancel()
{
    ++looks_;
    if (!server_.workHeld_.load(std::memory_order_relaxed) || !session_.interrupt) return;
    Server::WorkHold hold;
    {
        QMutexLocker lock(&server_.mutex_);
        hold = server_.workHold_;
    }
    if (!hold || !hold(name_, looks_)) return;
    // (A test's hold: a cancel that never comes lets the work go on after a while.)
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!session_.interrupt->requested && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Server::beginWriting(Session& s, QSqlDatabase& db)
{
    if (s.givesWay) {
        while (writersWaiting_ > 0 && !(s.interrupt && s.interrupt->requested))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        lockForWriting(db, s.interrupt);
        return;
    }
    ++writersWaiting_;
    if (awaitingWriters_ > 0) {
        // Taken after the count moved: a waiter between its look at the count and its wait
        // cannot miss the call.
        { std::lock_guard lock(writerCameMutex_); }
        writerCame_.notify_all();
    }
    struct Waited {
        std::atomic<int>& count;
        ~Waited() { --count; }
    } waited{writersWaiting_};
    lockForWriting(db, s.interrupt);
}

bool Server::awaitClientsWrite(const Interrupt* stop, std::chrono::milliseconds most)
{
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + most;
    ++awaitingWriters_;
    std::unique_lock lock(writerCameMutex_);
    // A stop is a flag no one signals here: it is looked at again at least this often.
    constexpr std::chrono::milliseconds kStopLook{50};
    while (writersWaiting_ == 0 && !(stop && stop->requested)) {
        const Clock::time_point now = Clock::now();
        if (now >= end) break;
        writerCame_.wait_for(lock, std::min<Clock::duration>(kStopLook, end - now));
    }
    --awaitingWriters_;
    return writersWaiting_ > 0;
}

} // namespace server
