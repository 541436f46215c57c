// What the wire adds: the same 10,000-row call through the call pattern, once in process and
// once over TDS on loopback (ODBC, FreeTDS, the stand-in's TDS front). Prints the ratio.
#include "core/dbcall.h"
#include "core/globals.h"
#include "platform/db/provider.h"
#include "server/server.h"
#include "server/tds/front.h"
#include "benchrows.h"
#include "benchsupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {
server::tds::Front* front = nullptr;

void BM_InProcess(benchmark::State& state)
{
    db::setDefaultBackend(&server::createLocalBackend);
    core::serverAddress = QString::fromLatin1(server::demo::kAddress);
    core::serverPort = QString::fromLatin1(server::demo::kPort);
    core::abrir_cox();
    for (auto _ : state) benchrows::callOnce(state);
}

void BM_OverTds(benchmark::State& state)
{
    db::setDefaultBackend(&db::createOdbcBackend);
    core::serverAddress = front->host();
    core::serverPort = QString::number(front->port());
    core::abrir_cox();
    if (!core::dbConnection.isOpen()) {
        std::fprintf(stderr, "%s\n", qPrintable(core::lastError.text));
        state.SkipWithError("the TDS front did not answer");
    }
    for (auto _ : state) benchrows::callOnce(state);
}

BENCHMARK(BM_InProcess)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OverTds)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    qputenv("PLEXA_SETTINGS_DIR", dir.path().toUtf8());
    // Plain TCP on loopback: the front offers no encryption, and the wire is measured alone.
    db::test::setPlainConnections(true);
    benchsupport::startStandIn(dir);
    if (!benchsupport::connect()) return 1;
    server::tds::Front tds(*server::Server::current());
    QString why;
    if (!tds.listen(QStringLiteral("127.0.0.1"), 0, why)) {
        std::fprintf(stderr, "the TDS front cannot listen: %s\n", qPrintable(why));
        return 1;
    }
    server::Server::current()->setEndpoint(tds.host(), QString::number(tds.port()), true);
    front = &tds;
    auto seconds = benchsupport::run(argc, argv);
    const double local = seconds["BM_InProcess"];
    const double wire = seconds["BM_OverTds"];
    if (local > 0) std::printf("over TDS / in process: %.2fx (for information: what the wire adds)\n", wire / local);
    core::dbConnection.close();
    tds.stop();
    server::Server::shutdown();
    return 0;
}
