// The window thread while the sales monitor refreshes over a slow link, and while a run of
// many short calls (a load that reads row after row) goes over a fast one: how long, at the
// longest, the thread is held from what it has to do (paint, take the next event) while the
// calls wait for the server, beside each refresh's and each run's wall time.
//
// The program runs as its users run it: offscreen, the main window started as the program
// starts it, logged in to the demo group through its log-in dialog, the monitor opened from
// its menu item, and its timer's tick run again and again. Its data path is its own: unixODBC,
// FreeTDS and TLS to plexa-standin (a process of its own, started from the build), through a
// proxy that holds every chunk 100 ms each way, as a remote office's link. The demo
// installation names the proxy as its server, so the program stays behind the link after
// its log-in, as an office reaches its operator's server only through its link.
//
// Then the same link is made fast (1 ms each way, an office's own network) and the window
// thread runs, as one piece of work its loop takes, a hundred reads of one agency each, the
// agency window's own call, each over in a few milliseconds.
//
// A probe thread posts a tiny call to the window thread every 2 ms; the window thread notes
// how late each ran. The longest lateness of a call that was waiting while a refresh (or a
// run of short calls) ran is that refresh's (or run's) stall.
#include "benchsupport.h"

#include "core/conexion.h"
#include "core/dates.h"
#include "core/dbcall.h"
#include "core/globals.h"
#include "core/look.h"
#include "core/mainwindow.h"
#include "core/startup.h"
#include "core/windows.h"
#include "operations/promnt.h"
#include "platform/db/recordset.h"
#include "platform/settings.h"
#include "server/server.h"
#include "support/delayproxy.h"
#include "support/rawtds.h"
#include "support/testcerts.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kDelayMs = 100;     // each way
constexpr int kProbeEveryMs = 2;
constexpr double kTargetMs = 50;  // the longest stall
constexpr int kRefreshes = 9;     // after a first one, left out
constexpr int kFastDelayMs = 1;   // each way, for the run of short calls
constexpr int kShortCalls = 100;  // in a run
constexpr int kShortRuns = 5;     // after a first one, left out
// A call is short when it is over before the window thread would have to paint: the time
// a call may block it.
constexpr double kShortCallMs = 10;
// The server's address and the link's: loopback addresses the program takes as a server's.
const QString kServer = QStringLiteral("127.1.1.9"), kLink = QStringLiteral("127.1.1.2");

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

bool write(const QString& path, const QByteArray& data)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(data) == data.size();
}

// Lives on the window thread; the probe's calls run there.
class Probe : public QObject {
public:
    struct Late {
        Clock::time_point posted, ran;
    };

