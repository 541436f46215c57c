// The ODBC backend: a provider connection over the driver manager's wide (UTF-16) entry
// points. By default it talks to SQL Server through FreeTDS; another driver may be named in
// the connection properties (the tests use the SQLite driver).

#include "platform/db/provider.h"
#include "platform/db/connection.h"
#include "platform/db/linksocket.h"
#include "platform/db/ownthread.h"
#include "platform/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>

#include <QDate>
#include <QDateTime>
#include <QStringList>
#include <QTime>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <mutex>

namespace db {

namespace {

static_assert(sizeof(SQLWCHAR) == sizeof(char16_t), "the driver manager must use UTF-16 SQLWCHAR");

using WideString = std::vector<SQLWCHAR>;

// NUL-terminated UTF-16 copy of a string for the driver manager.
WideString toWide(const QString& s)
{
    WideString w(size_t(s.size()) + 1, 0);
    if (!s.isEmpty()) std::memcpy(w.data(), s.utf16(), size_t(s.size()) * sizeof(SQLWCHAR));
    return w;
}

// Copies code units as they are: fromUtf16 would drop a leading byte-order mark from data.
QString fromWide(const SQLWCHAR* p, qsizetype n)
{
    return n > 0 ? QString(reinterpret_cast<const QChar*>(p), n) : QString(QLatin1String(""));
}

// The buffer may hold the password: clear it before it is released.
void wipe(WideString& w)
{
    volatile SQLWCHAR* p = w.data();
    for (size_t i = 0; i < w.size(); ++i) p[i] = 0;
}

constexpr int kLocalError = -1;

// The bound of the check that a link still carries requests before a write goes out. A live
// link answers it in one round trip, under a second even on a slow WAN; one that has not
// answered in this long is taken as gone, as one the server closed. (The driver then cancels
// the check, and closes the link itself if even the cancel goes unanswered as long again.)
constexpr int kLinkCheckSeconds = 3;
std::atomic<int> linkCheckSeconds{kLinkCheckSeconds};

Error localError(const QString& text, const QString& sqlState = QString())
{
    return Error{kLocalError, text, sqlState, false};
}

// ---------------------------------------------------------------------------------------
// Diagnostics

struct DiagRecord {
    QString state;
    int native = 0;
    QString message;
};

std::vector<DiagRecord> readDiagnostics(SQLSMALLINT handleType, SQLHANDLE handle)
{
    std::vector<DiagRecord> out;
    if (!handle) return out;
    for (SQLSMALLINT i = 1; i <= 32; ++i) {
        SQLWCHAR state[6] = {};
        SQLINTEGER native = 0;
        std::vector<SQLWCHAR> msg(1024, 0);
        SQLSMALLINT len = 0;
        SQLRETURN rc = SQLGetDiagRecW(handleType, handle, i, state, &native, msg.data(),
                                      SQLSMALLINT(msg.size()), &len);
        if (rc == SQL_SUCCESS_WITH_INFO && len >= SQLSMALLINT(msg.size())) {
            msg.assign(size_t(len) + 1, 0);
            rc = SQLGetDiagRecW(handleType, handle, i, state, &native, msg.data(),
                                SQLSMALLINT(msg.size()), &len);
        }
        if (!SQL_SUCCEEDED(rc)) break;
        const qsizetype n = std::clamp<qsizetype>(len, 0, qsizetype(msg.size()) - 1);
        out.push_back({fromWide(state, 5), int(native), fromWide(msg.data(), n)});
    }
    return out;
}

// Drops the "[vendor][component]" prefixes so messages read as the server wrote them.
QString plainMessage(QString text)
{
    while (text.startsWith(QLatin1Char('['))) {
        const qsizetype end = text.indexOf(QLatin1Char(']'));
        if (end < 0) break;
        text.remove(0, end + 1);
    }
    return text.trimmed();
}

// FreeTDS's own numbers for a link that failed: it reports them with SQLSTATE 01000 (a
// dropped connection reads as "Unexpected EOF from the server", 20017) or 08S01.
bool isLinkNative(int native)
{
    switch (native) {
    case 20002: case 20004: case 20006: case 20008: case 20009: case 20017: case 20056:
        return true;
    default:
        return false;
    }
}

// Builds the recorded error from the diagnostics of a failed call. Warnings (class 01) only
// lead when nothing else was reported; those with a number (FreeTDS puts the reason of a
// failed connection there) follow the errors, plain PRINT output does not.
Error diagnosticError(SQLSMALLINT handleType, SQLHANDLE handle, bool reachedServer,
                      const QString& fallback, const QString& secret = QString())
{
    const auto records = readDiagnostics(handleType, handle);
    const DiagRecord* primary = nullptr;
    QStringList texts;
    QStringList notes;
    for (const auto& r : records) {
        const QString m = plainMessage(r.message);
        if (r.state.startsWith(QLatin1String("01"))) {
            if (r.native != 0 && !m.isEmpty() && !notes.contains(m)) notes << m;
            continue;
        }
        if (!primary) primary = &r;
        if (!m.isEmpty() && !texts.contains(m)) texts << m;
    }
    if (!primary && !records.empty()) primary = &records.front();
    for (const QString& m : notes)
        if (!texts.contains(m)) texts << m;
    if (texts.isEmpty() && primary) texts << plainMessage(primary->message);
    Error e;
    e.reachedServer = reachedServer;
    e.number = primary && primary->native != 0 ? primary->native : kLocalError;
    e.sqlState = primary ? primary->state : QString();
    // A broken link is a communication link failure, whatever record FreeTDS put it in.
    for (const auto& r : records) {
        if (isLinkNative(r.native) || r.state == QLatin1String("08S01")) {
            e.sqlState = QStringLiteral("08S01");
            if (isLinkNative(r.native)) e.number = r.native;
            break;
        }
    }
    e.text = texts.join(QLatin1Char('\n'));
    if (e.text.isEmpty()) e.text = fallback;
    // A driver has no reason to echo the password, but it must never reach a message.
    if (secret.size() >= 3) e.text.replace(secret, QStringLiteral("****"));
    return e;
}

// States that ODBC assigns to faults found on the client before a request is sent.
bool isClientSideState(const QString& state)
{
    static const QStringList kStates = {
        QStringLiteral("HY009"), QStringLiteral("HY010"), QStringLiteral("HY024"),
        QStringLiteral("HY090"), QStringLiteral("HY104"), QStringLiteral("HY105"),
        QStringLiteral("HYC00"),
    };
    return state.startsWith(QLatin1String("07")) || state.startsWith(QLatin1String("IM"))
        || kStates.contains(state);
}

// ---------------------------------------------------------------------------------------
// Validation of the values that go into the connection string and into call escapes

bool hasControl(const QString& s)
{
    for (QChar c : s)
        if (c.unicode() < 0x20 || (c.unicode() >= 0x7f && c.unicode() <= 0x9f)) return true;
    return false;
}

bool isAsciiAlnum(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9');
}

bool validHost(const QString& s)
{
    if (s.isEmpty() || s.size() > 255) return false;
    for (QChar c : s)
        if (!isAsciiAlnum(c) && c != QLatin1Char('.') && c != QLatin1Char('-') && c != QLatin1Char(':'))
            return false;
    return true;
}

bool validPort(const QString& s)
{
    if (s.isEmpty() || s.size() > 5) return false;
    for (QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
    const int v = s.toInt();
    return v >= 1 && v <= 65535;
}

// A database name as SQL Server accepts it undelimited (plus digits first).
bool validCatalog(const QString& s)
{
    if (s.isEmpty() || s.size() > 128) return false;
    for (QChar c : s)
        if (!c.isLetter() && !c.isDigit() && c != QLatin1Char('_') && c != QLatin1Char('$')
            && c != QLatin1Char('#') && c != QLatin1Char('@'))
            return false;
    return true;
}

// A procedure name, optionally with its schema.
bool validProcedureName(const QString& s)
{
    const QStringList parts = s.split(QLatin1Char('.'));
    if (parts.size() > 2) return false;
    for (const QString& p : parts) {
        if (p.isEmpty() || p.size() > 128) return false;
        for (QChar c : p)
            if (!c.isLetter() && !c.isDigit() && c != QLatin1Char('_')) return false;
    }
    return true;
}

bool validText(const QString& s, int maxLength) { return s.size() <= maxLength && !hasControl(s); }

QString braced(QString v)
{
    v.replace(QLatin1Char('}'), QStringLiteral("}}"));
    return QLatin1Char('{') + v + QLatin1Char('}');
}

// Some drivers (SQLite's) read values up to the next ';' and keep braces as part of them:
// a value is braced only when it could not be written plainly.
QString bracedIfNeeded(const QString& v)
{
    const bool plain = !v.contains(QLatin1Char(';')) && !v.contains(QLatin1Char('{'))
        && !v.contains(QLatin1Char('}')) && v.trimmed().size() == v.size();
    return plain ? v : braced(v);
}

const QString kTlsStageHint = QStringLiteral(
    "The server answered, but the connection broke off before the log-in. With encryption required, either "
    "the server's certificate could not be verified (its chain against the CA file named by db_ca_file, or "
    "the system's CA store; the server address against the certificate's host names), or the server offers "
    "no encryption.");

// Set by test hooks only.
bool plainConnections = false;
bool blocksWithAnyDriver = false;
// The TDS version the connections ask for: the newest FreeTDS speaks.
const QString kNewestTds = QStringLiteral("7.4");
QString tdsVersion = kNewestTds;

// What the fetches did, for tests to see which way a result set was read.
struct FetchCounters {
    std::atomic<qint64> blockSets{0}, blockRows{0}, blocks{0}, rowSets{0}, rowRows{0};
} fetchCounters;

// The section of the driver's configuration file that names the server.
constexpr const char* kConfigSection = "plexa";

// Builds the connection string, or returns false with `err` set when a value is not valid.
bool buildConnectionString(const ConnectionProperties& p, QString& out, Error& err)
{
    auto refuse = [&](const QString& what) {
        err = localError(QStringLiteral("The connection property %1 is not valid.").arg(what),
                         QStringLiteral("08001"));
        return false;
    };
    if (!p.driver.isEmpty()) {
        if (!validText(p.driver, 256)) return refuse(QStringLiteral("'Driver'"));
        if (!validText(p.initialCatalog, 4096)) return refuse(QStringLiteral("'Initial Catalog'"));
        out = QStringLiteral("DRIVER=%1;DATABASE=%2").arg(braced(p.driver), bracedIfNeeded(p.initialCatalog));
        return true;
    }
    if (!validHost(p.server)) return refuse(QStringLiteral("'Data Source' (server)"));
    // A data source without a port means SQL Server's standard one.
    const QString port = p.port.isEmpty() ? QStringLiteral("1433") : p.port;
    if (!validPort(port)) return refuse(QStringLiteral("'Data Source' (port)"));
    if (!p.initialCatalog.isEmpty() && !validCatalog(p.initialCatalog))
        return refuse(QStringLiteral("'Initial Catalog'"));
    if (!validText(p.userId, 128)) return refuse(QStringLiteral("'User ID'"));
    if (p.password.size() > 128 || p.password.contains(QChar(0)))
        return refuse(QStringLiteral("'Password'"));
    if (!validText(p.applicationName, 128)) return refuse(QStringLiteral("'Application Name'"));
    if (!validText(p.workstationId, 128)) return refuse(QStringLiteral("'Workstation ID'"));
    if (!plainConnections && !isRequiredEncryption(p.encryption)) return refuse(QStringLiteral("'Encryption'"));

    // The server and port are named in the driver's configuration section (with how its
    // certificate is checked): FreeTDS reads no configuration for a plain SERVER.
    QString s = QStringLiteral("DRIVER={FreeTDS};SERVERNAME=") + QLatin1String(kConfigSection)
        + QStringLiteral(";UID=") + braced(p.userId)
        + QStringLiteral(";PWD=") + braced(p.password);
    if (!p.initialCatalog.isEmpty()) s += QStringLiteral(";DATABASE=") + braced(p.initialCatalog);
    if (!p.applicationName.isEmpty()) s += QStringLiteral(";APP=") + braced(p.applicationName);
    if (!p.workstationId.isEmpty()) s += QStringLiteral(";WSID=") + braced(p.workstationId);
    s += QStringLiteral(";TDS_Version=") + tdsVersion;
    // Long texts in results travel whole (the driver's default cuts them at 64 KB).
    s += QStringLiteral(";TextSize=2147483647");
    // FreeTDS takes this one literally, braces included: it is one of the known modes.
    s += QStringLiteral(";Encryption=") + (plainConnections ? QStringLiteral("off") : p.encryption);
    out = s;
    return true;
}

// How FreeTDS checks the server's certificate: a configuration file of the program's own,
// named by FREETDSCONF, with the CA the certificate must chain to (the system's store, or
// the operator's CA file) and the check of the host name against the certificate.
bool writeTlsConfig(const ConnectionProperties& p, Error& err)
{
    const QString ca = p.caFile.trimmed();
    if (!ca.isEmpty() && (hasControl(ca) || !QFileInfo(ca).isFile() || !QFileInfo(ca).isReadable())) {
        err = localError(QStringLiteral("The CA file '%1' (db_ca_file) cannot be read.").arg(hasControl(ca) ? QString() : ca),
                         QStringLiteral("08001"));
        return false;
    }
    const QString path = QDir(settings::folder()).filePath(QStringLiteral("freetds.conf"));
    QDir().mkpath(settings::folder());
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly)) {
        err = localError(QStringLiteral("The driver's configuration %1 cannot be written.").arg(path), QStringLiteral("08001"));
        return false;
    }
    // Host and port were validated with the connection string.
    const QString text = QStringLiteral("[%1]\n\thost = %2\n\tport = %3\n\tca file = %4\n\tcheck certificate hostname = yes\n")
                             .arg(QLatin1String(kConfigSection), p.server.trimmed(),
                                  p.port.isEmpty() ? QStringLiteral("1433") : p.port,
                                  ca.isEmpty() ? QStringLiteral("system") : QFileInfo(ca).absoluteFilePath());
    f.write(text.toUtf8());
    if (!f.commit()) {
        err = localError(QStringLiteral("The driver's configuration %1 cannot be written.").arg(path), QStringLiteral("08001"));
        return false;
    }
    qputenv("FREETDSCONF", QFile::encodeName(path));
    return true;
}

// ---------------------------------------------------------------------------------------
// Statements

// Frees the statement handle on every path out of an execution.
class Statement {
public:
    ~Statement() { if (h) SQLFreeHandle(SQL_HANDLE_STMT, h); }
    SQLHSTMT h = SQL_NULL_HSTMT;
};

// A test's watcher of the statements under way (test::watchStatements); null as the program
// runs. A statement is told to the watcher it started with, from its allocation until just
// before its handle is freed.
std::atomic<test::StatementWatcher> statementWatcher{nullptr};

// Storage of one bound parameter; it must not move between binding and the last result.
struct BoundParam {
    WideString text;
    SQLINTEGER i32 = 0;
    SQLBIGINT i64 = 0;
    SQLCHAR u8 = 0;
    SQLDOUBLE f64 = 0;
    SQLREAL f32 = 0;
    SQL_TIMESTAMP_STRUCT ts{};
    SQLLEN ind = 0;
};

// Text outputs without a declared size get room for a long text; a longer answer is an
// error, never cut silently.
constexpr int kDefaultTextOutput = 1 << 20;
// Texts longer than this travel as long texts (nvarchar(max)): FreeTDS cuts a wide varchar
// parameter to 4000 characters.
constexpr qsizetype kShortTextLimit = 4000;

bool toTimestamp(const QVariant& v, SQL_TIMESTAMP_STRUCT& ts)
{
    // The server's datetime has no zone: the value's own date and time go as they are.
    QDate d;
    QTime t(0, 0);
    if (v.typeId() == QMetaType::QDateTime) {
        const QDateTime dt = v.toDateTime();
        d = dt.date();
        t = dt.time();
    } else if (v.typeId() == QMetaType::QDate) {
        d = v.toDate();
    } else {
        return false;
    }
    if (!d.isValid() || !t.isValid() || d.year() < 1 || d.year() > 9999) return false;
    ts.year = SQLSMALLINT(d.year());
    ts.month = SQLUSMALLINT(d.month());
    ts.day = SQLUSMALLINT(d.day());
    ts.hour = SQLUSMALLINT(t.hour());
    ts.minute = SQLUSMALLINT(t.minute());
    ts.second = SQLUSMALLINT(t.second());
    ts.fraction = SQLUINTEGER(t.msec()) * 1000000u;
    return true;
}

QVariant fromTimestamp(const SQL_TIMESTAMP_STRUCT& ts)
{
    const QDate d(ts.year, ts.month, ts.day);
    const int ms = qMin(999, int((ts.fraction + 500000u) / 1000000u));
    const QTime t(ts.hour, ts.minute, ts.second, ms);
    // A value the calendar cannot hold (a zero date) reads as no value.
    if (!d.isValid() || !t.isValid()) return QVariant();
    return dateTimeValue(d, t);
}

// Binds one parameter at `position` (1-based). Returns false with `err` set when the value
// cannot be represented or the driver refuses the binding.
bool bindParameter(SQLHSTMT stmt, SQLUSMALLINT position, const Parameter& p, BoundParam& b, Error& err)
{
    const bool in = p.direction == Direction::Input || p.direction == Direction::InputOutput;
    const bool isNull = in && (p.value.isNull() || !p.value.isValid());
    const SQLSMALLINT io = p.direction == Direction::Input         ? SQL_PARAM_INPUT
                         : p.direction == Direction::InputOutput ? SQL_PARAM_INPUT_OUTPUT
                                                                  : SQL_PARAM_OUTPUT;
    auto refuse = [&](const QString& why, const char* state = "22018") {
        err = localError(QStringLiteral("Parameter %1 (%2): %3.")
                             .arg(position).arg(p.name.isEmpty() ? typeName(p.type) : p.name, why),
                         QLatin1String(state));
        return false;
    };

    SQLSMALLINT cType = 0;
    SQLSMALLINT sqlType = 0;
    SQLULEN columnSize = 0;
    SQLSMALLINT digits = 0;
    SQLPOINTER value = nullptr;
    SQLLEN bufferLength = 0;
    b.ind = 0;

    bool ok = true;
    switch (p.type) {
    case DataType::Char:
    case DataType::VarChar: {
        QString s;
        if (in && !isNull) {
            if (!p.value.canConvert<QString>()) return refuse(QStringLiteral("value cannot be converted to text"));
            s = p.value.toString();
        }
        const qsizetype room = std::max<qsizetype>({qsizetype(p.size), s.size(), 1});
        const qsizetype capacity = io == SQL_PARAM_INPUT ? s.size()
                                 : (p.size > 0 ? room : qMax<qsizetype>(room, kDefaultTextOutput));
        if (io != SQL_PARAM_INPUT && capacity > kDefaultTextOutput)
            return refuse(QStringLiteral("the declared size is too large"), "HY104");
        b.text.assign(size_t(capacity) + 1, 0);
        if (!s.isEmpty()) std::memcpy(b.text.data(), s.utf16(), size_t(s.size()) * sizeof(SQLWCHAR));
        cType = SQL_C_WCHAR;
        columnSize = SQLULEN(io == SQL_PARAM_INPUT ? room : capacity);
        sqlType = qsizetype(columnSize) > kShortTextLimit ? SQL_WLONGVARCHAR
                : p.type == DataType::Char                ? SQL_WCHAR
                                                          : SQL_WVARCHAR;
        value = b.text.data();
        bufferLength = SQLLEN(b.text.size() * sizeof(SQLWCHAR));
        b.ind = SQLLEN(s.size() * sizeof(SQLWCHAR));
        break;
    }
    case DataType::TinyInt:
    case DataType::Integer:
    case DataType::BigInt: {
        qlonglong v = 0;
        if (in && !isNull) {
            v = p.value.toLongLong(&ok);
            if (!ok) return refuse(QStringLiteral("value is not an integer"));
        }
        if (p.type == DataType::TinyInt) {
            if (v < 0 || v > 255) return refuse(QStringLiteral("value is out of range"), "22003");
            b.u8 = SQLCHAR(v);
            cType = SQL_C_UTINYINT;
            sqlType = SQL_TINYINT;
            columnSize = 3;
            value = &b.u8;
        } else if (p.type == DataType::Integer) {
            if (v < std::numeric_limits<SQLINTEGER>::min() || v > std::numeric_limits<SQLINTEGER>::max())
                return refuse(QStringLiteral("value is out of range"), "22003");
            b.i32 = SQLINTEGER(v);
            cType = SQL_C_SLONG;
            sqlType = SQL_INTEGER;
            columnSize = 10;
            value = &b.i32;
        } else {
            b.i64 = SQLBIGINT(v);
            cType = SQL_C_SBIGINT;
            sqlType = SQL_BIGINT;
            columnSize = 19;
            value = &b.i64;
        }
        break;
    }
    case DataType::Single:
    case DataType::Double: {
        double d = 0;
        if (in && !isNull) {
            d = p.value.toDouble(&ok);
            if (!ok || !std::isfinite(d)) return refuse(QStringLiteral("value is not a number"));
        }
        if (p.type == DataType::Single) {
            if (std::fabs(d) > double(std::numeric_limits<float>::max()))
                return refuse(QStringLiteral("value is out of range"), "22003");
            b.f32 = SQLREAL(d);
            cType = SQL_C_FLOAT;
            sqlType = SQL_REAL;
            columnSize = 7;
            value = &b.f32;
        } else {
            b.f64 = d;
            cType = SQL_C_DOUBLE;
            sqlType = SQL_DOUBLE;
            columnSize = 15;
            value = &b.f64;
        }
        break;
    }
    case DataType::Date:
        if (in && !isNull && !toTimestamp(p.value, b.ts))
            return refuse(QStringLiteral("value is not a valid date"), "22007");
        cType = SQL_C_TYPE_TIMESTAMP;
        sqlType = SQL_TYPE_TIMESTAMP;
        columnSize = 23;
        digits = 3;
        value = &b.ts;
        break;
    default:
        return refuse(QStringLiteral("the type cannot be bound"), "HY004");
    }
    // An output the driver never fills (a server that sends no return status) reads Null.
    if (isNull || io == SQL_PARAM_OUTPUT) b.ind = SQL_NULL_DATA;

    const SQLRETURN rc = SQLBindParameter(stmt, position, io, cType, sqlType, columnSize, digits,
                                          value, bufferLength, &b.ind);
    if (!SQL_SUCCEEDED(rc)) {
        err = diagnosticError(SQL_HANDLE_STMT, stmt, false,
                              QStringLiteral("Parameter %1 could not be bound.").arg(position));
        return false;
    }
    return true;
}

QVariant outputValue(const Parameter& p, const BoundParam& b)
{
    if (b.ind == SQL_NULL_DATA) return QVariant();
    switch (p.type) {
    case DataType::Char:
    case DataType::VarChar: {
        const qsizetype room = qsizetype(b.text.size()) - 1;
        const qsizetype n = b.ind == SQL_NO_TOTAL ? room
                                                  : qMin<qsizetype>(room, qsizetype(b.ind / SQLLEN(sizeof(SQLWCHAR))));
        return fromWide(b.text.data(), n);
    }
    case DataType::TinyInt: return int(b.u8);
    case DataType::Integer: return int(b.i32);
    case DataType::BigInt: return qlonglong(b.i64);
    case DataType::Single: return double(b.f32);
    case DataType::Double: return double(b.f64);
    case DataType::Date: return fromTimestamp(b.ts);
    }
    return QVariant();
}

struct ColumnInfo {
    QString name;
    SQLSMALLINT type = 0;
    SQLULEN size = 0;
    SQLSMALLINT digits = 0;
};

bool describeColumns(SQLHSTMT stmt, SQLSMALLINT count, std::vector<ColumnInfo>& cols, Error& err)
{
    cols.clear();
    cols.reserve(size_t(count));
    for (SQLUSMALLINT i = 1; i <= SQLUSMALLINT(count); ++i) {
        std::vector<SQLWCHAR> name(256, 0);
        SQLSMALLINT len = 0;
        ColumnInfo c;
        SQLSMALLINT nullable = 0;
        SQLRETURN rc = SQLDescribeColW(stmt, i, name.data(), SQLSMALLINT(name.size()), &len, &c.type,
                                       &c.size, &c.digits, &nullable);
        if (SQL_SUCCEEDED(rc) && len >= SQLSMALLINT(name.size())) {
            name.assign(size_t(len) + 1, 0);
            rc = SQLDescribeColW(stmt, i, name.data(), SQLSMALLINT(name.size()), &len, &c.type,
                                 &c.size, &c.digits, &nullable);
        }
        if (!SQL_SUCCEEDED(rc)) {
            err = diagnosticError(SQL_HANDLE_STMT, stmt, true, QStringLiteral("The result could not be read."));
            return false;
        }
        c.name = fromWide(name.data(), std::clamp<qsizetype>(len, 0, qsizetype(name.size()) - 1));
        cols.push_back(c);
    }
    return true;
}

// Reads a character or binary value that may need several calls.
template <typename Unit>
bool readLong(SQLHSTMT stmt, SQLUSMALLINT column, SQLSMALLINT cType, std::vector<Unit>& data, bool& isNull)
{
    constexpr SQLLEN kChunk = 4096;
    const SQLLEN terminator = cType == SQL_C_BINARY ? 0 : SQLLEN(sizeof(SQLWCHAR));
    std::vector<char> buffer(static_cast<size_t>(kChunk));
    data.clear();
    isNull = false;
    for (;;) {
        SQLLEN ind = 0;
        const SQLRETURN rc = SQLGetData(stmt, column, cType, buffer.data(), kChunk, &ind);
        if (rc == SQL_NO_DATA) return true;
        if (!SQL_SUCCEEDED(rc)) return false;
        if (ind == SQL_NULL_DATA) {
            isNull = true;
            return true;
        }
        const SQLLEN room = kChunk - terminator;
        const bool full = ind == SQL_NO_TOTAL || ind > room;
        const SQLLEN bytes = full ? room - room % SQLLEN(sizeof(Unit)) : ind;
        const size_t units = size_t(bytes) / sizeof(Unit);
        if (units > 0) {
            const size_t old = data.size();
            data.resize(old + units);
            std::memcpy(data.data() + old, buffer.data(), units * sizeof(Unit));
        }
        if (rc == SQL_SUCCESS || !full) return true;
    }
}

// A decimal's text as the driver wrote it: whole numbers that fit as integers, the rest as
// exact text with the column's scale ("-0.50", "12345678901.12345678").
QVariant exactDecimal(QString t, int scale)
{
    const bool negative = t.startsWith(QLatin1Char('-'));
    if (negative || t.startsWith(QLatin1Char('+'))) t.remove(0, 1);
    if (t.startsWith(QLatin1Char('.'))) t.prepend(QLatin1Char('0'));
    qsizetype dot = t.indexOf(QLatin1Char('.'));
    if (scale > 0) {
        if (dot < 0) {
            t += QLatin1Char('.');
            dot = t.size() - 1;
        }
        while (t.size() - dot - 1 < scale) t += QLatin1Char('0');
    }
    if (scale <= 0) {
        bool ok = false;
        const qlonglong v = (negative ? QLatin1Char('-') + t : t).toLongLong(&ok);
        if (ok) return v;
    }
    bool zero = true;
    for (QChar ch : t)
        if (ch != QLatin1Char('0') && ch != QLatin1Char('.')) zero = false;
    return negative && !zero ? QLatin1Char('-') + t : t;
}

// How one column's values are read: the C type and the bytes a value takes in a buffer.
// Zero bytes: the value has no bound size (a long text, an unknown type) and is read in
// pieces with SQLGetData.
struct CellBuffer {
    SQLSMALLINT cType = SQL_C_WCHAR;
    SQLLEN bytes = 0;
};

constexpr SQLULEN kBoundTextChars = 4000;   // nvarchar(4000) and shorter
constexpr SQLULEN kBoundBinaryBytes = 8000; // varbinary(8000) and shorter
constexpr SQLLEN kDecimalTextBytes = 64;    // 38 digits, sign, point and terminator fit

CellBuffer cellBuffer(const ColumnInfo& c)
{
    switch (c.type) {
    case SQL_BIT:
    case SQL_TINYINT:
    case SQL_SMALLINT:
    case SQL_INTEGER:
    case SQL_BIGINT:
        return {SQL_C_SBIGINT, SQLLEN(sizeof(SQLBIGINT))};
    case SQL_DECIMAL:
    case SQL_NUMERIC:
        // Exact, never through a double: read as text.
        return {SQL_C_CHAR, kDecimalTextBytes};
    case SQL_REAL:
    case SQL_FLOAT:
    case SQL_DOUBLE:
        return {SQL_C_DOUBLE, SQLLEN(sizeof(SQLDOUBLE))};
    case SQL_TYPE_DATE:
    case SQL_TYPE_TIMESTAMP:
    case SQL_DATETIME:
        return {SQL_C_TYPE_TIMESTAMP, SQLLEN(sizeof(SQL_TIMESTAMP_STRUCT))};
    case SQL_TYPE_TIME:
        return {SQL_C_TYPE_TIME, SQLLEN(sizeof(SQL_TIME_STRUCT))};
    case SQL_BINARY:
    case SQL_VARBINARY:
        return {SQL_C_BINARY, c.size > 0 && c.size <= kBoundBinaryBytes ? SQLLEN(c.size) : 0};
    case SQL_LONGVARBINARY:
        return {SQL_C_BINARY, 0};
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
        return {SQL_C_WCHAR, c.size > 0 && c.size <= kBoundTextChars ? SQLLEN((c.size + 1) * sizeof(SQLWCHAR)) : 0};
    default:
        return {SQL_C_WCHAR, 0};
    }
}

// Hands the program's value of one cell the driver wrote into a buffer to `put`: integers as
// int where they fit (bigint columns always as 64-bit), decimals as exactDecimal, texts as
// they came (a QString), Null as a null QVariant. `put` takes an int, a qlonglong, a double,
// a QString or a QVariant, so that a value can be made where it is kept.
template <typename Put>
void decodeCell(const ColumnInfo& c, SQLSMALLINT cType, const char* p, SQLLEN ind, Put&& put)
{
    if (ind == SQL_NULL_DATA) return put(QVariant());
    switch (cType) {
    case SQL_C_SBIGINT: {
        SQLBIGINT v = 0;
        std::memcpy(&v, p, sizeof v);
        if (c.type != SQL_BIGINT && v >= std::numeric_limits<int>::min() && v <= std::numeric_limits<int>::max())
            return put(int(v));
        return put(qlonglong(v));
    }
    case SQL_C_CHAR: {
        const qsizetype n = ind == SQL_NO_TOTAL ? qsizetype(std::strlen(p)) : qMin<qsizetype>(ind, kDecimalTextBytes - 1);
        return put(exactDecimal(QString::fromLatin1(p, n).trimmed(), c.digits));
    }
    case SQL_C_DOUBLE: {
        SQLDOUBLE v = 0;
        std::memcpy(&v, p, sizeof v);
        return put(double(v));
    }
    case SQL_C_TYPE_TIMESTAMP: {
        SQL_TIMESTAMP_STRUCT ts{};
        std::memcpy(&ts, p, sizeof ts);
        return put(fromTimestamp(ts));
    }
    case SQL_C_TYPE_TIME: {
        SQL_TIME_STRUCT t{};
        std::memcpy(&t, p, sizeof t);
        return put(QVariant(QTime(t.hour, t.minute, t.second)));
    }
    case SQL_C_BINARY:
        return put(QVariant(QByteArray(p, qsizetype(ind))));
    default:
        return put(fromWide(reinterpret_cast<const SQLWCHAR*>(p), qsizetype(ind / SQLLEN(sizeof(SQLWCHAR)))));
    }
}

QVariant cellValue(const ColumnInfo& c, SQLSMALLINT cType, const char* p, SQLLEN ind)
{
    QVariant out;
    decodeCell(c, cType, p, ind, [&out](auto&& v) { out = QVariant(std::forward<decltype(v)>(v)); });
    return out;
}

// Reads one field of the current row into the type the program expects.
bool readField(SQLHSTMT stmt, SQLUSMALLINT column, const ColumnInfo& c, QVariant& out)
{
    const CellBuffer cell = cellBuffer(c);
    if (cell.cType == SQL_C_BINARY || cell.cType == SQL_C_WCHAR) {
        // Whole, however long: the declared size is not trusted here.
        if (cell.cType == SQL_C_BINARY) {
            std::vector<char> bytes;
            bool isNull = false;
            if (!readLong(stmt, column, SQL_C_BINARY, bytes, isNull)) return false;
            out = isNull ? QVariant() : QVariant(QByteArray(bytes.data(), qsizetype(bytes.size())));
        } else {
            std::vector<SQLWCHAR> text;
            bool isNull = false;
            if (!readLong(stmt, column, SQL_C_WCHAR, text, isNull)) return false;
            out = isNull ? QVariant() : QVariant(fromWide(text.data(), qsizetype(text.size())));
        }
        return true;
    }
    alignas(8) char buffer[kDecimalTextBytes] = {};
    SQLLEN ind = 0;
    if (!SQL_SUCCEEDED(SQLGetData(stmt, column, cell.cType, buffer, cell.bytes, &ind))) return false;
    out = cellValue(c, cell.cType, buffer, ind);
    return true;
}

// Rows a block holds: at most kOdbcBlockRows, fewer when the row's buffers are wide, so one
// block's buffers stay near kBlockBytes.
constexpr SQLLEN kBlockBytes = 8 * 1024 * 1024;

// The statement's bound columns and row array, undone when the result set has been read
// (the next result set describes its own columns).
class BlockBinding {
public:
    BlockBinding(SQLHSTMT stmt) : stmt_(stmt) {}
    ~BlockBinding()
    {
        SQLFreeStmt(stmt_, SQL_UNBIND);
        SQLSetStmtAttrW(stmt_, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), 0);
        SQLSetStmtAttrW(stmt_, SQL_ATTR_ROW_STATUS_PTR, nullptr, 0);
        SQLSetStmtAttrW(stmt_, SQL_ATTR_ROWS_FETCHED_PTR, nullptr, 0);
    }
    BlockBinding(const BlockBinding&) = delete;
    BlockBinding& operator=(const BlockBinding&) = delete;

private:
    SQLHSTMT stmt_;
};

