#pragma once
// The embedded stand-in of the operator's database server: a SQLite file with the
// operator's data and one C++ function per stored procedure. It plays the server the
// program talks to: connection attempts answer only where the endpoint table says so,
// procedures are checked strictly, and every procedure acts only for the session's group.

#include "platform/db/provider.h"
#include "server/statements.h"

#include <QDateTime>
#include <QMutex>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>

namespace server {

class Call;

// A client's request to stop the request running on its connection (a TDS attention): the
// request stops at its next step, and a lock wait gives up.
struct Interrupt {
    std::atomic<bool> requested{false};
    // The call's work stopped at it somewhere: a statement interrupted (a read that ends early
    // as if it had no more rows), a wait or a step given up. Whatever the procedure made of
    // that, the call is a cancelled one (Server::execute, which clears it as a call begins).
    // Kept by the thread that runs the call.
    std::atomic<bool> cut{false};
    // True when the work is to stop here, which marks it cut.
    bool stopsHere()
    {
        if (!requested.load(std::memory_order_relaxed)) return false;
        cut = true;
        return true;
    }
};

// The server-side state of one client connection; the log-in binds it to a group and user.
struct Session {
    QString login;        // the SQL login the connection opened with
    QString catalog;      // current database
    QString workstation;
    QString application;
    QString group;        // set by the user check; empty until then
    QString user;
    QString address;      // the endpoint the connection reached
    QString port;
    quint64 epoch = 0;    // the server's life the connection belongs to
    quint64 endpoints = 0;  // the endpoint table's version last checked for this connection
    bool inTransaction = false;
    // The client's transaction has taken its write lock on the database: it is begun at its
    // first change, so a transaction that only reads never makes another session wait.
    bool writing = false;
    // The SQLite connection of a session served over its own link (each has one, so two
    // sessions' transactions never mix); empty for sessions in process, which share the
    // server's connection.
    QString connection;
    // Served over a socket: the link faults act on the socket, not on the execution.
    bool remote = false;
    // Set by the front that serves the connection; null in process.
    Interrupt* interrupt = nullptr;
    // The server's own batch on a thread of its own.
    bool background = false;
    // Its writes wait while any client's write waits for the lock: the server's own batches,
    // and a client's call that does their work when they cannot.
    bool givesWay = false;
    // Work waiting for proof that the client has read the last answer: its next request.
    std::vector<std::function<void(Call&)>> onDelivered;
    // The last call run ended well having changed rows (what it changed stays, or stands with
    // the client's transaction): its client is to be told of it whole.
    bool wrote = false;
    // Set by a front that sends a call's answer after the call: a call that changed rows in a
    // transaction of its own leaves it open when it ends well (`commitHeld`), to be committed
    // once its client has the answer (Server::settle), or rolled back when it cannot have it.
    bool holdsCommits = false;
    bool commitHeld = false;
    bool bound() const { return !group.isEmpty(); }
};

// One declared parameter of a procedure (the return value is not declared: every procedure
// has one and the client may bind it or not, as SQL Server allows).
struct Param {
    db::DataType type;
    db::Direction direction;  // Input or Output
    int size = 0;             // text parameters: the size the server declares
};
using Signature = std::vector<Param>;

Param in(db::DataType type, int size = 0);
Param out(db::DataType type, int size = 0);

// A server error raised by a procedure (SQL Server's RAISERROR).
struct ProcError : std::runtime_error {
    int number;
    ProcError(int n, const QString& text) : std::runtime_error(text.toStdString()), number(n) {}
};

// SQL Server's answer to a lock wait that lasted the lock time-out (1222).
ProcError lockTimeOut();
// The error of a call whose link is lost; `reachedServer`: whether the call ran before.
db::Error linkFailure(bool reachedServer);

// How far the server's own work a call waits for has come: the sales day being written and
// its tickets written so far of all of them (`total` 0 while that is not known yet).
struct WaitProgress {
    QDate day;
    qint64 done = 0;
    qint64 total = 0;
};
// What shows that a call waits for the server's own work (the demo's sales days) while it
// waits: the program installs it, the server itself shows nothing. It is offered only the
// waits of the program's own sessions, in process, on the thread of the waiting call, with
// `poll`, which looks at the wait once and never throws: false once the wait is over (then
// the call goes on with its outcome), else true with the progress filled in. The waiter asks
// `poll` again and again until it answers false, and returns true; it returns false at once,
// without asking, where it does not wait on that thread (the server then waits by itself).
using Waiter = std::function<bool(const std::function<bool(WaitProgress&)>& poll)>;
void setWaiter(Waiter waiter);
// Offers the session's wait to the waiter: true when the waiter ran it to its end, false when
// there is none, it declined, or the session is not one of the program's own in process.
bool offerWait(Session& s, const std::function<bool(WaitProgress&)>& poll);

class Server;

// A result set's column as the procedure declares it: a name and a SQL type, so a client
// over the wire reads the same metadata whether the set has rows or not. Fixed-length text
// (char) is padded to its width, any text is cut to its width, and every value is held in
// the form its type reads back; `col` leaves the type to the values (ad-hoc sets only).
enum class ColumnType { Values, Char, VarChar, TinyInt, Int, BigInt, Real, Float, Decimal, DateTime };
struct Column {
    QString name;
    ColumnType type = ColumnType::Values;
    int width = 0;      // text: characters
    int precision = 0;  // decimal
    int scale = 0;
};
Column col(const QString& name);
Column chr(const QString& name, int width);    // char(width)
Column vchr(const QString& name, int width);   // varchar(width)
Column tiny(const QString& name);              // tinyint
Column num(const QString& name);               // int
Column big(const QString& name);               // bigint: amounts in units of the amount scale
Column real4(const QString& name);             // real (single precision)
Column flt(const QString& name);               // float
Column dec(const QString& name, int precision, int scale);
Column dat(const QString& name);               // datetime
// A float as a real (single precision) column keeps it, as the operator's server does; one
// beyond a real's range is refused with 8115 (the call then stores nothing).
double single(double v);

// What a procedure sees of one call.
class Call {
public:
    Call(Server& server, Session& session, const QString& name, db::ParameterList& params,
         const Signature& sig, int firstArg);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    const QString& name() const { return name_; }
    Session& session() { return session_; }
    QSqlDatabase& db();
    Server& server() { return server_; }
    // The server's clock as the call sees it: its first read stands for the rest of the call,
    // so every statement of the call, and server_clock() in its SQL, sees one instant.
    QDateTime now();

