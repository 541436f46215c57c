// The stand-in's TDS front against careless and hostile clients on loopback: malformed and
// oversized requests, streams of empty packets, stalled handshakes, messages before the
// log-in, too many links, a log-in outside TLS, links that come and go, clients that stop
// reading their replies, cancels as clients read them, and text batches, a megabyte of them
// in the shapes that cost a reader the most among them. Each is answered
// with an error or a closed link, what a link held is given back, and a good client is
// served all along.
#include "server/server.h"
#include "server/tds/front.h"
#include "support/costlybatches.h"
#include "server/tds/tokens.h"
#include "support/rawtds.h"
#include "support/standin.h"
#include "support/tdsclient.h"
#include "support/testcerts.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

using namespace testenv;
using db::DataType;

namespace {
std::atomic<bool> waitReleased{false};  // lets `wirewait` end
std::atomic<int> holdsBegun{0};         // the calls of `wirehold` begun, and those let end
std::atomic<int> holdsReleased{0};

const server::Registrar reg([] {
    using namespace server;
    registerSchema(QStringLiteral("wiretest"), {[](Call& c) {
        c.exec(QStringLiteral("CREATE TABLE wire_marks (n INTEGER)"));
        c.exec(QStringLiteral("CREATE TABLE wire_texts (t TEXT)"));
    }});
    // Keeps a text and answers it as it was stored.
    registerProcedure(QStringLiteral("wiretext"), {{in(DataType::VarChar, 20)}}, [](Call& c) {
        c.exec(QStringLiteral("INSERT INTO wire_texts (t) VALUES (?)"), {c.text(0)});
        c.resultFromQuery({col(QStringLiteral("t"))}, QStringLiteral("SELECT t FROM wire_texts WHERE rowid = last_insert_rowid()"));
    });
    // One mark written: a write that waits while another session's transaction holds the
    // database.
    registerProcedure(QStringLiteral("wiremark"), {{}}, [](Call& c) {
        c.exec(QStringLiteral("INSERT INTO wire_marks (n) VALUES (1)"));
    });
    // Runs until its client's cancel reaches it, then ends as if it had not: a request that
    // had done its work when the cancel came.
    registerProcedure(QStringLiteral("wireseen"), {{}}, [](Call& c) {
        QElapsedTimer t;
        t.start();
        while (!(c.session().interrupt && c.session().interrupt->requested) && t.elapsed() < 30000) QThread::msleep(5);
        c.setReturn(5);
    });
    // Refuses every call with an error of its own.
    registerProcedure(QStringLiteral("wirefail"), {{}}, [](Call&) {
        throw ProcError(50000, QStringLiteral("wirefail refuses."));
    });
    // Each call runs until the test has let as many calls end as came before it, and this one.
    registerProcedure(QStringLiteral("wirehold"), {{}}, [](Call&) {
        const int ordinal = holdsBegun++;
        QElapsedTimer t;
        t.start();
        while (holdsReleased <= ordinal && t.elapsed() < 30000) QThread::msleep(5);
    });
    // Runs until the test lets it end.
    registerProcedure(QStringLiteral("wirewait"), {{}}, [](Call& c) {
        QElapsedTimer t;
        t.start();
        while (!waitReleased && t.elapsed() < 30000) QThread::msleep(5);
        c.setReturn(6);
    });
    registerProcedure(QStringLiteral("wireecho"), {{in(DataType::Integer)}}, [](Call& c) {
        c.setReturn(int(c.integer(0)) + 1);
    });
    // As many rows as asked, each a number and a text of 40 characters.
    registerProcedure(QStringLiteral("wirerows"), {{in(DataType::Integer)}}, [](Call& c) {
        c.resultFromQuery({col(QStringLiteral("n")), col(QStringLiteral("t"))},
                          QStringLiteral("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < ?) "
                                         "SELECT n, printf('%040d', n) FROM k"),
                          {c.integer(0)});
        c.setReturn(7);
    });
});

// How long a client waits for a reply, some of which run a query of many rows first (a
// sanitized build on a loaded machine is slow).
constexpr int kReplyWait = 30000;
const QString kLogin = QString::fromLatin1(server::demo::kLogin);
const QString kPassword = QString::fromLatin1(server::demo::kPassword);

int entries(const char* folder) { return int(QDir(QString::fromLatin1(folder)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size()); }
int openDescriptors() { return entries("/proc/self/fd"); }
// The process's descriptors on the stand-in's database files, or on anything else.
int descriptors(bool onDatabase)
{
    int n = 0;
    for (const QFileInfo& f : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        if (f.symLinkTarget().contains(QLatin1String("/standin.db")) == onDatabase) ++n;
    return n;
}
int threads() { return entries("/proc/self/task"); }

// Waits (a few seconds at most) until `done` holds.
template <class F>
bool within(int ms, F done)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms) return false;
        QThread::msleep(10);
    }
    return true;
}

qint64 cpuMicroseconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return qint64(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

QByteArray header(quint8 type, quint8 status, int length)
{
    QByteArray h(8, '\0');
    h[0] = char(type);
    h[1] = char(status);
    h[2] = char((length >> 8) & 0xFF);
    h[3] = char(length & 0xFF);
    return h;
}

QByteArray packet(quint8 type, const QByteArray& payload) { return header(type, 1, int(payload.size()) + 8) + payload; }

// A message in packets of 4,096 bytes with no last flag: a client that never ends it.
QByteArray endless(quint8 type, int packets)
{
    QByteArray out;
    for (int i = 0; i < packets; ++i) out += header(type, 0, 4096) + QByteArray(4088, 'x');
    return out;
}

// A message from the server as it came: the status byte of each of its packets, and its
// tokens once it has ended.
struct Received {
    QList<int> statuses;
    QByteArray payload;
    TdsReply reply;

    bool ended() const { return !statuses.isEmpty() && (statuses.last() & 0x01); }
    // One more of its packets.
    bool readPacket(RawTds& c)
    {
        QByteArray head, part;
        if (!c.readPacket(head, part, kReplyWait) || quint8(head[0]) != kTdsReply) return false;
        statuses << quint8(head[1]);
        payload += part;
        return true;
    }
    bool readToEnd(RawTds& c)
    {
        while (!ended())
            if (!readPacket(c)) return false;
        reply = parseTdsReply(payload);
        return reply.malformed.isEmpty();
    }
    // Of its packets, only the last is marked as the message's end.
    bool endsAtItsLastPacketOnly() const
    {
        for (int i = 0; i < statuses.size(); ++i)
            if (statuses[i] != (i + 1 == statuses.size() ? 0x01 : 0x00)) return false;
        return !statuses.isEmpty();
    }
    // One packet holding nothing but a DONE with the attention bit.
    bool isAcknowledgementAlone() const
    {
        return statuses == QList<int>{0x01} && payload.size() == 13 && reply.dones == std::vector<quint16>{0x20};
    }
    QList<int> dones() const { return QList<int>(reply.dones.begin(), reply.dones.end()); }
    QString describe() const
    {
        // The packets' status bytes, a run of equal ones as one (`0x0 x450, 0x1`).
        QStringList packets, done;
        for (int i = 0; i < statuses.size();) {
            int n = 1;
            while (i + n < statuses.size() && statuses[i + n] == statuses[i]) ++n;
            packets << QStringLiteral("0x%1").arg(statuses[i], 0, 16) + (n > 1 ? QStringLiteral(" x%1").arg(n) : QString());
            i += n;
        }
        for (quint16 d : reply.dones) done << QStringLiteral("0x%1").arg(d, 0, 16);
        return QStringLiteral("%1 packet(s) of status %2, %3 bytes, DONE status %4, return status %5, %6 error(s)%7")
            .arg(statuses.size())
            .arg(packets.join(QStringLiteral(", ")))
            .arg(payload.size())
            .arg(done.join(QStringLiteral(", ")))
            .arg(reply.status ? QString::number(*reply.status) : QStringLiteral("none"))
            .arg(reply.errors.size())
            .arg(reply.malformed.isEmpty() ? QString() : QStringLiteral(", malformed: ") + reply.malformed);
    }
};

quint16 portOf(int fd, bool peer)
{
    sockaddr_in sa{};
    socklen_t len = sizeof sa;
    const int r = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&sa), &len)
                       : ::getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    return r == 0 && sa.sin_family == AF_INET ? ntohs(sa.sin_port) : 0;
}

// The server's socket of a client's link (the front serves in this process): the one
// whose peer is the client's end.
int serverSocketOf(const RawTds& client)
{
    const quint16 clientPort = portOf(client.fd(), false);
    for (const QString& entry : QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System)) {
        const int fd = entry.toInt();
        if (fd != client.fd() && portOf(fd, true) == clientPort) return fd;
    }
    return -1;
}

int marks(server::Server& s) { return scalar(s, QStringLiteral("SELECT count(*) FROM wire_marks")).toInt(); }
int texts(server::Server& s) { return scalar(s, QStringLiteral("SELECT count(*) FROM wire_texts")).toInt(); }

QByteArray utf16(const QString& s)
{
    server::tds::Writer w;
    w.ucs2(s);
    return w.data();
}

// A request of an RPC message with parameters already encoded.
QByteArray callWith(const QString& procedure, const QByteArray& parameters)
{
    server::tds::Writer w;
    w.usVarchar(procedure);
    w.u16(0);
    w.bytes(parameters);
    return w.data();
}

// How a text parameter's value travels: as the length-prefixed types, or in PLP chunks.
enum TextKind { NVarCharText, NCharText, NTextText, ChunkedText };