// The memory a block fetch binds its columns to. The connection keeps it for its next block
// fetch: a large answer then writes into pages it has written before, instead of taking fresh
// ones from the system (and faulting each in) on every call.
class BlockStorage {
public:
    // At least `bytes` of storage, aligned for any value a column is bound to; what it held
    // before is not kept.
    char* take(size_t bytes)
    {
        if (bytes > size_) {
            data_.reset();
            data_.reset(new char[bytes]);
            size_ = bytes;
        }
        return data_.get();
    }
    void release()
    {
        data_.reset();
        size_ = 0;
    }

private:
    std::unique_ptr<char[]> data_;  // new[] aligns it for any fundamental type
    size_t size_ = 0;
};

struct BoundColumn {
    CellBuffer cell;
    char* values = nullptr;
    SQLLEN* indicators = nullptr;
};

// Reads a result set whose every column has a bounded size a block of rows at a time,
// each column bound once to an array of the block's values in `storage`.
bool fetchBlocks(SQLHSTMT stmt, const std::vector<ColumnInfo>& cols, const std::vector<CellBuffer>& cells,
                 BlockStorage& storage, Recordset& rs, Error& err)
{
    SQLLEN rowBytes = 0;
    for (const auto& cell : cells) rowBytes += cell.bytes + SQLLEN(sizeof(SQLLEN));
    const SQLULEN rows = std::clamp<SQLULEN>(SQLULEN(kBlockBytes / qMax<SQLLEN>(rowBytes, 1)), 1, kOdbcBlockRows);

    BlockBinding binding(stmt);
    std::vector<BoundColumn> bound(cols.size());
    std::vector<SQLUSMALLINT> status(rows, SQL_ROW_NOROW);
    SQLULEN fetched = 0;
    auto failed = [&](const QString& what) {
        err = diagnosticError(SQL_HANDLE_STMT, stmt, true, what);
        return false;
    };
    if (!SQL_SUCCEEDED(SQLSetStmtAttrW(stmt, SQL_ATTR_ROW_BIND_TYPE, reinterpret_cast<SQLPOINTER>(SQLULEN(SQL_BIND_BY_COLUMN)), 0))
        || !SQL_SUCCEEDED(SQLSetStmtAttrW(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(rows), 0))
        || !SQL_SUCCEEDED(SQLSetStmtAttrW(stmt, SQL_ATTR_ROW_STATUS_PTR, status.data(), 0))
        || !SQL_SUCCEEDED(SQLSetStmtAttrW(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0)))
        return failed(QStringLiteral("The result could not be read."));
    // Each column's values, then its indicators, each array starting on an aligned offset.
    constexpr size_t align = alignof(std::max_align_t);
    auto aligned = [](size_t n) { return (n + align - 1) / align * align; };
    size_t total = 0;
    for (const auto& cell : cells) total += aligned(size_t(cell.bytes) * rows) + aligned(sizeof(SQLLEN) * rows);
    char* next = storage.take(total);
    for (size_t i = 0; i < cols.size(); ++i) {
        BoundColumn& b = bound[i];
        b.cell = cells[i];
        b.values = next;
        next += aligned(size_t(b.cell.bytes) * rows);
        b.indicators = reinterpret_cast<SQLLEN*>(next);
        next += aligned(sizeof(SQLLEN) * rows);
        if (!SQL_SUCCEEDED(SQLBindCol(stmt, SQLUSMALLINT(i + 1), b.cell.cType, b.values, b.cell.bytes, b.indicators)))
            return failed(QStringLiteral("The result could not be read."));
    }

    for (;;) {
        fetched = 0;
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA) return true;
        if (!SQL_SUCCEEDED(rc)) return failed(QStringLiteral("Reading a row failed."));
        fetchCounters.blocks += fetched > 0 ? 1 : 0;
        fetchCounters.blockRows += qint64(fetched);
        for (SQLULEN r = 0; r < fetched; ++r) {
            if (status[r] == SQL_ROW_ERROR) return failed(QStringLiteral("Reading a row failed."));
            for (size_t i = 0; i < bound.size(); ++i) {
                const BoundColumn& b = bound[i];
                const SQLLEN ind = b.indicators[r];
                const char* value = b.values + size_t(b.cell.bytes) * r;
                // A server never sends more than a column declares; a driver that did would
                // cut the value, and a cut value is never taken for the whole one.
                const SQLLEN room = b.cell.cType == SQL_C_WCHAR ? b.cell.bytes - SQLLEN(sizeof(SQLWCHAR)) : b.cell.bytes;
                if (ind != SQL_NULL_DATA && (b.cell.cType == SQL_C_WCHAR || b.cell.cType == SQL_C_BINARY)
                    && (ind == SQL_NO_TOTAL || ind > room)) {
                    err = Error{kLocalError, QStringLiteral("The field '%1' is longer than its column declares.").arg(cols[i].name),
                                QStringLiteral("01004"), true};
                    return false;
                }
                decodeCell(cols[i], b.cell.cType, value, ind, [&rs](auto&& v) { rs.appendCell(std::forward<decltype(v)>(v)); });
            }
        }
    }
}