    int argCount() const { return int(sig_.size()); }
    QVariant arg(int i) const;             // input i (0-based, return value not counted)
    bool isNull(int i) const;
    QString text(int i) const;             // as received (cut to the declared size)
    QString key(int i) const;              // trailing blanks removed: how keys compare and texts are kept
    qint64 integer(int i) const;           // null -> 0
    double real(int i) const;              // null -> 0

    void setOutput(int i, const QVariant& v);
    void setReturn(int code) { returnValue_ = code; }
    // SQLite looked for the client's cancel once more during the call (about every 1,000 of its
    // steps, on a link only): a test's WorkHold may hold the call here (Server::setWorkHold).
    void lookedForCancel();
    // Work done once the client has read this answer, when it sends its next request on this
    // connection; dropped when the answer is lost on the way.
    void afterDelivery(std::function<void(Call&)> work) { delivered_.push_back(std::move(work)); }
    std::vector<std::function<void(Call&)>>& delivered() { return delivered_; }
    int returnValue() const { return returnValue_; }

    // Runs SQL with bound values only; a failure raises a server error. The first statement
    // that changes data opens the call's transaction, when it has none yet.
    QSqlQuery exec(const QString& sql, const QVariantList& binds = {});
    // The same with values bound by name (":name"), for SQL that names one value in many places.
    QSqlQuery execNamed(const QString& sql, const QVariantMap& binds);

