// The cost of the call path: a procedure returning 10,000 rows of ten fields read through
// the whole call pattern and the in-process provider, beside the same query run straight
// on SQLite. Prints the ratio of the two.
#include "core/dbcall.h"
#include "core/globals.h"
#include "server/server.h"
#include "benchrows.h"
#include "benchsupport.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>

namespace {
using benchrows::kFields;
using benchrows::kQuery;

void BM_CallPattern(benchmark::State& state)
{
    for (auto _ : state) benchrows::callOnce(state);
}

void BM_BareSqlite(benchmark::State& state)
{
    for (auto _ : state) {
        QSqlQuery q(server::Server::current()->db());
        q.setForwardOnly(true);
        q.prepare(kQuery);
        q.bindValue(0, QStringLiteral("B01"));
        q.exec();
        qint64 sum = 0;
        int rows = 0;
        while (q.next()) {
            for (int i = 0; i < 10; ++i) sum += q.value(i).isNull() ? 0 : 1;
            ++rows;
        }
        if (rows != 10000) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(sum);
    }
}

BENCHMARK(BM_BareSqlite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CallPattern)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    server::installLocal(dir.path() + QStringLiteral("/bench.db"));
    if (!benchsupport::connect()) return 1;
    auto seconds = benchsupport::run(argc, argv);
    const double bare = seconds["BM_BareSqlite"];
    const double call = seconds["BM_CallPattern"];
    if (bare > 0) std::printf("call path / bare query: %.2fx (target: at most 2x)\n", call / bare);
    core::dbConnection.close();
    server::Server::shutdown();
    return 0;
}
