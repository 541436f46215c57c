// The cost of the call path: a procedure returning 10,000 rows of ten fields, read by name
// through the whole call pattern and the in-process provider, beside the same query run
// straight on SQLite with its fields read by position.
#include "core/dbcall.h"
#include "core/globals.h"
#include "server/server.h"
#include "benchrows.h"
#include "benchsupport.h"

#include <QCoreApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

namespace {
volatile qint64 sink = 0;  // keeps the reads from being optimised away

bool bareQuery()
{
    QSqlQuery q(server::Server::current()->db());
    q.setForwardOnly(true);
    q.prepare(benchrows::kQuery);
    q.bindValue(0, QStringLiteral("B01"));
    if (!q.exec()) return false;
    qint64 sum = 0;
    int rows = 0;
    while (q.next()) {
        for (int i = 0; i < benchrows::kFields.size(); ++i) sum += q.value(i).isNull() ? 0 : 1;
        ++rows;
    }
    sink = sink + sum;
    return rows == 10000;
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    benchsupport::startStandIn(dir);
    if (!benchsupport::connect()) return 1;
    const int rc = benchsupport::compare("call path / bare query", {"bare SQLite query", bareQuery},
                                         {"call path, fields by name", [] { return benchrows::callOnce(); }}, 1.2);
    return benchsupport::finish(rc);
}