    // The call's own transaction: all of its changes stand or none (a savepoint inside the
    // client's transaction). A procedure of the system that changes data opens it before
    // it runs; any other opens it at its first change.
    void setNested(bool nested) { nested_ = nested; }
    void beginAtomic();
    // False when a commit failed: the call's changes are rolled back, `why` tells why.
    bool endAtomic(bool commit, QString* why = nullptr);
    // The call's own transaction (not a savepoint) is open: it ends with the call, or is left
    // open for its session to settle (leaveOpen).
    bool ownsTransaction() const { return atomic_ && !nested_; }
    void leaveOpen() { atomic_ = false; }
    // True while the call's connection is inside a transaction (its own or, in process,
    // another session's): a lock it holds may be what another connection waits for.
    bool insideTransaction();
    // Outside a client's transaction: commits what the call has written so far, so readers
    // see it and, where the call gives way, the clients' writes waiting for the lock go first;
    // false when the call is to stop here (the server is closing, or the client cancelled).
    // Inside a client's transaction it does nothing and answers true: the call's changes stand
    // or fall with the transaction.
    bool step();
    // Runs a query and returns its rows as a result set: columns in order, fixed-length
    // text padded with blanks.
    void resultFromQuery(const std::vector<Column>& columns, const QString& sql, const QVariantList& binds = {});
    db::Recordset& result(const std::vector<Column>& columns);
    void addRow(std::vector<QVariant> values);

    // The group the session is bound to; raises a server error when nobody is logged in.
    QString requireGroup() const;

    std::vector<db::RecordsetPtr>& results() { return results_; }
    // The declared columns of each result set, in the order of results().
    std::vector<std::vector<Column>>& declared() { return declared_; }

private:
    QSqlQuery execBound(const QString& sql, const std::function<void(QSqlQuery&)>& bind);

    Server& server_;
    Session& session_;
    QSqlDatabase db_;
    QString name_;
    db::ParameterList& params_;
    const Signature& sig_;
    int first_;
    int returnValue_ = 0;
    std::vector<db::RecordsetPtr> results_;
    std::vector<std::vector<Column>> declared_;
    std::vector<std::function<void(Call&)>> delivered_;
    bool nested_ = false;
    bool atomic_ = false;
    qint64 looks_ = 0;  // lookedForCancel's count
    QDateTime now_;
    Call* outer_;  // the call this one runs inside, on the same thread
};

using Procedure = std::function<void(Call&)>;

// Registration, done once per procedure by the subsystem files of this folder. Whether a
// procedure changes data is the system's table (platform/db/procedures.h).
struct ProcedureInfo {
    std::vector<Signature> forms;  // the parameter lists the clients send
    Procedure fn;
};
void registerProcedure(const QString& name, std::vector<Signature> forms, Procedure fn);
// The bare names of the registered procedures, sorted.
QStringList procedureNames();
// A schema module: its steps are applied in order, each once, tracked by module name.
void registerSchema(const QString& module, std::vector<std::function<void(Call&)>> steps);
// Demo data of a module, written when the module's schema is first created.
void registerDemoData(const QString& module, int order, std::function<void(Call&)> fill);

struct Registrar {
    explicit Registrar(const std::function<void()>& f) { f(); }
};

enum class FailMode { BeforeServer, AfterServer };

// A front that carries sessions over real sockets. The network switches act on its links
// at once: a link the switch breaks is closed before the client can send on it again.
class LinkFront {
public:
    virtual ~LinkFront() = default;
    // Closes the links to this endpoint (every link when `address` is empty); returns how
    // many it closed.
    virtual int dropLinks(const QString& address, const QString& port) = 0;
};

class Server {
public:
    // The process's server on the given SQLite file; created with its schema and demo data
    // on first open. A valid `clock` fixes the new server's clock from its start (setClock),
    // its demo data made at that time.
    static Server& open(const QString& path, const QDateTime& clock = {});
    static Server* current();
    // Closes the current server (tests start each case from a fresh file).
    static void shutdown();

    const QString& path() const { return path_; }
    QSqlDatabase& db() { return db_; }

    // ---- the network ----
    // An endpoint marked down refuses connections, and the links to it are closed at once. A
    // connection in process reaches only the endpoints marked up; a link over a socket
    // answers wherever it reached the server, but where an endpoint is marked down.
    void setEndpoint(const QString& address, const QString& port, bool up);

