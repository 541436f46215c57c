// The same 10,000-row call four ways: through the call pattern in process, through the call
// pattern over TDS on loopback (ODBC, FreeTDS, the stand-in's TDS front), and by a bare ODBC
// program through the same driver and front (bound columns, the provider's row array), once
// reading the values where the driver wrote them and once keeping them as Qt values (a
// QString a text, a qint64 or a double a number), as any Qt program that keeps rows must.
// Each side runs on a connection kept open, as the program keeps one per log-in. Prints what
// the wire adds, the program's cost over the bare reader of the driver's buffers (for
// information), the program's cost over the bare reader keeping Qt values (the target), then
// (for information) the first call on a new connection, where the front's new session opens
// its SQLite connection.
#include "core/dbcall.h"
#include "core/globals.h"
#include "platform/db/provider.h"
#include "server/server.h"
#include "server/tds/front.h"
#include "benchrows.h"
#include "benchsupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

namespace {

std::vector<SQLWCHAR> wide(const QString& s)
{
    std::vector<SQLWCHAR> w(size_t(s.size()) + 1, 0);
    std::copy(s.utf16(), s.utf16() + s.size(), w.begin());
    return w;
}

// A plain ODBC client of `dspbch`: one connection, a statement a call, every column bound
// to an array of the provider's block size, each value read from its buffer, or with
// `qtValues` kept as a Qt value, a block of rows at a time, until the call's rows are read
// again.
class BareReader {
public:
    explicit BareReader(bool qtValues = false) : qtValues_(qtValues) {}
    ~BareReader()
    {
        if (dbc_) {
            SQLDisconnect(dbc_);
            SQLFreeHandle(SQL_HANDLE_DBC, dbc_);
        }
        if (env_) SQLFreeHandle(SQL_HANDLE_ENV, env_);
    }

    bool open(const QString& host, int port)
    {
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &env_))) return false;
        SQLSetEnvAttr(env_, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0);
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_DBC, env_, &dbc_))) return false;
        auto text = wide(QStringLiteral("DRIVER={FreeTDS};SERVER=%1;PORT=%2;UID={%3};PWD={%4};DATABASE=%5;"
                                        "TDS_Version=7.4;Encryption=off")
                             .arg(host)
                             .arg(port)
                             .arg(QString::fromLatin1(server::demo::kLogin), QString::fromLatin1(server::demo::kPassword),
                                  QString::fromLatin1(server::demo::kCatalog)));
        return SQL_SUCCEEDED(SQLDriverConnectW(dbc_, nullptr, text.data(), SQL_NTS, nullptr, 0, nullptr, SQL_DRIVER_NOPROMPT));
    }

    // Rows read, or -1 when the call failed.
    int call()
    {
        SQLHSTMT stmt = SQL_NULL_HSTMT;
        if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, dbc_, &stmt))) return -1;
        const int rows = read(stmt);
        SQLFreeHandle(SQL_HANDLE_STMT, stmt);
        return rows;
    }

