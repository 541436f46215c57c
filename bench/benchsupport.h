#pragma once
// What every benchmark shares: the connection to the stand-in as the log-in leaves it, and
// one way to compare two sides: a warm-up run of each, then pairs of samples, one of each
// side taken back to back, the side that goes first changing from pair to pair (so a change
// in the machine's load, or what the first leaves in the caches, falls on both); the median
// of each side's samples, the spread of the pairs' ratios, and the median of those ratios
// printed last as "NAME: X.XXx (target: at most Y)".
#include "core/dbcall.h"
#include "core/globals.h"
#include "server/server.h"
#include "server/tds/front.h"

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace benchsupport {

// Windows are drawn offscreen unless a platform is chosen; before the application is made.
inline void offscreenByDefault()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Starts the stand-in on a database file in `dir`, which outlives it.
inline server::Server& startStandIn(const QTemporaryDir& dir)
{
    server::installLocal(dir.path() + QStringLiteral("/bench.db"));
    return *server::Server::current();
}

// A TDS front of the stand-in on loopback, made the endpoint that links connect to; null,
// with the reason told, when it cannot listen.
inline std::unique_ptr<server::tds::Front> frontOnLoopback()
{
    auto front = std::make_unique<server::tds::Front>(*server::Server::current());
    QString why;
    if (!front->listen(QStringLiteral("127.0.0.1"), 0, why)) {
        std::fprintf(stderr, "the TDS front cannot listen: %s\n", qPrintable(why));
        return nullptr;
    }
    server::Server::current()->setEndpoint(front->host(), QString::number(front->port()), true);
    return front;
}

// Closes the connection and shuts the stand-in down; returns `rc`, the process's exit code.
inline int finish(int rc)
{
    core::dbConnection.close();
    server::Server::shutdown();
    return rc;
}

// plexa-standin as its operator runs it, a process of its own, ended with the bench.
class StandinProcess {
public:
    // Started with `arguments` in `environment`; true once it says it serves (it makes the
    // demo's sales days first: that may take minutes).
    bool start(const QString& program, const QStringList& arguments,
               const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start(program, arguments);
        if (!process_.waitForStarted(-1)) return false;
        QByteArray said;
        while (!said.contains("serving")) {
            if (!process_.waitForReadyRead(-1)) return false;
            said += process_.readAllStandardOutput();
        }
        return true;
    }
    ~StandinProcess()
    {
        process_.terminate();
        process_.waitForFinished(-1);
    }
    qint64 pid() const { return process_.processId(); }

private:
    QProcess process_;
};

// Agency codes of three characters, digits and capitals, after the demo codes: 10,000 and
// more agencies fit.
inline QString agencyCode(int i)
{
    static const QString digits = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    const int n = i + 100;
    return QString(digits[(n / 1296) % 36]) + digits[(n / 36) % 36] + digits[n % 36];
}

// Opens core::dbConnection on the stand-in's demo endpoint with the bootstrap login, bound
// to `group` when one is given. False (with a line on stderr) when the stand-in did not answer.
inline bool connect(const QString& group = QString())
{
    core::serverAddress = QString::fromLatin1(server::demo::kAddress);
    core::serverPort = QString::fromLatin1(server::demo::kPort);
    core::dbUser = QString::fromLatin1(server::demo::kLogin);
    core::dbPassword = QString::fromLatin1(server::demo::kPassword);
    core::databaseName = QString::fromLatin1(server::demo::kCatalog);
    core::workstationId = core::nuevo_id();
    core::abrir_cox();
    server::Session* session = server::sessionOf(core::dbConnection.backend());
    if (!core::dbConnection.isOpen() || !session) {
        std::fprintf(stderr, "the stand-in did not answer\n");
        return false;
    }
    if (!group.isEmpty()) {
        server::Server::current()->bind(*session, group, QStringLiteral("BENCH"));
        core::groupCode = group;
    }
    return true;
}

// Reads every row of a call that has run, every field by name, as a window reads them;
// returns how many rows came.
inline int readRows(core::Call& c, const QStringList& fields)
{
    int rows = 0;
    qint64 sum = 0;
    while (c.next()) {
        for (const auto& f : fields) sum += c.field(f).isNull() ? 0 : 1;
        ++rows;
    }
    benchmark::DoNotOptimize(sum);
    return rows;
}

// One side of a comparison: what it does once (false when the run went wrong), and what it
// sets up before each of its samples, outside the time measured.
struct Side {
    const char* label;
    std::function<bool()> once;
    std::function<void()> before = {};
};

struct Options {
    int samples = 9;              // pairs, after the warm-up
    double sampleSeconds = 0.25;  // each sample is the mean of as many runs as fill this
    // What a sample is measured by, in seconds: the wall clock unless given (a CPU clock, say),
    // and its name in what is printed.
    std::function<double()> clock = {};
    const char* clockName = "";
    // Words added to the ratio line, asked for once the pairs are measured.
    std::function<std::string()> note = {};
};

namespace detail {
using Clock = std::chrono::steady_clock;

inline double seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The value at fraction q (0 to 1) of the sorted values, read between the two nearest.
inline double quantile(std::vector<double> v, double q)
{
    std::sort(v.begin(), v.end());
    const double at = q * double(v.size() - 1);
    const size_t below = size_t(at);
    if (below + 1 >= v.size()) return v.back();
    return v[below] + (at - double(below)) * (v[below + 1] - v[below]);
}

inline double median(std::vector<double> v) { return quantile(std::move(v), 0.5); }

// Mean seconds of `runs` runs, by `clock` (the wall clock when empty); negative when a run
// failed.
inline double sample(const Side& side, int runs, const std::function<double()>& clock = {})
{
    if (side.before) side.before();
    auto now = [&clock] { return clock ? clock() : seconds(Clock::now().time_since_epoch()); };
    const double start = now();
    for (int i = 0; i < runs; ++i)
        if (!side.once()) return -1;
    return (now() - start) / runs;
}
} // namespace detail

// Measures both sides and prints their medians, the spread of the pairs' ratios (full over
// bare), then the ratio line, the median of those ratios. Returns the process's exit code: 1
// when a run went wrong. `fullSeconds`, when given, receives the full side's median.
inline int compare(const char* name, const Side& bare, const Side& full, double target, Options opt = {},
                   double* fullSeconds = nullptr)
{
    using namespace detail;
    std::vector<double> b, f, ratios;
    int bareRuns = 1, fullRuns = 1;
    // Warm-up: one run of each, then one more that tells how many runs fill a sample.
    const auto& clock = opt.clock;
    double bareOnce = sample(bare, 1, clock), fullOnce = sample(full, 1, clock);
    if (bareOnce >= 0 && fullOnce >= 0) {
        bareOnce = sample(bare, 1, clock);
        fullOnce = sample(full, 1, clock);
    }
    if (bareOnce < 0 || fullOnce < 0) {
        std::fprintf(stderr, "%s: a warm-up run failed\n", name);
        return 1;
    }
    bareRuns = std::max(1, int(opt.sampleSeconds / std::max(bareOnce, 1e-6)));
    fullRuns = std::max(1, int(opt.sampleSeconds / std::max(fullOnce, 1e-6)));
    for (int i = 0; i < opt.samples; ++i) {
        double x = 0, y = 0;
        if (i % 2 == 0) {
            x = sample(bare, bareRuns, clock);
            y = x < 0 ? -1 : sample(full, fullRuns, clock);
        } else {
            y = sample(full, fullRuns, clock);
            x = y < 0 ? -1 : sample(bare, bareRuns, clock);
        }
        if (x < 0 || y < 0) {
            std::fprintf(stderr, "%s: a run failed\n", name);
            return 1;
        }
        b.push_back(x);
        f.push_back(y);
        ratios.push_back(y / std::max(x, 1e-9));
    }
    const double mb = median(b), mf = median(f), ratio = median(ratios);
    if (fullSeconds) *fullSeconds = mf;
    std::printf("%-28s median %9.3f ms%s  (%d samples of %d runs)\n", bare.label, mb * 1e3, opt.clockName, opt.samples,
                bareRuns);
    std::printf("%-28s median %9.3f ms%s  (%d samples of %d runs)\n", full.label, mf * 1e3, opt.clockName, opt.samples,
                fullRuns);
    std::printf("%-28s quartiles %.2fx %.2fx, least %.2fx, most %.2fx (%d pairs)\n", "ratio of each pair",
                quantile(ratios, 0.25), quantile(ratios, 0.75), quantile(ratios, 0), quantile(ratios, 1), opt.samples);
    const std::string note = opt.note ? opt.note() : std::string();
    if (target > 0)
        std::printf("%s: %.2fx (target: at most %g)%s\n", name, ratio, target, note.c_str());
    else
        std::printf("%s: %.2fx (for information)%s\n", name, ratio, note.c_str());
    return 0;
}

} // namespace benchsupport
