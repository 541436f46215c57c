#include "core/login.h"

#include "core/dates.h"

#include "core/dbcall.h"
#include "core/globals.h"
#include "core/login_menus.h"
#include "core/signos.h"
#include "core/startup.h"
#include "platform/http.h"
#include "platform/settings.h"
#include "platform/ui/ui.h"

#include <QLocale>
#include <cmath>

namespace core {

namespace {
// Blanks at both ends removed (only blanks: the reply's other characters are kept).
QString trimBlanks(const QString& s)
{
    qsizetype b = 0, e = s.size();
    while (b < e && s.at(b) == u' ') ++b;
    while (e > b && s.at(e - 1) == u' ') --e;
    return s.mid(b, e - b);
}

// The value of a "key=" entry: the text up to the first ";" after the key. No value when
// the key is missing, no ";" follows it, or nothing stands between "=" and ";".
std::optional<QString> entryValue(const QString& reply, const QString& key)
{
    const qsizetype at = reply.indexOf(key);
    if (at < 0) return std::nullopt;
    const qsizetype start = at + key.size();
    const qsizetype end = reply.indexOf(QLatin1Char(';'), start);
    if (end < 0 || end == start) return std::nullopt;
    return reply.mid(start, end - start);
}

void splitRelay(const QString& value, QString& server, QString& port)
{
    const QString v = trimBlanks(value);
    if (!v.contains(QLatin1Char(','))) {
        server = v;
        port = kRelayPort;
        return;
    }
    const QStringList parts = v.split(QLatin1Char(','));
    server = parts.at(0);
    port = parts.at(1);
}
} // namespace

Relays parseDiscoveryReply(const QString& reply)
{
    Relays r;
    if (const auto v = entryValue(reply, QStringLiteral("proxy0="))) splitRelay(*v, r.server1, r.port1);
    if (const auto v = entryValue(reply, QStringLiteral("proxy1="))) splitRelay(*v, r.server2, r.port2);
    return r;
}

QString discoveryReply()
{
    for (const QString& key : {deploy::discoveryPrimary, deploy::discoverySecondary}) {
        // An empty host setting, or one that is more than a host and port, makes no request.
        const QUrl url = http::httpsUrl(settings::deployment(key), QStringLiteral("/getipx"));
        if (url.isEmpty()) continue;
        const http::Response answer = http::get(url, kDiscoveryTimeoutMs);
        if (answer.answered && answer.status == 200) {
            const QString reply = QString::fromUtf8(answer.body);
            if (!reply.isEmpty()) return reply;
        }
    }
    return QString();
}

bool connectAttempt(const QString& server, const QString& port)
{
    lastError.clear();
    serverAddress = server;
    serverPort = port;
    configureConnection(QString());  // the bootstrap login's own default database
    if (!dbConnection.open()) lastError = dbConnection.lastError();
    return dbConnection.state() != db::ObjectState::Closed && !lastError.isSet();
}

bool openLoginConnection()
{
    // Both checks always run; the saved server is tried only when both pass.
    const bool serverOk = ip_valida(cox_serv);
    const bool portOk = puerto_valido(cox_port);
    if (serverOk && portOk && connectAttempt(cox_serv, cox_port)) return true;

    const QString reply = discoveryReply();
    if (!reply.isEmpty()) {
        const Relays r = parseDiscoveryReply(reply);
        if (ip_valida(r.server1) && puerto_valido(r.port1) && connectAttempt(r.server1, r.port1)) return true;
        if (ip_valida(r.server2) && puerto_valido(r.port2) && connectAttempt(r.server2, r.port2)) return true;
    }
    // The vendor's fixed relays, without any check; an empty setting is not tried.
    for (const QString& key : {deploy::relay1, deploy::relay2}) {
        const QString host = settings::deployment(key).trimmed();
        if (!host.isEmpty() && connectAttempt(host, kRelayPort)) return true;
    }
    return false;
}

void connectionFailureEnd()
{
    // sin_cox marks the connection lost, unless a request under way holds it.
    ui::setWaitCursor(false);
    sin_cox();
}

QString banner(const QStringList& lines, int margin)
{
    QStringList all = lines;
    const qsizetype width = lines.value(0).size();
    const qsizetype left = (width - 7) / 2;
    all << QString(left, QLatin1Char(' ')) + QStringLiteral("ORVANTA") + QString(width - 7 - left, QLatin1Char(' '));
    QString out;
    for (qsizetype i = 0; i < all.size(); ++i) {
        out += QString(margin, QLatin1Char(' ')) + all[i] + QString(15, QLatin1Char(' '));
        out += i + 1 < all.size() ? QStringLiteral("\r\n\r\n") : QStringLiteral("\r\n");
    }
    return out;
}

bool versionNewer(const QString& expected, const QString& running)
{
    const QStringList a = expected.trimmed().split(QLatin1Char('.'));
    const QStringList b = running.trimmed().split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(a.size(), b.size()); ++i) {
        const QString x = a.value(i, QStringLiteral("0")).trimmed();
        const QString y = b.value(i, QStringLiteral("0")).trimmed();
        bool okX = false, okY = false;
        const qulonglong nx = x.toULongLong(&okX);
        const qulonglong ny = y.toULongLong(&okY);
        if (okX && okY) {
            if (nx != ny) return nx > ny;
        } else if (x != y) {
            return x > y;
        }
    }
    return false;
}

