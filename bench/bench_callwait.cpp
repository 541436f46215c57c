// The window thread while the sales monitor refreshes over a slow link: how long, at the
// longest, the thread is held from what it has to do (paint, take the next event) while the
// refresh's calls wait for the server, beside the refresh's wall time.
//
// The program runs as its users run it: offscreen, the main window started as the program
// starts it, logged in to the demo group through its log-in dialog, the monitor opened from
// its menu item, and its timer's tick run again and again. Its data path is its own: unixODBC,
// FreeTDS and TLS to plexa-standin (a process of its own, started from the build), through a
// proxy that holds every chunk 100 ms each way, as a remote office's link. The demo
// installation names the proxy as its server, so the program stays behind the link after
// its log-in, as an office reaches its operator's server only through its link.
//
// A probe thread posts a tiny call to the window thread every 2 ms; the window thread notes
// how late each ran. The longest lateness of a call that was waiting while a refresh ran is
// that refresh's stall.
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
    monitor->timex->stop();
    core::dbConnection.close();
    return 0;
}
