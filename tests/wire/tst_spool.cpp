// A link's outgoing bytes when the spool on disk cannot keep them: the client still gets
// every byte of the reply once, in order; and the room its socket gives, which a write takes
// without waiting.
#include "server/tds/spool.h"

#include <QRandomGenerator>
#include <QScopeGuard>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <thread>

using namespace server::tds;

namespace {

// A disk that fills: the spool's writes take `room` bytes in all, the last of them in a short
// write, and then fail as on a full disk; with `refills` the room comes back after the first
// failure.
struct Disk {
    std::atomic<qint64> room{0};
    bool refills = false;
    std::atomic<int> failures{0};
};
Disk disk;

ssize_t fillingWrite(int fd, const void* p, size_t n, off_t at)
{
    if (disk.room <= 0) {
        ++disk.failures;
        if (disk.refills) disk.room = qint64(1) << 40;
        errno = ENOSPC;
        return -1;
    }
    const ssize_t put = ::pwrite(fd, p, size_t(qMin<qint64>(qint64(n), disk.room)), at);
    if (put > 0) disk.room -= put;
    return put;
}

// All the peer sends until it closes its side; stops early after `deadlineMs` without a byte.
QByteArray readToEnd(int fd, int deadlineMs)
{
    QByteArray got;
    char buffer[16384];
    QElapsedTimer quiet;
    quiet.start();
    while (quiet.elapsed() < deadlineMs) {
        pollfd in{fd, POLLIN, 0};
        if (::poll(&in, 1, 100) <= 0) continue;
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR || errno == EAGAIN) continue;
            break;
        }
        got.append(buffer, n);
        quiet.restart();
    }
    return got;
}

// Two connected ends of a stream: a local (AF_UNIX) pair, or a TCP connection over
// loopback; false when they cannot be made.
bool streamPair(bool local, int fds[2])
{
    if (local) return ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) == 0;
    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    fds[0] = fds[1] = -1;
    if (listener >= 0 && ::bind(listener, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0 && ::listen(listener, 1) == 0
        && ::getsockname(listener, reinterpret_cast<sockaddr*>(&at), &size) == 0) {
        fds[1] = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fds[1] >= 0 && ::connect(fds[1], reinterpret_cast<sockaddr*>(&at), sizeof at) == 0)
            fds[0] = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    }
    if (listener >= 0) ::close(listener);
    return fds[0] >= 0 && fds[1] >= 0;
}

} // namespace

