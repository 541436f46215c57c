#pragma once
// The real data path for a test: the stand-in of the test's Env served by the TDS front on
// a loopback port with TLS (a certificate from a test CA made at run time), and
// core::dbConnection opened to it through the ODBC provider (unixODBC + FreeTDS), which
// verifies that certificate, as the program reaches an operator's SQL Server.
//
//     testenv::Env env;
//     testenv::TdsFixture tds(env);
//     tds.logIn(QStringLiteral("G01"), QStringLiteral("GRUPO UNO"));
//     core::Call c(QStringLiteral("dspvev"));  // now goes over TDS
//
// The fault switches of env.server() act on the front's sockets.

#include "support/testenv.h"
#include "support/testcerts.h"
#include "core/mainwindow.h"
#include "server/tds/front.h"

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

namespace testenv {

// Cancels the ODBC provider's statements under way on the thread `on`, from any thread, as the
// driver's own time-out does (SQLCancel); how many there were. Those of other threads (one left
// stuck inside the driver among them) are not touched.
int cancelRunning(std::thread::id on);

// The database an ODBC connection's driver believes it is in (SQL_DATABASE_NAME): the last
// the server told it; empty for a connection of another provider, or closed.
QString driverDatabase(db::Connection& connection);

class TdsFixture {
public:
    // Listens on a free port of `host` (a loopback address); the deployment's CA file names
    // the test CA. Without `tls` the front offers no encryption and the ODBC provider's
    // connections go without it.
    explicit TdsFixture(Env& env, const QString& host = QStringLiteral("127.0.0.1"), bool tls = true);
    ~TdsFixture();
    TdsFixture(const TdsFixture&) = delete;
    TdsFixture& operator=(const TdsFixture&) = delete;

    server::tds::Front& front() { return front_; }
    QString address() const { return host_; }
    QString port() const { return QString::number(front_.port()); }

    // The connection values of the bootstrap login pointed at the front, then abrir_cox.
    void connect();
    // Binds the connection's server-side session to a group and user, as the user check does.
    void bindSession(const QString& group, const QString& user = QStringLiteral("TEST"));
    // Both, and the log-in values the title shows.
    void logIn(const QString& group, const QString& name);
    // The deployment's CA file names this CA (and no other); false when it cannot be written.
    bool trust(const TestCa& ca);
    // The front's endpoint in the stand-in's network table.
    void setUp(bool up);

    // How a call run on a thread of its own ended: by itself, once its link was closed under
    // it, or not at all: stuck inside the driver (whose reader can wait for good on a cancel
    // another thread wrote), its thread is left to it, with what the call holds.
    enum class End { Ended, AfterTheLinkClosed, Stuck };
    // Runs `call` on a thread of its own, and `meanwhile` here (given the thread's id and
    // whether the call has ended). A call not ended `stuckAfter` ms later has the front's links
    // closed under it, and as long again to end. (That wait tells a stuck call, and bounds no
    // call: one that outlasts it only ends as not completed.)
    End runOnItsThread(std::function<void()> call,
                       const std::function<void(std::thread::id, const std::atomic<bool>&)>& meanwhile, int stuckAfter);

private:
    Env& env_;
    QString host_;
    server::tds::Front front_;
};

// A fresh stand-in served over TDS and the main window shown; connecting and logging in
// are the case's own.
struct TdsMainFixture {
    std::unique_ptr<Env> env;
    std::unique_ptr<TdsFixture> tds;
    std::unique_ptr<core::MainWindow> main;

    void start()
    {
        env = std::make_unique<Env>();
        tds = std::make_unique<TdsFixture>(*env);
        main = std::make_unique<core::MainWindow>();
        // Shown, the window is activated while the case connects (a call's wait lets the
        // window system's work run): nobody is logged in yet, and that is no first start.
        core::groupCode = QStringLiteral("***");
        main->show();
    }
    void stop()
    {
        main.reset();
        tds.reset();
        env.reset();
    }
    server::Server& server() { return env->server(); }
};

} // namespace testenv