private:
    // A column's binding. Its buffers stay with the reader from call to call, as the
    // provider keeps its own: each call writes into pages written before.
    struct Column {
        SQLSMALLINT cType = SQL_C_WCHAR;
        SQLLEN bytes = 0;
        std::unique_ptr<char[]> values;
        size_t capacity = 0;  // bytes `values` holds
        std::unique_ptr<SQLLEN[]> ind;
    };

    // The kept values of one block of rows, row after row: each row's texts in `texts`, its
    // integers in `ints`, its reals in `reals`, each reserved for the rows the block brought.
    struct KeptBlock {
        std::vector<QString> texts;
        std::vector<qint64> ints;
        std::vector<double> reals;
    };

    static void keep(const std::vector<Column>& cols, SQLULEN fetched, std::vector<KeptBlock>& kept)
    {
        size_t texts = 0, ints = 0;
        for (const Column& c : cols) {
            texts += c.cType == SQL_C_WCHAR ? 1 : 0;
            ints += c.cType == SQL_C_SBIGINT ? 1 : 0;
        }
        KeptBlock& b = kept.emplace_back();
        b.texts.reserve(texts * fetched);
        b.ints.reserve(ints * fetched);
        b.reals.reserve((cols.size() - texts - ints) * fetched);
        for (SQLULEN r = 0; r < fetched; ++r) {
            for (const Column& c : cols) {
                const SQLLEN ind = c.ind[r];
                const char* p = c.values.get() + size_t(c.bytes) * r;
                if (c.cType == SQL_C_WCHAR) {
                    b.texts.push_back(ind == SQL_NULL_DATA ? QString()
                                                           : QString(reinterpret_cast<const QChar*>(p), ind / SQLLEN(sizeof(QChar))));
                } else if (c.cType == SQL_C_SBIGINT) {
                    SQLBIGINT v = 0;
                    if (ind != SQL_NULL_DATA) std::memcpy(&v, p, sizeof v);
                    b.ints.push_back(v);
                } else {
                    SQLDOUBLE v = 0;
                    if (ind != SQL_NULL_DATA) std::memcpy(&v, p, sizeof v);
                    b.reals.push_back(v);
                }
            }
        }
    }

    // Reads every kept value back, as the program reads every field.
    static qint64 readKept(const std::vector<KeptBlock>& kept)
    {
        qint64 sum = 0;
        for (const KeptBlock& b : kept) {
            for (const QString& t : b.texts) sum += t.size();
            for (qint64 v : b.ints) sum += v;
            for (double v : b.reals) sum += qint64(v);
        }
        return sum;
    }

    int read(SQLHSTMT stmt)
    {
        SQLINTEGER status = 0;
        SQLLEN statusInd = 0, groupInd = 3 * sizeof(SQLWCHAR);
        SQLWCHAR group[4] = {u'B', u'0', u'1', 0};
        SQLBindParameter(stmt, 1, SQL_PARAM_OUTPUT, SQL_C_SLONG, SQL_INTEGER, 10, 0, &status, 0, &statusInd);
        SQLBindParameter(stmt, 2, SQL_PARAM_INPUT, SQL_C_WCHAR, SQL_WCHAR, 3, 0, group, sizeof group, &groupInd);
        auto sql = wide(QStringLiteral("{? = call dspbch(?)}"));
        if (!SQL_SUCCEEDED(SQLExecDirectW(stmt, sql.data(), SQL_NTS))) return -1;
        SQLSMALLINT count = 0;
        SQLNumResultCols(stmt, &count);
        std::vector<Column>& cols = cols_;
        cols.resize(static_cast<size_t>(count));
        const SQLULEN block = db::kOdbcBlockRows;
        SQLULEN fetched = 0;
        SQLSetStmtAttrW(stmt, SQL_ATTR_ROW_ARRAY_SIZE, reinterpret_cast<SQLPOINTER>(block), 0);
        SQLSetStmtAttrW(stmt, SQL_ATTR_ROWS_FETCHED_PTR, &fetched, 0);
        for (SQLSMALLINT i = 0; i < count; ++i) {
            SQLWCHAR name[128];
            SQLSMALLINT nameLength = 0, type = 0, digits = 0, nullable = 0;
            SQLULEN size = 0;
            SQLDescribeColW(stmt, SQLUSMALLINT(i + 1), name, 128, &nameLength, &type, &size, &digits, &nullable);
            Column& c = cols[size_t(i)];
            c.cType = SQL_C_WCHAR;
            if (type == SQL_BIGINT || type == SQL_INTEGER) {
                c.cType = SQL_C_SBIGINT;
                c.bytes = sizeof(SQLBIGINT);
            } else if (type == SQL_DOUBLE || type == SQL_FLOAT || type == SQL_REAL) {
                c.cType = SQL_C_DOUBLE;
                c.bytes = sizeof(SQLDOUBLE);
            } else {
                c.bytes = SQLLEN((size + 1) * sizeof(SQLWCHAR));
            }
            if (c.capacity < size_t(c.bytes) * block) {
                c.values.reset(new char[size_t(c.bytes) * block]);
                c.capacity = size_t(c.bytes) * block;
            }
            if (!c.ind) c.ind.reset(new SQLLEN[block]);
            SQLBindCol(stmt, SQLUSMALLINT(i + 1), c.cType, c.values.get(), c.bytes, c.ind.get());
        }
        int rows = 0;
        qint64 sum = 0;
        std::vector<KeptBlock> kept;
        for (;;) {
            const SQLRETURN rc = SQLFetch(stmt);
            if (rc == SQL_NO_DATA) break;
            if (!SQL_SUCCEEDED(rc)) return -1;
            rows += int(fetched);
            if (qtValues_) {
                keep(cols, fetched, kept);
                continue;
            }
            for (SQLULEN r = 0; r < fetched; ++r) {
                for (const Column& c : cols) {
                    const SQLLEN ind = c.ind[r];
                    if (ind == SQL_NULL_DATA) continue;
                    const char* p = c.values.get() + size_t(c.bytes) * r;
                    sum += c.cType == SQL_C_WCHAR ? ind + p[0] : p[0];
                }
            }
        }
        while (SQL_SUCCEEDED(SQLMoreResults(stmt))) {
        }
        if (qtValues_) sum += readKept(kept);
        benchmark::DoNotOptimize(sum);
        return rows;
    }

    const bool qtValues_;
    std::vector<Column> cols_;
    SQLHENV env_ = SQL_NULL_HENV;
    SQLHDBC dbc_ = SQL_NULL_HDBC;
};

// Opens core::dbConnection on the given backend and endpoint.
bool connectVia(db::ProviderFactory backend, const QString& host, const QString& port)
{
    db::setDefaultBackend(backend);
    core::serverAddress = host;
    core::serverPort = port;
    core::abrir_cox();
    if (!core::dbConnection.isOpen()) std::fprintf(stderr, "%s\n", qPrintable(core::lastError.text));
    return core::dbConnection.isOpen();
}

// A connection of its own on the given backend and endpoint, opened with the properties the
// program's connection procedure sets; none when it did not open.
std::unique_ptr<db::ProviderConnection> keptConnection(const db::ProviderFactory& backend, const QString& host,
                                                       const QString& port)
{
    core::serverAddress = host;
    core::serverPort = port;
    core::config_cox();
    std::unique_ptr<db::ProviderConnection> c = backend();
    db::Error err;
    if (c->open(core::dbConnection.properties(), err)) return c;
    std::fprintf(stderr, "%s\n", qPrintable(err.text));
    return nullptr;
}

