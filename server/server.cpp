#include "server/server.h"

#include "platform/db/procedures.h"
#include "server/tds/wire.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QPasswordDigestor>
#include <QRandomGenerator>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>
#include <sqlite3.h>

#include <climits>
#include <cmath>
#include <chrono>
#include <limits>
#include <thread>

namespace server {

// ---------------------------------------------------------------- registration

namespace {
std::map<QString, ProcedureInfo>& procedures()
{
    static std::map<QString, ProcedureInfo> m;
    return m;
}
std::vector<std::pair<QString, std::vector<std::function<void(Call&)>>>>& schemas()
{
    static std::vector<std::pair<QString, std::vector<std::function<void(Call&)>>>> v;
    return v;
}
struct Demo {
    QString module;
    int order;
    std::function<void(Call&)> fill;
};
std::vector<Demo>& demos()
{
    static std::vector<Demo> v;
    return v;
}
// A session waits for another connection's write to end, as a server's lock would.
QString waitForWriters(int milliseconds) { return QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(milliseconds); }

Server*& currentServer()
{
    static Server* s = nullptr;
    return s;
}

enum class Family { Integer, Real, Text, Date };
Family family(db::DataType t)
{
    if (db::isInteger(t)) return Family::Integer;
    if (db::isReal(t)) return Family::Real;
    if (db::isText(t)) return Family::Text;
    return Family::Date;
}
bool isOutput(db::Direction d) { return d == db::Direction::Output || d == db::Direction::InputOutput; }

QString padRight(const QString& s, int width)
{
    if (s.size() >= width) return s;
    return s + QString(width - s.size(), QLatin1Char(' '));
}

// Whether a prepared statement may change the database (asked of SQLite itself).
bool changesData(const QSqlQuery& q)
{
    const QVariant h = q.result() ? q.result()->handle() : QVariant();
    if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3_stmt*") != 0) return true;
    auto* stmt = *static_cast<sqlite3_stmt* const*>(h.constData());
    return !stmt || !sqlite3_stmt_readonly(stmt);
}

// A value in the form its declared column reads back over the wire: text cut to its width
// (fixed-length text padded to it), whole numbers as integers, dates as dates, decimals as
// their exact text at the column's scale (whole ones as integers). A value the type cannot
// hold is a fault of the procedure.
void conform(QVariant& v, const Column& c, const QString& procedure)
{
    if (c.type == ColumnType::Values || v.isNull() || !v.isValid()) return;
    const auto wrong = [&] {
        return ProcError(50013, QStringLiteral("Column %1 of %2 cannot hold the value '%3'.")
                                    .arg(c.name, procedure, v.toString().left(40)));
    };
    const int id = v.typeId();
    const bool number = id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt
        || id == QMetaType::ULongLong || id == QMetaType::Double || id == QMetaType::Float || id == QMetaType::Bool
        || id == QMetaType::Short || id == QMetaType::UShort || id == QMetaType::UChar;
    switch (c.type) {
    case ColumnType::Char:
    case ColumnType::VarChar: {
        QString s = v.toString();
        if (c.width > 0 && s.size() > c.width) s.truncate(c.width);
        if (c.type == ColumnType::Char && c.width > 0) s = padRight(s, c.width);
        v = s;
        return;
    }
    case ColumnType::TinyInt:
    case ColumnType::Int:
    case ColumnType::BigInt: {
        bool ok = number || id == QMetaType::QString;
        qlonglong x = 0;
        if (id == QMetaType::Double || id == QMetaType::Float) {
            const double d = v.toDouble();
            ok = std::isfinite(d) && d == std::trunc(d) && std::fabs(d) < 9.2e18;
            x = qlonglong(d);
        } else if (ok) {
            x = v.toLongLong(&ok);
        }
        if (!ok) throw wrong();
        if (c.type == ColumnType::BigInt) {
            v = x;
            return;
        }
        if (c.type == ColumnType::TinyInt ? (x < 0 || x > 255) : (x < INT_MIN || x > INT_MAX)) throw wrong();
        v = int(x);
        return;
    }
    case ColumnType::Real:
    case ColumnType::Float: {
        bool ok = number || id == QMetaType::QString;
        double d = ok ? v.toDouble(&ok) : 0.0;
        if (!ok || !std::isfinite(d)) throw wrong();
        v = c.type == ColumnType::Real ? double(float(d)) : d;
        return;
    }
    case ColumnType::Decimal: {
        QString text = id == QMetaType::Double || id == QMetaType::Float ? QString::number(v.toDouble(), 'f', c.scale)
                                                                         : v.toString();
        unsigned __int128 magnitude = 0;
        bool negative = false;
        unsigned __int128 limit = 1;
        for (int i = 0; i < c.precision; ++i) limit *= 10;
        if (!(number || id == QMetaType::QString) || !tds::parseDecimal(text, c.scale, magnitude, negative) || magnitude >= limit)
            throw wrong();
        if (c.scale == 0 && magnitude <= (unsigned __int128)(std::numeric_limits<qint64>::max()))
            v = negative ? -qlonglong(magnitude) : qlonglong(magnitude);
        else
            v = tds::decimalText(magnitude, negative, c.scale);
        return;
    }
    case ColumnType::DateTime:
        if (id == QMetaType::QDate || id == QMetaType::QDateTime) return;
        throw wrong();
    case ColumnType::Values:
        return;
    }
}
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

// A lock wait naps a millisecond at a time, so a write gets the lock within a millisecond of
// its release (SQLite's own wait naps up to 100 ms). On a connection whose client can cancel,
// a running statement stops within a few thousand of SQLite's steps, and a lock wait polls
// the request between its naps.
struct Waiting {
    Interrupt* interrupt;
    int timeoutMs;
    std::chrono::steady_clock::time_point since;  // the present wait's start
};
int stopRequested(void* interrupt) { return static_cast<Interrupt*>(interrupt)->requested ? 1 : 0; }
int waitForLock(void* context, int attempt)
{
    auto* w = static_cast<Waiting*>(context);
    const auto now = std::chrono::steady_clock::now();
    if (attempt == 0) w->since = now;
    if ((w->interrupt && w->interrupt->requested) || now - w->since >= std::chrono::milliseconds(w->timeoutMs)) return 0;
    sqlite3_sleep(1);
    return 1;
}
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
        if (interrupt && interrupt->requested) throw cancelled();
        if (lockTimedOut(q.lastError())) throw lockTimeOut();
        throw ProcError(50001, q.lastError().text());
    }
}
// The call running on this thread, the innermost where one runs inside another: a connection
// is used by the thread that serves it (see watchLocks).
thread_local Call* runningCall = nullptr;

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
void addClock(QSqlDatabase& db, const Server* server)
{
    if (sqlite3* handle = handleOf(db))
        sqlite3_create_function_v2(handle, "server_clock", 0, SQLITE_UTF8, const_cast<Server*>(server), serverClock,
                                   nullptr, nullptr, nullptr);
}

