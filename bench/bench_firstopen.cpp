// The first use of the demo as a new user meets it: the stand-in starts on a fresh demo
// database and makes the demo's sales days in the background while the log-in is shown;
// the log-in waits as long as a user takes to type it (here: until the days are made); then
// the first and the second refresh of "Ventas en Línea" and the first and the second open of
// "Cuadre de Cuentas", each pair side by side. Prints each first against its second.
#include "benchsupport.h"
#include "core/globals.h"
#include "core/windows.h"
#include "operations/promnt.h"
#include "reconciliation/movlup.h"
#include "server/operations.h"

#include <QApplication>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <functional>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsOf(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

void printPair(const char* name, double first, double second)
{
    std::printf("%-36s first %9.1f ms  second %9.1f ms\n", name, first, second);
    std::printf("%s first / second: %.2fx (target: at most 2)\n", name, second > 0 ? first / second : 0.0);
}

// The reconciliation list opened from its menu item, loaded and painted; closed again after.
double openReconciliation()
{
    const double ms = millisecondsOf([] {
        core::invokeMenuHandler(QStringLiteral("mov_lup"));
        QApplication::processEvents();
        if (auto* w = core::existing<reconciliation::movlup>()) w->repaint();
    });
    if (auto* w = core::existing<reconciliation::movlup>()) {
        if (w->rowCount() == 0) std::fprintf(stderr, "Cuadre de Cuentas shows no agency\n");
        w->close();
    }
    QApplication::processEvents();
    return ms;
}

} // namespace

int main(int argc, char** argv)
{
    benchsupport::offscreenByDefault();
    QApplication app(argc, argv);
    QTemporaryDir dir;
    server::Server* s = nullptr;
    const double open = millisecondsOf([&] { s = &benchsupport::startStandIn(dir); });
    const QString group = QString::fromLatin1(server::demo::kGroupCode);
    // In the afternoon of the day, whenever the benchmark runs: the monitor shows the day's
    // sales up to the clock.
    s->setClock(QDateTime(QDate::currentDate(), QTime(17, 0)));
    // As the program does on the demo: the days are started before the log-in is shown.
    server::sales::startDemoDays(*s, group);
    const double days = millisecondsOf([s] { s->awaitBackground(); });
    std::printf("demo database made in %.0f ms; its sales days in the background in %.0f ms\n", open, days);

    if (!benchsupport::connect(group)) return 1;
    s->run([&group](server::Call& c) { core::workDate = server::sales::workDate(c, group); });

    int rc = 0;
    {
        core::invokeMenuHandler(QStringLiteral("pro_mnt"));
        auto* monitor = core::existing<operations::promnt>();
        if (!monitor || !monitor->monitorReady()) {
            std::fprintf(stderr, "Ventas en Línea did not open\n");
            return benchsupport::finish(1);
        }
        const auto refresh = [monitor] {
            monitor->refrescar_monitor();
            QApplication::processEvents();
            monitor->repaint();
        };
        const double first = millisecondsOf(refresh);
        const double second = millisecondsOf(refresh);
        if (monitor->lista->count() < 4) {
            std::fprintf(stderr, "Ventas en Línea shows no sales\n");
            rc = 1;
        }
        monitor->timex->stop();
        monitor->close();
        QApplication::processEvents();
        printPair("Ventas en Línea refresh", first, second);
    }
    {
        const double first = openReconciliation();
        const double second = openReconciliation();
        printPair("Cuadre de Cuentas open", first, second);
    }
    return benchsupport::finish(rc);
}
