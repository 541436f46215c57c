// The ticket list of one agency with 100,000 tickets, built by the sales report window's
// "Emitir" and shown in the preview, beside reading the same rows through the call pattern
// (every field by name). The report holds more lines than a 16-bit index could count.
// Likewise the agency results by agency and date, 100,000 lines, beside the bare `reprve`.
// Then the detailed bank movements report with 100,000 movement lines, the same way.
#include "core/dates.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "platform/ui/ui.h"
#include "core/report.h"
#include "core/windows.h"
#include "reports/reprve.h"
#include "reports/repbco.h"
#include "reports/repvtq.h"
#include "server/operations.h"
#include "server/server.h"
#include "benchsupport.h"

#include <QApplication>
#include <QComboBox>
#include <QListWidget>
#include <QTemporaryDir>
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

// "Emitir" on a report window, the preview shown; how many lines the preview holds (-1
// when no preview came).
template <class W>
int emitReport(W* w)
{
    w->bt_emitir_Click();
    QApplication::processEvents();
    auto* preview = core::existing<core::ReportPreview>();
    return preview ? preview->lista->count() : -1;
}

bool bareReptaq()
{
    core::Call c(QStringLiteral("reptaq"));
    c.in(QStringLiteral("p1"), db::DataType::Date, QStringLiteral("2026-03-05"))
        .in(QStringLiteral("p2"), db::DataType::Date, QStringLiteral("2026-03-05"))
        .in(QStringLiteral("p3"), db::DataType::Char, 3, QStringLiteral("001"))
        .in(QStringLiteral("p4"), db::DataType::Char, 2, QStringLiteral("  "))
        .in(QStringLiteral("p5"), db::DataType::Integer, 1);
    return c.run() && benchsupport::readRows(c, kFields) == kTickets;
}

int ticketListCase()
{
    core::invokeMenuHandler(QStringLiteral("rep_vtq"));
    reports::repvtq* w = core::existing<reports::repvtq>();
    if (!w) return 1;
    w->tx_vend->setCurrentIndex(w->tx_vend->findText(QStringLiteral("001"), Qt::MatchStartsWith));
    w->cargar_cajas();
    QApplication::processEvents();
    const auto report = [w] {
        if (emitReport(w) == 6 + kTickets + 3) return true;
        for (const auto& m : ui::test::messages()) std::fprintf(stderr, "%s\n", qPrintable(m.text));
        return false;
    };
    return benchsupport::compare("bench_reports ticket list, built and previewed / bare reptaq",
                                 {"bare reptaq call", bareReptaq}, {"reptaq report, previewed", report}, 2.0);
}

// The agency results by agency and date, 100,000 lines: 400 agencies with a ticket of two
// plays on each of 249 days, each agency closed by its subtotal line.
constexpr int kResultAgencies = 400;
constexpr int kResultDays = 249;
constexpr int kResultLines = kResultAgencies * (kResultDays + 1);
const QDate kResultFrom(2025, 6, 1);
const QDate kResultTo = kResultFrom.addDays(kResultDays - 1);
const QStringList kResultFields = {"xfecmov", "xcodven", "xnomven", "xmonto", "xcomision", "xpremio", "xtotal", "xcontrol"};

void fillResults(server::Server& s)
{
    s.run([](server::Call& c) {
        c.exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
            "INSERT INTO agencies (grp, codven, nomven, staven, comtpl, comter, comzod, comtrz) "
            "SELECT 'B01', printf('%03d', 100 + i), printf('AGENCIA DE PRUEBA %03d', i), 1, 12.5, 10, 12, 10 FROM n"),
               {kResultAgencies});
        c.exec(QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ? - 1) "
            "INSERT INTO tickets (grp, fecha, numtik, codven, hormov, caja, anulado, premio, pagado) "
            "SELECT 'B01', date(?, '+' || (i / ?) || ' days'), printf('%06d', i), printf('%03d', 100 + i % ?), '10:00:00', '01', "
            "0, CASE WHEN i % 11 = 0 THEN 30000000000 ELSE 0 END, 0 FROM n"),
               {kResultAgencies * kResultDays, kResultFrom.toString(Qt::ISODate), kResultAgencies, kResultAgencies});
        c.exec(QStringLiteral("INSERT INTO plays (ticket, grp, fecha, hormov, codven, codlot, game, numero, monto) "
                              "SELECT id, grp, fecha, hormov, codven, '001', g.game, '123', 250000000 FROM tickets, "
                              "(SELECT 'TP' AS game UNION ALL SELECT 'TR') g WHERE fecha BETWEEN ? AND ?"),
               {kResultFrom.toString(Qt::ISODate), kResultTo.toString(Qt::ISODate)});
    });
}

