// Requests of many statements over the stand-in's TDS front, beside the same calls run in
// process on a session of the server opened as a link's is (its own SQLite connection, the
// same log-in and user): what serving them over a link adds to each statement (reading the
// request, watching the link for a cancel, writing and sending the answers). The
// client is the tests' bare TDS client on loopback, reading each reply to its end. Three
// comparisons have a target: a batch of a megabyte of `exec stacox;`, an RPC message of a
// megabyte of `stacox` calls, and one of a few thousand `getsim` calls (rows to write).
//
// A request is measured by the CPU time it costs, not by the wall clock: over TDS the time of
// the client's thread, the link's thread and its cancel watcher; in process the time of the
// one thread that makes the calls. On a shared machine the wall clock mostly tells how long
// the threads waited for a core, which other programs decide; the CPU time a request takes
// moves far less with them. All these threads run on one core (the process's last allowed,
// or PLEXA_BENCH_CPU), so both sides have the same core and caches, and the client and the
// link hand each other the bytes there. The allocator keeps what is freed while they are
// compared: a page given back to the system costs a fault when touched again, which on a busy
// (or virtual) machine takes from a few to tens of microseconds, the same page one time or the
// next; it is the allocator's policy, not the request's work. Each sample is one request; the
// pairs alternate which side goes first. Printed with each comparison: the quartiles of the
// pairs' ratios and the load average of the machine before and after.
//
// Then, for information, each request shape over TDS with the allocator policy plexa-standin
// runs by (large blocks given back when freed): its wall time beside the CPU time of the
// link's threads, which shows a link waiting on the scheduler when the machine is busy, and
// the pages it touched afresh.
#include "core/globals.h"
#include "server/server.h"
#include "server/statements.h"
#include "server/tds/front.h"
#include "benchsupport.h"
#include "support/rawtds.h"
#include "support/tdsclient.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
#include <malloc.h>
#endif
#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

using namespace testenv;

namespace {

// The statement repeated as often as a link takes in one message: 1 MB, the packets' headers
// (256 packets of 4,096 bytes) and the batch's own headers included.
constexpr int kMessagePayload = 1024 * 1024 - 256 * 8 - 64;

QString megabyteOf(const QString& statement) { return statement.repeated(kMessagePayload / 2 / int(statement.size())); }

// An RPC message of `calls` requests of the procedure, without parameters; with no count, as
// many as a message of a megabyte holds.
QByteArray rpcMessage(const QString& procedure, int& calls)
{
    QByteArray payload = rpcPayload(procedure);
    const QByteArray next = '\xFF' + tdsCall(procedure, {});
    if (calls <= 0) calls = int((kMessagePayload - payload.size()) / next.size()) + 1;
    for (int i = 1; i < calls; ++i) payload += next;
    return messagePackets(kTdsRpc, payload);
}

// Sends a message and reads its reply to the end; true when the reply ended with a DONE that
// is neither an error nor followed by more. The reply is read from the socket in large pieces
// and its packets walked where they lie: the client costs little beside the link.
bool exchange(RawTds& c, const QByteArray& message)
{
    if (!c.sendBytes(message)) return false;
    static std::vector<char> buffer(256 * 1024);
    char header[8];
    int headerRead = 0, left = 0;
    bool last = false, ended = false;
    QByteArray tail;  // the reply's last 13 bytes so far
    while (!ended) {
        pollfd in{c.fd(), POLLIN, 0};
        if (::poll(&in, 1, 300000) <= 0) return false;
        const ssize_t got = ::recv(c.fd(), buffer.data(), buffer.size(), 0);
        if (got <= 0) return false;
        const char* p = buffer.data();
        for (ssize_t i = 0; i < got && !ended;) {
            if (headerRead < 8) {
                const int n = int(std::min<ssize_t>(8 - headerRead, got - i));
                std::memcpy(header + headerRead, p + i, size_t(n));
                headerRead += n;
                i += n;
                if (headerRead < 8) break;
                left = ((quint8(header[2]) << 8) | quint8(header[3])) - 8;
                if (left < 0) return false;
                last = quint8(header[1]) & 0x01;
            }
            const int n = int(std::min<ssize_t>(left, got - i));
            tail = (n >= 13 ? QByteArray() : tail) + QByteArray::fromRawData(p + i + std::max(0, n - 13), std::min(n, 13));
            tail = tail.right(13);
            left -= n;
            i += n;
            if (left == 0) {
                headerRead = 0;
                ended = last;
            }
        }
    }
    const bool done = tail.size() == 13 && (quint8(tail[0]) == 0xFD || quint8(tail[0]) == 0xFE) && (quint8(tail[1]) & 0x03) == 0;
    if (!done) std::fprintf(stderr, "the reply ended with %s\n", tail.toHex(' ').constData());
    return done;
}

// The same calls on a session of the server, in this thread.
bool callInProcess(server::Session& session, const QString& procedure, int calls, bool returnValue)
{
    server::Server& s = *server::Server::current();
    const server::Statement statement{server::Statement::Call, procedure, procedure};
    for (int i = 0; i < calls; ++i) {
        db::ParameterList params;
        if (returnValue)
            params.push_back(db::Parameter{QStringLiteral("@RETURN_VALUE"), db::DataType::Integer, db::Direction::ReturnValue, 0, {}});
        std::vector<db::RecordsetPtr> results;
        std::vector<std::vector<server::Column>> declared;
        db::Error err;
        if (!s.execute(session, statement, params, results, err, false, &declared)) {
            std::fprintf(stderr, "%s failed in process: %s\n", qPrintable(procedure), qPrintable(err.text));
            return false;
        }
    }
    return true;
}

// The core every measured thread runs on: PLEXA_BENCH_CPU, else the last the process may use.
int benchCpu()
{
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return -1;
    const QByteArray chosen = qgetenv("PLEXA_BENCH_CPU");
    if (!chosen.isEmpty()) {
        bool ok = false;
        const int cpu = chosen.toInt(&ok);
        return ok && cpu >= 0 && cpu < CPU_SETSIZE && CPU_ISSET(cpu, &allowed) ? cpu : -1;
    }
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu)
        if (CPU_ISSET(cpu, &allowed)) return cpu;
    return -1;
}