// The provider of core::dbConnection while the kept connections are measured: it hands every
// request to the connection of the side in turn, so the call pattern runs unchanged on
// either, and neither reconnects between samples.
class TurnConnection final : public db::ProviderConnection {
public:
    explicit TurnConnection(db::ProviderConnection* const& active) : active_(active) {}
    bool open(const db::ConnectionProperties&, db::Error& err) override
    {
        if (isOpen()) return true;
        err = {-1, QStringLiteral("no kept connection is open"), {}, false};
        return false;
    }
    void close() override {}
    bool isOpen() const override { return active_ && active_->isOpen(); }
    bool setCatalog(const QString& name, db::Error& err) override { return active_->setCatalog(name, err); }
    bool execute(const QString& text, db::CommandType type, db::ParameterList& params, int timeoutSeconds,
                 std::vector<db::RecordsetPtr>& results, db::Error& err) override
    {
        return active_->execute(text, type, params, timeoutSeconds, results, err);
    }
    bool linkAlive() override { return active_->linkAlive(); }
    bool beginTrans(db::Error& err) override { return active_->beginTrans(err); }
    bool commitTrans(db::Error& err) override { return active_->commitTrans(err); }
    bool rollbackTrans(db::Error& err) override { return active_->rollbackTrans(err); }

private:
    db::ProviderConnection* const& active_;
};

} // namespace

int main(int argc, char** argv)
{
    // The program's allocator policy, which it sets at start: each side reads under it.
    db::keepAnswerMemory();
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("PLEXA_SETTINGS_DIR", dir.path().toUtf8());
    // Plain TCP on loopback: the front offers no encryption, and the wire is measured alone.
    db::test::setPlainConnections(true);
    benchsupport::startStandIn(dir);
    if (!benchsupport::connect()) return 1;
    const std::unique_ptr<server::tds::Front> front = benchsupport::frontOnLoopback();
    if (!front) return 1;
    server::tds::Front& tds = *front;
    BareReader bare, bareQt(true);
    if (!bare.open(tds.host(), tds.port()) || !bareQt.open(tds.host(), tds.port())) {
        std::fprintf(stderr, "the bare ODBC reader could not connect to the TDS front\n");
        return benchsupport::finish(1);
    }

    const QString local = QString::fromLatin1(server::demo::kAddress), localPort = QString::fromLatin1(server::demo::kPort);
    const QString wire = tds.host(), wirePort = QString::number(tds.port());
    std::unique_ptr<db::ProviderConnection> inProcessLink = keptConnection(&server::createLocalBackend, local, localPort);
    std::unique_ptr<db::ProviderConnection> tdsLink = keptConnection(&db::createOdbcBackend, wire, wirePort);
    if (!inProcessLink || !tdsLink) return benchsupport::finish(1);
    db::ProviderConnection* active = inProcessLink.get();
    db::setDefaultBackend([&active] { return std::make_unique<TurnConnection>(active); });
    core::abrir_cox();

    const benchsupport::Side inProcess{"in process", [] { return benchrows::callOnce(); },
                                       [&] { active = inProcessLink.get(); }};
    const benchsupport::Side overTds{"Plexa over TDS", [] { return benchrows::callOnce(); },
                                     [&] { active = tdsLink.get(); }};
    const benchsupport::Side bareOdbc{"bare ODBC over TDS", [&] { return bare.call() == 10000; }};
    const benchsupport::Side bareQtValues{"bare ODBC, Qt values", [&] { return bareQt.call() == 10000; }};
    int rc = benchsupport::compare("over TDS / in process", inProcess, overTds, 0);
    if (rc == 0) rc = benchsupport::compare("Plexa over TDS / bare ODBC", bareOdbc, overTds, 0);
    if (rc == 0) rc = benchsupport::compare("Plexa over TDS / bare ODBC with Qt values", bareQtValues, overTds, 1.2);
    core::dbConnection.close();
    inProcessLink.reset();
    tdsLink.reset();

    // Each sample one call, the first on a connection opened before it.
    std::unique_ptr<BareReader> fresh;
    const benchsupport::Side bareFirst{"bare ODBC, first call", [&] { return fresh && fresh->call() == 10000; },
                                       [&] {
                                           fresh = std::make_unique<BareReader>();
                                           if (!fresh->open(tds.host(), tds.port())) fresh.reset();
                                       }};
    const benchsupport::Side plexaFirst{"Plexa over TDS, first call", [] { return benchrows::callOnce(); },
                                        [&] { connectVia(&db::createOdbcBackend, wire, wirePort); }};
    if (rc == 0)
        rc = benchsupport::compare("first call on a new connection, Plexa over TDS / bare ODBC", bareFirst, plexaFirst,
                                   0, {9, 0.0});
    fresh.reset();
    core::dbConnection.close();
    tds.stop();
    return benchsupport::finish(rc);
}