// A text parameter of the kind holding exactly `bytes`, whatever their count; a chunked one
// in two chunks, the first of `firstChunk` bytes.
QByteArray textParameter(const QString& name, TextKind kind, const QByteArray& bytes, int firstChunk = 3)
{
    using namespace server::tds;
    Writer w;
    w.bVarchar(name);
    w.u8(0);
    TypeInfo t;
    t.type = kind == NCharText ? NChar : kind == NTextText ? NText : NVarChar;
    t.maxLength = kind == ChunkedText ? 0xFFFF : 100;
    writeTypeInfo(w, t);
    if (kind == ChunkedText) {
        w.u64(quint64(bytes.size()));
        w.u32(quint32(firstChunk));
        w.bytes(bytes.left(firstChunk));
        w.u32(quint32(bytes.size() - firstChunk));
        w.bytes(bytes.mid(firstChunk));
        w.u32(0);
        return w.data();
    }
    if (kind == NTextText)
        w.u32(quint32(bytes.size()));
    else
        w.u16(quint16(bytes.size()));
    w.bytes(bytes);
    return w.data();
}
} // namespace

class TestFront : public QObject {
    Q_OBJECT
    // When a cancel comes: while its request waits for a lock, while the request runs (it
    // ends anyway), while the request's long reply streams, or after the whole reply.
    enum When { CutsAWait, ReachesTheRequest, DuringTheStream, AfterTheReply };
    QTemporaryDir dir_;
    server::Server* server_ = nullptr;
    std::unique_ptr<server::tds::Front> front_;

    quint16 port() const { return front_->port(); }

    // A client that logs in and calls a procedure: the server still serves.
    bool goodClientServed()
    {
        RawTds c(port());
        return c.logIn(kLogin, kPassword) && serves(c);
    }
    // The front's links offer TLS with a certificate of a test CA from now on.
    bool offerTls()
    {
        TestCa ca;
        const KeyPair pair = ca.issue({QStringLiteral("localhost")});
        QString why;
        auto tls = server::tds::TlsContext::create(pair.certificatePem, pair.keyPem, why);
        if (!tls) {
            qWarning("the test certificate is not usable: %s", qPrintable(why));
            return false;
        }
        front_->setTls(std::move(tls));
        return true;
    }
    // A client logged in on its own link.
    bool connected(TdsClient& c) const
    {
        return c.connect(QStringLiteral("127.0.0.1"), port()) && c.logIn(kLogin, kPassword, QString());
    }
    // A logged-in link answers a call.
    static bool serves(RawTds& c)
    {
        QByteArray reply;
        if (!c.sendMessage(kTdsRpc, rpcPayload(QStringLiteral("wireecho"), intParameter(QStringLiteral("@a"), 41)))
            || !c.readMessage(reply, kReplyWait))
            return false;
        const Reply r = readReply(reply);
        return r.readable && r.errors.isEmpty() && r.status == 42;
    }