// Reads one result set. With `blocks` (the storage to bind), a result set whose columns all
// have a bounded size is read a block at a time; any other is read a row at a time, each
// value whole with SQLGetData (bound columns and SQLGetData cannot be mixed in a block of
// rows).
bool fetchResult(SQLHSTMT stmt, SQLSMALLINT columnCount, BlockStorage* blocks, std::vector<RecordsetPtr>& results,
                 Error& err)
{
    std::vector<ColumnInfo> cols;
    if (!describeColumns(stmt, columnCount, cols, err)) return false;
    QStringList names;
    names.reserve(qsizetype(cols.size()));
    for (const auto& c : cols) names << c.name;
    auto rs = std::make_shared<Recordset>(names);

    std::vector<CellBuffer> cells;
    cells.reserve(cols.size());
    for (const auto& c : cols) cells.push_back(cellBuffer(c));
    if (blocks && std::all_of(cells.begin(), cells.end(), [](const CellBuffer& b) { return b.bytes > 0; })) {
        if (!fetchBlocks(stmt, cols, cells, *blocks, *rs, err)) return false;
        ++fetchCounters.blockSets;
        results.push_back(std::move(rs));
        return true;
    }

    for (;;) {
        const SQLRETURN rc = SQLFetch(stmt);
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) {
            err = diagnosticError(SQL_HANDLE_STMT, stmt, true, QStringLiteral("Reading a row failed."));
            return false;
        }
        std::vector<QVariant> row(cols.size());
        for (size_t i = 0; i < cols.size(); ++i) {
            if (!readField(stmt, SQLUSMALLINT(i + 1), cols[i], row[i])) {
                err = diagnosticError(SQL_HANDLE_STMT, stmt, true,
                                      QStringLiteral("Reading the field '%1' failed.").arg(cols[i].name));
                return false;
            }
        }
        rs->addRow(std::move(row));
    }
    ++fetchCounters.rowSets;
    fetchCounters.rowRows += qint64(rs->rowCount());
    results.push_back(std::move(rs));
    return true;
}