bool bareReprve()
{
    core::Call c(QStringLiteral("reprve"));
    c.in(QStringLiteral("p1"), db::DataType::Date, kResultFrom.toString(Qt::ISODate))
        .in(QStringLiteral("p2"), db::DataType::Date, kResultTo.toString(Qt::ISODate))
        .in(QStringLiteral("p3"), db::DataType::Char, 3, QVariant())
        .in(QStringLiteral("p4"), db::DataType::Char, 3, QVariant())
        .in(QStringLiteral("p5"), db::DataType::VarChar, 15, QVariant())
        .in(QStringLiteral("p6"), db::DataType::TinyInt, 2)
        .in(QStringLiteral("p7"), db::DataType::TinyInt, 0)
        .in(QStringLiteral("p8"), db::DataType::Char, 3, core::groupCode);
    return c.run() && benchsupport::readRows(c, kResultFields) == kResultLines;
}

int agencyResultsCase()
{
    core::invokeMenuHandler(QStringLiteral("rep_rve"));
    reports::reprve* w = core::existing<reports::reprve>();
    if (!w) return 1;
    w->tx_desde->setDateFromCode(kResultFrom);
    w->tx_hasta->setDateFromCode(kResultTo);
    w->tx_modo->setCurrentIndex(w->tx_modo->findText(QStringLiteral("DETALLADO")));
    QApplication::processEvents();
    const auto report = [w] { return emitReport(w) == 5 + kResultLines + 3; };
    return benchsupport::compare("bench_reports agency results, built and previewed / bare reprve",
                                 {"bare reprve call", bareReprve}, {"reprve report, previewed", report}, 2.0);
}

// ---- bank movements ----

constexpr int kMovements = 100000;
constexpr int kAccounts = 12;  // the demo group's accounts, each with its row and its opening balance
const QStringList kBankFields = {"codbco", "nombco", "ctabco", "fecmov", "tipo", "nummov", "concep", "monto", "control"};

// The group's movements replaced by 100,000 over its first four accounts and five days.
void fillBank(server::Server& s)
{
    s.run([](server::Call& c) {
        c.exec(QStringLiteral("DELETE FROM bank_movements WHERE grp = 'B01'"));
        c.exec(QStringLiteral(
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
                   "INSERT INTO bank_movements (grp, codbco, fecha, tipmov, nummov, concep, monto, codven) "
                   "SELECT 'B01', printf('%03d', 1 + i % 4), printf('2026-03-%02d', 1 + i % 5), "
                   "CASE i % 4 WHEN 0 THEN 'DP' WHEN 1 THEN 'NC' WHEN 2 THEN 'CH' ELSE 'ND' END, printf('%010d', i), "
                   "'MOVIMIENTO NUMERO ' || i || ' DE LA CUENTA', 100000000 + i * 1000, '001' FROM n"),
               {kMovements});
    });
}

// The call the window makes: every account, from the 1st to the 5th of March, mode 1.
bool bareRepbco()
{
    core::Call c(QStringLiteral("repbco"));
    c.in(QStringLiteral("p1"), db::DataType::Date, QStringLiteral("2026-03-01"))
        .in(QStringLiteral("p2"), db::DataType::Date, QStringLiteral("2026-03-05"))
        .in(QStringLiteral("p3"), db::DataType::Char, 3, QVariant())
        .in(QStringLiteral("p4"), db::DataType::Char, 3, QVariant())
        .in(QStringLiteral("p5"), db::DataType::Integer, 1)
        .in(QStringLiteral("p6"), db::DataType::Char, 3, core::groupCode);
    return c.run() && benchsupport::readRows(c, kBankFields) == kMovements + 2 * kAccounts;
}

int bankMovementsCase()
{
    fillBank(*server::Server::current());
    core::invokeMenuHandler(QStringLiteral("rep_bco"));
    reports::repbco* w = core::existing<reports::repbco>();
    if (!w) return 1;
    w->tx_desde->setDateFromCode(QDate(2026, 3, 1));
    w->tx_modo->setEditText(QStringLiteral("DETALLADO"));
    QApplication::processEvents();
    const auto report = [w] { return emitReport(w) == 5 + kMovements + 2 * kAccounts + 3; };
    return benchsupport::compare("bench_reports bank movements, built and previewed / bare repbco",
                                 {"bare repbco call", bareRepbco}, {"repbco report, previewed", report}, 2.0);
}

} // namespace

int main(int argc, char** argv)
{
    benchsupport::offscreenByDefault();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    server::sales::setDemoDays(false);
    server::Server& s = benchsupport::startStandIn(dir);
    fill(s);
    fillResults(s);
    if (!benchsupport::connect(QString::fromLatin1(server::demo::kGroupCode))) return 1;
    core::workDate = QDate(2026, 3, 5);
    ui::test::enable();  // a message is recorded, never waited for

    int rc = ticketListCase();
    rc |= agencyResultsCase();
    rc |= bankMovementsCase();
    return benchsupport::finish(rc);
}