    // Posts a call every few milliseconds from a thread of its own until stopped.
    void start()
    {
        running_ = true;
        thread_ = std::thread([this] {
            while (running_) {
                const Clock::time_point posted = Clock::now();
                QMetaObject::invokeMethod(
                    this,
                    [this, posted] {
                        const Clock::time_point ran = Clock::now();
                        std::lock_guard hold(lock_);
                        seen_.push_back({posted, ran});
                    },
                    Qt::QueuedConnection);
                std::this_thread::sleep_for(std::chrono::milliseconds(kProbeEveryMs));
            }
        });
    }
    void stop()
    {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    ~Probe() override { stop(); }

    // The longest lateness of a call that waited while [from, to] ran: posted before its end
    // and run after its start. Calls posted until `to` must have run already.
    double longestWithin(Clock::time_point from, Clock::time_point to)
    {
        std::lock_guard hold(lock_);
        double longest = 0;
        for (const Late& l : seen_)
            if (l.posted <= to && l.ran >= from) longest = std::max(longest, ms(l.ran - l.posted));
        return longest;
    }
    void forget()
    {
        std::lock_guard hold(lock_);
        seen_.clear();
    }

private:
    std::atomic<bool> running_{false};
    std::thread thread_;
    std::mutex lock_;
    std::vector<Late> seen_;
};

// Lets the window thread run what is due for `msecs`, as its own loop would.
void runFor(int msecs)
{
    const Clock::time_point end = Clock::now() + std::chrono::milliseconds(msecs);
    while (Clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// One run of short calls, as the window thread saw it.
struct ShortRun {
    Clock::time_point from, to;
    std::vector<double> calls;  // each call's time, in milliseconds
    QString failure;            // what a run that went wrong saw
};

// The group's agencies, as the agency window lists them; none, with `why` told, when the
// call failed.
QStringList groupAgencies(QString& why)
{
    QStringList codes;
    core::Call list(QStringLiteral("dspvev"));
    list.in(QStringLiteral("p1"), db::DataType::Char, 3, QStringLiteral("   "))
        .in(QStringLiteral("p2"), db::DataType::Char, 3, core::groupCode);
    if (!list.run()) {
        why = list.error().text;
        return codes;
    }
    while (list.next()) codes << list.text(QStringLiteral("codven")).trimmed();
    if (codes.isEmpty()) why = QStringLiteral("the group has none");
    return codes;
}

// Reads the agencies of `codes` one call each, in turn, kShortCalls calls in all (the agency
// window's read of one agency), as one piece of work taken by the window thread's loop, as
// a click's load or save is; returns once it is over.
ShortRun runShortCalls(const QStringList& codes)
{
    ShortRun run;
    bool over = false;
    QMetaObject::invokeMethod(
        qApp,
        [&] {
            run.from = Clock::now();
            for (int i = 0; i < kShortCalls; ++i) {
                const QString& code = codes[i % codes.size()];
                const Clock::time_point start = Clock::now();
                core::Call one(QStringLiteral("dspvev"));
                one.in(QStringLiteral("p1"), db::DataType::Char, 3, code)
                    .in(QStringLiteral("p2"), db::DataType::Char, 3, core::groupCode);
                if (!one.run()) {
                    run.failure = QStringLiteral("call %1 (agency %2) failed: %3").arg(i + 1).arg(code, one.error().text);
                    break;
                }
                const QString answered = one.next() ? one.text(QStringLiteral("codven")).trimmed() : QString();
                run.calls.push_back(ms(Clock::now() - start));
                if (answered != code) {
                    run.failure = QStringLiteral("call %1 asked for agency %2 and was answered \"%3\"").arg(i + 1).arg(code, answered);
                    break;
                }
            }
            run.to = Clock::now();
            over = true;
        },
        Qt::QueuedConnection);
    while (!over) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return run;
}

// plexa-standin as its operator runs it, with TLS, on the bench's database file.
bool startStandin(benchsupport::StandinProcess& standin, const QString& database, const QString& cert, const QString& key,
                  quint16 port)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The demo's days, made before it serves, at a size that keeps the bench's start short;
    // the monitor's all-lotteries view reads their hourly sums, whatever the plays.
    if (!env.contains(QStringLiteral("PLEXA_DEMO_PLAYS"))) env.insert(QStringLiteral("PLEXA_DEMO_PLAYS"), QStringLiteral("20000"));
    return standin.start(QStringLiteral(PLEXA_STANDIN),
                         {QStringLiteral("--db"), database, QStringLiteral("--listen"), kServer + QStringLiteral(":%1").arg(port),
                          QStringLiteral("--tls-cert"), cert, QStringLiteral("--tls-key"), key},
                         env);
}

// The installation's server, as the program moves to it after its log-in: the proxy.
bool nameInstallationServer(const QString& database, const QString& address, quint16 port)
{
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("installation"));
        db.setDatabaseName(database);
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(QStringLiteral("UPDATE installations SET server_ip = ?, server_port = ? WHERE data_code = ?"));
            q.addBindValue(address);
            q.addBindValue(QString::number(port));
            q.addBindValue(QString::fromLatin1(server::demo::kDataCode));
            ok = q.exec() && q.numRowsAffected() == 1;
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("installation"));
    return ok;
}

// Answers the log-in dialog as the demo's user once it shows; a message box instead ends the
// bench, saying what it said.
void answerLogIn(QTimer& watch)
{
    QObject::connect(&watch, &QTimer::timeout, [] {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            std::fprintf(stderr, "the program said: %s (%s)\n", qPrintable(box->text()), qPrintable(core::lastError.text));
            std::fflush(stderr);
            std::_Exit(1);
        }
        auto* login = qobject_cast<core::conexion*>(modal);
        if (!login || !login->isVisible() || login->property("answered").toBool()) return;
        login->setProperty("answered", true);
        login->tx_user->setText(QString::fromLatin1(server::demo::kUser));
        login->tx_clav->setText(QString::fromLatin1(server::demo::kUserPassword));
        login->tx_dtbs->setEditText(QString::fromLatin1(server::demo::kDataCode));
        // Clicked from the loop, not inside this tick: the timer ticks again meanwhile.
        QTimer::singleShot(0, login->b_conectar, &QPushButton::click);
    });
    watch.start(20);
}

} // namespace