// ---------------------------------------------------------------------------------------

class OdbcConnection final : public ProviderConnection {
public:
    ~OdbcConnection() override { close(); }

    bool open(const ConnectionProperties& props, Error& err) override;
    void close() override;
    bool isOpen() const override { return connected_; }
    bool setCatalog(const QString& name, Error& err) override;
    bool execute(const QString& text, CommandType type, ParameterList& params, int timeoutSeconds,
                 std::vector<RecordsetPtr>& results, Error& err) override;
    bool beginTrans(Error& err) override;
    bool commitTrans(Error& err) override;
    bool rollbackTrans(Error& err) override;
    bool linkAlive() override;
    void cancel() override;
    void serve(const std::atomic<bool>* stopped) override;
    bool giveUp(const std::atomic<bool>& stopped) override;
    // (For test::odbcHandle.)
    SQLHDBC handle() const { return connected_ ? dbc_ : SQL_NULL_HDBC; }

private:
    void markLinkFailure(Error& err) const;
    void freeHandles();
    bool closedError(Error& err) const;
    bool setAutocommit(bool on, Error& err);

    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
    bool connected_ = false;
    bool manualCommit_ = false;
    // SQL Server (through FreeTDS) never sends a value longer than its column declares, so
    // declared sizes can bound the buffers of a block fetch; other drivers' sizes are hints.
    bool blockFetch_ = false;
    BlockStorage blockStorage_;
    // True once the request served now is stopped: nothing more of it begins.
    bool stopRequested();

