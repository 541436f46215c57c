// The memory of the stand-in's TDS links, in plexa-standin as an operator runs it (a process of
// its own, so only the server's memory is counted): its resident memory at start, then, for
// links that each send the largest batch a link takes, its peak while they are served and what
// stays resident once they have closed. The batches are `use PLEXA01;` repeated (statements the
// server answers itself, a reply of several megabytes each), in rounds of 16 and 32 links, and
// `exec getsim;` repeated (calls, a reply of tens of megabytes each) on 8 links. Each client
// reads its reply as it comes and keeps none of it. Given a path, the bench measures that
// plexa-standin instead (another build's, to compare).
#include "benchsupport.h"

#include "server/server.h"
#include "support/rawtds.h"
#include "support/tdsclient.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <unistd.h>

#include <atomic>
#include <fcntl.h>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace testenv;

namespace {

// A field of /proc/PID/status, in kilobytes (or a count); -1 when it cannot be read.
qint64 status(qint64 pid, const char* field)
{
    QFile f(QStringLiteral("/proc/%1/status").arg(pid));
    if (!f.open(QIODevice::ReadOnly)) return -1;
    const QByteArray key = QByteArray(field) + ':';
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(key.size()).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

double mb(qint64 kb) { return double(kb) / 1024.0; }

// The statement repeated as often as a link takes in one message: 1 MB, the packets' headers
// (256 packets of 4,096 bytes) and the batch's own headers included.
QString largestBatchOf(const QString& statement)
{
    constexpr int kPayload = 1024 * 1024 - 256 * 8 - 64;
    return statement.repeated(kPayload / 2 / int(statement.size()));
}

// A client that logs in as the program does (the log-in, then `getuvd` for the demo user),
// sends the batch, and reads its reply packet by packet to the end. True when the reply ended
// with a DONE that is neither an error nor followed by more.
bool sendAndRead(quint16 port, const QByteArray& message)
{
    TdsClient c;
    if (!c.connect(QStringLiteral("127.0.0.1"), port)
        || !c.logIn(QString::fromLatin1(server::demo::kLogin), QString::fromLatin1(server::demo::kPassword),
                    QString::fromLatin1(server::demo::kCatalog)))
        return false;
    const TdsReply user = c.rpc(QStringLiteral("getuvd"), {tdsText(QStringLiteral("@login"), QString::fromLatin1(server::demo::kUser), 10),
                                                          tdsText(QStringLiteral("@password"), QString::fromLatin1(server::demo::kUserPassword), 10),
                                                          tdsText(QStringLiteral("@version"), QStringLiteral("99.0"), 8),
                                                          tdsText(QStringLiteral("@station"), QStringLiteral("BENCH"), 15)});
    if (user.status != 0) {
        std::fprintf(stderr, "getuvd answered %d\n", user.status.value_or(-1));
        return false;
    }
    if (!c.raw().sendBytes(message)) return false;
    QByteArray header, part, tail;
    do {
        if (!c.raw().readPacket(header, part, 120000)) return false;
        tail = (tail + part).right(13);
    } while (!(quint8(header[1]) & 0x01));
    const bool ended = tail.size() == 13 && quint8(tail[0]) == 0xFD && tail[1] == 0 && tail[2] == 0;
    if (!ended) std::fprintf(stderr, "the reply ended with %s\n", tail.toHex(' ').constData());
    return ended;
}

class Standin {
public:
    bool start(const QString& program, const QTemporaryDir& dir)
    {
        port_ = freePort();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PLEXA_DEMO_PLAYS"), QStringLiteral("2000"));  // small demo days: made at once
        if (!process_.start(program,
                            {QStringLiteral("--db"), dir.filePath(QStringLiteral("standin.db")), QStringLiteral("--listen"),
                             QStringLiteral("127.0.0.1:%1").arg(port_)},
                            env))
            return false;
        threads_ = status(pid(), "Threads");
        return true;
    }
    qint64 pid() const { return process_.pid(); }
    quint16 port() const { return port_; }
    // Forgets the peak so far: the next is the peak from now on.
    bool resetPeak() const
    {
        const QByteArray path = QStringLiteral("/proc/%1/clear_refs").arg(pid()).toLocal8Bit();
        const int fd = ::open(path.constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0) return false;
        const bool done = ::write(fd, "5", 1) == 1;
        ::close(fd);
        return done;
    }
    // Waits until the links' threads have ended (the server has as many threads as it had
    // serving none); false when they have not within a minute.
    bool linksGone() const
    {
        for (int i = 0; i < 600; ++i) {
            if (status(pid(), "Threads") <= threads_) return true;
            QThread::msleep(100);
        }
        return false;
    }

private:
    benchsupport::StandinProcess process_;
    quint16 port_ = 0;
    qint64 threads_ = 0;
};

// `links` clients at once, each sending `message` and reading its reply; then the peak and
// what stays resident once they are gone, against the resident memory at start.
bool round(const Standin& server, const char* what, int links, const QByteArray& message, qint64 startKb)
{
    if (!server.resetPeak()) {
        std::fprintf(stderr, "%s: the server's peak cannot be reset\n", what);
        return false;
    }
    std::atomic<int> served{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < links; ++i)
        clients.emplace_back([&] {
            if (sendAndRead(server.port(), message)) ++served;
        });
    for (std::thread& t : clients) t.join();
    if (served != links) {
        std::fprintf(stderr, "%s: %d of %d links got their whole reply\n", what, served.load(), links);
        return false;
    }
    if (!server.linksGone()) {
        std::fprintf(stderr, "%s: the links' threads did not end\n", what);
        return false;
    }
    const qint64 peak = status(server.pid(), "VmHWM"), after = status(server.pid(), "VmRSS");
    std::printf("%-34s %2d links: peak %6.1f MB (%5.2f MB a link over the start), after they close %6.1f MB (%+.1f MB)\n",
                what, links, mb(peak), mb(peak - startKb) / links, mb(after), mb(after - startKb));
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    Standin server;
    const QString program = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(PLEXA_STANDIN);
    if (!server.start(program, dir)) {
        std::fprintf(stderr, "plexa-standin did not start serving\n");
        return 1;
    }
    // One link served first, so the start counts what any first link leaves (its SQLite
    // connection's schema, the server's caches).
    const QByteArray one = messagePackets(kTdsBatch, batchPayload(QStringLiteral("use PLEXA01;")));
    if (!sendAndRead(server.port(), one) || !server.linksGone()) {
        std::fprintf(stderr, "the first link was not served\n");
        return 1;
    }
    const qint64 start = status(server.pid(), "VmRSS");
    std::printf("plexa-standin serving, after one link: %.1f MB resident\n", mb(start));

    const QString use = largestBatchOf(QStringLiteral("use PLEXA01;"));
    const QString exec = largestBatchOf(QStringLiteral("exec getsim;"));
    std::printf("a batch of %lld statements of `use PLEXA01;` (%lld bytes), of %lld of `exec getsim;`\n",
                qlonglong(use.size() / 12), qlonglong(batchPayload(use).size()), qlonglong(exec.size() / 12));
    const QByteArray useMessage = messagePackets(kTdsBatch, batchPayload(use));
    const QByteArray execMessage = messagePackets(kTdsBatch, batchPayload(exec));
    bool ok = round(server, "use PLEXA01; repeated", 16, useMessage, start);
    for (int i = 0; ok && i < 3; ++i) ok = round(server, "use PLEXA01; repeated", 32, useMessage, start);
    if (ok) ok = round(server, "exec getsim; repeated", 8, execMessage, start);
    return ok ? 0 : 1;
}
