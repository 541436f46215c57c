#include "support/bareodbc.h"

#include <sql.h>
#include <sqlext.h>

#include <vector>

namespace testenv {

namespace {
std::vector<SQLWCHAR> wide(const QString& s)
{
    std::vector<SQLWCHAR> out(size_t(s.size()) + 1, 0);
    for (qsizetype i = 0; i < s.size(); ++i) out[size_t(i)] = SQLWCHAR(s.at(i).unicode());
    return out;
}
} // namespace

BareOdbc::BareOdbc(const QString& host, quint16 port, const QString& user, const QString& password, const QString& database,
                   bool tls)
{
    SQLHENV env = SQL_NULL_HENV;
    SQLHDBC dbc = SQL_NULL_HDBC;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env))) return;
    env_ = env;
    SQLSetEnvAttr(env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env, &dbc))) return;
    // The driver's defaults but for the server's place and the log-in: no version, packet
    // size or encryption of its own.
    auto text = wide(QStringLiteral("DRIVER={FreeTDS};SERVER=%1;PORT=%2;UID={%3};PWD={%4};DATABASE=%5;%6")
                         .arg(host).arg(port).arg(user, password, database, tls ? QStringLiteral("Encryption=require;") : QString()));
    if (!SQL_SUCCEEDED(SQLDriverConnectW(dbc, nullptr, text.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT))) {
        keepDiagnostic(SQL_HANDLE_DBC, dbc);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc);
        return;
    }
    dbc_ = dbc;
}

BareOdbc::~BareOdbc()
{
    if (stmt_) SQLFreeHandle(SQL_HANDLE_STMT, stmt_);
    if (dbc_) {
        SQLDisconnect(dbc_);
        SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
    }
    if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
}

void BareOdbc::keepDiagnostic(short type, void* handle)
{
    SQLWCHAR state[6] = {}, text[512] = {};
    SQLINTEGER native = 0;
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetDiagRecW(type, handle, 1, state, &native, text, 512, &length))) {
        error_.clear();
        return;
    }
    auto toText = [](const SQLWCHAR* p, int n) {
        QString s;
        for (int i = 0; i < n && p[i]; ++i) s += QChar(char16_t(p[i]));
        return s;
    };
    error_ = toText(state, 5) + QLatin1Char(' ') + toText(text, qMin<int>(length, 511));
}

bool BareOdbc::execute(const QString& sql)
{
    if (!dbc_) return false;
    if (!stmt_ && !SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt_))) return false;
    SQLSetStmtAttr(stmt_, SQL_ATTR_QUERY_TIMEOUT, reinterpret_cast<SQLPOINTER>(SQLULEN(timeout_)), 0);
    auto text = wide(sql);
    if (SQL_SUCCEEDED(SQLExecDirectW(stmt_, text.data(), SQL_NTS))) return true;
    keepDiagnostic(SQL_HANDLE_STMT, stmt_);
    return false;
}

int BareOdbc::fetchAll()
{
    if (!stmt_) return -1;
    int rows = 0;
    SQLRETURN rc = SQL_SUCCESS;
    while ((rc = SQLFetch(stmt_)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) ++rows;
    if (rc == SQL_NO_DATA) return rows;
    keepDiagnostic(SQL_HANDLE_STMT, stmt_);
    return -1;
}

bool BareOdbc::nextResult()
{
    if (!stmt_) return false;
    const SQLRETURN rc = SQLMoreResults(stmt_);
    error_.clear();
    if (rc == SQL_ERROR) keepDiagnostic(SQL_HANDLE_STMT, stmt_);
    return SQL_SUCCEEDED(rc);
}

bool BareOdbc::cancel() { return stmt_ && SQL_SUCCEEDED(SQLCancel(stmt_)); }

QString BareOdbc::finish()
{
    if (!stmt_) return QString();
    SQLRETURN rc = SQL_SUCCESS;
    for (;;) {
        SQLSMALLINT columns = 0;
        rc = SQLNumResultCols(stmt_, &columns);
        if (rc == SQL_ERROR) break;
        if (columns > 0) {
            while ((rc = SQLFetch(stmt_)) == SQL_SUCCESS || rc == SQL_SUCCESS_WITH_INFO) {
            }
            if (rc == SQL_ERROR) break;
        }
        rc = SQLMoreResults(stmt_);
        if (rc != SQL_SUCCESS && rc != SQL_SUCCESS_WITH_INFO) break;
    }
    error_.clear();
    if (rc == SQL_ERROR) keepDiagnostic(SQL_HANDLE_STMT, stmt_);
    SQLFreeStmt(stmt_, SQL_CLOSE);
    return error_.left(5);
}

QVariant BareOdbc::single(const QString& sql)
{
    if (!execute(sql)) return QVariant();
    QVariant value;
    if (SQL_SUCCEEDED(SQLFetch(stmt_))) {
        SQLWCHAR text[256] = {};
        SQLLEN length = 0;
        if (SQL_SUCCEEDED(SQLGetData(stmt_, 1, SQL_C_WCHAR, text, sizeof text, &length)) && length >= 0) {
            QString s;
            for (int i = 0; i < int(length / SQLLEN(sizeof(SQLWCHAR))) && i < 255; ++i) s += QChar(char16_t(text[i]));
            value = s;
        }
    }
    finish();
    return value;
}

} // namespace testenv