    // ---- fault switches for tests ----
    // The next `count` executions fail: before reaching the server, or after the procedure
    // has run (its answer is lost).
    void failNext(int count, FailMode mode);
    // A procedure raises a server error on every call until cleared.
    void failProcedure(const QString& name, bool on = true);
    // A procedure runs, but its answers are lost on the way back until cleared.
    void loseAnswers(const QString& name, bool on = true);
    // A procedure's answers carry this return value instead of its own (a null value
    // included) until cleared: a server answering outside its contract.
    void overrideReturn(const QString& name, const QVariant& value);
    void clearReturnOverride(const QString& name);
    // The server restarts: every open connection is broken.
    void restart();
    // Where a test holds a call's work on a link until its client cancels it: asked each time
    // SQLite looks for the cancel during a call on a link (about every 1,000 of its steps), with
    // the call's procedure and the look's number, counted from 1 in each call, on the link's
    // thread. True holds the work there until the cancel is requested (or the link ends; 30
    // seconds at most), which then stops it at that very step, as a cancel that arrived at that
    // instant would. Empty (the default): no look is held.
    using WorkHold = std::function<bool(const QString& procedure, qint64 look)>;
    void setWorkHold(WorkHold hold);
    // The background batch stops after this many more of its steps, as when the server is
    // stopped there (0: no such stop).
    void stopBackgroundAfter(int steps);
    // No thread can be had for a background batch until cleared.
    void refuseBackground(bool on = true);
    // A connection's triggers cannot be turned back on after a bulk write of plays, as if
    // SQLite refused it, until cleared.
    void failTriggersBackOn(bool on = true) { triggersStayOff_ = on; }
    // Runs on the background batches' thread each time it has found its queue empty (or been
    // stopped), at once, before anything else it does on its way to end; a batch given
    // meanwhile is run by a worker of its own or refused, never taken and left.
    void onBackgroundQueueEmpty(std::function<void()> fn);
    // The steps the background batches have committed so far.
    quint64 backgroundCommits();
    quint64 epoch() const;
    // Executions seen of a procedure (including failed ones that reached it).
    int executions(const QString& name) const;
    void clearCounters();
    void clearFaults();

    // ---- the server's clock ----
    // The date and time the procedures see: the machine's own, or a time a test or the
    // benchmark fixes (it then stands still until set or advanced again).
    QDateTime now() const;
    void setClock(const QDateTime& at);
    // Each read of a fixed clock moves it on by this many milliseconds, as a running clock
    // moves between two reads (0, the default: it stands still).
    void setClockStep(qint64 milliseconds);
    void advanceClock(qint64 seconds);
    void runClock();
    // ---- fronts ----
    void addFront(LinkFront* front);
    void removeFront(LinkFront* front);
    // A link takes one pending "fail before the server" before each statement it runs; true
    // when it must close at once. (Inline: a server no test makes fail pays one load.)
    bool takeFailBefore() { return failCount_.load(std::memory_order_relaxed) > 0 && takePendingFailBefore(); }