    // The statement under way, for a cancel from another thread: set while it is allocated;
    // the flag of the request served now; the link under the connection. A cancel or a
    // give-up from another thread reaches them under the lock.
    std::mutex runningLock_;
    SQLHSTMT running_ = SQL_NULL_HSTMT;
    const std::atomic<bool>* stopped_ = nullptr;
    LinkSocket link_;
    friend class Running;
};

// The connection's statement under way for the life of the scope, told to the connection's
// cancel and to a test's watcher: neither reaches a handle being freed. A statement of a
// request already stopped does not begin: refused() says so, and it is not to be sent.
class Running {
public:
    Running(OdbcConnection& c, SQLHSTMT h) : c_(c), h_(h), watcher_(statementWatcher.load())
    {
        {
            std::lock_guard hold(c_.runningLock_);
            refused_ = c_.stopped_ && c_.stopped_->load(std::memory_order_acquire);
            if (refused_) return;
            c_.running_ = h;
        }
        if (watcher_) watcher_(h_, true);
    }
    ~Running()
    {
        if (refused_) return;
        {
            std::lock_guard hold(c_.runningLock_);
            c_.running_ = SQL_NULL_HSTMT;
        }
        if (watcher_) watcher_(h_, false);
    }
    Running(const Running&) = delete;
    Running& operator=(const Running&) = delete;
    bool refused() const { return refused_; }

private:
    OdbcConnection& c_;
    SQLHSTMT h_;
    test::StatementWatcher watcher_;
    bool refused_ = false;
};

