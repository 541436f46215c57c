// The reconciliation list's full load with 10,000 agencies, the window shown (offscreen) so
// that its layout and painting count too, beside the bare `dspluv` call that reads the same
// rows. Prints how much the window's own work (the skip rule, the row texts, cells and
// colours, the column width) costs relative to the data call.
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

// The rows the window asks for, fetched and every field read; nothing is built.
bool bareDspluv()
{
    static const QStringList fields = {"codven", "nomven", "deuda", "cuenta", "movimiento", "deposito", "total", "status"};
    core::Call c(QStringLiteral("dspluv"));
    c.in(QStringLiteral("p1"), db::DataType::Char, 10, kDay.toString(QStringLiteral("yyyy-MM-dd")))
        .in(QStringLiteral("p2"), db::DataType::Char, 3, QVariant())
        .in(QStringLiteral("p3"), db::DataType::Char, 3, core::groupCode);
    return c.run() && benchsupport::readRows(c, fields) == kAgencies;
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
        rc = benchsupport::compare("full load / bare dspluv", {"bare dspluv call", bareDspluv},
                                   {"list full load, shown", load}, 2.0);
    }
    return benchsupport::finish(rc);
}
