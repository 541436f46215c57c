// The sales monitor's refresh on a day of 200,000 plays, for its three views (every
// lottery, the busiest lottery's triple grid, the ticket list of its hottest number),
// beside the bare data calls that read the same rows. Prints each refresh against the
// 10-second period and against its data call.
#include "benchsupport.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "operations/promnt.h"
#include "server/operations.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

namespace {

constexpr int kPlays = 200000;
const QDate kDay(2026, 3, 14);
const QTime kClock(23, 59, 59);  // the end of the day: every play counts
operations::promnt* g_window = nullptr;
QString g_lottery;  // the busiest lottery's triple
QString g_number;   // its hottest number

enum class View { Global, Grid, Tickets };

void show(View view)
{
    operations::promnt* w = g_window;
    w->tx_num->clear();
    if (view == View::Global) {
        w->lt_lote->setCurrentIndex(0);
        w->lt_lote_Click();
        return;
    }
    for (int i = 0; i < w->lt_lote->count(); ++i)
        if (w->lt_lote->itemText(i).startsWith(g_lottery)) w->lt_lote->setCurrentIndex(i);
    w->lt_lote_Click();  // chooses the triple
    if (view == View::Tickets) w->tx_num->setText(g_number);
}

// The fields each view's window reads of every row.
QStringList fieldsOf(View view)
{
    switch (view) {
    case View::Global:
        return {QStringLiteral("codlot"), QStringLiteral("nomlot"), QStringLiteral("montpl"), QStringLiteral("monter"),
                QStringLiteral("montpz"), QStringLiteral("montrz"), QStringLiteral("mondbl"), QStringLiteral("monmor")};
    case View::Grid: return {QStringLiteral("numero"), QStringLiteral("monto")};
    case View::Tickets:
        return {QStringLiteral("codven"), QStringLiteral("nomven"), QStringLiteral("numtik"), QStringLiteral("hormov"),
                QStringLiteral("monto")};
    }
    return {};
}

// The view's sales call (`promnv`), every field of every row read by name; how many rows came
// (-1 when the call failed).
int salesCall(View view)
{
    using db::DataType;
    core::Call c(QStringLiteral("promnv"));
    c.ret(QStringLiteral("d0"), DataType::BigInt)
        .in(QStringLiteral("d1"), DataType::Char, 10, kDay.toString(QStringLiteral("yyyy-MM-dd")))
        .in(QStringLiteral("d2"), DataType::Char, 3, view == View::Global ? QVariant() : QVariant(g_lottery))
        .in(QStringLiteral("d3"), DataType::Char, 3, QVariant())
        .in(QStringLiteral("d4"), DataType::Char, 2, view == View::Global ? QVariant() : QVariant(QStringLiteral("TP")))
        .in(QStringLiteral("d5"), DataType::BigInt, view == View::Global ? QVariant() : QVariant(qint64(0)))
        .in(QStringLiteral("d6"), DataType::Char, 3, core::groupCode)
        .in(QStringLiteral("d7"), DataType::Char, 6, view == View::Tickets ? QVariant(g_number) : QVariant());
    if (!c.run()) return -1;
    return benchsupport::readRows(c, fieldsOf(view));
}

// The view's data calls: the lottery's status, then its sales; how many rows came (-1 when a
// call failed).
int bareCall(View view)
{
    using db::DataType;
    core::Call status(QStringLiteral("stalot"));
    status.ret(QStringLiteral("x0"), DataType::Integer)
        .in(QStringLiteral("x1"), DataType::Char, 3, view == View::Global ? QVariant() : QVariant(g_lottery));
    if (!status.run()) return -1;
    return salesCall(view);
}

// The grid's sums straight on SQLite, on the stand-in's own connection: the triple's plays
// sold by the clock's time, of tickets not annulled, by number. Of the forms tried that read
// only the day's rows this is the fastest: the plays found in the number index, then read with
// their tickets in the table's order. (Read through the time index it is about a third
// slower, in the numbers' order over twice as slow.)
const QString kBareGrid = QStringLiteral(
    "SELECT p.numero, SUM(p.monto) FROM plays p WHERE p.id IN (SELECT id FROM plays INDEXED BY plays_number "
    "WHERE grp = ? AND fecha = ? AND hormov <= ? AND codlot = ? AND game = 'TP') "
    "AND EXISTS (SELECT 1 FROM tickets x WHERE x.id = p.ticket AND x.anulado = 0) GROUP BY p.numero ORDER BY p.numero");
int g_gridNumbers = 0;  // the grid's rows, as its data call gives them

bool bareGridQuery()
{
    QSqlQuery q(server::Server::current()->db());
    q.setForwardOnly(true);
    q.prepare(kBareGrid);
    const QVariantList binds = {QStringLiteral("B01"), kDay.toString(QStringLiteral("yyyy-MM-dd")), kClock.toString(QStringLiteral("HH:mm:ss")),
                                g_lottery};
    for (int i = 0; i < binds.size(); ++i) q.bindValue(i, binds[i]);
    if (!q.exec()) return false;
    qint64 sum = 0;
    int rows = 0;
    while (q.next()) {
        sum += q.value(0).isNull() ? 0 : 1;
        sum += q.value(1).toLongLong();
        ++rows;
    }
    benchmark::DoNotOptimize(sum);
    return rows == g_gridNumbers;
}

bool refresh()
{
    g_window->refrescar_monitor();
    return g_window->lista->count() >= 4;
}

} // namespace