    // ---- serving ----
    // Sessions may run on other threads (one a link): everything below is safe to call
    // from them, each session on its own SQLite connection.
    bool openSession(const db::ConnectionProperties& props, Session& s, db::Error& err);
    // A procedure by name, or a text command: in process a text runs one statement of those
    // the server runs itself.
    bool execute(Session& s, const QString& text, db::CommandType type, db::ParameterList& params,
                 std::vector<db::RecordsetPtr>& results, db::Error& err, bool inTransaction,
                 std::vector<std::vector<Column>>* columns = nullptr);
    // Asked of a call that ran well, before what it changed is committed, with its outputs in
    // their parameters' types: false, with `err`, fails the call, nothing of it kept (its
    // client cannot be answered them).
    using OutputCheck = std::function<bool(const db::ParameterList& params, db::Error& err)>;
    // A statement the server runs itself: the clock (Now) or a call (Call); any other is a
    // syntax error.
    bool execute(Session& s, const Statement& statement, db::ParameterList& params,
                 std::vector<db::RecordsetPtr>& results, db::Error& err, bool inTransaction,
                 std::vector<std::vector<Column>>* columns = nullptr, const OutputCheck& outputsFit = {});
    // How long a write waits for another session's transaction to end before it fails as a
    // lock time-out (SQL Server's 1222).
    void setLockTimeout(int milliseconds);
    int lockTimeout() const { return lockTimeout_; }
    // Commits (or rolls back) what the session's last call changed, held for its front
    // (Session::holdsCommits); false, with `err`, when the commit fails: nothing of it stays.
    bool settle(Session& s, bool commit, db::Error& err);
    // The session's own transaction (a client's BeginTrans, CommitTrans, RollbackTrans).
    bool beginTransaction(Session& s, db::Error& err);
    bool endTransaction(Session& s, bool commit, db::Error& err);
    // SQL Server's answer to a COMMIT (3902) or ROLLBACK (3903) with no transaction open.
    static db::Error noTransaction(bool commit);
    // True while the session's link is intact: the server has not restarted since it opened
    // and its endpoint is up.
    bool linkAlive(Session& s);
    // The SQLite connection a session works on.
    QSqlDatabase sessionDb(const Session& s);
    // A connection of the calling thread to the server's file, for a session served there.
    QString openConnection();
    void closeConnection(const QString& name);
    bool hasCatalog(const QString& name);
    bool hasCatalogOn(QSqlDatabase db, const QString& name);
    // The same asked again and again on one connection: its query prepared once, then asked
    // for each name.
    static QSqlQuery catalogQuery(QSqlDatabase db);
    static bool hasCatalogIn(QSqlQuery& prepared, const QString& name);
    // Binds a session to a group and user (the user check). The binding lives with the
    // session's connection: a new connection, whatever it presents, is bound only by its
    // own user check with the user's password.
    void bind(Session& s, const QString& group, const QString& user);

    // Runs a function as a server-side batch (schema, demo data, test fixtures).
    void run(const std::function<void(Call&)>& fn);
    // Runs a batch on a thread of its own, on its own connection to the file, while the
    // server goes on serving. Batches run one after another in the order given; one given
    // under the name of a batch still waiting is that batch. The batch commits at each of
    // its steps (Call::step) and gives way to the clients' writes before each; a step that
    // fails leaves nothing of itself behind (it is logged; whoever needs its work finds it
    // missing and does it). Closing the server stops the batches. False, and nothing queued,
    // when no thread can be had or the batches are being stopped.
    bool runInBackground(const QString& name, std::function<void(Call&)> fn);
    // Returns once the background batch, if any, has ended.
    void awaitBackground();
    // Waits until `ready` answers true, asking again after each step the background batches
    // commit; false when no batch runs (any more) and `ready` still answers false. A client's
    // cancel on the session ends the wait with a server error, and so does a lock wait's
    // time-out (1222) when no step is committed for that long. The wait is offered to the
    // waiter (offerWait), which shows what `progress` tells meanwhile.
    bool awaitBackground(Session& s, const std::function<bool()>& ready,
                         const std::function<WaitProgress()>& progress = {});
    bool backgroundRunning();
    // True while a client's write waits for the lock: a long step of a batch ends for it.
    bool clientsWaitToWrite() const { return writersWaiting_ > 0; }
    // Returns once a client's write waits for the lock, `stop` is requested, or `most` has
    // passed; true when a client's write waits.
    bool awaitClientsWrite(const Interrupt* stop, std::chrono::milliseconds most);
    // A request arrived on the session's connection: the client has read the last answer, so
    // the work waiting for that is done now.
    void confirmDelivery(Session& s);

    // Stored credentials: PBKDF2-HMAC-SHA256 with a random 128-bit salt, checked in constant
    // time. A stored text of any other form matches no password.
    static QString hashPassword(const QString& password);
    static bool checkPassword(const QString& password, const QString& stored);

private:
    friend class Call;
    friend class TriggersOff;
    explicit Server(const QString& path);
    ~Server();
    void createSchema();
    void runBatch(Session& s, const QString& name, const std::function<void(Call&)>& fn, bool lockFirst = true);
    // Takes the write lock for a call's transaction: a client's write waits for the
    // background batch's step under way, and the batch's next step waits for it.
    void beginWriting(Session& s, QSqlDatabase& db);
    void backgroundStepped();