// False while the connection is inside a transaction (the in-process sessions share one).
bool autocommit(QSqlDatabase& db)
{
    sqlite3* handle = handleOf(db);
    return !handle || sqlite3_get_autocommit(handle) != 0;
}
} // namespace

ProcError lockTimeOut() { return ProcError(1222, QStringLiteral("Lock request time out period exceeded.")); }

Param in(db::DataType type, int size) { return Param{type, db::Direction::Input, size}; }
Param out(db::DataType type, int size) { return Param{type, db::Direction::Output, size}; }
Column col(const QString& name) { return Column{name}; }
Column chr(const QString& name, int width) { return Column{name, ColumnType::Char, width}; }
Column vchr(const QString& name, int width) { return Column{name, ColumnType::VarChar, width}; }
Column tiny(const QString& name) { return Column{name, ColumnType::TinyInt}; }
Column num(const QString& name) { return Column{name, ColumnType::Int}; }
Column big(const QString& name) { return Column{name, ColumnType::BigInt}; }
Column real4(const QString& name) { return Column{name, ColumnType::Real}; }
Column flt(const QString& name) { return Column{name, ColumnType::Float}; }
Column dec(const QString& name, int precision, int scale)
{
    return Column{name, ColumnType::Decimal, 0, qBound(1, precision, 38), qBound(0, scale, qBound(1, precision, 38))};
}
Column dat(const QString& name) { return Column{name, ColumnType::DateTime}; }

