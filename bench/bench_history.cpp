// The reconciliation history ("Histórico", `dsphlv`) of one agency for the 31st of a month,
// every day of the month up to it, beside one `dspluv` of that day that reads the figures of
// every agency: first on the demo group with its sales days, then on a group of 10,000
// agencies. Prints the history's cost in `dspluv` calls.
#include "core/dbcall.h"
#include "core/globals.h"
#include "server/operations.h"
#include "server/server.h"
#include "benchsupport.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kAgencies = 10000;
const QDate kDay(2026, 3, 31);

QString dayText(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

using benchsupport::agencyCode;

// 10,000 agencies in place of the demo group's, each with a movement on every third day of
// the month and every fifth with a deposit on the 31st.
void fillAgencies(server::Server& s)
{
    s.run([](server::Call& c) {
        c.exec(QStringLiteral("DELETE FROM agencies WHERE grp = 'B01' AND codven <> 'B01'"));
        for (int i = 0; i < kAgencies; ++i) {
            c.exec(QStringLiteral("INSERT INTO agencies (grp, codven, nomven, staven) VALUES ('B01', ?, ?, 1)"),
                   {agencyCode(i), QStringLiteral("AGENCIA NUMERO %1").arg(i)});
            for (int day = 1 + i % 3; day <= kDay.day(); day += 3)
                c.exec(QStringLiteral("INSERT INTO account_movements (grp, codven, fecha, tipmov, concep, monto) "
                                      "VALUES ('B01', ?, ?, 1, 'AJUSTE', ?)"),
                       {agencyCode(i), dayText(QDate(kDay.year(), kDay.month(), day)), qint64(i + day) * 1000000});
            if (i % 5 == 0)
                c.exec(QStringLiteral("INSERT INTO bank_movements (grp, codbco, fecha, tipmov, nummov, concep, monto, codven) "
                                      "VALUES ('B01', '001', ?, 'DP', ?, 'DEPOSITO', ?, ?)"),
                       {dayText(kDay), QString::number(i), qint64(i) * 500000, agencyCode(i)});
        }
    });
}

bool dspluv(int agencies)
{
    static const QStringList fields = {"codven", "nomven", "deuda", "cuenta", "movimiento", "deposito", "total", "status"};
    core::Call c(QStringLiteral("dspluv"));
    c.in(QStringLiteral("p1"), db::DataType::Char, 10, dayText(kDay))
        .in(QStringLiteral("p2"), db::DataType::Char, 3, QVariant())
        .in(QStringLiteral("p3"), db::DataType::Char, 3, core::groupCode);
    return c.run() && benchsupport::readRows(c, fields) == agencies;
}

bool dsphlv(const QString& agency)
{
    static const QStringList fields = {"fecha", "deuda", "cuent", "movim", "depot", "total"};
    core::Call c(QStringLiteral("dsphlv"));
    c.in(QStringLiteral("p1"), db::DataType::Char, 10, dayText(kDay))
        .in(QStringLiteral("p2"), db::DataType::Char, 3, agency)
        .in(QStringLiteral("p3"), db::DataType::Char, 3, core::groupCode);
    return c.run() && benchsupport::readRows(c, fields) == kDay.day();
}

int demoAgencies(server::Server& s)
{
    int n = 0;
    s.run([&](server::Call& c) {
        QSqlQuery q = c.exec(QStringLiteral("SELECT COUNT(*) FROM agencies WHERE grp = 'B01' AND codven <> 'B01'"));
        if (q.next()) n = q.value(0).toInt();
    });
    return n;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    server::sales::setDemoDays(false);
    server::Server& s = benchsupport::startStandIn(dir);
    // The demo's two sales days, ending on the 31st.
    s.run([](server::Call& c) {
        for (const QDate& d : {kDay.addDays(-1), kDay})
            server::sales::generateDay(c, QString::fromLatin1(server::demo::kGroupCode), d, server::sales::kDemoPlays);
    });
    s.setClock(QDateTime(kDay, QTime(23, 0)));
    if (!benchsupport::connect(QString::fromLatin1(server::demo::kGroupCode))) return 1;

    const int demo = demoAgencies(s);
    int rc = benchsupport::compare("demo history / one dspluv", {"dspluv of the 31st, demo", [demo] { return dspluv(demo); }},
                                   {"dsphlv of the 31st, demo", [] { return dsphlv(QStringLiteral("001")); }}, 3.0);
    if (rc == 0) {
        fillAgencies(s);
        rc = benchsupport::compare("10,000 agencies history / one dspluv",
                                   {"dspluv of the 31st, 10,000", [] { return dspluv(kAgencies); }},
                                   {"dsphlv of the 31st, 10,000", [] { return dsphlv(agencyCode(kAgencies / 2)); }}, 3.0);
    }
    return benchsupport::finish(rc);
}