class TestSpool : public QObject {
    Q_OBJECT

private slots:
    // The client takes nothing until the spool has failed, then reads all: it receives the
    // reply byte for byte, whether the spool failed at its first byte, part-way through a
    // write, or failed once and then had room again.
    void aFailingSpoolSendsEachByteOnce_data()
    {
        QTest::addColumn<qint64>("room");
        QTest::addColumn<bool>("refills");
        QTest::newRow("the disk is full from the start") << qint64(0) << false;
        QTest::newRow("the disk fills part-way through a write") << qint64(10007) << false;
        QTest::newRow("the disk fills late in a long reply") << qint64(300001) << false;
        QTest::newRow("the disk fills once, then has room again") << qint64(10007) << true;
    }
    void aFailingSpoolSendsEachByteOnce()
    {
        QFETCH(qint64, room);
        QFETCH(bool, refills);
        disk.room = room;
        disk.refills = refills;
        disk.failures = 0;

        int fds[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        const int small = 4096;
        ::setsockopt(fds[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
        ::setsockopt(fds[1], SOL_SOCKET, SO_RCVBUF, &small, sizeof small);

        // A reply of 1 MB written as a link writes one: pieces of a few packets, then the rest.
        QByteArray reply(1024 * 1024 + 123, '\0');
        QRandomGenerator random(55);
        for (char& c : reply) c = char(random.bounded(256));
        std::atomic<bool> sent{false};
        std::thread link([&] {
            Channel channel(fds[0]);
            Outgoing out(&channel, 4096, fillingWrite);
            bool ok = true;
            for (qsizetype at = 0; ok && at < reply.size(); at += 32760)
                ok = out.put(reply.constData() + at, qMin<qsizetype>(32760, reply.size() - at));
            sent = ok && out.flush(true);
            ::shutdown(fds[0], SHUT_WR);
        });

        QTRY_VERIFY_WITH_TIMEOUT(disk.failures > 0, 30000);
        const QByteArray received = readToEnd(fds[1], 30000);
        link.join();
        ::close(fds[0]);
        ::close(fds[1]);
        QVERIFY(sent);
        QCOMPARE(received.size(), reply.size());
        qsizetype wrong = 0;
        while (wrong < reply.size() && received[wrong] == reply[wrong]) ++wrong;
        QVERIFY2(received == reply, qPrintable(QStringLiteral("wrong from byte %1").arg(wrong)));
    }

    // The room a link's socket gives, the bytes a write surely takes without waiting, is taken
    // whole at once however much the client has left unread: of a TCP socket, which counts
    // them as queued, and of a local one, which counts them only as on their way. The client
    // reads nothing while the link writes its room, then a piece more, round after round,
    // until the socket has no room left.
    void aSocketsRoomIsTakenAtOnce_data()
    {
        QTest::addColumn<bool>("local");
        QTest::addColumn<int>("piece");
        for (const bool local : {false, true})
            for (const int piece : {512, 4096})
                QTest::addRow("%s, pieces of %d bytes", local ? "a local socket" : "TCP over loopback", piece) << local << piece;
    }
    void aSocketsRoomIsTakenAtOnce()
    {
        QFETCH(bool, local);
        QFETCH(int, piece);
        int fds[2];
        QVERIFY(streamPair(local, fds));
        const auto closed = qScopeGuard([&] {
            ::close(fds[0]);
            ::close(fds[1]);
        });
        Channel channel(fds[0]);
        QVERIFY(channel.room() > 0);  // an empty socket takes bytes
        QByteArray bytes;
        qint64 taken = 0;
        int rounds = 0;
        for (qsizetype room = channel.room(); room > 0; room = channel.room()) {
            bytes.resize(qMax<qsizetype>(room, piece));
            const ssize_t put = ::send(fds[0], bytes.constData(), size_t(room), MSG_DONTWAIT | MSG_NOSIGNAL);
            QVERIFY2(put == room, qPrintable(QStringLiteral("round %1: %2 of the room of %3 bytes taken, after %4")
                                                 .arg(rounds).arg(put).arg(room).arg(taken)));
            taken += put;
            // A piece more, which the socket may take or not.
            taken += qMax<ssize_t>(0, ::send(fds[0], bytes.constData(), size_t(piece), MSG_DONTWAIT | MSG_NOSIGNAL));
            ++rounds;
        }
        qInfo("%d rounds, %lld bytes taken", rounds, taken);
        QVERIFY(rounds > 1);
    }

    // A reply its client does not read: the link hands its socket whole packets, as many at
    // once as it surely takes, and keeps the rest, which so begins with a whole packet (where a
    // cut frames packets from).
    void theSpoolBeginsWithAWholePacket_data()
    {
        QTest::addColumn<int>("packet");
        QTest::newRow("packets of 512 bytes") << 512;
        QTest::newRow("packets of 4,096 bytes") << 4096;
        QTest::newRow("packets of 32,768 bytes") << 32768;
    }
    void theSpoolBeginsWithAWholePacket()
    {
        QFETCH(int, packet);
        int fds[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        QByteArray reply(2 * 1024 * 1024 + packet / 2, '\0');
        QRandomGenerator random(56);
        for (char& c : reply) c = char(random.bounded(256));
        {
            Channel channel(fds[0]);
            Outgoing out(&channel, packet);
            // A link's pieces: a few packets at a time, the message's last packet short.
            for (qsizetype at = 0; at < reply.size(); at += 8 * packet)
                QVERIFY(out.put(reply.constData() + at, qMin<qsizetype>(8 * packet, reply.size() - at)));
            const qint64 handed = reply.size() - out.spooled();
            QVERIFY2(out.spooled() > 0 && handed > 0, qPrintable(QStringLiteral("%1 bytes handed").arg(handed)));
            QCOMPARE(handed % packet, qint64(0));
        }
        ::close(fds[0]);
        ::close(fds[1]);
    }

    // A cancel's cut of what the spool holds, the link's input held first so nothing more is
    // handed: the spool keeps the whole packets before the first token end the client lacks,
    // and the bytes of that token in the packet it ends in are given back to be framed again.
    // The client then reads those whole packets and nothing after them.
    void aCutKeepsUpToTheFirstTokenEnd_data()
    {
        QTest::addColumn<QList<qint64>>("ends");  // where tokens end among the bytes put
        QTest::addColumn<qint64>("end");           // the first the client lacks
        QTest::addColumn<qint64>("kept");          // the bytes the spool keeps
        QTest::addColumn<qint64>("rest");          // and those given back
        QTest::newRow("in the spool's first packet") << QList<qint64>{100, 600, 1100} << qint64(100) << qint64(0) << qint64(92);
        QTest::newRow("in a later packet") << QList<qint64>{1100, 1600} << qint64(1100) << qint64(1024) << qint64(68);
        QTest::newRow("at a packet's end") << QList<qint64>{1024, 1600} << qint64(1024) << qint64(1024) << qint64(0);
    }
    void aCutKeepsUpToTheFirstTokenEnd()
    {
        QFETCH(QList<qint64>, ends);
        QFETCH(qint64, end);
        QFETCH(qint64, kept);
        QFETCH(qint64, rest);
        int fds[2];
        QCOMPARE(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
        Channel channel(fds[0]);
        Outgoing out(&channel, 512, ::pwrite, [] { return true; });
        QByteArray packets(4 * 512, '\0');
        for (int i = 0; i < packets.size(); ++i) packets[i] = char(i % 251);
        QVERIFY(out.put(packets.constData(), packets.size(), std::vector<qint64>(ends.begin(), ends.end())));
        QCOMPARE(out.spooled(), qint64(packets.size()));
        QCOMPARE(out.tokenEnd(), end);
        QByteArray given;
        QVERIFY(out.cut(end, given));
        QCOMPARE(out.spooled(), kept);
        // (The packet's header is left out of what is given back.)
        QCOMPARE(given, packets.mid(kept + 8, rest));
        QVERIFY(out.flush(true));
        ::shutdown(fds[0], SHUT_WR);
        QCOMPARE(readToEnd(fds[1], 30000), packets.left(kept));
        ::close(fds[0]);
        ::close(fds[1]);
    }

    // Bytes the client has taken whole leave the spool empty, as a cut that keeps none does:
    // the next bytes kept are read back from its start.
    void anEmptiedSpoolKeepsTheNextBytes_data()
    {
        QTest::addColumn<bool>("cut");
        QTest::newRow("taken by the client") << false;
        QTest::newRow("cut off") << true;
    }
    void anEmptiedSpoolKeepsTheNextBytes()
    {
        QFETCH(bool, cut);
        Spool spool;
        QVERIFY(spool.append("first", 5));
        if (cut)
            spool.keep(0);
        else
            spool.drop(5);
        QVERIFY(spool.empty());
        QVERIFY(spool.append("second", 6));
        QCOMPARE(spool.size(), qint64(6));
        char back[6] = {};
        QCOMPARE(spool.peek(back, 6), qsizetype(6));
        QCOMPARE(QByteArray(back, 6), QByteArray("second"));
    }
};

QTEST_GUILESS_MAIN(TestSpool)
#include "tst_spool.moc"