void registerProcedure(const QString& name, std::vector<Signature> forms, Procedure fn)
{
    procedures()[db::bareProcedureName(name)] = ProcedureInfo{std::move(forms), std::move(fn)};
}

QStringList procedureNames()
{
    QStringList names;
    for (const auto& [name, info] : procedures()) names << name;
    return names;
}

void registerSchema(const QString& module, std::vector<std::function<void(Call&)>> steps)
{
    schemas().emplace_back(module, std::move(steps));
}

void registerDemoData(const QString& module, int order, std::function<void(Call&)> fill)
{
    demos().push_back(Demo{module, order, std::move(fill)});
}

// ---------------------------------------------------------------- Call

Call::Call(Server& server, Session& session, const QString& name, db::ParameterList& params,
           const Signature& sig, int firstArg)
    : server_(server), session_(session), db_(server.sessionDb(session)), name_(name), params_(params), sig_(sig),
      first_(firstArg), outer_(runningCall)
{
    runningCall = this;
}

Call::~Call() { runningCall = outer_; }

QDateTime Call::now()
{
    if (!now_.isValid()) now_ = server_.now();
    return now_;
}

QSqlDatabase& Call::db() { return db_; }

QVariant Call::arg(int i) const
{
    if (i < 0 || i >= int(sig_.size())) throw ProcError(50010, QStringLiteral("argument %1 out of range").arg(i));
    return params_[size_t(first_ + i)].value;
}

bool Call::isNull(int i) const { return arg(i).isNull(); }

QString Call::text(int i) const
{
    const QVariant v = arg(i);
    if (v.isNull()) return QString();
    QString s = v.toString();
    const Param& p = sig_[size_t(i)];
    if (p.size > 0 && s.size() > p.size) s.truncate(p.size);
    if (p.type == db::DataType::Char && p.size > 0) s = padRight(s, p.size);
    return s;
}

QString Call::key(int i) const
{
    QString s = text(i);
    while (!s.isEmpty() && s.back() == QLatin1Char(' ')) s.chop(1);
    return s;
}

qint64 Call::integer(int i) const
{
    const QVariant v = arg(i);
    return v.isNull() ? 0 : v.toLongLong();
}

double Call::real(int i) const
{
    const QVariant v = arg(i);
    return v.isNull() ? 0.0 : v.toDouble();
}

void Call::setOutput(int i, const QVariant& v)
{
    if (i < 0 || i >= int(sig_.size()) || !isOutput(sig_[size_t(i)].direction))
        throw ProcError(50011, QStringLiteral("parameter %1 is not an output").arg(i));
    // An output formal the client passed as input: the call runs, the value is not returned.
    if (!isOutput(params_[size_t(first_ + i)].direction)) return;
    QVariant value = v;
    const Param& p = sig_[size_t(i)];
    if (db::isText(p.type) && !v.isNull()) {
        QString s = v.toString();
        if (p.size > 0 && s.size() > p.size) s.truncate(p.size);
        if (p.type == db::DataType::Char && p.size > 0) s = padRight(s, p.size);
        value = s;
    }
    params_[size_t(first_ + i)].value = value;
}

QSqlQuery Call::exec(const QString& sql, const QVariantList& binds)
{
    if (session_.interrupt && session_.interrupt->requested) throw cancelled();
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw ProcError(50001, q.lastError().text());
    if (!atomic_ && changesData(q)) beginAtomic();
    for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds[i]);
    if (!q.exec()) {
        if (session_.interrupt && session_.interrupt->requested) throw cancelled();
        if (lockTimedOut(q.lastError())) throw lockTimeOut();
        throw ProcError(50002, q.lastError().text());
    }
    return q;
}