int main(int argc, char** argv)
{
    benchsupport::offscreenByDefault();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    server::sales::setDemoDays(false);
    server::Server& s = benchsupport::startStandIn(dir);
    s.run([](server::Call& c) { server::sales::generateDay(c, QStringLiteral("B01"), kDay, kPlays); });
    s.run([](server::Call& c) {
        QSqlQuery q = c.exec(QStringLiteral("SELECT codlot FROM plays WHERE fecha = ? AND game = 'TP' GROUP BY codlot "
                                            "ORDER BY COUNT(*) DESC LIMIT 1"),
                             {kDay.toString(QStringLiteral("yyyy-MM-dd"))});
        if (q.next()) g_lottery = q.value(0).toString();
        QSqlQuery n = c.exec(QStringLiteral("SELECT numero FROM plays WHERE fecha = ? AND codlot = ? AND game = 'TP' "
                                            "GROUP BY numero ORDER BY COUNT(*) DESC LIMIT 1"),
                             {kDay.toString(QStringLiteral("yyyy-MM-dd")), g_lottery});
        if (n.next()) g_number = n.value(0).toString();
    });
    s.setClock(QDateTime(kDay, kClock));
    if (!benchsupport::connect(QString::fromLatin1(server::demo::kGroupCode))) return 1;
    core::workDate = kDay;

    operations::promnt window;
    window.Form_Load();
    if (!window.monitorReady()) return 1;
    g_window = &window;
    show(View::Grid);
    std::printf("busiest triple: lottery %s, %d numbers in its grid; hottest number %s, %d tickets\n",
                qPrintable(g_lottery), bareCall(View::Grid), qPrintable(g_number), bareCall(View::Tickets));

    // The all-lotteries table is what the monitor shows most; the ticket list is where the
    // window's own work weighs most.
    struct Case {
        View view;
        const char* name;
        double periodTarget, ratioTarget;  // 0: for information
    };
    const Case cases[] = {{View::Global, "global", 0.005, 0},
                          {View::Grid, "grid", 0, 0},
                          {View::Tickets, "tickets", 0, 1.3}};
    int rc = 0;
    for (const Case& k : cases) {
        const View view = k.view;
        const std::string bareLabel = std::string(k.name) + " bare calls";
        const std::string fullLabel = std::string(k.name) + " refresh";
        const std::string title = std::string(k.name) + " refresh / bare data calls";
        double refreshSeconds = 0;
        show(view);
        rc = benchsupport::compare(title.c_str(), {bareLabel.c_str(), [view] { return bareCall(view) > 0; }},
                                   {fullLabel.c_str(), refresh}, k.ratioTarget, {}, &refreshSeconds);
        if (rc != 0) break;
        if (k.periodTarget > 0)
            std::printf("%s refresh / 10 s period: %.4f (target: at most %g)\n", k.name, refreshSeconds / 10.0,
                        k.periodTarget);
        else
            std::printf("%s refresh / 10 s period: %.4f (for information)\n", k.name, refreshSeconds / 10.0);
    }
    g_gridNumbers = salesCall(View::Grid);
    if (rc == 0)
        rc = benchsupport::compare("grid data call / bare SQLite query", {"grid bare SQLite query", bareGridQuery},
                                   {"grid data call", [] { return salesCall(View::Grid) == g_gridNumbers; }}, 1.3);
    window.timex->stop();
    return benchsupport::finish(rc);
}