namespace {
// A log-in command on the one connection: no reconnection, no retry.
} // namespace

InstallationAnswer checkInstallation()
{
    InstallationAnswer a;
    databaseName.clear();
    Call c(QStringLiteral("getcox"));
    c.ret().in(QStringLiteral("p1"), db::DataType::VarChar, 15, dataCode);
    if (!c.runOnce()) return a;
    while (c.next()) {
        const QString name = c.text(QStringLiteral("name"));
        const QVariant value = c.field(QStringLiteral("value"));
        const QVariant text = value.isNull() ? QVariant() : QVariant(value.toString());
        if (name == QLatin1String("server_ip")) a.serverIp = text;
        else if (name == QLatin1String("server_port")) a.serverPort = text;
        else if (name == QLatin1String("databs")) {
            if (!value.isNull()) databaseName = value.toString();  // a null keeps what it held
        } else if (name == QLatin1String("app_numver")) a.appNumver = text;
    }
    a.code = c.returnValue();
    a.executed = true;
    return a;
}

void switchToInstallation(const InstallationAnswer& answer)
{
    // A null value cannot become the server or port: they keep the server that answered.
    if (!answer.serverIp.isNull()) serverAddress = answer.serverIp.toString();
    if (!answer.serverPort.isNull()) serverPort = answer.serverPort.toString();
    if (!dbConnection.setDefaultDatabase(databaseName)) lastError = dbConnection.lastError();
}

void prepareCommands()
{
    for (db::Command* cmd : {&messageCommand, &statusCommand, &monitorCommand}) {
        cmd->activeConnection = &dbConnection;
        cmd->commandTimeout = 0;
        cmd->commandType = db::CommandType::StoredProcedure;
    }
    heartbeatCommand.activeConnection = &dbConnection;
    heartbeatCommand.commandTimeout = 0;
    heartbeatCommand.commandType = db::CommandType::Text;
    heartbeatCommand.commandText = QStringLiteral("select getdate() as sysdate");
}

UserAnswer checkUser(const QString& user, const QString& password)
{
    UserAnswer a;
    Call c(QStringLiteral("getuvd"));
    c.ret(QStringLiteral("u0"), db::DataType::BigInt)
        .in(QStringLiteral("u1"), db::DataType::VarChar, 10, user)
        .in(QStringLiteral("u2"), db::DataType::VarChar, 10, password)
        .in(QStringLiteral("u3"), db::DataType::VarChar, 8, versionNumber + versionBuild)
        .in(QStringLiteral("u4"), db::DataType::VarChar, 15, QVariant());  // sent without a value
    if (!c.runOnce()) return a;
    while (c.next()) {
        a.names << c.text(QStringLiteral("nombre"));
        a.values << c.text(QStringLiteral("valor"));
    }
    a.code = c.returnValue();
    a.executed = true;
    return a;
}