db::Recordset& Call::result(const std::vector<Column>& columns)
{
    QStringList names;
    for (const auto& c : columns) names << c.name;
    results_.push_back(std::make_shared<db::Recordset>(names));
    declared_.push_back(columns);
    return *results_.back();
}

void Call::addRow(std::vector<QVariant> values)
{
    if (results_.empty()) throw ProcError(50012, QStringLiteral("no result set"));
    const std::vector<Column>& columns = declared_.back();
    for (size_t i = 0; i < values.size() && i < columns.size(); ++i) conform(values[i], columns[i], name_);
    results_.back()->addRow(std::move(values));
}

void Call::resultFromQuery(const std::vector<Column>& columns, const QString& sql, const QVariantList& binds)
{
    QSqlQuery q = exec(sql, binds);
    db::Recordset& rs = result(columns);
    const int n = int(columns.size());
    while (q.next()) {
        for (int i = 0; i < n; ++i) {
            QVariant v = q.value(i);
            conform(v, columns[size_t(i)], name_);
            rs.appendCell(std::move(v));
        }
    }
}

void Call::beginAtomic()
{
    if (atomic_) return;
    // A connection already inside a transaction (another in-process session's) nests.
    if (!nested_ && !autocommit(db_)) nested_ = true;
    if (nested_) {
        // The client's transaction takes the write lock at its first change.
        if (session_.inTransaction && !session_.writing) {
            if (autocommit(db_)) server_.beginWriting(session_, db_);
            session_.writing = true;
        }
        QSqlQuery(db_).exec(QStringLiteral("SAVEPOINT proc"));
    } else {
        server_.beginWriting(session_, db_);
    }
    atomic_ = true;
}

bool Call::insideTransaction() { return atomic_ || !autocommit(db_); }

bool Call::step()
{
    if (nested_) return true;
    QString why;
    if (!endAtomic(true, &why)) throw ProcError(50002, why);
    if (session_.background) server_.backgroundStepped();
    return !(session_.interrupt && session_.interrupt->requested);
}

bool Call::endAtomic(bool commit, QString* why)
{
    if (!atomic_) return true;
    atomic_ = false;
    if (nested_) {
        if (!commit) QSqlQuery(db_).exec(QStringLiteral("ROLLBACK TO proc"));
        QSqlQuery(db_).exec(QStringLiteral("RELEASE proc"));
        return true;
    }
    if (!commit) return db_.rollback();
    if (db_.commit()) return true;
    // A commit that fails (a deferred constraint) leaves nothing of the call behind.
    if (why) *why = db_.lastError().text();
    db_.rollback();
    return false;
}

QString Call::requireGroup() const
{
    if (!session_.bound()) throw ProcError(50020, QStringLiteral("The session is not logged in."));
    return session_.group;
}

// ---------------------------------------------------------------- Server

Server::Server(const QString& path) : path_(path)
{
    static int n = 0;
    connName_ = QStringLiteral("plexa-standin-%1").arg(++n);
    db_ = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connName_);
    db_.setDatabaseName(path);
    // The sessions in process wait too: the demo's days may be written in the background.
    db_.setConnectOptions(waitForWriters(lockTimeout_));
}

Server& Server::open(const QString& path)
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