    bool endpointUpOn(QSqlDatabase db, const QString& address, const QString& port, bool overSocket);
    bool failBefore(Session& s);
    bool takePendingFailBefore();  // takeFailBefore once one is pending
    // What every execution goes through first: false, with the link's failure in `err`, when
    // the session's link is broken; else the work waiting for the last answer is done.
    bool admit(Session& s, db::Error& err);

    QString path_;
    QString connName_;
    QSqlDatabase db_;
    mutable QRecursiveMutex mutex_;  // the switches and counters below
    std::vector<LinkFront*> fronts_;
    quint64 connections_ = 0;
    quint64 epoch_ = 1;
    std::atomic<quint64> endpoints_ = 1;  // the endpoint table's version
    std::atomic<int> lockTimeout_ = 10000;
    std::atomic<bool> triggersStayOff_ = false;
    // The test's WorkHold (under mutex_), and whether there is one (read without the mutex at
    // each look: a server no test holds pays one load).
    WorkHold workHold_;
    std::atomic<bool> workHeld_ = false;
    // (Read without the mutex where none is pending, the common case, so a statement takes it
    // only when one may be.)
    std::atomic<int> failCount_ = 0;
    FailMode failMode_ = FailMode::BeforeServer;
    QStringList failingProcedures_;
    QStringList losingProcedures_;
    QHash<QString, QVariant> returnOverrides_;
    QHash<QString, int> executions_;
    mutable QDateTime fixedNow_;  // a read moves it on by clockStep_
    qint64 clockStep_ = 0;
    // The background batch: whether it runs, the steps it has committed, the clients' writes
    // waiting for the lock (it gives way to them), and its stop when the server closes.
    std::mutex stepMutex_;  // the batch's state below but the atomics
    std::condition_variable stepped_;
    std::shared_future<void> background_;
    std::deque<std::pair<QString, std::function<void(Call&)>>> backgroundQueue_;
    bool backgroundActive_ = false;
    bool refuseBackground_ = false;
    quint64 backgroundSteps_ = 0;
    quint64 backgroundCommits_ = 0;  // the steps alone, not the ends
    std::atomic<int> writersWaiting_ = 0;
    // Those waiting for a client's write (awaitClientsWrite), woken as one begins to wait.
    std::atomic<int> awaitingWriters_ = 0;
    std::mutex writerCameMutex_;
    std::condition_variable writerCame_;
    Interrupt backgroundStop_;
    int backgroundStepsLeft_ = 0;  // the test's stop; 0 none
    std::function<void()> backgroundFoundEmpty_;
};

// The provider backend that connects to the current server in process.
std::unique_ptr<db::ProviderConnection> createLocalBackend();
// Makes the stand-in on `path` serve every connection of the process.
void installLocal(const QString& path, const QDateTime& clock = {});
// The server-side session of a connection served by the stand-in (null for other backends).
Session* sessionOf(db::ProviderConnection* connection);

} // namespace server

namespace server::demo {
// The demo installation's network and bootstrap login, written with the demo data.
inline constexpr const char* kAddress = "127.0.0.1";
inline constexpr const char* kPort = "1433";
// The server the demo installation names (getcox), which the log-in of the demo saves.
inline constexpr const char* kInstallationAddress = "127.1.1.1";
inline constexpr const char* kLogin = "xuser";
inline constexpr const char* kPassword = "5093184726";
inline constexpr const char* kCatalog = "PLEXA01";
// The demo group, its office user and the data code typed at the log-in.
inline constexpr const char* kGroupCode = "B01";
inline constexpr const char* kGroupName = "BANCA DEMO";
inline constexpr const char* kUser = "ADMIN";
inline constexpr const char* kUserPassword = "PLEXA2026";
inline constexpr const char* kDataCode = "DEMO";

// The address clients reach a server listening on `listenHost` by: the host itself, or for a
// wildcard (every address) the installation's loopback address, which the log-in tries.
QString reachableAddress(const QString& listenHost);
// A server now listening on `listenHost`:`port`: the demo installation names the address
// clients reach it by and that port, an endpoint that answers.
void serveInstallationAt(Server& s, const QString& listenHost, const QString& port);
}
