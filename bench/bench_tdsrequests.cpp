// Requests of many statements served by plexa-standin over TDS, beside the same calls run in
// process on a session of the stand-in opened as a link's is (its own SQLite connection, the
// same log-in and user, the same database file): what serving them over a link adds to each
// statement (reading the request, watching the link for a cancel, writing and sending the
// answers). The client is the tests' bare TDS client on loopback, reading each reply to its
// end. Three comparisons have a target: a batch of a megabyte of `exec stacox;`, an RPC
// message of a megabyte of `stacox` calls, and one of a few thousand `getsim` calls (rows to
// write).
//
// Each side runs as it runs for its users, and the bench sets nothing for either that they do
// not set themselves, but the one core both sides' threads run on (below). The server is
// plexa-standin, a process of its own started from its build, with the allocator policy it
// sets at start (freed blocks of 128 KB and more given back to the system). The in-process
// side is the program calling the stand-in in process: this process sets the allocator policy
// the program sets at start (freed memory kept for the next answers), and so does the client,
// which is the program's side of the wire too. An allocator policy is the process's own, so
// the two sides cannot share one process.
//
// A request is measured by the CPU time it costs, not by the wall clock: over TDS the time of
// the client's thread and of the whole plexa-standin process (its link's thread, the link's
// cancel watcher and whatever else it runs meanwhile); in process the time of the one thread
// that makes the calls. On a shared machine the wall clock mostly tells how long the threads
// waited for a core, which other programs decide; the CPU time a request takes moves far less
// with them. All these threads run on one core (this process's last allowed, or
// PLEXA_BENCH_CPU; plexa-standin's threads are moved there once it serves, and the threads it
// starts later are born there), so both sides have the same core and caches, and the client
// and the link hand each other the bytes there. After each reply the bench waits until every
// thread of the server is idle, so what the link does after the reply (letting go of the
// request) counts with the request; the client's own time spent waiting so is left out.
// Each sample is one request; the pairs alternate which side goes first. Printed with each
// comparison: the quartiles of the pairs' ratios, the load average of the machine before and
// after, and on its target line the pages the server touched afresh a request (the median of
// its requests' first touches of memory, each a page fault: what the allocator had given back
// and the link took again).
//
// Then, for information, each request shape over TDS: its wall time beside the server's CPU
// time, which shows a link waiting on the scheduler when the machine is busy, and the pages
// it touched afresh; and what a change of database costs in process (the program's
// setCatalog on its connection to the stand-in) and over TDS (a statement of a batch of them).
#include "platform/db/provider.h"
#include "platform/db/recordset.h"
#include "server/server.h"
#include "server/statements.h"
#include "benchsupport.h"
#include "support/rawtds.h"
#include "support/tdsclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <poll.h>
#include <sched.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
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
// One core for both sides, since a virtual machine's cores need not run at one speed: CPU
// times taken where the scheduler puts each thread compare cores, not sides.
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

// Keeps the thread (0: the calling one) on the core.
bool pin(pid_t thread, int cpu)
{
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    return ::sched_setaffinity(thread, sizeof one, &one) == 0;
}

