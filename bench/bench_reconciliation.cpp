// The reconciliation list's full load with 10,000 agencies, the window shown (offscreen) so
// that its layout and painting count too, beside the bare `dspluv` call that reads the same
// rows. Prints how much the window's own work (the skip rule, the row texts, cells and
// colours, the column width) costs relative to the data call.
// Then the demo's two sales days at a clock standing in the afternoon of the second: `dspluv`
// for every agency and for one, each beside a bare query that sums that day's plays by agency
// up to the clock.
#include "reconciliation/movlup.h"

#include "core/dbcall.h"
#include "core/globals.h"
#include "server/operations.h"
#include "server/server.h"
#include "benchsupport.h"

#include <QApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

constexpr int kAgencies = 10000;
const QDate kDay(2026, 3, 10);
// The demo's work date and its clock.
const QDateTime kDemoClock(QDate(2026, 3, 14), QTime(16, 30));

using benchsupport::agencyCode;

// Every agency with a movement on the day and on the day before, and every third with a deposit.
void fill(server::Server& s)
{
    s.run([](server::Call& c) {
        c.exec(QStringLiteral("DELETE FROM agencies WHERE grp = 'B01' AND codven <> 'B01'"));
        for (int i = 0; i < kAgencies; ++i) {
            c.exec(QStringLiteral("INSERT INTO agencies (grp, codven, nomven, staven) VALUES ('B01', ?, ?, ?)"),
                   {agencyCode(i), QStringLiteral("AGENCIA NUMERO %1").arg(i), i % 4});
            for (int back = 0; back < 2; ++back)
                c.exec(QStringLiteral("INSERT INTO account_movements (grp, codven, fecha, tipmov, concep, monto) "
                                      "VALUES ('B01', ?, ?, 1, 'AJUSTE', ?)"),
                       {agencyCode(i), kDay.addDays(-back).toString(QStringLiteral("yyyy-MM-dd")), qint64(i + 1) * 1000000});
            if (i % 3 == 0)
                c.exec(QStringLiteral("INSERT INTO bank_movements (grp, codbco, fecha, tipmov, nummov, concep, monto, codven) "
                                      "VALUES ('B01', '001', ?, 'DP', ?, 'DEPOSITO', ?, ?)"),
                       {kDay.toString(QStringLiteral("yyyy-MM-dd")), QString::number(i), qint64(i) * 500000, agencyCode(i)});
        }
    });
}

// The rows the window asks for (one agency's, or every agency's with a Null agency), fetched
// and every field read; nothing is built. False unless `rows` rows came.
bool dspluv(const QDate& day, const QVariant& agency, int rows)
{
    static const QStringList fields = {"codven", "nomven", "deuda", "cuenta", "movimiento", "deposito", "total", "status"};
    core::Call c(QStringLiteral("dspluv"));
    c.in(QStringLiteral("p1"), db::DataType::Char, 10, day.toString(QStringLiteral("yyyy-MM-dd")))
        .in(QStringLiteral("p2"), db::DataType::Char, 3, agency)
        .in(QStringLiteral("p3"), db::DataType::Char, 3, core::groupCode);
    return c.run() && benchsupport::readRows(c, fields) == rows;
}

// The clock's day's plays summed by agency up to its time, straight from the file (one
// agency's alone when one is given); false when nothing was sold.
bool bareSums(server::Server& s, const QString& agency = QString())
{
    int rows = 0;
    s.run([&](server::Call& c) {
        QVariantList binds = {core::groupCode, kDemoClock.date().toString(QStringLiteral("yyyy-MM-dd")),
                              kDemoClock.time().toString(QStringLiteral("HH:mm:ss"))};
        QString sql = QStringLiteral("SELECT codven, SUM(monto) FROM plays WHERE grp = ? AND fecha = ? AND hormov <= ?");
        if (!agency.isNull()) {
            sql += QStringLiteral(" AND codven = ?");
            binds << agency;
        }
        QSqlQuery q = c.exec(sql + QStringLiteral(" GROUP BY codven"), binds);
        qint64 sum = 0;
        for (; q.next(); ++rows) sum += q.value(1).toLongLong();
        benchmark::DoNotOptimize(sum);
    });
    return rows > 0;
}

// The demo's agencies the reconciliation lists.
int listed(server::Server& s)
{
    int n = 0;
    s.run([&](server::Call& c) {
        QSqlQuery q = c.exec(QStringLiteral("SELECT COUNT(*) FROM agencies WHERE grp = ? AND codven <> grp"), {core::groupCode});
        if (q.next()) n = q.value(0).toInt();
    });
    return n;
}

// The demo's two sales days, on a stand-in of their own: `dspluv` for every agency and for
// one, each beside the bare sums.
int demoDays()
{
    QTemporaryDir dir;
    server::Server& s = benchsupport::startStandIn(dir);
    s.run([](server::Call& c) {
        for (const QDate& d : {kDemoClock.date().addDays(-1), kDemoClock.date()})
            server::sales::generateDay(c, QString::fromLatin1(server::demo::kGroupCode), d, server::sales::kDemoPlays);
    });
    s.setClock(kDemoClock);
    if (!benchsupport::connect(QString::fromLatin1(server::demo::kGroupCode))) return 1;
    const int agencies = listed(s);
    const QDate day = kDemoClock.date();
    int rc = benchsupport::compare("demo day, every agency / bare sums", {"bare sums, every agency", [&s] { return bareSums(s); }},
                                   {"dspluv, every agency", [&] { return dspluv(day, QVariant(), agencies); }}, 3.0);
    if (rc == 0)
        rc = benchsupport::compare("demo day, one agency / bare sums",
                                   {"bare sums, agency 001", [&s] { return bareSums(s, QStringLiteral("001")); }},
                                   {"dspluv, agency 001", [&] { return dspluv(day, QStringLiteral("001"), 1); }}, 3.0);
    return benchsupport::finish(rc);
}

} // namespace

int main(int argc, char** argv)
{
    benchsupport::offscreenByDefault();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    server::sales::setDemoDays(false);
    fill(benchsupport::startStandIn(dir));
    if (!benchsupport::connect(QString::fromLatin1(server::demo::kGroupCode))) return 1;
    core::workDate = kDay;

    int rc = 0;
    {
        reconciliation::movlup window;
        window.Form_Load();
        window.resize(900, 600);
        window.show();
        QApplication::processEvents();
        // A full load as the user sees it: rows built, the list laid out and painted.
        const auto load = [&window] {
            window.cargar_lup();
            QApplication::processEvents();
            window.repaint();
            return window.rowCount() == kAgencies;
        };
        rc = benchsupport::compare("full load / bare dspluv",
                                   {"bare dspluv call", [] { return dspluv(kDay, QVariant(), kAgencies); }},
                                   {"list full load, shown", load}, 2.0);
    }
    rc = benchsupport::finish(rc);
    return rc == 0 ? demoDays() : rc;
}
