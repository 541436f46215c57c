#include "support/tdsfixture.h"

#include "platform/db/ownthread.h"
#include "platform/settings.h"

#include <QFile>

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <algorithm>
#include <mutex>
#include <vector>
#include <QTest>

namespace testenv {

namespace {
// The statements of the ODBC provider under way, and the thread running each.
std::mutex runningLock;
std::vector<std::pair<void*, std::thread::id>> runningStatements;

void watch(void* statement, bool running)
{
    std::lock_guard hold(runningLock);
    if (running)
        runningStatements.emplace_back(statement, db::test::requestingThread());
    else
        std::erase_if(runningStatements, [statement](const auto& r) { return r.first == statement; });
}

// Watched from the program's start: a statement can be cancelled only once it is known.
const bool watching = (db::test::watchStatements(&watch), true);
} // namespace

int cancelRunning(std::thread::id on)
{
    std::lock_guard hold(runningLock);
    int n = 0;
    for (const auto& [statement, thread] : runningStatements)
        if (thread == on) {
            SQLCancel(static_cast<SQLHSTMT>(statement));
            ++n;
        }
    return n;
}

QString driverDatabase(db::Connection& connection)
{
    const auto dbc = static_cast<SQLHDBC>(db::test::odbcHandle(connection));
    if (!dbc) return QString();
    SQLWCHAR name[256] = {};
    SQLSMALLINT length = 0;
    if (!SQL_SUCCEEDED(SQLGetInfoW(dbc, SQL_DATABASE_NAME, name, SQLSMALLINT(sizeof name), &length))) return QString();
    static_assert(sizeof(SQLWCHAR) == sizeof(char16_t));
    const qsizetype n = std::clamp<qsizetype>(length / qsizetype(sizeof(SQLWCHAR)), 0, qsizetype(std::size(name)) - 1);
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(name), n);
}

TdsFixture::TdsFixture(Env& env, const QString& host, bool tls) : env_(env), host_(host), front_(env.server())
{
    QString why;
    if (tls) {
        // TLS as in production: a server certificate for the front's address (and "localhost")
        // from a CA made now, which the deployment's CA file names.
        const TestCa ca;
        const KeyPair server = ca.issue({QStringLiteral("localhost"), host_});
        auto context = server::tds::TlsContext::create(server.certificatePem, server.keyPem, why);
        if (!context) qFatal("the test certificate is not usable: %s", qPrintable(why));
        front_.setTls(std::move(context));
        if (!trust(ca)) qFatal("the test CA cannot be written");
    }
    db::test::setPlainConnections(!tls);
    if (!front_.listen(address(), 0, why)) qFatal("the TDS front cannot listen: %s", qPrintable(why));
    setUp(true);
    db::setDefaultBackend(&db::createOdbcBackend);
}

TdsFixture::~TdsFixture()
{
    core::dbConnection.close();
    front_.stop();
    db::setDefaultBackend(&server::createLocalBackend);
    db::test::setPlainConnections(false);
}

bool TdsFixture::trust(const TestCa& ca)
{
    const QString caFile = env_.dir() + QStringLiteral("/tds-ca.pem");
    QFile f(caFile);
    if (!f.open(QIODevice::WriteOnly) || f.write(ca.certificatePem()) <= 0) return false;
    f.close();
    return settings::setDeployment(QStringLiteral("db_ca_file"), caFile);
}

void TdsFixture::setUp(bool up) { env_.server().setEndpoint(address(), port(), up); }

void TdsFixture::connect()
{
    if (!env_.connectTo(address(), port())) qFatal("the TDS front did not answer: %s", qPrintable(core::lastError.text));
}

void TdsFixture::bindSession(const QString& group, const QString& user) { env_.bindSession(group, user); }

void TdsFixture::logIn(const QString& group, const QString& name)
{
    connect();
    bindSession(group);
    core::groupName = name;
    core::dataCode = QStringLiteral("DEMO");
}

TdsFixture::End TdsFixture::runOnItsThread(std::function<void()> call,
                                           const std::function<void(std::thread::id, const std::atomic<bool>&)>& meanwhile,
                                           int stuckAfter)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    std::thread t([call = std::move(call), done] {
        call();
        *done = true;
    });
    meanwhile(t.get_id(), *done);
    End end = End::Ended;
    if (!QTest::qWaitFor([&] { return done->load(); }, stuckAfter)) {
        front_.dropLinks(host_, port());
        end = QTest::qWaitFor([&] { return done->load(); }, stuckAfter) ? End::AfterTheLinkClosed : End::Stuck;
    }
    if (end == End::Stuck)
        t.detach();
    else
        t.join();
    return end;
}

} // namespace testenv