bool OdbcConnection::stopRequested()
{
    std::lock_guard hold(runningLock_);
    return stopped_ && stopped_->load(std::memory_order_acquire);
}

void OdbcConnection::serve(const std::atomic<bool>* stopped)
{
    std::lock_guard hold(runningLock_);
    stopped_ = stopped;
}

// Only the statement of the request served now, and only once that request is stopped: a
// cancel that comes late never reaches the next request's.
void OdbcConnection::cancel()
{
    std::lock_guard hold(runningLock_);
    if (running_ != SQL_NULL_HSTMT && stopped_ && stopped_->load(std::memory_order_acquire)) SQLCancel(running_);
}

bool OdbcConnection::giveUp(const std::atomic<bool>& stopped)
{
    std::lock_guard hold(runningLock_);
    if (stopped_ != &stopped || !stopped.load(std::memory_order_acquire)) return false;
    return link_.shutDown();
}

void OdbcConnection::freeHandles()
{
    if (dbc_) SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
    dbc_ = SQL_NULL_HDBC;
    env_ = SQL_NULL_HENV;
}

bool OdbcConnection::closedError(Error& err) const
{
    err = Error{3709, QStringLiteral("The connection is closed."), QStringLiteral("08003"), false};
    return false;
}

bool OdbcConnection::open(const ConnectionProperties& props, Error& err)
{
    if (connected_) {
        err = Error{3705, QStringLiteral("Operation is not allowed when the object is open."), {}, false};
        return false;
    }
    QString connectionString;
    if (!buildConnectionString(props, connectionString, err)) return false;
    if (props.driver.isEmpty() && !writeTlsConfig(props, err)) return false;
    WideString wide = toWide(connectionString);
    connectionString.fill(QChar(0));

    auto fail = [&](SQLSMALLINT type, SQLHANDLE handle, const QString& what, bool reached) {
        err = diagnosticError(type, handle, reached, what, props.password);
        wipe(wide);
        freeHandles();
        return false;
    };

    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) {
        env_ = SQL_NULL_HENV;
        wipe(wide);
        err = localError(QStringLiteral("The ODBC environment could not be allocated."), QStringLiteral("HY001"));
        return false;
    }
    if (!SQL_SUCCEEDED(SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0)))
        return fail(SQL_HANDLE_ENV, env_, QStringLiteral("The ODBC version could not be set."), false);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) {
        dbc_ = SQL_NULL_HDBC;
        return fail(SQL_HANDLE_ENV, env_, QStringLiteral("The ODBC connection could not be allocated."), false);
    }
    const auto timeout = SQLULEN(qMax(0, props.connectionTimeout));
    for (SQLINTEGER attr : {SQLINTEGER(SQL_ATTR_LOGIN_TIMEOUT), SQLINTEGER(SQL_ATTR_CONNECTION_TIMEOUT)}) {
        if (!SQL_SUCCEEDED(SQLSetConnectAttrW(dbc_, attr, reinterpret_cast<SQLPOINTER>(timeout), SQL_IS_UINTEGER)))
            return fail(SQL_HANDLE_DBC, dbc_, QStringLiteral("The connection time-out could not be set."), false);
    }

    // The driver's socket is the one new socket to the server's port: known, a request that
    // gets no answer even to its cancel can be given up by closing it.
    LinkSocket link;
    if (props.driver.isEmpty()) link.noteBefore();
    const SQLRETURN rc = SQLDriverConnectW(dbc_, nullptr, wide.data(), SQL_NTS, nullptr, 0, nullptr,
                                           SQL_DRIVER_NOPROMPT);
    wipe(wide);
    if (!SQL_SUCCEEDED(rc)) {
        // No connection was established (08001), the link was gone (08003) or the login timed
        // out (HYT00): nothing of ours ran on a server.
        const auto records = readDiagnostics(SQL_HANDLE_DBC, dbc_);
        bool reached = true;
        for (const auto& r : records)
            if (r.state == QLatin1String("08001") || r.state == QLatin1String("08003")
                || r.state == QLatin1String("HYT00") || isClientSideState(r.state))
                reached = false;
        if (records.empty()) reached = false;
        // FreeTDS's 20002: the server was reached, but the log-in broke off without a word from
        // it. The TLS stage ends that way, and FreeTDS reports none of its reasons.
        const bool tlsStage = props.driver.isEmpty() && !plainConnections
            && std::any_of(records.begin(), records.end(), [](const DiagRecord& r) { return r.native == 20002; });
        fail(SQL_HANDLE_DBC, dbc_, QStringLiteral("The connection could not be opened."), reached);
        if (tlsStage) err.text += QLatin1Char('\n') + kTlsStageHint;
        return false;
    }
    connected_ = true;
    manualCommit_ = false;
    blockFetch_ = props.driver.isEmpty() || blocksWithAnyDriver;
    if (props.driver.isEmpty()) {
        link.findAfter(props.port.isEmpty() ? 1433 : props.port.toInt());
        std::lock_guard hold(runningLock_);
        link_.take(link);
    }
    return true;
}