std::atomic<int> pinnedCpu{-1};

// Keeps the calling thread on the bench's core.
void pinHere()
{
    const int cpu = pinnedCpu;
    if (cpu < 0) return;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    ::sched_setaffinity(0, sizeof one, &one);
}

// A thread that serves the link: its CPU clock and its id, noted once it runs.
struct Noted {
    std::atomic<bool> known{false};
    clockid_t clock = CLOCK_THREAD_CPUTIME_ID;
    pid_t tid = 0;
    void noteHere()
    {
        pthread_getcpuclockid(pthread_self(), &clock);
        tid = pid_t(::gettid());
        known = true;
    }
};
Noted linkThread, watcherThread;

// The link's cancel watcher, started on the link's thread with its first request: both threads
// are noted and kept on the bench's core from then on.
std::thread startWatcher(std::function<void()> body)
{
    linkThread.noteHere();
    pinHere();
    return std::thread([body = std::move(body)] {
        watcherThread.noteHere();
        pinHere();
        body();
    });
}

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    if (::clock_gettime(clock, &t) != 0) return 0;
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// The CPU seconds of the link's two threads.
double linkCpu()
{
    double s = 0;
    if (linkThread.known) s += cpuSeconds(linkThread.clock);
    if (watcherThread.known) s += cpuSeconds(watcherThread.clock);
    return s;
}

// The CPU seconds of every thread that serves a request of the bench: this one (the client,
// or the calls in process) and the link's.
double servingCpu() { return cpuSeconds(CLOCK_THREAD_CPUTIME_ID) + linkCpu(); }

// Whether a thread of the process waits (asleep), neither running nor ready to.
bool asleep(pid_t tid)
{
    std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'S';
}

// Waits until the link's threads have finished with the request whose reply came (freeing its
// memory), so its CPU time is counted with it and not the next.
void settle()
{
    for (int i = 0; i < 100000; ++i) {
        if ((!linkThread.known || asleep(linkThread.tid)) && (!watcherThread.known || asleep(watcherThread.tid))) return;
        ::sched_yield();
    }
}