    // The rows of the tests of long batches: each costly shape of a megabyte, and the error
    // that answers it.
    static void costlyShapes()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        for (const CostlyBatch& b : costlyBatches()) QTest::newRow(b.name) << b.text << b.error;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        server_ = &server::Server::open(dir_.filePath(QStringLiteral("standin.db")));
    }
    void cleanupTestCase() { server::Server::shutdown(); }
    void init()
    {
        front_ = std::make_unique<server::tds::Front>(*server_);
        front_->setHandshakeTimeout(std::chrono::milliseconds(1500));
        QString why;
        QVERIFY2(front_->listen(QStringLiteral("127.0.0.1"), 0, why), qPrintable(why));
        server_->setEndpoint(QStringLiteral("127.0.0.1"), QString::number(port()), true);
    }
    void cleanup()
    {
        waitReleased = true;
        front_.reset();
    }

    // Each sent on its own link (after a log-in where the case says so): the link gets an
    // error or is closed, and the server goes on serving.
    void malformedInputsAreRefused_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("error");  // the error answered; 0: the link is closed
        const QByteArray login = login7Payload(kLogin, kPassword);
        const QByteArray rpcHeaders = rpcPayload(QStringLiteral("wireecho")).left(22);
        QTest::newRow("header cut short") << false << header(kTdsPrelogin, 1, 40).left(5) << 0;
        QTest::newRow("packet length under its header") << false << header(kTdsPrelogin, 1, 4) << 0;
        QTest::newRow("packet longer than it is") << false << header(kTdsPrelogin, 1, 400) + preloginPayload() << 0;
        QTest::newRow("message over the limit before log-in") << false << endless(kTdsPrelogin, 8) << 0;
        QTest::newRow("log-in in pieces over the limit") << false << endless(kTdsLogin7, 6) << 0;
        QTest::newRow("log-in fields past its end") << false << packet(kTdsLogin7, login.left(100)) << 0;
        QTest::newRow("log-in cut in its header") << false << packet(kTdsLogin7, login.left(30)) << 0;
        QTest::newRow("request before log-in") << false << packet(kTdsRpc, rpcPayload(QStringLiteral("wireecho"))) << 0;
        QTest::newRow("unknown packet type") << false << packet(0x42, QByteArray(16, 'x')) << 0;
        QTest::newRow("a second prelogin") << true << packet(kTdsPrelogin, preloginPayload()) << 0;
        QTest::newRow("request headers past the end") << true << packet(kTdsRpc, QByteArray::fromHex("FF000000 1200")) << 0;
        QTest::newRow("procedure name past the end")
            << true << packet(kTdsRpc, rpcHeaders + QByteArray::fromHex("4000 7700")) << 0;
        QTest::newRow("parameter value past the end")
            << true << packet(kTdsRpc, rpcPayload(QStringLiteral("wireecho"), intParameter(QStringLiteral("@a"), 1).chopped(2))) << 0;
        QTest::newRow("time shorter than its scale")
            << true << packet(kTdsRpc, rpcPayload(QStringLiteral("wireecho"), QByteArray::fromHex("00 00 29 07 03 001000"))) << 0;
        QTest::newRow("unknown parameter type")
            << true << packet(kTdsRpc, rpcPayload(QStringLiteral("wireecho"), QByteArray::fromHex("00 00 99 04 04 00000000"))) << 0;
        QTest::newRow("a call by number with a parameter of an unknown type")
            << true << packet(kTdsRpc, rpcHeaders + QByteArray::fromHex("FFFF 0A00 0000 00 00 99 04 04 00000000")) << 0;
        QTest::newRow("message over the limit after log-in") << true << endless(kTdsRpc, 300) << 0;
        QTest::newRow("too many parameters")
            << true
            << packet(kTdsRpc, rpcPayload(QStringLiteral("wireecho"), intParameter(QStringLiteral("@a"), 1) + intParameter(QStringLiteral("@b"), 2)))
            << 8144;
        QTest::newRow("no parameters") << true << packet(kTdsRpc, rpcPayload(QStringLiteral("wireecho"))) << 201;
        QTest::newRow("a text for a number")
            << true
            << packet(kTdsRpc, rpcPayload(QStringLiteral("wireecho"),
                                          QByteArray::fromHex("00 00 E7 6400 0904D00034 0400 41004200")))
            << 206;
        QTest::newRow("unknown procedure") << true << packet(kTdsRpc, rpcPayload(QStringLiteral("nosuch"))) << 2812;
    }
    void malformedInputsAreRefused()
    {
        QFETCH(bool, loggedIn);
        QFETCH(QByteArray, bytes);
        QFETCH(int, error);
        {
            RawTds c(port());
            QVERIFY(c.connected());
            if (loggedIn) QVERIFY(c.logIn(kLogin, kPassword));
            c.sendBytes(bytes);  // the server may close the link before it has all
            if (error == 0) {
                QVERIFY(c.closedWithin(5000));
            } else {
                QByteArray reply;
                QVERIFY(c.readMessage(reply));
                const Reply r = readReply(reply);
                QVERIFY(r.readable);
                QVERIFY2(r.errors.contains(error), qPrintable(QString::number(r.errors.value(0))));
            }
        }
        QVERIFY(goodClientServed());
    }

    // A link that has not logged in within the time-out is closed, wherever it stalls; a
    // logged-in link may stay idle.
    void stalledHandshakesAreClosed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("silent") << QByteArray();
        QTest::newRow("after its prelogin") << packet(kTdsPrelogin, preloginPayload());
        QTest::newRow("inside a header") << header(kTdsPrelogin, 1, 40).left(3);
        QTest::newRow("inside a message") << header(kTdsLogin7, 0, 4096) + QByteArray(100, 'x');
    }
    void stalledHandshakesAreClosed()
    {
        QFETCH(QByteArray, bytes);
        // Only the stalled link has the short time-out: the idle link, and the client served
        // after it, log in with time to spare. The stalled link's time runs from its accept,
        // so it is measured from before it connects.
        front_->setHandshakeTimeout(std::chrono::milliseconds(30000));
        RawTds idle(port());
        QVERIFY(idle.logIn(kLogin, kPassword));
        front_->setHandshakeTimeout(std::chrono::milliseconds(300));
        QElapsedTimer t;
        t.start();
        RawTds stalled(port());
        QVERIFY(stalled.connected());
        if (!bytes.isEmpty()) QVERIFY(stalled.sendBytes(bytes));
        QVERIFY(stalled.closedWithin(5000));
        QVERIFY2(t.elapsed() >= 300, qPrintable(QString::number(t.elapsed())));
        front_->setHandshakeTimeout(std::chrono::milliseconds(30000));
        QVERIFY(!idle.closedWithin(400));
        QVERIFY(within(10000, [&] { return front_->linkCount() == 1; }));
        QVERIFY(goodClientServed());
    }

    // Over the limit a client is told so and its link closed; a freed place is taken again.
    void linksAreLimited()
    {
        front_->setMaxLinks(3);
        std::vector<std::unique_ptr<RawTds>> held;
        for (int i = 0; i < 3; ++i) {
            held.push_back(std::make_unique<RawTds>(port()));
            QVERIFY(held.back()->logIn(kLogin, kPassword));
        }
        RawTds over(port());
        QByteArray reply;
        QVERIFY(over.readMessage(reply));
        const Reply r = readReply(reply);
        QVERIFY(r.readable);
        QCOMPARE(r.errors, QList<int>{17809});
        QVERIFY(over.closedWithin(2000));
        QCOMPARE(front_->linkCount(), 3);
        held.pop_back();
        QVERIFY(within(3000, [&] { return front_->linkCount() == 2; }));
        QVERIFY(goodClientServed());
    }

    // A reply of many packets (sent while its later rows are still being written) comes in
    // full packets numbered in turn, only its last one marked as the last; a client that
    // leaves in the middle of it frees its link.
    void longRepliesComeInOrderedPackets()
    {
        {
            RawTds c(port());
            QVERIFY(c.logIn(kLogin, kPassword));
            QVERIFY(c.sendMessage(kTdsRpc, rpcPayload(QStringLiteral("wirerows"), intParameter(QStringLiteral("@n"), 20000))));
            QByteArray header, part, payload;
            int packets = 0;
            int id = -1;
            for (;;) {
                QVERIFY(c.readPacket(header, part, kReplyWait));
                const bool last = quint8(header[1]) & 0x01;
                QCOMPARE(quint8(header[0]), quint8(kTdsReply));
                if (id >= 0) QCOMPARE(quint8(header[6]), quint8(id + 1));
                id = quint8(header[6]);
                if (!last) QCOMPARE(part.size(), 4088);
                payload += part;
                ++packets;
                if (last) break;
            }
            QVERIFY2(packets > 100, qPrintable(QString::number(packets)));
            // The rows' DONEINPROC counts them all; the return status and DONEPROC end it.
            const QByteArray tail = payload.right(13 + 5 + 13);
            QCOMPARE(quint8(tail[0]), quint8(0xFF));
            QCOMPARE(quint32(quint8(tail[5]) | quint8(tail[6]) << 8 | quint8(tail[7]) << 16), 20000u);
            QCOMPARE(quint8(tail[13]), quint8(0x79));
            QCOMPARE(quint8(tail[14]), quint8(7));
            QCOMPARE(quint8(tail[18]), quint8(0xFE));

            QVERIFY(c.sendMessage(kTdsRpc, rpcPayload(QStringLiteral("wirerows"), intParameter(QStringLiteral("@n"), 200000))));
            QVERIFY(c.readPacket(header, part, kReplyWait));
            QCOMPARE(quint8(header[1]) & 0x01, 0);
        }
        QVERIFY(within(10000, [&] { return front_->linkCount() == 0; }));
        QVERIFY(goodClientServed());
    }

    // A cancel answered as clients read it: the reply of the request it cancels is a whole
    // message (ending with a DONE marked as an error when the cancel cut the request short),
    // and the acknowledgement follows as a message of its own, one packet holding only a DONE
    // with the attention bit. A client that reads the reply, then the acknowledgement, stays
    // in step, and its link serves the next call.
    void cancelsAreAcknowledgedApart_data()
    {
        QTest::addColumn<int>("when");
        QTest::addColumn<QList<int>>("dones");  // the DONE statuses of the reply
        QTest::addColumn<int>("status");        // its return status; -1: none
        QTest::newRow("cutting a write that waits for another session") << int(CutsAWait) << QList<int>{0x02} << -1;
        QTest::newRow("reaching a request that ends anyway") << int(ReachesTheRequest) << QList<int>{0x00} << 5;
        QTest::newRow("while a long reply streams") << int(DuringTheStream) << QList<int>{0x11, 0x00} << 7;
        QTest::newRow("after the whole reply") << int(AfterTheReply) << QList<int>{0x00} << 42;
    }
    void cancelsAreAcknowledgedApart()
    {
        QFETCH(int, when);
        QFETCH(QList<int>, dones);
        QFETCH(int, status);
        const int before = marks(*server_);
        TdsClient holder;
        if (when == CutsAWait) {
            // The other session's transaction holds the database with a write of its own.
            QVERIFY(holder.connect(QStringLiteral("127.0.0.1"), port()));
            QVERIFY(holder.logIn(kLogin, kPassword, QString()));
            QVERIFY(holder.transaction(5).errors.empty());
            QVERIFY(holder.rpc(QStringLiteral("wiremark"), {}).errors.empty());
        }
        const QString procedure = when == CutsAWait          ? QStringLiteral("wiremark")
                                  : when == ReachesTheRequest ? QStringLiteral("wireseen")
                                  : when == DuringTheStream   ? QStringLiteral("wirerows")
                                                              : QStringLiteral("wireecho");
        const QByteArray parameters = when == DuringTheStream ? intParameter(QStringLiteral("@n"), 20000)
                                      : when == AfterTheReply ? intParameter(QStringLiteral("@a"), 41)
                                                              : QByteArray();
        const int runs = server_->executions(procedure);
        RawTds c(port());
        QVERIFY(c.logIn(kLogin, kPassword));
        QVERIFY(c.sendMessage(kTdsRpc, rpcPayload(procedure, parameters)));
        Received reply, ack;
        switch (when) {
        case CutsAWait:
        case ReachesTheRequest:
            QVERIFY(within(10000, [&] { return server_->executions(procedure) > runs; }));
            break;
        case DuringTheStream:
            QVERIFY(reply.readPacket(c));
            QVERIFY(!reply.ended());
            break;
        case AfterTheReply:
            QVERIFY(reply.readToEnd(c));
            break;
        }
        QElapsedTimer sinceCancel;
        sinceCancel.start();
        QVERIFY(c.sendPacket(kTdsAttention, QByteArray()));
        QVERIFY(reply.readToEnd(c));
        qInfo("reply, %lld ms after the cancel: %s", sinceCancel.elapsed(), qPrintable(reply.describe()));
        QVERIFY(ack.readToEnd(c));
        const qint64 acknowledged = sinceCancel.elapsed();
        qInfo("then, %lld ms after the cancel: %s", acknowledged, qPrintable(ack.describe()));
        QVERIFY2(reply.endsAtItsLastPacketOnly(), qPrintable(reply.describe()));
        QCOMPARE(reply.dones(), dones);
        QCOMPARE(reply.reply.status, status < 0 ? std::optional<int>() : std::optional<int>(status));
        QVERIFY(reply.reply.errors.empty());
        if (when == DuringTheStream) QCOMPARE(int(reply.reply.sets.at(0).rows.size()), 20000);
        QVERIFY2(ack.isAcknowledgementAlone(), qPrintable(ack.describe()));
        if (when == CutsAWait) {
            // Answered before the lock time-out would have ended the write; of the two writes,
            // only the other session's is stored.
            QVERIFY(acknowledged < server_->lockTimeout());
            QVERIFY(holder.transaction(7).errors.empty());
            QCOMPARE(marks(*server_), before + 1);
        }
        // (A procedure the system does not know takes the write lock, so the next call
        // comes after the other session's commit.)
        QVERIFY(serves(c));
    }

    // Half an ATTENTION's header, sent while a request runs, holds back neither the
    // request's reply nor the link: the reply comes when the request ends, and the
    // acknowledgement once the header is whole.
    void halfSentCancelHoldsBackNoReply()
    {
        waitReleased = false;
        RawTds c(port());
        QVERIFY(c.logIn(kLogin, kPassword));
        const int runs = server_->executions(QStringLiteral("wirewait"));
        QVERIFY(c.sendMessage(kTdsRpc, rpcPayload(QStringLiteral("wirewait"))));
        QVERIFY(within(10000, [&] { return server_->executions(QStringLiteral("wirewait")) > runs; }));
        const QByteArray attention = header(kTdsAttention, 1, 8);
        QVERIFY(c.sendBytes(attention.left(4)));
        // The four bytes have reached the server, and the reader of the running request has
        // taken them.
        const int accepted = serverSocketOf(c);
        QVERIFY(accepted >= 0);
        QVERIFY(within(10000, [&] {
            int unsent = -1;
            return ::ioctl(c.fd(), SIOCOUTQ, &unsent) == 0 && unsent == 0;
        }));
        QVERIFY(within(10000, [&] {
            int unread = -1;
            return ::ioctl(accepted, FIONREAD, &unread) == 0 && unread == 0;
        }));
        waitReleased = true;
        Received reply, ack;
        QVERIFY(reply.readToEnd(c));
        QVERIFY2(reply.endsAtItsLastPacketOnly(), qPrintable(reply.describe()));
        QCOMPARE(reply.dones(), QList<int>{0x00});
        QCOMPARE(reply.reply.status, std::optional<int>(6));
        QVERIFY(c.sendBytes(attention.mid(4)));
        QVERIFY(ack.readToEnd(c));
        QVERIFY2(ack.isAcknowledgementAlone(), qPrintable(ack.describe()));
        QVERIFY(serves(c));
    }

    // Packets of nothing but a header count toward the message limit (16 KB before the
    // log-in, 1 MB after), so a message made of them ends with the link like any other that
    // grows past it, long before the log-in's deadline.
    void emptyPacketsCountTowardTheLimit_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<int>("packets");
        QTest::newRow("before the log-in") << false << 16 * 1024 / 8 + 64;
        QTest::newRow("after the log-in") << true << 1024 * 1024 / 8 + 64;
    }
    void emptyPacketsCountTowardTheLimit()
    {
        QFETCH(bool, loggedIn);
        QFETCH(int, packets);
        front_->setHandshakeTimeout(std::chrono::milliseconds(120000));
        {
            RawTds c(port());
            QVERIFY(c.connected());
            if (loggedIn) QVERIFY(c.logIn(kLogin, kPassword));
            c.sendBytes(header(kTdsRpc, 0, 8).repeated(packets));  // the server may close the link before it has all
            QVERIFY(c.closedWithin(kReplyWait));
        }
        QVERIFY(goodClientServed());
    }

    // A client that goes on sending packets of a message while its request runs (never
    // leaving the socket empty) holds back neither the reply nor the link: the reply leaves
    // when the request ends, while the client's packets still wait to be read, and the
    // message they begin is served after it.
    void aReplyLeavesWhileTheClientKeepsSending()
    {
        waitReleased = false;
        RawTds c(port());
        QVERIFY(c.logIn(kLogin, kPassword));
        const int accepted = serverSocketOf(c);
        QVERIFY(accepted >= 0);
        const int runs = server_->executions(QStringLiteral("wirewait"));
        QVERIFY(c.sendMessage(kTdsRpc, rpcPayload(QStringLiteral("wirewait"))));
        QVERIFY(within(10000, [&] { return server_->executions(QStringLiteral("wirewait")) > runs; }));
        // Packets of a header alone, as fast as the link takes them, a little under the
        // message limit in all.
        const QByteArray burst = header(kTdsRpc, 0, 8).repeated(1024);
        const qint64 budget = 1024 * 1024 - 64 * 1024;
        std::atomic<qint64> sent{0};
        std::thread sender([&] {
            while (sent + burst.size() <= budget && c.sendBytes(burst)) sent += burst.size();
        });
        const bool underWay = within(10000, [&] { return sent > 0; });
        waitReleased = true;
        Received reply;
        const bool came = reply.readToEnd(c);
        // What the server had not read of the packets when the reply came: still to be sent,
        // in the client's socket, or in the server's.
        int unsent = 0, unread = 0;
        ::ioctl(c.fd(), SIOCOUTQ, &unsent);
        ::ioctl(accepted, FIONREAD, &unread);
        const qint64 waiting = budget / burst.size() * burst.size() - sent + unsent + unread;
        sender.join();
        QVERIFY(underWay);
        QVERIFY(came);
        QCOMPARE(reply.dones(), QList<int>{0x00});
        QCOMPARE(reply.reply.status, std::optional<int>(6));
        qInfo("%lld bytes of empty packets not yet read when the reply came", waiting);
        QVERIFY(waiting > 0);
        // The message's last packet carries a call: the packets before it add nothing to it.
        QVERIFY(c.sendPacket(kTdsRpc, rpcPayload(QStringLiteral("wireecho"), intParameter(QStringLiteral("@a"), 41))));
        QByteArray answer;
        QVERIFY(c.readMessage(answer, kReplyWait));
        QCOMPARE(readReply(answer).status, std::optional<qint32>(42));
    }

    // Before the log-in an ATTENTION cancels nothing: it is a message out of place, not
    // answered (in clear, before a TLS handshake), and the link is closed at once rather
    // than at the log-in's deadline.
    void attentionBeforeLogInClosesTheLink_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("prelogin");
        QTest::newRow("first") << false << false;
        QTest::newRow("after the prelogin") << false << true;
        QTest::newRow("first, on a server with TLS") << true << false;
        QTest::newRow("after the prelogin, on a server with TLS") << true << true;
    }
    void attentionBeforeLogInClosesTheLink()
    {
        QFETCH(bool, tls);
        QFETCH(bool, prelogin);
        front_->setHandshakeTimeout(std::chrono::milliseconds(120000));
        if (tls) QVERIFY(offerTls());
        RawTds c(port());
        QVERIFY(c.connected());
        if (prelogin) {
            QByteArray answer;
            QVERIFY(c.sendMessage(kTdsPrelogin, preloginPayload(tls ? 0 : 2)));
            QVERIFY(c.readMessage(answer));
        }
        QVERIFY(c.sendPacket(kTdsAttention, QByteArray()));
        QByteArray head, part;
        QVERIFY2(!c.readPacket(head, part, kReplyWait), qPrintable(part.toHex()));
        QVERIFY(c.closedWithin(1000));
        QVERIFY(within(10000, [&] { return front_->linkCount() == 0; }));
    }

    // A client that takes no byte of its reply for the send time-out loses its link, and its
    // transaction is rolled back: another writer does not wait for its lock. The reply may
    // fit in the sockets' buffers (the server has sent it all, the client has acknowledged
    // none of it) or not (the server is still sending).
    void aClientThatStopsReadingLosesItsLink_data()
    {
        QTest::addColumn<int>("rows");
        QTest::newRow("a reply the sockets hold") << 20000;
        QTest::newRow("a reply larger than the sockets hold") << 200000;
    }
    void aClientThatStopsReadingLosesItsLink()
    {
        QFETCH(int, rows);
        front_->setSendTimeout(std::chrono::milliseconds(1000));
        const int before = marks(*server_);
        TdsClient silent;
        QVERIFY(silent.connect(QStringLiteral("127.0.0.1"), port()));
        QVERIFY(silent.logIn(kLogin, kPassword, QString()));
        QVERIFY(silent.transaction(5).errors.empty());
        QVERIFY(silent.rpc(QStringLiteral("wiremark"), {}).errors.empty());
        // Megabytes of rows, of which it reads nothing.
        QVERIFY(silent.startRpc(QStringLiteral("wirerows"), {tdsInt(QStringLiteral("@n"), rows)}));
        QVERIFY(within(2 * kReplyWait, [&] { return front_->linkCount() == 0; }));
        QVERIFY(silent.raw().closedWithin(kReplyWait));
        TdsClient other;
        QVERIFY(other.connect(QStringLiteral("127.0.0.1"), port()));
        QVERIFY(other.logIn(kLogin, kPassword, QString()));
        QElapsedTimer t;
        t.start();
        const TdsReply written = other.rpc(QStringLiteral("wiremark"), {});
        qInfo("the other writer was answered in %lld ms", t.elapsed());
        QVERIFY(written.errors.empty());
        QCOMPARE(marks(*server_), before + 1);
    }

    // A client that reads its long reply in bursts, with pauses shorter than the send
    // time-out but longer than it in all, keeps its link and gets the whole reply in order,
    // part of it kept aside while it paused.
    void aSlowReaderGetsItsWholeReply()
    {
        constexpr int kRows = 200000;
        front_->setSendTimeout(std::chrono::milliseconds(3000));
        RawTds c(port());
        QVERIFY(c.logIn(kLogin, kPassword));
        QVERIFY(c.sendMessage(kTdsRpc, rpcPayload(QStringLiteral("wirerows"), intParameter(QStringLiteral("@n"), kRows))));
        Received reply;
        QElapsedTimer t;
        t.start();
        int id = -1;
        while (!reply.ended()) {
            if (reply.statuses.size() % 256 == 0) QThread::msleep(300);  // a megabyte read, then a pause
            QByteArray head, part;
            QVERIFY2(c.readPacket(head, part, kReplyWait), qPrintable(reply.describe()));
            if (id >= 0) QCOMPARE(quint8(head[6]), quint8(id + 1));
            id = quint8(head[6]);
            reply.statuses << quint8(head[1]);
            reply.payload += part;
        }
        qInfo("%lld packets read in %lld ms", qint64(reply.statuses.size()), t.elapsed());
        QVERIFY(t.elapsed() > 3000);
        reply.reply = parseTdsReply(reply.payload);
        QVERIFY2(reply.endsAtItsLastPacketOnly(), qPrintable(reply.describe()));
        QCOMPARE(reply.reply.status, std::optional<int>(7));
        QCOMPARE(int(reply.reply.sets.size()), 1);
        const auto& rows = reply.reply.sets[0].rows;
        QCOMPARE(int(rows.size()), kRows);
        for (int i : {0, kRows / 2, kRows - 1}) {
            QCOMPARE(rows[size_t(i)][0].toInt(), i + 1);
            QCOMPARE(rows[size_t(i)][1].toString(), QStringLiteral("%1").arg(i + 1, 40, 10, QLatin1Char('0')));
        }
        QVERIFY(serves(c));
    }

    // A text batch is read whole before any of it runs: the statements the server answers
    // (a driver's set-up, the probe, the clock, calls without parameters) are taken only as
    // whole statements, and a batch holding anything else (or a stray byte after its
    // characters) runs nothing and gets one error.
    void batchesRunOnlyWhenReadWhole_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("sets");   // the result sets answered
        QTest::addColumn<int>("marks");  // the marks the calls wrote
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("stray");  // bytes after the text's characters
        QTest::newRow("a number that starts as 1") << QStringLiteral("SELECT 10") << 0 << 0 << 102
                                                   << QStringLiteral("Incorrect syntax near '10'.") << QByteArray();
        QTest::newRow("the probe, then a query") << QStringLiteral("SELECT 1; SELECT 2") << 0 << 0 << 102
                                                 << QStringLiteral("Incorrect syntax near '2'.") << QByteArray();
        QTest::newRow("a call, then a query") << QStringLiteral("EXEC wiremark; SELECT 2") << 0 << 0 << 102
                                              << QStringLiteral("Incorrect syntax near '2'.") << QByteArray();
        QTest::newRow("a call with an argument") << QStringLiteral("wiremark 1") << 0 << 0 << 102
                                                 << QStringLiteral("Incorrect syntax near '1'.") << QByteArray();
        QTest::newRow("a bare name after the first statement") << QStringLiteral("SELECT 1 wiremark") << 0 << 0 << 102
                                                               << QStringLiteral("Incorrect syntax near 'wiremark'.") << QByteArray();
        QTest::newRow("the clock with a trailing word") << QStringLiteral("select getdate() as now later") << 0 << 0 << 102
                                                        << QStringLiteral("Incorrect syntax near 'later'.") << QByteArray();
        QTest::newRow("a driver's set-up") << QStringLiteral("SET TEXTSIZE 2147483647 SELECT @@SPID;SELECT 1;") << 2 << 0 << 0
                                           << QString() << QByteArray();
        QTest::newRow("the heartbeat and the probe") << QStringLiteral("select getdate() as sysdate\nselect 1") << 2 << 0 << 0
                                                     << QString() << QByteArray();
        QTest::newRow("two calls") << QStringLiteral("wiremark; exec wiremark") << 0 << 2 << 0 << QString() << QByteArray();
        QTest::newRow("a word that names no procedure") << QStringLiteral("COMMIT") << 0 << 0 << 2812
                                                        << QStringLiteral("Could not find stored procedure 'COMMIT'.") << QByteArray();
        const QString lone(QChar(0xD800));
        const QString notUtf16 = QStringLiteral("Incorrect syntax: the text of the batch is not valid UTF-16 (it holds a lone surrogate).");
        QTest::newRow("a lone surrogate before the probe") << lone + QStringLiteral("SELECT 1") << 0 << 0 << 102 << notUtf16 << QByteArray();
        QTest::newRow("a lone surrogate after the probe") << QStringLiteral("SELECT 1") + lone << 0 << 0 << 102 << notUtf16 << QByteArray();
        QTest::newRow("a lone surrogate before a transaction") << lone + QStringLiteral("BEGIN TRAN") << 0 << 0 << 102 << notUtf16 << QByteArray();
        QTest::newRow("a call, then a lone low surrogate") << QStringLiteral("wiremark; ") + QChar(0xDC00) << 0 << 0 << 102 << notUtf16 << QByteArray();
            const QString oddLength =
            QStringLiteral("Incorrect syntax: the text of the batch is not valid UTF-16 (its length is an odd number of bytes).");
        QTest::newRow("the probe and a stray byte") << QStringLiteral("SELECT 1") << 0 << 0 << 102 << oddLength << QByteArray("X");
        QTest::newRow("a call and a stray byte") << QStringLiteral("wiremark") << 0 << 0 << 102 << oddLength << QByteArray(" ");
        QTest::newRow("a call and a stray zero byte") << QStringLiteral("wiremark") << 0 << 0 << 102 << oddLength << QByteArray(1, '\0');
        QTest::newRow("one byte") << QString() << 0 << 0 << 102 << oddLength << QByteArray("w");
    }
    void batchesRunOnlyWhenReadWhole()
    {
        QFETCH(QString, sql);
        QFETCH(int, sets);
        QFETCH(int, marks);
        QFETCH(int, error);
        QFETCH(QString, text);
        QFETCH(QByteArray, stray);
        TdsClient c;
        QVERIFY(connected(c));
        const int before = ::marks(*server_);
        const TdsReply r = c.batchBytes(utf16(sql) + stray);
        QVERIFY(!r.lost);
        QCOMPARE(int(r.sets.size()), sets);
        for (const auto& set : r.sets) QCOMPARE(int(set.rows.size()), 1);
        QCOMPARE(::marks(*server_) - before, marks);
        if (error == 0) {
            QVERIFY(r.errors.empty());
        } else {
            QCOMPARE(int(r.errors.size()), 1);
            QCOMPARE(r.errors.front().first, error);
            QCOMPARE(r.errors.front().second, text);
        }
        QVERIFY(serves(c.raw()));
    }

    // The program's text commands in process are read as a client's batches are: a command
    // holds one statement the server runs itself (the clock or a call), and anything else is
    // refused with the error a client's batch would get where it stops.
    void textCommandsInProcessAreReadAsBatches_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("marks");
        QTest::addColumn<QString>("column");  // of the clock's result set
        QTest::addColumn<QString>("error");
        QTest::newRow("the heartbeat") << QStringLiteral("select getdate() as sysdate") << 0 << QStringLiteral("sysdate") << QString();
        QTest::newRow("a call with its semicolon") << QStringLiteral("EXEC wiremark;") << 1 << QString() << QString();
        QTest::newRow("a bare call") << QStringLiteral("  wiremark\n") << 1 << QString() << QString();
        QTest::newRow("two calls") << QStringLiteral("wiremark; exec wiremark") << 0 << QString()
                                   << QStringLiteral("Incorrect syntax near 'exec'.");
        QTest::newRow("a call with an argument") << QStringLiteral("wiremark 1") << 0 << QString()
                                                 << QStringLiteral("Incorrect syntax near '1'.");
        QTest::newRow("the clock with a trailing word") << QStringLiteral("select getdate() as now later") << 0 << QString()
                                                        << QStringLiteral("Incorrect syntax near 'later'.");
        QTest::newRow("the probe") << QStringLiteral("SELECT 1") << 0 << QString() << QStringLiteral("Incorrect syntax near 'SELECT'.");
        QTest::newRow("nothing") << QStringLiteral(" ") << 0 << QString() << QStringLiteral("Incorrect syntax near ''.");
        QTest::newRow("a lone surrogate after a call") << QStringLiteral("wiremark") + QChar(0xD800) << 0 << QString()
            << QStringLiteral("Incorrect syntax: the text of the batch is not valid UTF-16 (it holds a lone surrogate).");
    }
    void textCommandsInProcessAreReadAsBatches()
    {
        QFETCH(QString, sql);
        QFETCH(int, marks);
        QFETCH(QString, column);
        QFETCH(QString, error);
        db::ConnectionProperties props;
        props.server = QStringLiteral("127.0.0.1");
        props.port = QString::number(port());
        props.userId = kLogin;
        props.password = kPassword;
        server::Session session;
        db::Error err;
        QVERIFY2(server_->openSession(props, session, err), qPrintable(err.text));
        const int before = ::marks(*server_);
        db::ParameterList params;
        std::vector<db::RecordsetPtr> results;
        const bool ok = server_->execute(session, sql, db::CommandType::Text, params, results, err, false);
        QCOMPARE(::marks(*server_) - before, marks);
        if (!error.isEmpty()) {
            QVERIFY(!ok);
            QCOMPARE(err.number, 102);
            QCOMPARE(err.text, error);
            return;
        }
        QVERIFY2(ok, qPrintable(err.text));
        QCOMPARE(int(results.size()), column.isEmpty() ? 0 : 1);
        if (!column.isEmpty()) QCOMPARE(results[0]->columns(), QStringList{column});
    }

    // A batch of a megabyte in a shape that costs a reader the most (each a row) is answered
    // at once with the error of its first wrong token, and the link serves the next call.
    void costlyBatchesAreAnsweredAtOnce_data() { costlyShapes(); }
    void costlyBatchesAreAnsweredAtOnce()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        TdsClient c;
        QVERIFY(c.connect(QStringLiteral("127.0.0.1"), port()));
        QVERIFY(c.logIn(kLogin, kPassword, QString()));
        const TdsReply r = c.batch(text);
        QVERIFY(!r.lost);
        QCOMPARE(int(r.errors.size()), 1);
        QCOMPARE(r.errors.front().first, 102);
        QCOMPARE(r.errors.front().second, error);
        QCOMPARE(r.dones, std::vector<quint16>{0x02});
        QVERIFY(serves(c.raw()));
    }

    // An ATTENTION that reaches the server with such a batch, while it is read, is answered
    // as a cancel: the batch's reply is a DONE marked as an error, with no error, and the
    // acknowledgement follows apart; the link serves the next call.
    void aCancelStopsTheReadingOfACostlyBatch_data() { costlyShapes(); }
    void aCancelStopsTheReadingOfACostlyBatch()
    {
        QFETCH(QString, text);
        RawTds c(port());
        QVERIFY(c.logIn(kLogin, kPassword));
        const QByteArray message = messagePackets(kTdsBatch, batchPayload(text));
        const qsizetype lastPacket = (message.size() - 1) / 4096 * 4096;  // the others are whole
        // All of the batch but its last packet, taken in by the server...
        QVERIFY(c.sendBytes(message.left(lastPacket)));
        const int accepted = serverSocketOf(c);
        QVERIFY(accepted >= 0);
        QVERIFY(within(kReplyWait, [&] {
            int unsent = -1, unread = -1;
            return ::ioctl(c.fd(), SIOCOUTQ, &unsent) == 0 && unsent == 0 && ::ioctl(accepted, FIONREAD, &unread) == 0
                   && unread == 0;
        }));
        // ...then its last packet with the ATTENTION behind it, in one send that arrives whole:
        // the cancel is there when the reading begins.
        const qint64 readBefore = front_->batchCharactersRead();
        QVERIFY(c.sendBytes(message.mid(lastPacket) + header(kTdsAttention, 1, 8)));
        Received reply, ack;
        QVERIFY(reply.readToEnd(c));
        QVERIFY(ack.readToEnd(c));
        QVERIFY2(reply.endsAtItsLastPacketOnly(), qPrintable(reply.describe()));
        QCOMPARE(reply.dones(), QList<int>{0x02});
        QVERIFY2(reply.reply.errors.empty(), qPrintable(reply.describe()));
        QVERIFY2(ack.isAcknowledgementAlone(), qPrintable(ack.describe()));
        // The reading stopped at its first look for the cancel, far before the text's end.
        const qint64 read = front_->batchCharactersRead() - readBefore;
        QVERIFY2(read < text.size() / 10, qPrintable(QStringLiteral("%1 of %2 characters read").arg(read).arg(text.size())));
        QVERIFY(serves(c));
    }

    // Clients that send such a batch and leave at once, as many as the front serves but one,
    // give back their links (their threads end), and a good client is served all along.
    void linksThatLeaveACostlyBatchAreFreed_data() { costlyShapes(); }
    void linksThatLeaveACostlyBatchAreFreed()
    {
        QFETCH(QString, text);
        constexpr int kLeaving = 5;
        front_->setMaxLinks(kLeaving + 1);
        const QByteArray message = messagePackets(kTdsBatch, batchPayload(text));
        {
            std::vector<std::unique_ptr<RawTds>> leaving;
            for (int i = 0; i < kLeaving; ++i) {
                leaving.push_back(std::make_unique<RawTds>(port()));
                QVERIFY(leaving.back()->logIn(kLogin, kPassword));
                QVERIFY(leaving.back()->sendBytes(message));
            }
            QVERIFY(goodClientServed());
        }
        QVERIFY(within(kReplyWait, [&] { return front_->linkCount() == 0; }));
        QVERIFY(goodClientServed());
    }

    // Requests a client sends ahead of their turn, behind a batch whose reading and answering
    // are steps of their own, are all served, in order.
    void requestsSentAheadAreServedInOrder()
    {
        RawTds c(port());
        QVERIFY(c.logIn(kLogin, kPassword));
        auto echo = [](int n) { return messagePackets(kTdsRpc, rpcPayload(QStringLiteral("wireecho"), intParameter(QStringLiteral("@a"), n))); };
        QVERIFY(c.sendBytes(messagePackets(kTdsBatch, batchPayload(QStringLiteral("SELECT 1"))) + echo(1) + echo(2)));
        QByteArray reply;
        QVERIFY(c.readMessage(reply, kReplyWait));
        const TdsReply batch = parseTdsReply(reply);
        QVERIFY(batch.errors.empty());
        QCOMPARE(int(batch.sets.size()), 1);
        for (const int status : {2, 3}) {
            QVERIFY(c.readMessage(reply, kReplyWait));
            QCOMPARE(readReply(reply).status, std::optional<qint32>(status));
        }
    }

    // The answers of a long batch of statements the server answers itself leave a few
    // packets at a time as they are written, as a call's rows do: the whole reply comes, and
    // no link held more than 16 packets of it at once.
    void theAnswersOfALongBatchLeaveAsTheyAreWritten_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<int>("sets");  // the result sets each answer holds
        QTest::newRow("changes of database") << QStringLiteral("use PLEXA01;") << 0;
        QTest::newRow("probes") << QStringLiteral("select 1;") << 1;
        QTest::newRow("the link's number") << QStringLiteral("select @@spid ") << 1;
        QTest::newRow("a driver's text size") << QStringLiteral("set textsize 100;") << 0;
    }
    void theAnswersOfALongBatchLeaveAsTheyAreWritten()
    {
        QFETCH(QString, statement);
        QFETCH(int, sets);
        const int count = int(kLongestBatch / 2 / statement.size());
        TdsClient c;
        QVERIFY(connected(c));
        const TdsReply r = c.batch(statement.repeated(count));
        QVERIFY(!r.lost);
        QVERIFY(r.errors.empty());
        QCOMPARE(int(r.sets.size()), sets * count);
        QCOMPARE(int(r.dones.size()), count + 1);
        QCOMPARE(r.dones.back(), quint16(0));
        const qint64 held = front_->mostReplyHeld();
        QVERIFY2(held <= 16 * 4096, qPrintable(QStringLiteral("%1 bytes held at once").arg(held)));
        QVERIFY(serves(c.raw()));
    }

    // The answers before a batch's call reach the client while the call runs; a cancel then
    // ends the call, the statements after it are not answered, and the link serves on.
    void answersBeforeACallLeaveWhileItRuns()
    {
        constexpr int kBefore = 1000, kAfter = 1000;
        const QString use = QStringLiteral("use PLEXA01;");
        const int runs = server_->executions(QStringLiteral("wireseen"));
        RawTds c(port());
        QVERIFY(c.logIn(kLogin, kPassword));
        QVERIFY(c.sendMessage(kTdsBatch, batchPayload(use.repeated(kBefore) + QStringLiteral("exec wireseen;") + use.repeated(kAfter))));
        Received reply, ack;
        QVERIFY(reply.readPacket(c));
        QVERIFY(!reply.ended());
        QVERIFY(within(10000, [&] { return server_->executions(QStringLiteral("wireseen")) > runs; }));
        QVERIFY(c.sendPacket(kTdsAttention, QByteArray()));
        QVERIFY(reply.readToEnd(c));
        QVERIFY(ack.readToEnd(c));
        QVERIFY2(reply.endsAtItsLastPacketOnly(), qPrintable(reply.describe()));
        QVERIFY(reply.reply.errors.empty());
        // Each USE before the call (the call answers no rows), then the DONE of the cancel.
        QCOMPARE(int(reply.reply.dones.size()), kBefore + 1);
        QCOMPARE(reply.dones().last(), 0x02);
        QVERIFY2(ack.isAcknowledgementAlone(), qPrintable(ack.describe()));
        QVERIFY(serves(c));
    }

    // A text parameter that is not valid UTF-16 (a lone surrogate, or bytes that are not whole
    // characters), whichever way it travels, is refused with the call, and the procedure does
    // not run; a character beyond the first plane (a surrogate pair) is kept as sent.
    void textParametersAreValidUtf16_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("firstChunk");  // of a text in chunks
        QTest::addColumn<QString>("fault");   // why it is refused; empty: stored as `stored`
        QTest::addColumn<QString>("stored");
        const QString lone = QStringLiteral("it holds a lone surrogate");
        const QString oddLength = QStringLiteral("its length is an odd number of bytes");
        const QByteArray odd = utf16(QStringLiteral("ODD"));
        const QString pair = QString(QChar(0xD83D)) + QChar(0xDE00) + QLatin1Char('X');
        QTest::newRow("a lone high surrogate, then X")
            << int(NVarCharText) << utf16(QString(QChar(0xD800)) + QLatin1Char('X')) << 3 << lone << QString();
        QTest::newRow("a lone low surrogate")
            << int(NVarCharText) << utf16(QStringLiteral("a") + QChar(0xDC00) + QLatin1Char('b')) << 3 << lone << QString();
        QTest::newRow("a high surrogate at the end")
            << int(NVarCharText) << utf16(QStringLiteral("ab") + QChar(0xDBFF)) << 3 << lone << QString();
        QTest::newRow("two high surrogates")
            << int(NVarCharText) << utf16(QString(QChar(0xD800)) + QChar(0xD800)) << 3 << lone << QString();
        QTest::newRow("nvarchar(max), a lone surrogate split across chunks")
            << int(ChunkedText) << utf16(QStringLiteral("a") + QChar(0xD800) + QLatin1Char('b')) << 3 << lone << QString();
        QTest::newRow("a surrogate pair, then X") << int(NVarCharText) << utf16(pair) << 3 << QString() << pair;
        QTest::newRow("nvarchar(max), a surrogate pair split across chunks") << int(ChunkedText) << utf16(pair) << 3 << QString() << pair;
        QTest::newRow("nvarchar of 7 bytes") << int(NVarCharText) << odd + 'X' << 3 << oddLength << QString();
        QTest::newRow("nvarchar of 1 byte") << int(NVarCharText) << QByteArray("X") << 3 << oddLength << QString();
        QTest::newRow("nchar of 7 bytes") << int(NCharText) << odd + 'X' << 3 << oddLength << QString();
        QTest::newRow("ntext of 7 bytes") << int(NTextText) << odd + 'X' << 3 << oddLength << QString();
        QTest::newRow("nvarchar(max) in chunks of 3 and 4 bytes") << int(ChunkedText) << odd + 'X' << 3 << oddLength << QString();
        QTest::newRow("nvarchar(max) in chunks of 6 and 1 bytes") << int(ChunkedText) << odd + 'X' << 6 << oddLength << QString();
        QTest::newRow("nvarchar of 6 bytes") << int(NVarCharText) << odd << 3 << QString() << QStringLiteral("ODD");
        QTest::newRow("nchar of 6 bytes") << int(NCharText) << odd << 3 << QString() << QStringLiteral("ODD");
        QTest::newRow("ntext of 6 bytes") << int(NTextText) << odd << 3 << QString() << QStringLiteral("ODD");
        QTest::newRow("nvarchar(max) in chunks of 3 and 3 bytes") << int(ChunkedText) << odd << 3 << QString() << QStringLiteral("ODD");
    }
    void textParametersAreValidUtf16()
    {
        QFETCH(int, kind);
        QFETCH(QByteArray, bytes);
        QFETCH(int, firstChunk);
        QFETCH(QString, fault);
        QFETCH(QString, stored);
        TdsClient c;
        QVERIFY(connected(c));
        const int runs = server_->executions(QStringLiteral("wiretext"));
        const int before = texts(*server_);
        const TdsReply r = c.rpcs({callWith(QStringLiteral("wiretext"), textParameter(QStringLiteral("@t"), TextKind(kind), bytes, firstChunk))});
        QVERIFY(!r.lost);
        if (!fault.isEmpty()) {
            QCOMPARE(int(r.errors.size()), 1);
            QCOMPARE(r.errors.front().first, 8016);
            QCOMPARE(r.errors.front().second,
                     QStringLiteral("The incoming tabular data stream (TDS) remote procedure call (RPC) protocol stream is "
                                    "incorrect. Parameter 1 (\"@t\"): the text is not valid UTF-16 (%1).").arg(fault));
            QCOMPARE(server_->executions(QStringLiteral("wiretext")), runs);
            QCOMPARE(texts(*server_), before);
            QVERIFY(r.sets.empty());
        } else {
            QVERIFY(r.errors.empty());
            QCOMPARE(int(r.sets.size()), 1);
            QCOMPARE(r.sets[0].rows[0][0].toString().trimmed(), stored);
            QCOMPARE(texts(*server_), before + 1);
        }
        QVERIFY(serves(c.raw()));
    }

    // Every request of an RPC message runs, in order, each answered up to its own DONEPROC,
    // all but the last of them marked as followed by more; a request that fails or is
    // refused gets its error and the next one still runs.
    void everyCallOfAMessageRuns_data()
    {
        QTest::addColumn<QByteArrayList>("calls");
        QTest::addColumn<int>("separator");
        QTest::addColumn<bool>("trailing");  // a separator after the last request
        QTest::addColumn<int>("marks");      // the rows stored by the calls
        QTest::addColumn<int>("texts");
        QTest::addColumn<QList<int>>("errors");
        QTest::addColumn<QList<int>>("statuses");   // the return statuses, in order
        QTest::addColumn<QList<int>>("procDones");  // the DONEPROC statuses, in order
        const QByteArray mark = tdsCall(QStringLiteral("wiremark"), {});
        auto echo = [](int n) { return tdsCall(QStringLiteral("wireecho"), {tdsInt(QStringLiteral("@a"), n)}); };
        const QByteArray text = tdsCall(QStringLiteral("wiretext"), {tdsText(QStringLiteral("@t"), QStringLiteral("kept"), 20)});
        const QByteArray oddText = callWith(QStringLiteral("wiretext"), textParameter(QStringLiteral("@t"), NVarCharText, utf16(QStringLiteral("ODD")) + 'X'));
        const QByteArray loneText = tdsCall(QStringLiteral("wiretext"), {tdsText(QStringLiteral("@t"), QString(QChar(0xD800)), 20)});
        const QByteArray unknown = tdsCall(QStringLiteral("wirenone"), {});
        const QByteArray byNumber = QByteArray("\xFF\xFF\x0A\x00\x00\x00", 6);
        const QByteArray fail = tdsCall(QStringLiteral("wirefail"), {});
        const int more = 0x01, error = 0x02;
        QTest::newRow("two marks after 0xFF") << QByteArrayList{mark, mark} << 0xFF << false << 2 << 0 << QList<int>{}
                                              << QList<int>{0, 0} << QList<int>{more, 0};
        QTest::newRow("two marks after 0x80") << QByteArrayList{mark, mark} << 0x80 << false << 2 << 0 << QList<int>{}
                                              << QList<int>{0, 0} << QList<int>{more, 0};
        QTest::newRow("two marks, a separator after the last") << QByteArrayList{mark, mark} << 0xFF << true << 2 << 0 << QList<int>{}
                                                               << QList<int>{0, 0} << QList<int>{more, 0};
        QTest::newRow("three, each its own answer") << QByteArrayList{echo(1), text, echo(2)} << 0xFF << false << 0 << 1
                                                    << QList<int>{} << QList<int>{2, 0, 3} << QList<int>{more, more, 0};
        QTest::newRow("three, the second unknown") << QByteArrayList{mark, unknown, mark} << 0xFF << false << 2 << 0
                                                   << QList<int>{2812} << QList<int>{0, 0} << QList<int>{more, more | error, 0};
        QTest::newRow("three, the first refusing") << QByteArrayList{fail, mark, echo(4)} << 0xFF << false << 1 << 0
                                                   << QList<int>{50000} << QList<int>{0, 5} << QList<int>{more | error, more, 0};
        QTest::newRow("three, the last by number") << QByteArrayList{mark, echo(6), byNumber} << 0x80 << false << 1 << 0
                                                   << QList<int>{2812} << QList<int>{0, 7} << QList<int>{more, more, error};
        QTest::newRow("three, the second by number with parameters")
            << QByteArrayList{mark, byNumber + intParameter(QStringLiteral("@a"), 1) + intParameter(QStringLiteral("@b"), 2), echo(8)}
            << 0xFF << false << 1 << 0 << QList<int>{2812} << QList<int>{0, 9} << QList<int>{more, more | error, 0};
        QTest::newRow("three, the first with a stray byte") << QByteArrayList{oddText, mark, text} << 0xFF << false << 1 << 1
                                                            << QList<int>{8016} << QList<int>{0, 0} << QList<int>{more | error, more, 0};
        QTest::newRow("two, the last with a lone surrogate") << QByteArrayList{text, loneText} << 0xFF << false << 0 << 1
                                                             << QList<int>{8016} << QList<int>{0} << QList<int>{more, error};
    }
    void everyCallOfAMessageRuns()
    {
        QFETCH(QByteArrayList, calls);
        QFETCH(int, separator);
        QFETCH(bool, trailing);
        QFETCH(int, marks);
        QFETCH(int, texts);
        QFETCH(QList<int>, errors);
        QFETCH(QList<int>, statuses);
        QFETCH(QList<int>, procDones);
        TdsClient c;
        QVERIFY(connected(c));
        const int marksBefore = ::marks(*server_);
        const int textsBefore = ::texts(*server_);
        const TdsReply r = c.rpcs(calls, quint8(separator), trailing);
        QVERIFY(!r.lost);
        QList<int> gotErrors, gotDones;
        for (const auto& e : r.errors) gotErrors << e.first;
        for (size_t i = 0; i < r.dones.size(); ++i)
            if (r.doneTokens[i] == server::tds::kDoneProc) gotDones << r.dones[i];
        QCOMPARE(gotErrors, errors);
        QCOMPARE(QList<int>(r.statuses.begin(), r.statuses.end()), statuses);
        QCOMPARE(gotDones, procDones);
        // Nothing but DONEPROC ends a request's answer, and the last one ends the reply.
        QCOMPARE(int(r.doneTokens.back()), int(server::tds::kDoneProc));
        QCOMPARE(::marks(*server_) - marksBefore, marks);
        QCOMPARE(::texts(*server_) - textsBefore, texts);
        QVERIFY(serves(c.raw()));
    }

    // A cancel stops the requests of a message not yet begun: the one running ends as it
    // would, and the rest never run.
    void aCancelStopsTheRestOfAMessage()
    {
        const int before = marks(*server_);
        const int runs = server_->executions(QStringLiteral("wireseen"));
        TdsClient c;
        QVERIFY(connected(c));
        const QByteArray mark = tdsCall(QStringLiteral("wiremark"), {});
        QVERIFY(c.raw().sendMessage(kTdsRpc, rpcPayload(QStringLiteral("wireseen")) + '\xFF' + mark + '\xFF' + mark));
        QVERIFY(within(10000, [&] { return server_->executions(QStringLiteral("wireseen")) > runs; }));
        QVERIFY(c.sendAttention());
        Received reply, ack;
        QVERIFY(reply.readToEnd(c.raw()));
        QVERIFY(ack.readToEnd(c.raw()));
        QCOMPARE(reply.reply.statuses, std::vector<int>{5});
        QCOMPARE(reply.dones(), (QList<int>{0x01, 0x02}));
        QVERIFY(reply.reply.errors.empty());
        QVERIFY2(ack.isAcknowledgementAlone(), qPrintable(ack.describe()));
        QCOMPARE(marks(*server_), before);
        QVERIFY(serves(c.raw()));
    }

    // Messages a client sends behind an RPC message while its calls run are each served in
    // turn after it: one read during the first call is not lost to one read during the next.
    void messagesSentDuringTheCallsAreServedInTurn()
    {
        holdsBegun = 0;
        holdsReleased = 0;
        TdsClient c;
        QVERIFY(connected(c));
        const int accepted = serverSocketOf(c.raw());
        QVERIFY(accepted >= 0);
        auto unread = [&] {
            int n = -1;
            return ::ioctl(accepted, FIONREAD, &n) == 0 ? n : -1;
        };
        const QByteArray hold = tdsCall(QStringLiteral("wirehold"), {});
        const QByteArray second = packet(kTdsRpc, rpcPayload(QStringLiteral("wireecho"), intParameter(QStringLiteral("@a"), 1)));
        QVERIFY(c.raw().sendBytes(packet(kTdsRpc, rpcPayload(QStringLiteral("wirehold")) + '\xFF' + hold) + second));
        // The second message is read while the first call runs.
        QVERIFY(within(10000, [&] { return holdsBegun == 1 && unread() == 0; }));
        holdsReleased = 1;
        // The third comes while the second call runs. A server that read it now, as the second
        // message was read, would take it at once: it is given the time to.
        QVERIFY(within(10000, [&] { return holdsBegun == 2; }));
        QVERIFY(c.raw().sendBytes(packet(kTdsRpc, rpcPayload(QStringLiteral("wireecho"), intParameter(QStringLiteral("@a"), 2)))));
        QVERIFY(within(10000, [&] {
            int unsent = -1;
            return ::ioctl(c.raw().fd(), SIOCOUTQ, &unsent) == 0 && unsent == 0;
        }));
        within(2000, [&] { return unread() == 0; });
        holdsReleased = 2;
        const TdsReply first = c.read(kReplyWait);
        QVERIFY(!first.lost);
        QCOMPARE(first.statuses, (std::vector<int>{0, 0}));
        const TdsReply next = c.read(kReplyWait);
        QVERIFY(!next.lost);
        QCOMPARE(next.statuses, std::vector<int>{2});
        const TdsReply last = c.read(kReplyWait);
        QVERIFY(!last.lost);
        QCOMPARE(last.statuses, std::vector<int>{3});
        QVERIFY(serves(c.raw()));
    }

    // The server's messages are valid UTF-16 whatever the client sent: a surrogate without
    // its partner in a name it echoes comes back as U+FFFD, and a pair as sent.
    void messagesAreValidUtf16_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        const QChar lone(0xD800), replaced(QChar::ReplacementCharacter);
        const QString notFound = QStringLiteral("Could not find stored procedure '%1'.");
        QTest::newRow("a name beginning with a lone surrogate")
            << tdsCall(lone + QStringLiteral("wiremark"), {}) << 2812 << notFound.arg(replaced + QStringLiteral("wiremark"));
        QTest::newRow("a name ending with a lone high surrogate")
            << tdsCall(QStringLiteral("wiremark") + lone, {}) << 2812 << notFound.arg(QStringLiteral("wiremark") + replaced);
        QTest::newRow("a name holding a lone low surrogate")
            << tdsCall(QStringLiteral("wire") + QChar(0xDC00) + QStringLiteral("mark"), {}) << 2812
            << notFound.arg(QStringLiteral("wire") + replaced + QStringLiteral("mark"));
        QTest::newRow("a name of two high surrogates")
            << tdsCall(QString(lone) + lone, {}) << 2812 << notFound.arg(QString(replaced) + replaced);
        const QString pair = QString(QChar(0xD83D)) + QChar(0xDE00);
        QTest::newRow("a name holding a surrogate pair")
            << tdsCall(pair + QStringLiteral("wiremark"), {}) << 2812 << notFound.arg(pair + QStringLiteral("wiremark"));
        QTest::newRow("a parameter name holding a lone surrogate")
            << callWith(QStringLiteral("wiretext"), textParameter(QStringLiteral("@t") + lone, NVarCharText, QByteArray("X"))) << 8016
            << QStringLiteral("The incoming tabular data stream (TDS) remote procedure call (RPC) protocol stream is incorrect. "
                              "Parameter 1 (\"@t%1\"): the text is not valid UTF-16 (its length is an odd number of bytes).").arg(replaced);
    }
    void messagesAreValidUtf16()
    {
        QFETCH(QByteArray, call);
        QFETCH(int, error);
        QFETCH(QString, text);
        TdsClient c;
        QVERIFY(connected(c));
        const int before = marks(*server_);
        const TdsReply r = c.rpcs({call});
        QVERIFY(!r.lost);
        QCOMPARE(int(r.errors.size()), 1);
        QCOMPARE(r.errors.front().first, error);
        QVERIFY(r.errors.front().second.isValidUtf16());
        QCOMPARE(r.errors.front().second, text);
        QCOMPARE(marks(*server_), before);
        QVERIFY(serves(c.raw()));
    }

    // A name longer than a name may be (128 characters), in a batch or as an RPC's procedure,
    // is refused with error 103 quoting its start, cut before a character it would split:
    // the reply's every token holds what its length says, and the link answers its next batch.
    void longNamesAreRefusedWithinTheirTokens_data()
    {
        QTest::addColumn<bool>("rpc");      // the name as an RPC's procedure; else a batch
        QTest::addColumn<QString>("text");  // the batch, or the procedure's name
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("message");
        const QString a = QStringLiteral("a");
        const QString pair = QString(QChar(0xD83D)) + QChar(0xDE00);  // U+1F600
        auto tooLong = [](const QString& start) {
            return QStringLiteral("The identifier that starts with '%1' is too long. Maximum length is 128.").arg(start);
        };
        const QString refused = tooLong(a.repeated(128));
        for (const int n : {40000, 70000}) {
            const QString name = a.repeated(n);
            QTest::addRow("use, %d characters", n) << false << QStringLiteral("use ") + name << 103 << refused;
            QTest::addRow("use in brackets, %d characters", n) << false << QStringLiteral("use [%1]").arg(name) << 103 << refused;
            QTest::addRow("exec, %d characters", n) << false << QStringLiteral("exec ") + name << 103 << refused;
            QTest::addRow("a bare name, %d characters", n) << false << name << 103 << refused;
            QTest::addRow("a column named %d characters", n) << false << QStringLiteral("select getdate() as ") + name << 103 << refused;
        }
        QTest::newRow("use, 129 characters") << false << QStringLiteral("use ") + a.repeated(129) << 103 << refused;
        QTest::newRow("use, 128 characters")
            << false << QStringLiteral("use ") + a.repeated(128) << 911
            << QStringLiteral("Database '%1' does not exist. Make sure that the name is entered correctly.").arg(a.repeated(128));
        QTest::newRow("use, a pair across the 128th character")
            << false << QStringLiteral("use [%1]").arg(a.repeated(127) + pair + a.repeated(40000)) << 103 << tooLong(a.repeated(127));
        // An RPC's name carries a 16-bit count of characters (0xFFFF marks a call by number):
        // 65,534 is its longest.
        for (const int n : {40000, 65534})
            QTest::addRow("an RPC named %d characters", n) << true << a.repeated(n) << 103 << refused;
        QTest::newRow("an RPC of a qualified name, its schema of 40,000 characters")
            << true << a.repeated(40000) + QStringLiteral(".wiremark") << 103 << refused;
        QTest::newRow("an RPC named with a pair across the 128th character")
            << true << a.repeated(127) + pair + a.repeated(40000) << 103 << tooLong(a.repeated(127));
        QTest::newRow("an RPC named 128 characters")
            << true << a.repeated(128) << 2812 << QStringLiteral("Could not find stored procedure '%1'.").arg(a.repeated(128));
    }
    void longNamesAreRefusedWithinTheirTokens()
    {
        QFETCH(bool, rpc);
        QFETCH(QString, text);
        QFETCH(int, error);
        QFETCH(QString, message);
        TdsClient c;
        QVERIFY(connected(c));
        const int before = marks(*server_);
        const TdsReply r = rpc ? c.rpc(text, {}) : c.batch(text);
        QVERIFY2(!r.lost, qPrintable(r.malformed));
        QCOMPARE(int(r.errors.size()), 1);
        QCOMPARE(r.errors.front().first, error);
        QCOMPARE(r.errors.front().second, message);
        QVERIFY(r.sets.empty());
        QCOMPARE(int(r.dones.back() & server::tds::kDoneError), int(server::tds::kDoneError));
        QCOMPARE(marks(*server_), before);
        const TdsReply one = c.batch(QStringLiteral("SELECT 1"));
        QVERIFY2(!one.lost, qPrintable(one.malformed));
        QVERIFY(one.errors.empty());
        QCOMPARE(int(one.sets.size()), 1);
        QCOMPARE(one.sets[0].rows, (std::vector<std::vector<QVariant>>{{QVariant(1)}}));
    }

    // With a certificate the password never crosses in clear: a LOGIN7 outside TLS, first
    // or after a prelogin, is not answered and the link is closed.
    void logInOnlyInsideTls_data()
    {
        QTest::addColumn<bool>("prelogin");
        QTest::newRow("without prelogin") << false;
        QTest::newRow("after a prelogin, in clear") << true;
    }
    void logInOnlyInsideTls()
    {
        QFETCH(bool, prelogin);
        QVERIFY(offerTls());
        RawTds c(port());
        QByteArray reply;
        if (prelogin) {
            QVERIFY(c.sendMessage(kTdsPrelogin, preloginPayload(0)));
            QVERIFY(c.readMessage(reply));
        }
        QVERIFY(c.sendMessage(kTdsLogin7, login7Payload(kLogin, kPassword)));
        const bool answered = c.readMessage(reply, 2000);
        QVERIFY(!answered || !readReply(reply).loginAck);
        QVERIFY(c.closedWithin(3000));
    }

    // Links that come and go, logged in or not, give back their threads, their sockets and
    // their SQLite connections. SQLite keeps the database file's descriptor of a closed
    // connection while another holds its shared lock, and gives it to the next connection:
    // a second round of links leaves no more of them than the first.
    void closedLinksGiveBackWhatTheyHeld()
    {
        // The links that never log in are counted while the others log in, however slowly.
        front_->setHandshakeTimeout(std::chrono::seconds(60));
        QVERIFY(goodClientServed());
        QVERIFY(within(3000, [&] { return front_->linkCount() == 0; }));
        // The listener joins an ended link's thread and closes its socket within a second.
        QThread::msleep(1100);
        const int otherFds = descriptors(false), tasks = threads();
        int databaseFds = -1;
        for (int round = 0; round < 2; ++round) {
            {
                std::vector<std::unique_ptr<RawTds>> links;
                for (int i = 0; i < 20; ++i) {
                    links.push_back(std::make_unique<RawTds>(port()));
                    if (i % 2 == 0) QVERIFY(links.back()->logIn(kLogin, kPassword));
                }
                QVERIFY(within(3000, [&] { return front_->linkCount() == 20; }));
                QVERIFY(threads() >= tasks + 20);
            }
            within(5000, [&] { return front_->linkCount() == 0 && threads() <= tasks && descriptors(false) <= otherFds; });
            QCOMPARE(front_->linkCount(), 0);
            QVERIFY(threads() <= tasks);
            QVERIFY(descriptors(false) <= otherFds);
            if (round == 0) databaseFds = descriptors(true);
        }
        QCOMPARE(descriptors(true), databaseFds);
    }

    // Out of descriptors the listener waits between attempts instead of spinning, and serves
    // again once descriptors are free.
    void acceptBacksOffAtTheDescriptorLimit()
    {
        front_->setMaxLinks(1000);
        rlimit before{};
        QVERIFY(::getrlimit(RLIMIT_NOFILE, &before) == 0);
        rlimit low = before;
        low.rlim_cur = rlim_t(openDescriptors() + 24);
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &low) == 0);
        // Two descriptors kept in reserve, to connect with once the process has no other.
        int spare[2] = {::dup(STDERR_FILENO), ::dup(STDERR_FILENO)};
        std::vector<std::unique_ptr<RawTds>> links;
        bool queued = false;
        for (int i = 0; i < 60 && !queued; ++i) {
            auto c = std::make_unique<RawTds>(port());
            if (c->connected()) {
                links.push_back(std::move(c));
                continue;
            }
            // Out of descriptors: connect in a spare's place, while the listener has none left
            // to take the link with.
            QThread::msleep(50);
            for (int& fd : spare) {
                if (fd < 0 || queued) continue;
                ::close(fd);
                fd = -1;
                links.push_back(std::make_unique<RawTds>(port()));
                queued = links.back()->connected();
            }
        }
        for (int fd : spare)
            if (fd >= 0) ::close(fd);
        QVERIFY(queued);
        const qint64 cpu = cpuMicroseconds();
        QThread::msleep(1000);
        const qint64 spent = cpuMicroseconds() - cpu;
        links.clear();
        QVERIFY(::setrlimit(RLIMIT_NOFILE, &before) == 0);
        qInfo("%lld µs of processor time in 1 s at the limit", spent);
        QVERIFY(spent < 300000);
        QVERIFY(within(5000, [&] { return front_->linkCount() == 0; }));
        QVERIFY(goodClientServed());
    }

    // An unknown log-in name costs the same hash work as a wrong password, so the time of
    // the answer does not tell which names exist (the fastest of several, taken in turns).
    void unknownNameTakesAsLongAsWrongPassword()
    {
        qint64 unknown = std::numeric_limits<qint64>::max(), wrong = unknown;
        for (int i = 0; i < 7; ++i) {
            for (const bool known : {false, true}) {
                db::ConnectionProperties props;
                props.userId = known ? kLogin : QStringLiteral("nobody%1").arg(i);
                props.password = QStringLiteral("wrong-password");
                props.server = QStringLiteral("127.0.0.1");
                props.port = QString::number(port());
                server::Session s;
                db::Error err;
                QElapsedTimer t;
                t.start();
                QVERIFY(!server_->openSession(props, s, err));
                const qint64 took = t.nsecsElapsed();
                QCOMPARE(err.number, 18456);
                (known ? wrong : unknown) = std::min(known ? wrong : unknown, took);
            }
        }
        qInfo("unknown name %lld µs, wrong password %lld µs", unknown / 1000, wrong / 1000);
        QVERIFY(unknown * 2 > wrong);
    }
};

QTEST_GUILESS_MAIN(TestFront)
#include "tst_front.moc"
