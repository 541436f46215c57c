#pragma once
// The benchmarks' 10,000-row procedure: `dspbch` lists ten fields of every row of group
// B01, the same query `kQuery` runs bare on SQLite.
#include "core/dbcall.h"
#include "server/server.h"



namespace benchrows {
inline const QString kQuery = QStringLiteral(
    "SELECT code, name, a1, a2, a3, a4, d1, d2, t1, t2 FROM benchrows WHERE grp = ? ORDER BY code");
inline const QStringList kFields = {"codbch", "nombch", "monto1", "monto2", "monto3", "monto4", "porc1", "porc2", "texto1", "texto2"};

inline const server::Registrar reg([] {
    using namespace server;
    registerSchema(QStringLiteral("bench"), {[](Call& c) {
        c.exec(QStringLiteral("CREATE TABLE benchrows (grp TEXT, code TEXT, name TEXT, a1 INTEGER, a2 INTEGER, a3 INTEGER, "
                              "a4 INTEGER, d1 REAL, d2 REAL, t1 TEXT, t2 TEXT)"));
        for (int i = 0; i < 10000; ++i)
            c.exec(QStringLiteral("INSERT INTO benchrows VALUES ('B01', ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {QStringLiteral("%1").arg(i, 5, 10, QLatin1Char('0')), QStringLiteral("AGENCIA NUMERO %1").arg(i),
                    qint64(i) * 100000000, qint64(i) * 3, qint64(i) * 5, qint64(i) * 7, i / 3.0, i / 7.0,
                    QStringLiteral("TEXTO"), QStringLiteral("OTRO TEXTO")});
    }});
    registerProcedure(QStringLiteral("dspbch"), {{in(db::DataType::Char, 3)}}, [](Call& c) {
        c.resultFromQuery({chr(QStringLiteral("codbch"), 5), col(QStringLiteral("nombch")), col(QStringLiteral("monto1")),
                           col(QStringLiteral("monto2")), col(QStringLiteral("monto3")), col(QStringLiteral("monto4")),
                           col(QStringLiteral("porc1")), col(QStringLiteral("porc2")), col(QStringLiteral("texto1")),
                           col(QStringLiteral("texto2"))},
                          kQuery, {c.key(0)});
    });
});

// One call of `dspbch` through the call pattern on core::dbConnection, every field read by
// name; false when the call failed or did not bring every row.
inline bool callOnce()
{
    static volatile qint64 sink = 0;  // keeps the reads from being optimised away
    core::Call c(QStringLiteral("dspbch"));
    c.in(QStringLiteral("p1"), db::DataType::Char, 3, QStringLiteral("B01"));
    if (!c.run()) return false;
    qint64 sum = 0;
    int rows = 0;
    while (c.next()) {
        for (const auto& f : kFields) sum += c.field(f).isNull() ? 0 : 1;
        ++rows;
    }
    sink = sink + sum;
    return rows == 10000;
}

} // namespace benchrows
