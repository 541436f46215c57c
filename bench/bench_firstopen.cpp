// The first use of the demo as a new user meets it: the stand-in starts on a fresh demo
// database and makes the demo's sales days in the background while the log-in is shown. A
// user who logs in at once and saves finds the save answered while the days are written:
// a save (`actblv`) at once and then every 100 ms until the days are made, against the
// same save after them (for information: how long a save waits for the days). Then the
// first and the second refresh of "Ventas en Línea" and the first and the second open of
// "Cuadre de Cuentas", each pair side by side. Prints each first against its second.
#include "benchsupport.h"
#include "core/globals.h"
#include "core/windows.h"
#include "operations/promnt.h"
#include "reconciliation/movlup.h"
#include "platform/ui/ui.h"
#include "server/operations.h"

#include <QApplication>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsOf(const std::function<void()>& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The value below which `share` of the samples lie (0.5: the median).
double quantile(std::vector<double> v, double share)
{
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * share))];
}

// A blocked number saved through the call pattern, as the blocked-number editor saves it;
// false (with the message on stderr) when the save failed.
bool saveBlock()
{
    core::Call c(QStringLiteral("actblv"));
    c.ret(QStringLiteral("p0"), db::DataType::BigInt)
        .in(QStringLiteral("p1"), db::DataType::Char, 1, QStringLiteral("1"))
        .in(QStringLiteral("p2"), db::DataType::Char, 3, QString::fromLatin1(server::demo::kGroupCode))
        .in(QStringLiteral("p3"), db::DataType::Char, 3, QStringLiteral("001"))
        .in(QStringLiteral("p4"), db::DataType::Char, 6, QStringLiteral("000"))
        .in(QStringLiteral("p5"), db::DataType::BigInt, qint64(100000000))
        .in(QStringLiteral("p6"), db::DataType::BigInt, qint64(0));
    if (c.run() && core::connectionLost == 0) return true;
    std::fprintf(stderr, "the save failed: %d %s\n", c.error().number, qPrintable(c.error().text));
    for (const auto& m : ui::test::messages()) std::fprintf(stderr, "  message: %s\n", qPrintable(m.text));
    return false;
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
    ui::test::enable();  // a failed save's message is recorded, never waited for
    // As the program does on the demo: the days are started before the log-in is shown, and
    // the user logs in and saves at once.
    const auto started = Clock::now();
    server::sales::startDemoDays(*s, group);
    if (!benchsupport::connect(group)) return 1;
    int rc = 0;
    std::vector<double> during;
    double first = -1;
    while (s->backgroundRunning()) {
        const auto at = Clock::now();
        bool saved = false;
        const double ms = millisecondsOf([&saved] { saved = saveBlock(); });
        if (first < 0) first = ms;
        if (!saved) {
            std::printf("the save made at once after the log-in failed after %.1f ms\n", ms);
            return benchsupport::finish(1);
        }
        // Only a save that ended while the days were still being written counts.
        if (s->backgroundRunning()) during.push_back(ms);
        std::this_thread::sleep_until(at + std::chrono::milliseconds(100));
    }
    s->awaitBackground();
    const double days = std::chrono::duration<double, std::milli>(Clock::now() - started).count();
    std::printf("demo database made in %.0f ms; its sales days in the background in %.0f ms\n", open, days);
    std::vector<double> after;
    for (int i = 0; i < 9; ++i) after.push_back(millisecondsOf([&rc] { rc |= saveBlock() ? 0 : 1; }));
    std::printf("save at once after the log-in: %.1f ms\n", first);
    if (during.empty()) {
        std::fprintf(stderr, "no save ended while the days were written\n");
        rc = 1;
    } else {
        std::printf("save while the days are written: median %.1f ms, 9 in 10 within %.1f ms, longest %.1f ms "
                    "(%zu saves); after them: median %.1f ms\n",
                    quantile(during, 0.5), quantile(during, 0.9), quantile(during, 1), during.size(), quantile(after, 0.5));
    }
    s->run([&group](server::Call& c) { core::workDate = server::sales::workDate(c, group); });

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
