#include "core/dbcall.h"

#include "core/globals.h"
#include "core/waitcursor.h"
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
    p.encryption = settings::deployment(QStringLiteral("db_encryption"), QStringLiteral("require"));
    p.caFile = settings::deployment(QStringLiteral("db_ca_file"));
}

void config_cox() { configureConnection(databaseName); }

void abrir_cox()
{
    if (dbConnection.state() != db::ObjectState::Closed) dbConnection.close();
    lastError.clear();
    config_cox();
    if (!dbConnection.open()) lastError = dbConnection.lastError();
}

void sin_cox()
{
    if (dbConnection.state() != db::ObjectState::Closed) dbConnection.close();
    lastError.clear();
    connectionLost = 1;
    ui::setWaitCursor(false);
    rebuildCaption();
    ui::message(QStringLiteral("No hay conexión con el servidor.          "), ui::Icon::Critical);
}

QString idFromGuid(const QString& guidText)
{
    QString s = guidText;
    s.remove(QLatin1Char('{')).remove(QLatin1Char('}')).remove(QLatin1Char('-'));
    return s.left(24).toLower();
}

QString nuevo_id() { return idFromGuid(guid::create()); }

bool isWriteProcedure(const QString& name)
{
    const QString n = name.trimmed().toLower();
    return n.startsWith(QLatin1String("act")) || n.startsWith(QLatin1String("del")) || n.startsWith(QLatin1String("cop"));
}

// ---------------------------------------------------------------- Call

Call::Call(const QString& procedure) : rows_(emptyRows())
{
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
    rows_ = emptyRows();
    cmd_.activeConnection = &dbConnection;
    // A write goes out only on a live link, so a link a restart closed is known not to
    // have carried it and the write may be sent again after the reconnection.
    cmd_.checkLinkFirst = isWriteProcedure(cmd_.commandText) && !dbConnection.inTransaction();
    db::RecordsetPtr rs = cmd_.execute();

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
            const bool mayRepeat = !isWriteProcedure(cmd_.commandText) || !cmd_.error().reachedServer;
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
        rows_ = rs;
    } else {
        for (auto& p : cmd_.parameters())
            if (p.direction != db::Direction::Input) p.value = QVariant();
    }
    return usable_;
}

bool Call::runOnce()
{
    started_ = false;
    cmd_.activeConnection = &dbConnection;
    lastError.clear();
    db::RecordsetPtr rs = cmd_.execute();
    executed_ = usable_ = rs != nullptr;
    rows_ = rs ? rs : emptyRows();
    if (!rs) lastError = cmd_.error();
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

QVariant Call::field(const QString& name) const { return usable_ ? rows_->field(name) : QVariant(); }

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
    WaitCursor busy;
    if (!dbConnection.beginTrans()) {
        // A broken connection is reopened once before the save starts.
        abrir_cox();
        if (!dbConnection.beginTrans()) {
            if (connectionLost == 0) sin_cox();
            return false;
        }
    }
    const bool ok = body();
    if (!dbConnection.inTransaction()) {  // a call failed and rolled it back
        return false;
    }
    if (!ok) {
        dbConnection.rollbackTrans();
        return false;
    }
    if (!dbConnection.commitTrans()) {
        dbConnection.rollbackTrans();
        if (connectionLost == 0) sin_cox();
        return false;
    }
    return true;
}

} // namespace core
