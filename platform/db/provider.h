#pragma once
// The seam between the ADO-like objects and a concrete backend: the ODBC driver manager
// for a real SQL Server, or the embedded stand-in of the operator's database.

#include "platform/db/recordset.h"
#include "platform/db/types.h"

#include <atomic>
#include <functional>
#include <memory>

namespace db {

class Connection;

class ProviderConnection {
public:
    virtual ~ProviderConnection() = default;

    virtual bool open(const ConnectionProperties& props, Error& err) = 0;
    virtual void close() = 0;
    virtual bool isOpen() const = 0;
    virtual bool setCatalog(const QString& name, Error& err) = 0;

    // Runs a command. `params` hold the values of the inputs (already converted to their
    // types); on success the provider fills the outputs and the return value. Every result
    // set with columns is appended to `results`, in the server's order.
    virtual bool execute(const QString& text, CommandType type, ParameterList& params,
                         int timeoutSeconds, std::vector<RecordsetPtr>& results, Error& err) = 0;

    // True when a request sent now would reach the server: the link has not been closed
    // under the connection. May cost a round trip, bounded: a link that does not answer it
    // within a few seconds is taken as gone.
    virtual bool linkAlive() { return isOpen(); }

    // Runs `work` on the backend as one request: on a connection's own thread, one turn of its
    // line, so that a cancel stops the whole of it (what of it has not begun when the cancel
    // comes is never sent).
    virtual bool request(Error& err, const std::function<bool(ProviderConnection&, Error&)>& work)
    {
        return work(*this, err);
    }

    virtual bool beginTrans(Error& err) = 0;
    virtual bool commitTrans(Error& err) = 0;
    virtual bool rollbackTrans(Error& err) = 0;

    // Asks the server to stop the request under way, if any: called from a thread other than
    // the request's, and may wait for the driver.
    virtual void cancel() {}

    // The request served from now on, until the next call (null: none), is stopped once its
    // flag is set: a backend that knows it begins no statement of that request after that,
    // and its cancel() and giveUp() act on that request alone, never on a later one.
    virtual void serve(const std::atomic<bool>* stopped) { (void)stopped; }
    // Gives up the stopped request whose flag is `stopped`, if it is still served: the link is
    // closed under it, so that a driver waiting for a server that answers not even the cancel
    // (a link gone silent) ends its wait at once with a broken link. True when it did. Called
    // from a thread other than the request's.
    virtual bool giveUp(const std::atomic<bool>& stopped) { (void)stopped; return false; }
};

using ProviderFactory = std::function<std::unique_ptr<ProviderConnection>()>;

// The backend that serves the provider "sqloledb". The ODBC backend is the default; the
// embedded stand-in installs itself when the program runs on a local database file.
void setDefaultBackend(ProviderFactory factory);
std::unique_ptr<ProviderConnection> createBackend();

// Runs on a thread of its own (db::onItsOwnThread): the thread that makes a request waits
// for its answer without holding the windows.
std::unique_ptr<ProviderConnection> createOdbcBackend();
// Rows the ODBC provider reads in one block (fewer when a row's buffers are wide).
inline constexpr unsigned kOdbcBlockRows = 256;

// The TLS modes the ODBC provider connects with; any other value is refused, never weakened.
bool isRequiredEncryption(const QString& mode);
// Whether the installed ODBC driver can connect in that mode: "require" always, "strict"
// only with a driver that knows it (Debian 12's FreeTDS 1.3 does not). Asked of the driver
// once, without reaching any server.
bool driverTakesEncryption(const QString& mode);

namespace test {
// The ODBC provider's connections go without TLS, whatever their properties say: for a
// benchmark against a server on loopback that offers none. No setting can ask for this.
void setPlainConnections(bool on);

// The ODBC provider reads bounded result sets in blocks with any driver, as it does with
// FreeTDS, taking the column sizes the driver declares as the bounds of its buffers: for a
// driver that sends values longer than it declares.
void setBlocksWithAnyDriver(bool on);

// The bound of the ODBC provider's check of a link before a write, in seconds, for a test
// that holds the check's answer longer than the bound; 0: the program's own again.
void setLinkCheckBound(int seconds);

// The ODBC provider's connections ask the driver for this TDS version ("7.1"), not 7.4: for a
// server's answer to clients of other versions. Empty: 7.4 again.
void setTdsVersion(const QString& version);

// How the ODBC provider has read result sets since the last reset: a block of rows at a time
// (the row array: `blocks` is the number of blocks that brought rows), or a row at a time.
struct FetchCounts {
    qint64 blockSets = 0, blockRows = 0, blocks = 0;
    qint64 rowSets = 0, rowRows = 0;
};
FetchCounts fetchCounts();
void resetFetchCounts();

// Told, on the thread that runs it (test::requestingThread names the one it serves), of each statement of the ODBC provider (its SQLHSTMT) as
// it starts (`running`) and again just before its handle is freed: for a test that cancels a
// statement from another thread, as the driver's own time-out does. Null, as the program runs:
// nothing is told.
using StatementWatcher = void (*)(void* statement, bool running);
void watchStatements(StatementWatcher watcher);

// The driver's handle (SQLHDBC) of an ODBC connection, for a test that asks the driver what it
// believes; null for a connection of another provider, or closed.
void* odbcHandle(Connection& connection);
}

} // namespace db