int main(int argc, char** argv)
{
    benchsupport::offscreenByDefault();
    QTemporaryDir dir;
    // The program's settings of a fresh installation, kept in the bench's folder.
    qputenv("PLEXA_SETTINGS_DIR", dir.filePath(QStringLiteral("settings")).toLocal8Bit());

    db::keepAnswerMemory();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Plexa"));
    core::registerFonts();
    core::loadToolkitTranslations();

    // TLS as an installation has it: a CA the program trusts, a certificate for the address.
    const testenv::TestCa ca;
    const testenv::KeyPair pair = ca.issue({QStringLiteral("localhost"), kServer, kLink});
    const QString cert = dir.filePath(QStringLiteral("server.pem")), key = dir.filePath(QStringLiteral("server.key")),
                  caFile = dir.filePath(QStringLiteral("ca.pem")), database = dir.filePath(QStringLiteral("bench.db"));
    if (!write(cert, pair.certificatePem) || !write(key, pair.keyPem) || !write(caFile, ca.certificatePem())) return 1;
    const std::pair<const char*, QString> deployment[] = {{"bootstrap_password", QString::fromLatin1(server::demo::kPassword)},
                                                          {"web_address", QStringLiteral("www.orvanta.example")},
                                                          {"discovery_primary", QString()},
                                                          {"discovery_secondary", QString()},
                                                          {"relay1", QString()},
                                                          {"relay2", QString()},
                                                          {"db_ca_file", caFile}};
    for (const auto& [name, value] : deployment)
        if (!settings::setDeployment(QString::fromLatin1(name), value)) return 1;

    benchsupport::StandinProcess standin;
    const quint16 served = testenv::freePort();
    if (!startStandin(standin, database, cert, key, served)) {
        std::fprintf(stderr, "plexa-standin did not start\n");
        return 1;
    }
    testenv::DelayProxy link(kServer, served, kDelayMs, kLink);
    if (!nameInstallationServer(database, kLink, link.port())) {
        std::fprintf(stderr, "the installation's server could not be named\n");
        return 1;
    }
    settings::set(core::kSettingsApp, core::kSettingsSection, QStringLiteral("cox_serv"), kLink);
    settings::set(core::kSettingsApp, core::kSettingsSection, QStringLiteral("cox_port"), link.portText());

    core::MainWindow window;
    QTimer watch;
    answerLogIn(watch);
    window.startUp();
    const Clock::time_point loginBy = Clock::now() + std::chrono::minutes(2);
    while (core::groupCode != QLatin1String(server::demo::kGroupCode) || !window.isVisible()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        if (Clock::now() > loginBy) {
            std::fprintf(stderr, "no log-in after two minutes\n");
            return 1;
        }
    }
    if (!core::invokeMenuHandler(QStringLiteral("pro_mnt"))) return 1;
    operations::promnt* monitor = core::existing<operations::promnt>();
    if (!monitor || !monitor->monitorReady()) {
        std::fprintf(stderr, "the monitor did not open\n");
        return 1;
    }
    // The day before, whole: the day so far may hold no sales yet, early in the morning.
    monitor->tx_fech->setDateFromCode(core::workDate.addDays(-1));
    monitor->tx_fech_Change();
    std::printf("the sales monitor over a link of %d ms each way (%s, server on %u, the program through %u)\n", kDelayMs,
                qPrintable(core::serverAddress), unsigned(served), unsigned(link.port()));
    if (core::serverPort != link.portText()) {
        std::fprintf(stderr, "the program does not go through the link\n");
        return 1;
    }

    Probe probe;
    probe.start();
    runFor(200);
    const std::int64_t sentBefore = link.requestBytes();
    std::vector<double> stalls, walls;
    double idleLongest = 0;
    for (int i = 0; i <= kRefreshes; ++i) {
        probe.forget();
        runFor(100);
        const Clock::time_point idleFrom = Clock::now() - std::chrono::milliseconds(100);
        const Clock::time_point from = Clock::now();
        monitor->timex_Timer();
        const Clock::time_point to = Clock::now();
        // The calls posted meanwhile run now, if they could not before.
        runFor(50);
        if (i == 0) continue;  // the first: the link's first use of what it reads
        idleLongest = std::max(idleLongest, probe.longestWithin(idleFrom, from - std::chrono::milliseconds(10)));
        stalls.push_back(probe.longestWithin(from, to));
        walls.push_back(ms(to - from));
        std::printf("refresh %d: %.0f ms, the window thread's longest stall %.1f ms\n", i, walls.back(), stalls.back());
        std::fflush(stdout);
    }
    probe.stop();
    if (link.requestBytes() == sentBefore || monitor->lista->count() < 4) {
        std::fprintf(stderr, "the refreshes did not reach the server (%lld bytes sent, %d lines shown)\n",
                     static_cast<long long>(link.requestBytes() - sentBefore), monitor->lista->count());
        return 1;
    }

    using benchsupport::detail::median;
    const double longest = *std::max_element(stalls.begin(), stalls.end());
    const double wall = median(walls);
    std::printf("refresh wall time: median %.0f ms (%.0f to %.0f); the window thread idle: longest lateness %.1f ms\n",
                wall, *std::min_element(walls.begin(), walls.end()), *std::max_element(walls.begin(), walls.end()), idleLongest);
    std::printf("window thread's longest stall in a refresh: %.1f ms (target: at most %g ms)\n", longest, kTargetMs);
    std::printf("longest stall / refresh wall time: %.3fx (for information)\n", longest / wall);
    std::fflush(stdout);

    // The same link, made fast: the program keeps its connection, as it would on an office's
    // own network.
    link.setDelay(kFastDelayMs);
    runFor(200);
    QString why;
    const QStringList agencies = groupAgencies(why);
    if (agencies.isEmpty()) {
        std::fprintf(stderr, "the group's agencies could not be listed: %s\n", qPrintable(why));
        return 1;
    }
    std::printf("a run of %d short calls over a link of %d ms each way: one agency read by each (%lld agencies, in turn)\n",
                kShortCalls, kFastDelayMs, static_cast<long long>(agencies.size()));
    std::fflush(stdout);
    probe.start();
    runFor(200);
    std::vector<double> runStalls, runWalls, calls;
    for (int i = 0; i <= kShortRuns; ++i) {
        probe.forget();
        runFor(100);
        const std::int64_t sent = link.requestBytes();
        const ShortRun run = runShortCalls(agencies);
        runFor(50);
        if (!run.failure.isEmpty() || link.requestBytes() == sent) {
            std::fprintf(stderr, "run %d of short calls: %s (%lld calls answered, %lld bytes sent)\n", i,
                         run.failure.isEmpty() ? "the calls did not reach the server" : qPrintable(run.failure),
                         static_cast<long long>(run.calls.size()), static_cast<long long>(link.requestBytes() - sent));
            return 1;
        }
        if (i == 0) continue;  // the first: the link's first use of the read
        runStalls.push_back(probe.longestWithin(run.from, run.to));
        runWalls.push_back(ms(run.to - run.from));
        calls.insert(calls.end(), run.calls.begin(), run.calls.end());
        std::printf("run %d: %.0f ms, %lld calls (a call: median %.1f ms, longest %.1f ms), the window thread's longest stall %.1f ms\n",
                    i, runWalls.back(), static_cast<long long>(run.calls.size()), median(run.calls),
                    *std::max_element(run.calls.begin(), run.calls.end()), runStalls.back());
        std::fflush(stdout);
    }
    probe.stop();
    const double callMedian = median(calls);
    // Calls that take longer would let the window thread paint in each, and the run would not
    // measure what it says.
    if (callMedian >= kShortCallMs) {
        std::fprintf(stderr, "the calls were not short: a call took %.1f ms (median), not under %g ms\n", callMedian,
                     kShortCallMs);
        return 1;
    }
    const double runLongest = *std::max_element(runStalls.begin(), runStalls.end());
    std::printf("run of short calls wall time: median %.0f ms (%.0f to %.0f), %d calls each; a call: median %.1f ms, longest %.1f ms\n",
                median(runWalls), *std::min_element(runWalls.begin(), runWalls.end()),
                *std::max_element(runWalls.begin(), runWalls.end()), kShortCalls, callMedian,
                *std::max_element(calls.begin(), calls.end()));
    std::printf("window thread's longest stall in a run of short calls: %.1f ms (target: at most %g ms)\n", runLongest,
                kTargetMs);
    monitor->timex->stop();
    core::dbConnection.close();
    return 0;
}