double cpuSeconds(clockid_t clock)
{
    timespec t{};
    if (::clock_gettime(clock, &t) != 0) return 0;
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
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

// plexa-standin as its operator runs it, on the bench's database file.
class Standin {
public:
    bool start(const QString& program, const QString& database)
    {
        port_ = freePort();
        return process_.start(program, {QStringLiteral("--db"), database, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(port_)})
            && ::clock_getcpuclockid(pid_t(process_.pid()), &clock_) == 0;
    }
    quint16 port() const { return port_; }
    // The process's CPU seconds, all its threads together.
    double cpu() const { return cpuSeconds(clock_); }
    // Every thread it has now, and so every thread they start later, runs on the core.
    bool pinTo(int cpu) const
    {
        bool all = true;
        for (const QString& task : QDir(taskDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            all = pin(pid_t(task.toInt()), cpu) && all;
        return all;
    }
    // Its first touches of memory so far (minor and major page faults).
    double faults() const
    {
        std::ifstream in("/proc/" + std::to_string(process_.pid()) + "/stat");
        std::string line;
        std::getline(in, line);
        const size_t close = line.rfind(')');
        if (close == std::string::npos) return 0;
        // After the name: state, ppid, pgrp, session, tty, tpgid, flags, minflt, cminflt, majflt.
        std::vector<double> fields;
        const char* p = line.c_str() + close + 2;
        for (int i = 0; i < 10 && *p; ++i) {
            char* end = nullptr;
            fields.push_back(std::strtod(p, &end));
            p = end && *end ? end + 1 : end;
        }
        return fields.size() == 10 ? fields[7] + fields[9] : 0;
    }
    // Whether none of its threads runs or waits for a core.
    bool idle() const
    {
        for (const QString& task : QDir(taskDir()).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            std::ifstream stat((taskDir() + QLatin1Char('/') + task + QStringLiteral("/stat")).toStdString());
            std::string line;
            std::getline(stat, line);
            const size_t close = line.rfind(')');
            if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'R') return false;
        }
        return true;
    }

private:
    QString taskDir() const { return QStringLiteral("/proc/%1/task").arg(process_.pid()); }
    benchsupport::StandinProcess process_;
    quint16 port_ = 0;
    clockid_t clock_ = CLOCK_PROCESS_CPUTIME_ID;
};

// The server's CPU beside the client's: the clock of a request's samples. The client's time
// spent waiting for the server to be idle is not the request's and is taken out.
class Serving {
public:
    explicit Serving(const Standin& server) : server_(server) {}
    double cpu() const { return cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - waited_ + server_.cpu(); }
    // Waits until the server has finished with the request whose reply came (letting go of
    // its memory), so its CPU time is counted with it and not the next.
    void settle()
    {
        const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        while (!server_.idle()) ::sched_yield();
        waited_ += cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start;
    }
    // An exchange, settled, with the pages the server touched afresh for it noted.
    bool exchange(RawTds& c, const QByteArray& message)
    {
        const double before = server_.faults();
        const bool ok = ::exchange(c, message);
        settle();
        pages_.push_back(server_.faults() - before);
        return ok;
    }
    // The median of the pages noted since the last time, in words for a target line.
    std::string pages()
    {
        char text[128];
        std::snprintf(text, sizeof text, ", %.0f pages touched afresh a request by the server (median of %zu)",
                      pages_.empty() ? 0.0 : benchsupport::detail::median(pages_), pages_.size());
        pages_.clear();
        return text;
    }

private:
    const Standin& server_;
    double waited_ = 0;
    std::vector<double> pages_;
};

// Exchanges over the link, each measured: its wall time beside the server's CPU time, and the
// pages the server touched afresh. Prints the medians of a few and their ratio.
bool wallBesideServerCpu(const char* name, int statements, RawTds& c, const QByteArray& message, const Standin& server,
                         Serving& serving)
{
    constexpr int kRuns = 5;
    std::vector<double> walls, cpus, faults;
    for (int i = 0; i < kRuns; ++i) {
        const double cpuBefore = server.cpu(), faultsBefore = server.faults();
        const auto start = std::chrono::steady_clock::now();
        if (!exchange(c, message)) return false;
        walls.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        serving.settle();
        cpus.push_back(server.cpu() - cpuBefore);
        faults.push_back(server.faults() - faultsBefore);
    }
    using benchsupport::detail::median;
    const double wall = median(walls), cpu = median(cpus);
    std::printf("%s, %d statements: wall %.3f s, server CPU %.3f s (%.2f us a statement), %.0f pages touched afresh "
                "(medians of %d): wall / server CPU %.2fx (for information)\n",
                name, statements, wall, cpu, cpu / statements * 1e6, median(faults), kRuns, wall / std::max(cpu, 1e-6));
    return true;
}

// What a change of database costs in process: the program's connection to the stand-in (the
// provider it uses in process) told to use the database, again and again.
bool useInProcess(const db::ConnectionProperties& props)
{
    const std::unique_ptr<db::ProviderConnection> connection = server::createLocalBackend();
    db::Error err;
    if (!connection->open(props, err)) {
        std::fprintf(stderr, "no connection in process: %s\n", qPrintable(err.text));
        return false;
    }
    constexpr int kUses = 20000;
    const QString catalog = QString::fromLatin1(server::demo::kCatalog);
    const double start = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    for (int i = 0; i < kUses; ++i)
        if (!connection->setCatalog(catalog, err)) {
            std::fprintf(stderr, "the change of database failed in process: %s\n", qPrintable(err.text));
            return false;
        }
    std::printf("use %s in process (the program's connection), %d times: %.2f us CPU each (for information)\n",
                server::demo::kCatalog, kUses, (cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - start) / kUses * 1e6);
    connection->close();
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    // The program's allocator policy, which it sets at start: the calls in process and the
    // client run under it. plexa-standin sets its own.
    db::keepAnswerMemory();
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    const QString database = dir.filePath(QStringLiteral("bench.db"));
    Standin standin;
    if (!standin.start(QStringLiteral(PLEXA_STANDIN), database)) {
        std::fprintf(stderr, "plexa-standin did not start serving\n");
        return 1;
    }
    // The same file in process, as the program opens it.
    benchsupport::startStandIn(dir);
    const int cpu = benchCpu();
    if (cpu < 0 || !pin(0, cpu) || !standin.pinTo(cpu))
        std::printf("the threads are not kept on one core (PLEXA_BENCH_CPU names none the process may use)\n");
    else
        std::printf("the client, plexa-standin and the calls in process run on CPU %d\n", cpu);

    // The link logs in as the program does, so its session has a user for `getsim`.
    TdsClient client;
    const QString host = QStringLiteral("127.0.0.1");
    if (!client.connect(host, standin.port())
        || !client.logIn(QString::fromLatin1(server::demo::kLogin), QString::fromLatin1(server::demo::kPassword),
                         QString::fromLatin1(server::demo::kCatalog))) {
        std::fprintf(stderr, "plexa-standin refused the log-in\n");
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
    db::ConnectionProperties props;
    props.userId = QString::fromLatin1(server::demo::kLogin);
    props.password = QString::fromLatin1(server::demo::kPassword);
    props.initialCatalog = QString::fromLatin1(server::demo::kCatalog);
    props.workstationId = QStringLiteral("BENCH");
    props.server = host;
    props.port = QString::number(standin.port());
    server::Session inProcess;
    inProcess.connection = standIn.openConnection();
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
    Serving serving(standin);
    benchsupport::Options options;
    options.samples = 21;
    options.sampleSeconds = 0;
    options.clock = [&serving] { return serving.cpu(); };
    options.clockName = " CPU";
    options.note = [&serving] { return serving.pages(); };
    std::printf("load average %s at the start\n", loadAverage().c_str());
    auto loadAfter = [] { std::printf("%-28s load average %s\n", "", loadAverage().c_str()); };
    int rc = benchsupport::compare(
        "1 MB of exec stacox; over TDS / the same calls in process",
        {"stacox calls in process", [&] { return callInProcess(inProcess, QStringLiteral("stacox"), stacoxCalls, false); }},
        {"1 MB of exec stacox; (TDS)", [&] { return serving.exchange(link, stacoxBatch); }}, 1.5, options);
    loadAfter();
    if (rc == 0) {
        const std::string name = "an RPC message of " + std::to_string(stacoxRpcCalls) + " stacox calls (1 MB) over TDS / the same calls in process";
        rc = benchsupport::compare(
            name.c_str(),
            {"stacox calls in process", [&] { return callInProcess(inProcess, QStringLiteral("stacox"), stacoxRpcCalls, true); }},
            {"stacox calls in one RPC (TDS)", [&] { return serving.exchange(link, stacoxRpc); }}, 1.5, options);
        loadAfter();
    }
    if (rc == 0) {
        const std::string name = "an RPC message of " + std::to_string(getsimCalls) + " getsim calls over TDS / the same calls in process";
        rc = benchsupport::compare(
            name.c_str(),
            {"getsim calls in process", [&] { return callInProcess(inProcess, QStringLiteral("getsim"), getsimCalls, true); }},
            {"getsim calls in one RPC (TDS)", [&] { return serving.exchange(link, getsimMessage); }}, 1.5, options);
        loadAfter();
    }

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
                                 messagePackets(kTdsBatch, batchPayload(text)), standin, serving))
            rc = 1;
    }
    if (rc == 0 && !wallBesideServerCpu("an RPC message of stacox calls", stacoxRpcCalls, link, stacoxRpc, standin, serving)) rc = 1;
    if (rc == 0 && !wallBesideServerCpu("an RPC message of getsim calls", getsimCalls, link, getsimMessage, standin, serving)) rc = 1;
    if (rc == 0 && !useInProcess(props)) rc = 1;
    standIn.closeConnection(std::exchange(inProcess, server::Session()).connection);
    return benchsupport::finish(rc);
}