// The machine's load average over 1, 5 and 15 minutes, as the system tells it.
std::string loadAverage()
{
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    in >> one >> five >> fifteen;
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

// The CPU seconds and the page faults (first touches of memory) of the process or the thread.
struct Usage {
    double cpu;
    double faults;
};
Usage usage(int who)
{
    rusage u{};
    ::getrusage(who, &u);
    return {double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6,
            double(u.ru_minflt + u.ru_majflt)};
}

// Exchanges over the link, each measured: its wall time beside the CPU the link's threads
// spent on it, and the pages the server touched afresh (memory the allocator had given back,
// each a fault). Prints the medians of a few and their ratio.
bool wallBesideServerCpu(const char* name, int statements, RawTds& c, const QByteArray& message)
{
    constexpr int kRuns = 5;
    std::vector<double> walls, servers, faults;
    for (int i = 0; i < kRuns; ++i) {
        const Usage processBefore = usage(RUSAGE_SELF), clientBefore = usage(RUSAGE_THREAD);
        const double linkBefore = linkCpu();
        const auto start = std::chrono::steady_clock::now();
        if (!exchange(c, message)) return false;
        walls.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        settle();
        const Usage processAfter = usage(RUSAGE_SELF), clientAfter = usage(RUSAGE_THREAD);
        servers.push_back(linkCpu() - linkBefore);
        faults.push_back((processAfter.faults - processBefore.faults) - (clientAfter.faults - clientBefore.faults));
    }
    using benchsupport::detail::median;
    const double wall = median(walls), server = median(servers);
    std::printf("%s, %d statements: wall %.3f s, link CPU %.3f s, %.0f pages touched afresh (medians of %d), %.2f us a "
                "statement: wall / link CPU %.2fx (for information)\n",
                name, statements, wall, server, median(faults), kRuns, wall / statements * 1e6, wall / std::max(server, 1e-6));
    return true;
}

// The exchanges of a comparison's TDS side, each counting the pages the server touched afresh
// (the process's faults but the client's): printed after the comparison, they tell whether
// its requests' memory was given back between them.
class Touched {
public:
    std::function<bool()> exchanging(RawTds& c, const QByteArray& message)
    {
        return [this, &c, &message] {
            const Usage processBefore = usage(RUSAGE_SELF), clientBefore = usage(RUSAGE_THREAD);
            const bool ok = exchange(c, message);
            settle();
            const Usage processAfter = usage(RUSAGE_SELF), clientAfter = usage(RUSAGE_THREAD);
            pages_.push_back((processAfter.faults - processBefore.faults) - (clientAfter.faults - clientBefore.faults));
            return ok;
        };
    }
    void print()
    {
        std::printf("%-28s load average %s\n", "", loadAverage().c_str());
        if (!pages_.empty())
            std::printf("%-28s %.0f pages touched afresh by the server a request (median of %zu)\n", "",
                        benchsupport::detail::median(pages_), pages_.size());
        pages_.clear();
    }

private:
    std::vector<double> pages_;
};

} // namespace

