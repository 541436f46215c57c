// The ticket list of one agency with 100,000 tickets, built by the sales report window's
// "Emitir" and shown in the preview, beside reading the same rows through the call pattern
// (every field by name). The report holds more lines than a 16-bit index could count.
#include "core/dbcall.h"
#include "core/globals.h"
#include "platform/ui/ui.h"
#include "core/report.h"
#include "core/windows.h"
#include "reports/repvtq.h"
#include "server/operations.h"
#include "server/server.h"
#include "benchsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>

namespace {

constexpr int kTickets = 100000;
const QStringList kFields = {"numtik", "iduser", "fecmov", "hormov", "status", "total", "premio", "pagado"};

void fill(server::Server& s)
{
    s.run([](server::Call& c) {
        c.exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
            "INSERT INTO tickets (grp, fecha, numtik, codven, hormov, caja, anulado, premio, pagado) "
            "SELECT 'B01', '2026-03-05', printf('%06d', i), '001', "
            "printf('%02d:%02d:%02d', 8 + i / 7200, (i / 120) % 60, (i / 2) % 60), printf('%02d', 1 + i % 3), "
            "CASE WHEN i % 17 = 0 THEN 1 ELSE 0 END, CASE WHEN i % 11 = 0 THEN 50000000000 ELSE 0 END, i % 2 FROM n"),
               {kTickets});
        c.exec(QStringLiteral("INSERT INTO plays (ticket, grp, fecha, hormov, codven, codlot, game, numero, monto) "
                              "SELECT id, grp, fecha, hormov, codven, '001', 'TP', substr(numtik, 4, 3), 250000000 "
                              "FROM tickets"));
    });
}

void BM_BareReptaq(benchmark::State& state)
{
    for (auto _ : state) {
        core::Call c(QStringLiteral("reptaq"));
        c.in(QStringLiteral("p1"), db::DataType::Date, QStringLiteral("2026-03-05"))
            .in(QStringLiteral("p2"), db::DataType::Date, QStringLiteral("2026-03-05"))
            .in(QStringLiteral("p3"), db::DataType::Char, 3, QStringLiteral("001"))
            .in(QStringLiteral("p4"), db::DataType::Char, 2, QStringLiteral("  "))
            .in(QStringLiteral("p5"), db::DataType::Integer, 1);
        if (!c.run()) state.SkipWithError("call failed");
        int rows = 0;
        qint64 sum = 0;
        while (c.next()) {
            for (const auto& f : kFields) sum += c.field(f).isNull() ? 0 : 1;
            ++rows;
        }
        if (rows != kTickets) state.SkipWithError("wrong row count");
        benchmark::DoNotOptimize(sum);
    }
}

void BM_TicketListReport(benchmark::State& state)
{
    core::invokeMenuHandler(QStringLiteral("rep_vtq"));
    reports::repvtq* w = core::existing<reports::repvtq>();
    w->tx_vend->setCurrentIndex(w->tx_vend->findText(QStringLiteral("001"), Qt::MatchStartsWith));
    w->cargar_cajas();
    QApplication::processEvents();
    for (auto _ : state) {
        w->bt_emitir_Click();
        QApplication::processEvents();
        auto* preview = core::existing<core::ReportPreview>();
        if (!preview || preview->lista->count() != 6 + kTickets + 3) {
            for (const auto& m : ui::test::messages()) std::fprintf(stderr, "%s\n", qPrintable(m.text));
            state.SkipWithError("wrong line count");
        }
    }
}

BENCHMARK(BM_BareReptaq)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TicketListReport)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    server::sales::setDemoDays(false);
    server::installLocal(dir.path() + QStringLiteral("/bench.db"));
    fill(*server::Server::current());
    if (!benchsupport::connect(QString::fromLatin1(server::demo::kGroupCode))) return 1;
    core::workDate = QDate(2026, 3, 5);
    ui::test::enable();  // a message is recorded, never waited for

    auto seconds = benchsupport::run(argc, argv);
    const double bare = seconds["BM_BareReptaq"];
    const double report = seconds["BM_TicketListReport"];
    if (bare > 0) std::printf("bench_reports ticket list, built and previewed / bare reptaq: %.2fx (target: at most 2x)\n", report / bare);
    core::dbConnection.close();
    server::Server::shutdown();
    return 0;
}