bool Server::runInBackground(const QString& name, std::function<void(Call&)> fn)
{
    std::lock_guard lock(stepMutex_);
    if (refuseBackground_) return false;
    // A worker told to stop runs nothing more: the server is closing.
    if (backgroundActive_ && backgroundStop_.requested) return false;
    // One waiting under the name does the same work.
    for (const auto& queued : backgroundQueue_)
        if (queued.first == name) return true;
    backgroundQueue_.emplace_back(name, std::move(fn));
    if (backgroundActive_) return true;
    backgroundActive_ = true;
    backgroundStop_.requested = false;
    // The worker before may still be closing its connection: this one begins when it has
    // ended, so that a wait for the last one waits for them all.
    auto work = [this, previous = background_]() mutable {
        if (previous.valid()) previous.wait();
        previous = {};
        // A connection belongs to the thread that opened it: this one is the batches' own.
        Session s;
        s.background = s.givesWay = true;
        s.interrupt = &backgroundStop_;
        s.connection = openConnection();
        if (s.connection.isEmpty()) {
            qWarning("plexa stand-in: no connection for the background batch");
        } else {
            // It waits for the clients' transactions as long as they last; closing the
            // server stops it, in a lock wait too.
            QSqlDatabase db = sessionDb(s);
            watchLocks(db, s.interrupt, std::numeric_limits<int>::max());
            // Its many short commits are not flushed to the disk one by one: a step lost
            // to a power cut is lost whole, with the record of it, and made again.
            QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
        }
        std::function<void()> ended;
        for (;;) {
            std::function<void(Call&)> next;
            {
                // Finding nothing to run and ending are one step: a batch given after it
                // starts another worker, and one given before it is run by this one.
                std::lock_guard lock(stepMutex_);
                if (s.connection.isEmpty() || backgroundQueue_.empty() || backgroundStop_.requested) {
                    backgroundQueue_.clear();
                    backgroundActive_ = false;
                    ++backgroundSteps_;
                    ended = backgroundEnded_;
                    break;
                }
                next = std::move(backgroundQueue_.front().second);
                backgroundQueue_.pop_front();
            }
            try {
                runBatch(s, QStringLiteral("(background)"), next, false);
            } catch (const std::exception& e) {
                if (!backgroundStop_.requested) qWarning("plexa stand-in: the background batch failed: %s", e.what());
            }
        }
        stepped_.notify_all();
        if (ended) ended();
        closeConnection(s.connection);
    };
    try {
        background_ = std::async(std::launch::async, std::move(work)).share();
    } catch (const std::system_error& e) {
        // No thread to be had: whoever needs the batch's work does it.
        qWarning("plexa stand-in: no thread for the background batch: %s", e.what());
        backgroundActive_ = false;
        backgroundQueue_.clear();
        return false;
    }
    return true;
}

void Server::refuseBackground(bool on)
{
    std::lock_guard lock(stepMutex_);
    refuseBackground_ = on;
}

quint64 Server::backgroundCommits()
{
    std::lock_guard lock(stepMutex_);
    return backgroundCommits_;
}

void Server::backgroundStepped()
{
    {
        std::lock_guard lock(stepMutex_);
        ++backgroundSteps_;
        ++backgroundCommits_;
        if (backgroundStepsLeft_ > 0 && --backgroundStepsLeft_ == 0) backgroundStop_.requested = true;
    }
    stepped_.notify_all();
}

void Server::onBackgroundEnded(std::function<void()> fn)
{
    std::lock_guard lock(stepMutex_);
    backgroundEnded_ = std::move(fn);
}

void Server::stopBackgroundAfter(int steps)
{
    std::lock_guard lock(stepMutex_);
    backgroundStepsLeft_ = std::max(0, steps);
}

void Server::awaitBackground()
{
    std::shared_future<void> running;
    {
        std::lock_guard lock(stepMutex_);
        running = background_;
    }
    if (running.valid()) running.wait();
}

bool Server::awaitBackground(Session& s, const std::function<bool()>& ready)
{
    // A wait behind a batch that commits nothing (it waits itself for another session's
    // lock) ends as a lock wait does.
    auto lastStep = std::chrono::steady_clock::now();
    quint64 lastSeen = 0;
    for (;;) {
        quint64 seen = 0;
        bool active = false;
        {
            std::lock_guard lock(stepMutex_);
            seen = backgroundSteps_;
            active = backgroundActive_;
        }
        if (ready()) return true;
        if (!active) return false;
        const auto now = std::chrono::steady_clock::now();
        if (seen != lastSeen) {
            lastSeen = seen;
            lastStep = now;
        } else if (now - lastStep >= std::chrono::milliseconds(lockTimeout_.load())) {
            throw lockTimeOut();
        }
        std::unique_lock lock(stepMutex_);
        stepped_.wait_for(lock, std::chrono::milliseconds(50),
                          [&] { return backgroundSteps_ != seen || !backgroundActive_; });
        if (s.interrupt && s.interrupt->requested) throw cancelled();
    }
}