int main(int argc, char** argv)
{
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    // Freed memory stays with the process while the sides are compared (as the environment's
    // glibc.malloc.trim_threshold and mmap_threshold would set it).
    ::mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    ::mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
#endif
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    benchsupport::startStandIn(dir);
    if (!benchsupport::connect()) return 1;
    const std::unique_ptr<server::tds::Front> front = benchsupport::frontOnLoopback();
    if (!front) return benchsupport::finish(1);
    server::tds::Front& tds = *front;
    pinnedCpu = benchCpu();
    pinHere();
    server::tds::WatcherCalls calls;
    calls.start = startWatcher;
    tds.setWatcherCalls(calls);
    // The link logs in as the program does, so its session has a user for `getsim`.
    TdsClient client;
    if (!client.connect(tds.host(), quint16(tds.port()))
        || !client.logIn(QString::fromLatin1(server::demo::kLogin), QString::fromLatin1(server::demo::kPassword),
                         QString::fromLatin1(server::demo::kCatalog))) {
        std::fprintf(stderr, "the TDS front refused the log-in\n");
        return benchsupport::finish(1);
    }
    const TdsReply user = client.rpc(QStringLiteral("getuvd"), {tdsText(QStringLiteral("@login"), QString::fromLatin1(server::demo::kUser), 10),
                                                               tdsText(QStringLiteral("@password"), QString::fromLatin1(server::demo::kUserPassword), 10),
                                                               tdsText(QStringLiteral("@version"), QStringLiteral("99.0"), 8),
                                                               tdsText(QStringLiteral("@station"), QStringLiteral("BENCH"), 15)});
    if (user.status != 0) {
        std::fprintf(stderr, "getuvd answered %d\n", user.status.value_or(-1));
        return benchsupport::finish(1);
    }
    RawTds& link = client.raw();
    server::Server& standIn = *server::Server::current();
    server::Session inProcess;
    inProcess.connection = standIn.openConnection();
    db::ConnectionProperties props;
    props.userId = QString::fromLatin1(server::demo::kLogin);
    props.password = QString::fromLatin1(server::demo::kPassword);
    props.initialCatalog = QString::fromLatin1(server::demo::kCatalog);
    props.workstationId = QStringLiteral("BENCH");
    props.server = tds.host();
    props.port = QString::number(tds.port());
    db::Error err;
    if (inProcess.connection.isEmpty() || !standIn.openSession(props, inProcess, err)) {
        std::fprintf(stderr, "no session in process: %s\n", qPrintable(err.text));
        return benchsupport::finish(1);
    }
    standIn.bind(inProcess, QString::fromLatin1(server::demo::kGroupCode), QString::fromLatin1(server::demo::kUser));

    const QString stacox = QStringLiteral("exec stacox;");
    const int stacoxCalls = kMessagePayload / 2 / int(stacox.size());
    const QByteArray stacoxBatch = messagePackets(kTdsBatch, batchPayload(megabyteOf(stacox)));
    // Each `getsim` answers the symbol tables' rows: a few thousand calls make a reply of
    // megabytes, which a sample reads whole.
    int getsimCalls = 4000;
    const QByteArray getsimMessage = rpcMessage(QStringLiteral("getsim"), getsimCalls);
    int stacoxRpcCalls = 0;
    const QByteArray stacoxRpc = rpcMessage(QStringLiteral("stacox"), stacoxRpcCalls);

    // Pairs of single requests, each measured by the CPU time of the threads that serve it.
    benchsupport::Options options;
    options.samples = 21;
    options.sampleSeconds = 0;
    options.clock = servingCpu;
    options.clockName = " CPU";
    if (pinnedCpu < 0)
        std::printf("the threads are not kept on one core (PLEXA_BENCH_CPU names none the process may use)\n");
    else
        std::printf("the client, the link's threads and the calls in process run on CPU %d\n", int(pinnedCpu));
    std::printf("load average %s at the start\n", loadAverage().c_str());
    Touched touched;
    int rc = benchsupport::compare(
        "1 MB of exec stacox; over TDS / the same calls in process",
        {"stacox calls in process", [&] { return callInProcess(inProcess, QStringLiteral("stacox"), stacoxCalls, false); }},
        {"1 MB of exec stacox; (TDS)", touched.exchanging(link, stacoxBatch)}, 1.5, options);
    touched.print();
    if (rc == 0) {
        const std::string name = "an RPC message of " + std::to_string(stacoxRpcCalls) + " stacox calls (1 MB) over TDS / the same calls in process";
        rc = benchsupport::compare(
            name.c_str(),
            {"stacox calls in process", [&] { return callInProcess(inProcess, QStringLiteral("stacox"), stacoxRpcCalls, true); }},
            {"stacox calls in one RPC (TDS)", touched.exchanging(link, stacoxRpc)}, 1.5, options);
        touched.print();
    }
    if (rc == 0) {
        const std::string name = "an RPC message of " + std::to_string(getsimCalls) + " getsim calls over TDS / the same calls in process";
        rc = benchsupport::compare(
            name.c_str(),
            {"getsim calls in process", [&] { return callInProcess(inProcess, QStringLiteral("getsim"), getsimCalls, true); }},
            {"getsim calls in one RPC (TDS)", touched.exchanging(link, getsimMessage)}, 1.5, options);
        touched.print();
    }

    // From here on large blocks are given back when freed, as in plexa-standin.
    server::tds::keepLittleFreedMemory();
    if (rc == 0) std::printf("with the allocator policy of plexa-standin:\n");
    struct Shape {
        const char* name;
        QString statement;
    };
    const Shape shapes[] = {{"1 MB of exec stacox;", stacox},
                            {"1 MB of use PLEXA01;", QStringLiteral("use PLEXA01;")},
                            {"1 MB of select getdate() as x;", QStringLiteral("select getdate() as x;")},
                            {"1 MB of SELECT 1;", QStringLiteral("SELECT 1;")}};
    for (const Shape& s : shapes) {
        if (rc != 0) break;
        const QString text = megabyteOf(s.statement);
        if (!wallBesideServerCpu(s.name, int(text.size() / s.statement.size()), link,
                                 messagePackets(kTdsBatch, batchPayload(text))))
            rc = 1;
    }
    if (rc == 0 && !wallBesideServerCpu("an RPC message of stacox calls", stacoxRpcCalls, link, stacoxRpc)) rc = 1;
    if (rc == 0 && !wallBesideServerCpu("an RPC message of getsim calls", getsimCalls, link, getsimMessage)) rc = 1;
    standIn.closeConnection(std::exchange(inProcess, server::Session()).connection);
    tds.stop();
    return benchsupport::finish(rc);
}