void OdbcConnection::close()
{
    if (connected_) {
        // A pending transaction would make the disconnect fail; it is abandoned.
        if (manualCommit_) SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
        if (!SQL_SUCCEEDED(SQLDisconnect(dbc_))) {
            SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
            SQLDisconnect(dbc_);
        }
    }
    connected_ = false;
    manualCommit_ = false;
    blockStorage_.release();
    freeHandles();
    std::lock_guard hold(runningLock_);
    link_.forget();
}

bool OdbcConnection::setCatalog(const QString& name, Error& err)
{
    if (!connected_) return closedError(err);
    if (!validCatalog(name)) {
        err = localError(QStringLiteral("'%1' is not a valid database name.").arg(hasControl(name) ? QString() : name),
                         QStringLiteral("HY024"));
        return false;
    }
    WideString w = toWide(name);
    if (!SQL_SUCCEEDED(SQLSetConnectAttrW(dbc_, SQL_ATTR_CURRENT_CATALOG, w.data(), SQL_NTS))) {
        err = diagnosticError(SQL_HANDLE_DBC, dbc_, true, QStringLiteral("The database could not be changed."));
        return false;
    }
    return true;
}

bool OdbcConnection::execute(const QString& text, CommandType type, ParameterList& params,
                             int timeoutSeconds, std::vector<RecordsetPtr>& results, Error& err)
{
    if (!connected_) return closedError(err);

    // A request of the program is one call: a procedure's call escape built here (its name
    // checked to be a name alone, so it cannot carry a second statement), or the heartbeat's
    // one query as text; never several calls or statements in one message. So a cancel of it
    // can only stop that call, and never leaves a write of a later call of the same request
    // that the user was not told of (the server runs a request's calls no further than its
    // reader). Keep it so: a request of several calls would have to be answered call by call.
    QString sql = text;
    if (type == CommandType::StoredProcedure) {
        const QString name = text.trimmed();
        if (!validProcedureName(name)) {
            err = localError(QStringLiteral("'%1' is not a valid procedure name.").arg(hasControl(name) ? QString() : name),
                             QStringLiteral("42000"));
            return false;
        }
        const bool hasReturn = !params.empty() && params.front().direction == Direction::ReturnValue;
        for (size_t i = hasReturn ? 1 : 0; i < params.size(); ++i) {
            if (params[i].direction == Direction::ReturnValue) {
                err = localError(QStringLiteral("The return value must be the first parameter."), QStringLiteral("07009"));
                return false;
            }
        }
        const size_t args = params.size() - (hasReturn ? 1 : 0);
        QStringList marks;
        for (size_t i = 0; i < args; ++i) marks << QStringLiteral("?");
        sql = QStringLiteral("{") + (hasReturn ? QStringLiteral("? = ") : QString()) + QStringLiteral("call ") + name
            + (args ? QLatin1Char('(') + marks.join(QStringLiteral(", ")) + QLatin1Char(')') : QString())
            + QStringLiteral("}");
    }
    if (params.size() > 2100) {
        err = localError(QStringLiteral("Too many parameters."), QStringLiteral("07009"));
        return false;
    }

    Statement stmt;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt.h))) {
        stmt.h = SQL_NULL_HSTMT;
        err = diagnosticError(SQL_HANDLE_DBC, dbc_, false, QStringLiteral("The statement could not be allocated."));
        return false;
    }
    const Running running(*this, stmt.h);
    if (running.refused()) {
        err = cancelledError(false);
        return false;
    }
    const auto timeout = SQLULEN(qMax(0, timeoutSeconds));
    if (!SQL_SUCCEEDED(SQLSetStmtAttrW(stmt.h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(timeout),
                                       SQL_IS_UINTEGER))) {
        err = diagnosticError(SQL_HANDLE_STMT, stmt.h, false, QStringLiteral("The command time-out could not be set."));
        return false;
    }

    std::vector<BoundParam> bound(params.size());
    for (size_t i = 0; i < params.size(); ++i)
        if (!bindParameter(stmt.h, SQLUSMALLINT(i + 1), params[i], bound[i], err)) return false;

    WideString wsql = toWide(sql);
    SQLRETURN rc = SQLExecDirectW(stmt.h, wsql.data(), SQLINTEGER(sql.size()));
    if (rc == SQL_ERROR || rc == SQL_INVALID_HANDLE || rc == SQL_NEED_DATA || rc == SQL_STILL_EXECUTING) {
        err = diagnosticError(SQL_HANDLE_STMT, stmt.h, true, QStringLiteral("The command failed."));
        if (isClientSideState(err.sqlState)) err.reachedServer = false;
        markLinkFailure(err);
        return false;
    }

    // A statement that touched no rows answers SQL_NO_DATA, yet more results may follow.
    bool first = true;
    for (;;) {
        SQLSMALLINT columns = 0;
        if (rc != SQL_NO_DATA || !first) {
            if (!SQL_SUCCEEDED(SQLNumResultCols(stmt.h, &columns))) {
                err = diagnosticError(SQL_HANDLE_STMT, stmt.h, true, QStringLiteral("The result could not be read."));
                markLinkFailure(err);
                return false;
            }
        }
        if (columns > 0 && !fetchResult(stmt.h, columns, blockFetch_ ? &blockStorage_ : nullptr, results, err)) {
            markLinkFailure(err);
            return false;
        }
        first = false;
        rc = SQLMoreResults(stmt.h);
        if (rc == SQL_NO_DATA) break;
        if (!SQL_SUCCEEDED(rc)) {
            err = diagnosticError(SQL_HANDLE_STMT, stmt.h, true, QStringLiteral("The command failed."));
            markLinkFailure(err);
            return false;
        }
    }

    // The server sends outputs and the return value after the last result set.
    for (size_t i = 0; i < params.size(); ++i) {
        if (params[i].direction == Direction::Input) continue;
        const BoundParam& b = bound[i];
        if (isText(params[i].type) && b.ind != SQL_NULL_DATA
            && (b.ind == SQL_NO_TOTAL || b.ind > SQLLEN((b.text.size() - 1) * sizeof(SQLWCHAR)))) {
            err = Error{kLocalError, QStringLiteral("The output parameter %1 is longer than its buffer.").arg(params[i].name),
                        QStringLiteral("01004"), true};
            return false;
        }
        params[i].value = outputValue(params[i], b);
    }
    return true;
}