bool Server::backgroundRunning()
{
    std::lock_guard lock(stepMutex_);
    return backgroundActive_;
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
    struct Waited {
        std::atomic<int>& count;
        ~Waited() { --count; }
    } waited{writersWaiting_};
    lockForWriting(db, s.interrupt);
}

Server::~Server()
{
    backgroundStop_.requested = true;
    awaitBackground();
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

bool Server::endpointUp(const QString& address, const QString& port) { return endpointUpOn(db_, address, port); }

bool Server::endpointUpOn(QSqlDatabase db, const QString& address, const QString& port)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT up FROM endpoints WHERE address = ? AND port = ?"));
    q.bindValue(0, address.trimmed().toLower());
    q.bindValue(1, port.trimmed());
    return q.exec() && q.next() && q.value(0).toInt() != 0;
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

bool Server::takeFailBefore()
{
    QMutexLocker lock(&mutex_);
    if (failCount_ <= 0 || failMode_ != FailMode::BeforeServer) return false;
    --failCount_;
    return true;
}

bool Server::failBefore(Session& s)
{
    QMutexLocker lock(&mutex_);
    // A link's own failures were taken when the front closed it.
    if (s.remote || failCount_ <= 0 || failMode_ != FailMode::BeforeServer) return false;
    --failCount_;
    return true;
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
    if (!endpointUpOn(sessionDb(s), s.address, s.port)) return false;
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
        err = {10054, QStringLiteral("Communication link failure"), QStringLiteral("08S01"), false};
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

QDateTime Server::now() const
{
    QMutexLocker lock(&mutex_);
    if (!fixedNow_.isValid()) return QDateTime::currentDateTime();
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
    fixedNow_ = at;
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

bool Server::hasCatalog(const QString& name) { return hasCatalogOn(db_, name); }

bool Server::hasCatalogOn(QSqlDatabase db, const QString& name)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM catalogs WHERE name = ? COLLATE NOCASE"));
    q.bindValue(0, name.trimmed());
    return q.exec() && q.next();
}

namespace {
// PBKDF2-HMAC-SHA256 with a 128-bit salt; the work factor is stored with each hash, so a
// later raise leaves the hashes stored before it readable.
constexpr int kHashIterations = 6000;
constexpr int kSaltBytes = 16;
constexpr int kKeyBytes = 32;
const QString kHashScheme = QStringLiteral("pbkdf2-sha256");

QByteArray deriveKey(const QString& password, const QByteArray& salt, int iterations)
{
    return QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, kKeyBytes);
}

// Compares in a time that does not depend on where the two differ.
bool sameBytes(const QByteArray& a, const QByteArray& b)
{
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}
} // namespace

QString Server::hashPassword(const QString& password)
{
    QByteArray salt(kSaltBytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(salt.data()), kSaltBytes / int(sizeof(quint32)));
    return kHashScheme + QLatin1Char('$') + QString::number(kHashIterations) + QLatin1Char('$')
        + QString::fromLatin1(salt.toHex()) + QLatin1Char('$')
        + QString::fromLatin1(deriveKey(password, salt, kHashIterations).toHex());
}

bool Server::checkPassword(const QString& password, const QString& stored)
{
    // scheme $ iterations $ salt $ key
    const QStringList parts = stored.split(QLatin1Char('$'));
    if (parts.size() != 4 || parts[0] != kHashScheme) return false;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    const QByteArray salt = QByteArray::fromHex(parts[2].toLatin1());
    const QByteArray key = QByteArray::fromHex(parts[3].toLatin1());
    if (!ok || iterations < 1 || iterations > 10000000 || salt.size() != kSaltBytes || key.size() != kKeyBytes) return false;
    return sameBytes(deriveKey(password, salt, iterations), key);
}

bool Server::openSession(const db::ConnectionProperties& props, Session& s, db::Error& err)
{
    QSqlDatabase db = sessionDb(s);
    if (!endpointUpOn(db, props.server, props.port)) {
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
    const QString connection = s.connection;
    const bool remote = s.remote;
    Interrupt* interrupt = s.interrupt;
    s = Session();
    s.connection = connection;
    s.remote = remote;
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
        err = {10054, QStringLiteral("Communication link failure"), QStringLiteral("08S01"), false};
        return false;
    }
    if (failBefore(s)) {
        err = {10054, QStringLiteral("Communication link failure"), QStringLiteral("08S01"), false};
        return false;
    }
    confirmDelivery(s);
    return true;
}

bool Server::execute(Session& s, const QString& text, db::CommandType type, db::ParameterList& params,
                     std::vector<db::RecordsetPtr>& results, db::Error& err, bool inTransaction,
                     std::vector<std::vector<Column>>* columns)
{
    if (type == db::CommandType::StoredProcedure)
        return execute(s, Statement{Statement::Call, text.trimmed(), {}}, params, results, err, inTransaction, columns);
    const Batch batch = readBatch(text);
    if (!batch.error && batch.statements.size() == 1)
        return execute(s, batch.statements.front(), params, results, err, inTransaction, columns);
    if (!admit(s, err)) return false;
    // A text command holds one statement: the batch stops at the second.
    err = batch.error ? *batch.error : syntaxError(batch.statements.size() > 1 ? batch.statements[1].token : QString());
    return false;
}

bool Server::execute(Session& s, const Statement& statement, db::ParameterList& params,
                     std::vector<db::RecordsetPtr>& results, db::Error& err, bool inTransaction,
                     std::vector<std::vector<Column>>* columns)
{
    if (!admit(s, err)) return false;
    if (statement.kind == Statement::Now) {
        auto rs = std::make_shared<db::Recordset>(QStringList{statement.name});
        rs->addRow({now()});
        results.push_back(rs);
        return true;
    }
    if (statement.kind != Statement::Call) {
        err = syntaxError(statement.token);
        return false;
    }
    const QString& name = statement.name;
    const QString key = db::bareProcedureName(name);
    auto it = procedures().find(key);
    if (it == procedures().end()) {
        err = {2812, QStringLiteral("Could not find stored procedure '%1'.").arg(name), QStringLiteral("42000"), true};
        return false;
    }
    {
        QMutexLocker lock(&mutex_);
        executions_[key] += 1;
    }
    const ProcedureInfo& info = it->second;

    const int first = (!params.empty() && params[0].direction == db::Direction::ReturnValue) ? 1 : 0;
    const int given = int(params.size()) - first;
    // The form with the client's count of arguments decides; only when no form has that count
    // is the count itself the error, as with a procedure of one signature.
    const Signature* sig = nullptr;
    QString mismatch;
    int mismatchNumber = 0;
    for (const auto& form : info.forms) {
        if (int(form.size()) != given) continue;
        QString why;
        int number = 0;
        for (int i = 0; i < given && number == 0; ++i) {
            const auto& p = params[size_t(first + i)];
            const auto& f = form[size_t(i)];
            if (p.direction == db::Direction::ReturnValue) {
                number = 201;
                why = QStringLiteral("Parameter %1 of %2 has the wrong direction.").arg(i + 1).arg(name);
            } else if (isOutput(p.direction) && !isOutput(f.direction)) {
                // An output formal passed as input runs the call; its value is not returned.
                number = 8162;
                why = QStringLiteral("The formal parameter \"%1\" was not declared as an OUTPUT parameter, but the actual "
                                     "parameter passed in requested output.").arg(p.name);
            } else if (family(p.type) != family(f.type)) {
                number = 206;
                why = QStringLiteral("Operand type clash: %1 is incompatible with %2 (parameter %3 of %4).")
                          .arg(db::typeName(p.type), db::typeName(f.type)).arg(i + 1).arg(name);
            }
        }
        if (number == 0) {
            sig = &form;
            break;
        }
        if (mismatchNumber == 0) {
            mismatchNumber = number;
            mismatch = why;
        }
    }
    if (!sig && mismatchNumber == 0) {
        int next = -1;  // the smallest form that takes more arguments than were given
        for (const auto& form : info.forms)
            if (int(form.size()) > given && (next < 0 || int(form.size()) < next)) next = int(form.size());
        mismatchNumber = next < 0 ? 8144 : 201;
        mismatch = next < 0 ? QStringLiteral("Procedure or function %1 has too many arguments specified.").arg(name)
                            : QStringLiteral("Procedure or function '%1' expects parameter %2, which was not supplied.")
                                  .arg(name)
                                  .arg(given + 1);
    }
    if (!sig) {
        err = {mismatchNumber, mismatch, QStringLiteral("42000"), true};
        return false;
    }
    bool failing = false;
    {
        QMutexLocker lock(&mutex_);
        failing = failingProcedures_.contains(key);
    }
    if (failing) {
        err = {50000, QStringLiteral("Error raised in procedure %1.").arg(name), QStringLiteral("42000"), true};
        return false;
    }

    // A procedure runs all or nothing; a read that changes nothing needs no transaction.
    Call call(*this, s, name, params, *sig, first);
    call.setNested(inTransaction || s.inTransaction);
    // A changing procedure takes the write lock before it runs (a SQL Server's would hold its
    // locks from its first statement); inside the client's transaction a procedure the system
    // does not know takes it only at its first change.
    const bool lockFirst = db::procedureWrites(key) && (db::isSystemProcedure(key) || !(inTransaction || s.inTransaction));
    try {
        if (lockFirst) call.beginAtomic();
        info.fn(call);
    } catch (const std::exception& e) {
        call.endAtomic(false);
        const auto* pe = dynamic_cast<const ProcError*>(&e);
        err = {pe ? pe->number : 50000, QString::fromStdString(e.what()), QStringLiteral("42000"), true};
        // What the procedure sent before its error (a client over the wire has seen it).
        results = std::move(call.results());
        if (columns) *columns = std::move(call.declared());
        return false;
    }
    QString why;
    if (!call.endAtomic(true, &why)) {
        // A constraint checked at the end of the statement: nothing of it stays.
        err = {547, QStringLiteral("The statement conflicted with a constraint: %1").arg(why), QStringLiteral("23000"), true};
        return false;
    }

    QVariant over;
    bool overridden = false;
    {
        QMutexLocker lock(&mutex_);
        if ((failCount_ > 0 && failMode_ == FailMode::AfterServer) || losingProcedures_.contains(key)) {
            if (!losingProcedures_.contains(key)) --failCount_;
            err = {10054, QStringLiteral("Communication link failure"), QStringLiteral("08S01"), true};
            return false;
        }
        const auto o = returnOverrides_.constFind(key);
        if (o != returnOverrides_.constEnd()) {
            overridden = true;
            over = *o;
        }
    }
    if (first == 1) params[0].value = overridden ? over : QVariant(call.returnValue());
    results = std::move(call.results());
    if (columns) *columns = std::move(call.declared());
    for (auto& w : call.delivered()) s.onDelivered.push_back(std::move(w));
    return true;
}

// ---------------------------------------------------------------- local backend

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
            err = {10054, QStringLiteral("Communication link failure"), QStringLiteral("08S01"), false};
            return false;
        }
        return srv->execute(session_, text, type, params, results, err, session_.inTransaction);
    }
    bool beginTrans(db::Error& err) override
    {
        Server* srv = Server::current();
        if (!srv) {
            err = {10054, QStringLiteral("Communication link failure"), QStringLiteral("08S01"), false};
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

void installLocal(const QString& path)
{
    Server::open(path);
    db::setDefaultBackend([] { return createLocalBackend(); });
}

} // namespace server