RecentCodes rotateDataCodes(const QString& current, const RecentCodes& before)
{
    RecentCodes r = before;
    if (r.dtb1 != current) {
        if (r.dtb2 != current) r.dtb3 = r.dtb2;
        r.dtb2 = r.dtb1;
        r.dtb1 = current;
    }
    return r;
}

void saveLoginSettings(const QString& user)
{
    loginUser = user.trimmed();
    cox_serv = serverAddress;
    cox_port = serverPort;
    cox_dtbs = dataCode;
    const RecentCodes r = rotateDataCodes(cox_dtbs, {cox_dtb1, cox_dtb2, cox_dtb3});
    cox_dtb1 = r.dtb1;
    cox_dtb2 = r.dtb2;
    cox_dtb3 = r.dtb3;
    const std::pair<const char*, const QString*> saved[] = {
        {"cox_serv", &cox_serv}, {"cox_port", &cox_port}, {"cox_dtbs", &cox_dtbs}, {"cox_dtb1", &cox_dtb1},
        {"cox_dtb2", &cox_dtb2}, {"cox_dtb3", &cox_dtb3}, {"cox_user", &loginUser}};
    for (const auto& [key, value] : saved) settings::set(kSettingsApp, kSettingsSection, QString::fromLatin1(key), *value);
}

bool loadSymbols()
{
    Call c(QStringLiteral("getsim"));
    if (!c.runOnce()) return false;
    const int rows = int(c.rows().rowCount());
    if (rows == 0) return true;  // no row: the table keeps what it held
    // Entry i comes from row i; a null field leaves what the entry held.
    while (symbolCodes.size() > rows) symbolCodes.removeLast();
    while (symbolNumbers.size() > rows) symbolNumbers.removeLast();
    while (symbolNames.size() > rows) symbolNames.removeLast();
    while (symbolCodes.size() < rows) symbolCodes << 0;
    while (symbolNumbers.size() < rows) symbolNumbers << QString();
    while (symbolNames.size() < rows) symbolNames << QString();
    for (int i = 0; c.next(); ++i) {
        const QVariant code = c.field(QStringLiteral("codsim"));
        if (!code.isNull())
            if (const auto n = wholeNumber16(code.toString())) symbolCodes[i] = *n;
        const QVariant number = c.field(QStringLiteral("numero"));
        if (!number.isNull()) symbolNumbers[i] = number.toString();
        const QVariant name = c.field(QStringLiteral("nombre"));
        if (!name.isNull()) symbolNames[i] = name.toString();
    }
    return true;
}

namespace {
std::optional<double> loginNumber(const QString& text)
{
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}
} // namespace

void applyLoginValues(const QStringList& names, const QStringList& values)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString name = names[i].trimmed();
        const QString value = values.value(i).trimmed();
        if (name == QLatin1String("USERXX_MAP")) {
            lockMenu(value);
        } else if (name == QLatin1String("CODIGO_VEN")) {
            groupCode = value;
        } else if (name == QLatin1String("NOMBRE_VEN")) {
            groupName = value;
        } else if (name == QLatin1String("FECHAX_SYS")) {
            if (const auto d = readDate(value)) workDate = *d;
        } else if (name == QLatin1String("FACTOR_VEN")) {
            FACTOR_VEN = value;
        } else if (name == QLatin1String("JUGADA_SYS")) {
            // Only a positive display mode or scale is taken: the amount routines divide by them.
            if (const auto v = loginNumber(value); v && *v > 0) JUGADA_SYS = *v;
        } else if (name == QLatin1String("SYSTEM_MOD")) {
            if (const auto v = loginNumber(value); v && *v > 0) SYSTEM_MOD = *v;
        } else if (name == QLatin1String("ZORDER_SYS")) {
            if (const auto v = wholeNumber16(value)) ZORDER_SYS = *v;
        }
    }
}

} // namespace core