void OdbcConnection::markLinkFailure(Error& err) const
{
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (!SQL_SUCCEEDED(SQLGetConnectAttrW(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, SQL_IS_UINTEGER, nullptr))
        || dead != SQL_CD_TRUE)
        return;
    // FreeTDS reports a link the server closed as an unknown error, or as the warning of
    // an unexpected end of data; either way the link is gone.
    err.sqlState = QStringLiteral("08S01");
    if (err.text.isEmpty() || err.text == QLatin1String("Unknown error"))
        err.text = QStringLiteral("Communication link failure: the server closed the connection.");
}

bool OdbcConnection::linkAlive()
{
    if (!connected_) return false;
    SQLUINTEGER dead = SQL_CD_FALSE;
    if (SQL_SUCCEEDED(SQLGetConnectAttrW(dbc_, SQL_ATTR_CONNECTION_DEAD, &dead, SQL_IS_UINTEGER, nullptr))
        && dead == SQL_CD_TRUE)
        return false;
    // The driver learns that a server closed the link only when it uses it: a statement that
    // changes nothing finds out before a request that must not be lost is sent. It is the
    // request's first statement: a cancel stops it as it stops the rest, and it has a bound of
    // its own.
    Statement stmt;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt.h))) {
        stmt.h = SQL_NULL_HSTMT;
        return false;
    }
    const Running running(*this, stmt.h);
    if (running.refused()) return false;
    if (!SQL_SUCCEEDED(SQLSetStmtAttrW(stmt.h, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(linkCheckSeconds.load())),
                                       SQL_IS_UINTEGER)))
        return false;
    WideString probe = toWide(QStringLiteral("SELECT 1"));
    SQLRETURN rc = SQLExecDirectW(stmt.h, probe.data(), SQL_NTS);
    if (!SQL_SUCCEEDED(rc)) return false;
    do {
        while (SQL_SUCCEEDED(SQLFetch(stmt.h))) {
        }
        rc = SQLMoreResults(stmt.h);
    } while (SQL_SUCCEEDED(rc));
    return rc == SQL_NO_DATA;
}

bool OdbcConnection::setAutocommit(bool on, Error& err)
{
    const auto value = on ? SQL_AUTOCOMMIT_ON : SQL_AUTOCOMMIT_OFF;
    if (!SQL_SUCCEEDED(SQLSetConnectAttrW(dbc_, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQLULEN(value)),
                                          SQL_IS_UINTEGER))) {
        err = diagnosticError(SQL_HANDLE_DBC, dbc_, true, QStringLiteral("The transaction mode could not be changed."));
        return false;
    }
    manualCommit_ = !on;
    return true;
}

bool OdbcConnection::beginTrans(Error& err)
{
    if (!connected_) return closedError(err);
    if (stopRequested()) {
        err = cancelledError(false);
        return false;
    }
    return setAutocommit(false, err);
}

bool OdbcConnection::commitTrans(Error& err)
{
    if (!connected_) return closedError(err);
    // A save stopped before its commit is not committed: it is undone whole.
    const bool stopped = stopRequested();
    if (stopped || !SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_COMMIT))) {
        err = stopped ? cancelledError(false)
                      : diagnosticError(SQL_HANDLE_DBC, dbc_, true, QStringLiteral("The transaction could not be committed."));
        // Switching autocommit back on would commit whatever is still open: abandon it first.
        SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK);
        Error ignored;
        setAutocommit(true, ignored);
        return false;
    }
    return setAutocommit(true, err);
}

bool OdbcConnection::rollbackTrans(Error& err)
{
    if (!connected_) return closedError(err);
    const bool rolledBack = SQL_SUCCEEDED(SQLEndTran(SQL_HANDLE_DBC, dbc_, SQL_ROLLBACK));
    if (!rolledBack)
        err = diagnosticError(SQL_HANDLE_DBC, dbc_, true, QStringLiteral("The transaction could not be rolled back."));
    Error modeError;
    const bool restored = setAutocommit(true, modeError);
    if (rolledBack && !restored) err = modeError;
    return rolledBack && restored;
}

} // namespace

std::unique_ptr<ProviderConnection> createOdbcBackend()
{
    return onItsOwnThread(std::make_unique<OdbcConnection>());
}

bool isRequiredEncryption(const QString& mode)
{
    return mode == QLatin1String("require") || mode == QLatin1String("strict");
}

bool driverTakesEncryption(const QString& mode)
{
    if (!isRequiredEncryption(mode)) return false;
    // Every FreeTDS that speaks TDS 7.4 requires encryption on request; a stricter mode is
    // asked of the installed driver itself, once.
    if (mode == QLatin1String("require")) return true;
    static QMutex mutex;
    static QHash<QString, bool> known;
    QMutexLocker lock(&mutex);
    const auto found = known.constFind(mode);
    if (found != known.constEnd()) return *found;
    bool takes = true;
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))
        && SQL_SUCCEEDED(SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0))
        && SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) {
        // The driver reads its connection values before it opens a socket, and a mode it does
        // not know ends there with its "local configuration error" (20214). A driver that
        // knows the mode finds nothing on port 1 of loopback: no server is asked anything.
        SQLSetConnectAttrW(dbc, SQL_ATTR_LOGIN_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(1)), SQL_IS_UINTEGER);
        WideString probe = toWide(QStringLiteral("DRIVER={FreeTDS};SERVER=127.0.0.1;PORT=1;TDS_Version=7.4;Encryption=") + mode);
        const SQLRETURN rc = SQLDriverConnectW(dbc, nullptr, probe.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT);
        if (SQL_SUCCEEDED(rc)) {
            SQLDisconnect(dbc);
        } else {
            for (const DiagRecord& r : readDiagnostics(SQL_HANDLE_DBC, dbc))
                if (r.native == 20214) takes = false;
        }
    }
    if (dbc != SQL_NULL_HDBC) SQLFreeHandle(SQL_HANDLE_DBC, dbc);
    if (env != SQL_NULL_HENV) SQLFreeHandle(SQL_HANDLE_ENV, env);
    known.insert(mode, takes);
    return takes;
}

namespace test {
void setPlainConnections(bool on) { plainConnections = on; }
void setBlocksWithAnyDriver(bool on) { blocksWithAnyDriver = on; }
void setTdsVersion(const QString& version) { tdsVersion = version.isEmpty() ? kNewestTds : version; }
void setLinkCheckBound(int seconds) { linkCheckSeconds = seconds > 0 ? seconds : kLinkCheckSeconds; }

FetchCounts fetchCounts()
{
    const FetchCounters& c = fetchCounters;
    return {c.blockSets, c.blockRows, c.blocks, c.rowSets, c.rowRows};
}

void watchStatements(StatementWatcher watcher) { statementWatcher = watcher; }

void* odbcHandle(Connection& connection)
{
    const auto* odbc = dynamic_cast<const OdbcConnection*>(runBackend(connection.backend()));
    return odbc ? odbc->handle() : nullptr;
}

void resetFetchCounts()
{
    for (std::atomic<qint64>* c : {&fetchCounters.blockSets, &fetchCounters.blockRows, &fetchCounters.blocks,
                                   &fetchCounters.rowSets, &fetchCounters.rowRows})
        *c = 0;
}
}

} // namespace db
