#include "core/dbcall.h"

#include "core/globals.h"
#include "core/login.h"
#include "core/notices.h"
#include "core/waitcursor.h"
#include "platform/db/provider.h"
#include "platform/guid.h"
#include "platform/settings.h"
#include "platform/ui/ui.h"

namespace core {

db::Connection dbConnection;
db::Command heartbeatCommand, messageCommand, statusCommand, monitorCommand;
db::Error lastError;

namespace {
std::function<void()>& captionHandler()
{
    static std::function<void()> h;
    return h;
}
// Work asked for inside the wait of a request under way cannot go on: the user is told to
// ask again once the request ends.
void sayCallUnderWay() { ui::message(notice::callUnderWay, ui::Icon::Warning); }
db::RecordsetPtr emptyRows()
{
    auto r = std::make_shared<db::Recordset>();
    r->close();
    return r;
}
} // namespace

void setCaptionHandler(std::function<void()> handler) { captionHandler() = std::move(handler); }

void rebuildCaption()
{
    if (captionHandler()) captionHandler()();
}

void configureConnection(const QString& catalog)
{
    auto& p = dbConnection.properties();
    p.connectionTimeout = 10;
    p.commandTimeout = 0;
    p.provider = QStringLiteral("sqloledb");
    p.server = serverAddress;
    p.port = serverPort;
    p.userId = dbUser;
    p.password = dbPassword;
    p.initialCatalog = catalog;
    if (!workstationId.isEmpty()) p.workstationId = workstationId;
    if (!applicationName.isEmpty()) p.applicationName = applicationName;
    // A mode the provider does not take leaves it empty: the open is refused.
    p.encryption = dbEncryption().value_or(QString());
    p.caFile = settings::deployment(QStringLiteral("db_ca_file"));
}

std::optional<QString> dbEncryption()
{
    const QString mode = settings::deployment(QStringLiteral("db_encryption")).trimmed().toLower();
    if (mode.isEmpty()) return QStringLiteral("require");
    if (db::isRequiredEncryption(mode) && db::driverTakesEncryption(mode)) return mode;
    return std::nullopt;
}

void config_cox() { configureConnection(databaseName); }

bool cerrar_cox()
{
    if (dbConnection.state() == db::ObjectState::Closed || dbConnection.close()) return true;
    lastError = dbConnection.lastError();
    return false;
}

bool connectionHeld()
{
    if (!dbConnection.busy()) return false;
    sayCallUnderWay();
    return true;
}

void abrir_cox()
{
    lastError.clear();
    // Refused, the connection is the request's under way and works: it is not opened again.
    if (!cerrar_cox()) return;
    config_cox();
    if (!dbConnection.open())
        lastError = dbConnection.lastError();
    else
        proveUser();
}

void sin_cox()
{
    if (!cerrar_cox()) {
        // Asked for inside the wait of a request under way, which holds the connection: the
        // connection works and is not lost, and what asked for this cannot go on.
        ui::setWaitCursor(false);
        sayCallUnderWay();
        return;
    }
    lastError.clear();
    connectionLost = 1;
    ui::setWaitCursor(false);
    rebuildCaption();
    ui::message(QStringLiteral("No hay conexión con el servidor.          "), ui::Icon::Critical);
}

bool stoppedByUser(const db::Error& err)
{
    if (db::isGivenUp(err)) {
        cerrar_cox();
        connectionLost = 1;
        rebuildCaption();
        return true;
    }
    return db::isCancelled(err);
}

QString idFromGuid(const QString& guidText)
{
    QString s = guidText;
    s.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
    return s.left(24).toLower();
}

QString nuevo_id() { return idFromGuid(guid::create()); }

namespace {
// Set while a save runs its body inside runInTransaction.
bool saveRunning = false;
// Set while a reconnection proves the user again: that read belongs to no save.
bool provingUser = false;
// Set when a call of the save running was cancelled by the user: the save ends quietly.
bool saveCancelled = false;

// After a failed execution the outputs read as Null, never as an earlier call's values.
void clearOutputs(db::Command& cmd)
{
    for (auto& p : cmd.parameters())
        if (p.direction != db::Direction::Input) p.value = QVariant();
}

// Inside a save whose transaction has ended, a call would commit on its own: it must not run.
bool saveTransactionLost() { return saveRunning && !provingUser && !dbConnection.inTransaction(); }

// A call or save asked for while another call waits on the connection (work that ran inside
// that wait) was refused before anything was sent: the server works and the connection is the
// waiting call's, so there is no reconnection, no retry and no connection-lost state; the user
// is told to ask again.
bool refusedUnderWay(const db::Error& err)
{
    if (!db::isBusyRefusal(err)) return false;
    sayCallUnderWay();
    return true;
}

struct Credentials {
    QString user, password;
};
Credentials& remembered()
{
    static Credentials c;
    return c;
}
} // namespace

void rememberUser(const QString& user, const QString& password) { remembered() = {user, password}; }

void forgetUser()
{
    Credentials& c = remembered();
    c.password.fill(QChar(0));
    c = Credentials();
}

bool proveUser()
{
    const Credentials& c = remembered();
    if (c.user.isEmpty()) return true;
    provingUser = true;
    const UserAnswer answer = checkUser(c.user, c.password);
    provingUser = false;
    if (!answer.executed) {
        // A check refused under a request under way leaves the connection to that request.
        cerrar_cox();
        return false;
    }
    // Accepted, and for the same group: the session now acts for the user logged in.
    QString group;
    for (qsizetype i = 0; i < answer.names.size(); ++i)
        if (answer.names[i].trimmed() == QLatin1String("CODIGO_VEN")) group = answer.values.value(i).trimmed();
    bool number = false;
    const bool accepted = answer.code.toLongLong(&number) == 0 && number && group == groupCode;
    if (accepted) return true;
    if (!cerrar_cox()) return false;
    lastError = db::Error{-1, QStringLiteral("The server did not accept the logged-in user on the new connection."),
                          QStringLiteral("28000"), true};
    return false;
}

// ---------------------------------------------------------------- Call

Call::Call(const QString& procedure)
{
    setRows(emptyRows());
    cmd_.commandText = procedure;
    cmd_.commandType = db::CommandType::StoredProcedure;
    cmd_.commandTimeout = 0;
}

Call& Call::ret(const QString& name, db::DataType type)
{
    cmd_.append(name, type, db::Direction::ReturnValue);
    return *this;
}

Call& Call::in(const QString& name, db::DataType type, int size, const QVariant& value)
{
    cmd_.append(name, type, db::Direction::Input, size, value);
    return *this;
}

Call& Call::out(const QString& name, db::DataType type, int size)
{
    cmd_.append(name, type, db::Direction::Output, size);
    return *this;
}

Call& Call::set(const QString& name, const QVariant& value)
{
    if (auto* p = cmd_.item(name)) p->value = value;
    return *this;
}

bool Call::run()
{
    WaitCursor busy;
    usable_ = false;
    executed_ = false;
    started_ = false;
    setRows(emptyRows());
    if (saveTransactionLost()) {
        failWithoutSending();
        return false;
    }
    cmd_.activeConnection = &dbConnection;
    // A write goes out only on a live link, so a link a restart closed is known not to
    // have carried it and the write may be sent again after the reconnection.
    cmd_.checkLinkFirst = db::procedureWrites(cmd_.commandText) && !dbConnection.inTransaction();
    db::RecordsetPtr rs = cmd_.execute();
    if (!rs && refusedUnderWay(cmd_.error())) return false;
    if (!rs && (db::isCancelled(cmd_.error()) || db::isGivenUp(cmd_.error()))) {
        // Stopped by the user (the window it waited for closed): it failed and that is all,
        // with no reconnection, no retry and no message; a save it was part of is undone whole,
        // and none of its calls after it is sent.
        if (dbConnection.inTransaction()) {
            saveCancelled = saveRunning;
            dbConnection.rollbackTrans();
        }
        stoppedByUser(cmd_.error());
        clearOutputs(cmd_);
        return false;
    }

    if (!rs) {
        const bool wasLost = connectionLost != 0;
        if (dbConnection.inTransaction()) {
            // All or nothing: the stored data stays as it was.
            dbConnection.rollbackTrans();
            if (!wasLost) {
                sin_cox();
            } else {
                abrir_cox();
            }
        } else {
            const bool mayRepeat = !db::procedureWrites(cmd_.commandText) || !cmd_.error().reachedServer;
            abrir_cox();
            if (!wasLost) {
                if (mayRepeat) {
                    cmd_.activeConnection = &dbConnection;
                    rs = cmd_.execute();
                }
                if (!rs) sin_cox();
            }
        }
    }

    if (rs) {
        executed_ = true;
        // The server answered: the connection works again.
        if (connectionLost != 0) {
            connectionLost = 0;
            rebuildCaption();
        }
        usable_ = true;
        setRows(std::move(rs));
    } else {
        clearOutputs(cmd_);
    }
    return usable_;
}

void Call::failWithoutSending()
{
    // Executing on no connection records the failure and leaves every output null.
    usable_ = executed_ = false;
    cmd_.activeConnection = nullptr;
    cmd_.execute();
}

bool Call::runOnce()
{
    started_ = false;
    lastError.clear();
    if (saveTransactionLost()) {
        failWithoutSending();
        lastError = cmd_.error();
        setRows(emptyRows());
        return false;
    }
    cmd_.activeConnection = &dbConnection;
    db::RecordsetPtr rs = cmd_.execute();
    executed_ = usable_ = rs != nullptr;
    if (!rs) lastError = cmd_.error();
    setRows(rs ? std::move(rs) : emptyRows());
    return usable_;
}

bool Call::next()
{
    if (!usable_) return false;
    if (started_)
        rows_->moveNext();
    else
        started_ = true;
    return !rows_->eof();
}

void Call::setRows(db::RecordsetPtr rows)
{
    rows_ = std::move(rows);
    columns_.clear();
    nextColumn_ = 0;
}

int Call::findColumn(const QString& name) const
{
    // A loop reads the same fields in the same order on every row: the next one read is
    // looked for first, after the last one found.
    const size_t n = columns_.size();
    const size_t from = nextColumn_ < n ? nextColumn_ : 0;
    for (size_t k = 0; k < n; ++k) {
        const size_t i = from + k < n ? from + k : from + k - n;
        if (columns_[i].name == name) {
            nextColumn_ = i + 1;
            return columns_[i].index;
        }
    }
    const int index = rows_->columnIndex(name);
    columns_.push_back(Column{name, index});
    nextColumn_ = columns_.size();
    return index;
}

const QVariant& Call::nullField()
{
    static const QVariant none;
    return none;
}

QVariant Call::returnValue() const
{
    if (!usable_) return QVariant();
    auto& params = const_cast<db::Command&>(cmd_).parameters();
    for (const auto& p : params)
        if (p.direction == db::Direction::ReturnValue) return p.value;
    return QVariant();
}

QVariant Call::output(const QString& name) const
{
    if (!usable_) return QVariant();
    const auto* p = const_cast<db::Command&>(cmd_).item(name);
    return p ? p->value : QVariant();
}

bool runInTransaction(const std::function<bool()>& body)
{
    // A save inside a save is part of it.
    if (saveRunning) return dbConnection.inTransaction() && body() && dbConnection.inTransaction();

    WaitCursor busy;
    if (!dbConnection.beginTrans()) {
        if (refusedUnderWay(dbConnection.lastError()) || stoppedByUser(dbConnection.lastError())) return false;
        // A broken connection is reopened once before the save starts.
        abrir_cox();
        if (!dbConnection.beginTrans()) {
            if (connectionLost == 0) sin_cox();
            return false;
        }
    }
    saveRunning = true;
    saveCancelled = false;
    const bool ok = body();
    saveRunning = false;
    if (!dbConnection.inTransaction()) {
        // Rolled back by a failed call, or ended by a closed connection: nothing of the save
        // stays. A failed call has already said so; a cancelled one says nothing.
        if (connectionLost == 0 && !saveCancelled) sin_cox();
        return false;
    }
    if (!ok) {
        dbConnection.rollbackTrans();
        return false;
    }
    if (!dbConnection.commitTrans()) {
        const db::Error why = dbConnection.lastError();
        dbConnection.rollbackTrans();
        // A commit the user stopped says nothing; whether the server had committed is not
        // known, as for any write stopped after it went out.
        if (!stoppedByUser(why) && connectionLost == 0) sin_cox();
        return false;
    }
    return true;
}

} // namespace core
