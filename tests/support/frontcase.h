// The stand-in's TDS front on loopback, as its tests meet it: a server of its own per test
// program, a front listening on a port of its own per test, procedures that wait, hold, fail or
// answer many rows as a test needs, and a bare client's view of each reply.
#pragma once

#include "server/server.h"
#include "server/tds/front.h"
#include "support/costlybatches.h"
#include "server/tds/tokens.h"
#include "support/rawtds.h"
#include "support/sockets.h"
#include "support/standin.h"
#include "support/tdsclient.h"
#include "support/testcerts.h"
#include "support/within.h"

#include <QDir>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace frontcase {
using namespace testenv;

inline std::atomic<bool> waitReleased{false};  // lets `wirewait` end
inline std::atomic<int> holdsBegun{0};         // the calls of `wirehold` begun, and those let end
inline std::atomic<int> holdsReleased{0};
inline std::atomic<int> triesBegun{0};         // the calls of `wiretry` about to write
inline constexpr int kWideNote = 1000;         // the rows of `wirenotewide`

inline const QString kLogin = QString::fromLatin1(server::demo::kLogin);
inline const QString kPassword = QString::fromLatin1(server::demo::kPassword);

inline int entries(const char* folder) { return int(QDir(QString::fromLatin1(folder)).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size()); }
inline int openDescriptors() { return entries("/proc/self/fd"); }
// The process's descriptors on the stand-in's database files, or on anything else.
inline int descriptors(bool onDatabase)
{
    int n = 0;
    for (const QFileInfo& f : QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System))
        if (f.symLinkTarget().contains(QLatin1String("/standin.db")) == onDatabase) ++n;
    return n;
}
inline int threads() { return entries("/proc/self/task"); }

inline qint64 cpuMicroseconds()
{
    rusage u{};
    ::getrusage(RUSAGE_SELF, &u);
    return qint64(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1000000 + u.ru_utime.tv_usec + u.ru_stime.tv_usec;
}

inline QByteArray header(quint8 type, quint8 status, int length)
{
    QByteArray h(8, '\0');
    h[0] = char(type);
    h[1] = char(status);
    h[2] = char((length >> 8) & 0xFF);
    h[3] = char(length & 0xFF);
    return h;
}

inline QByteArray packet(quint8 type, const QByteArray& payload) { return header(type, 1, int(payload.size()) + 8) + payload; }

// A message in packets of 4,096 bytes with no last flag: a client that never ends it.
inline QByteArray endless(quint8 type, int packets)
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
        if (!c.readPacket(head, part, kReplyWait)) {
            qWarning("no packet of the reply came: the link closed, or none came in time");
            return false;
        }
        if (quint8(head[0]) != kTdsReply) {
            qWarning("a packet of type %d came, not a reply's", int(quint8(head[0])));
            return false;
        }
        statuses << quint8(head[1]);
        payload += part;
        return true;
    }
    // Its packets to its last, then its tokens, walked by their lengths (a reply a cancel cut
    // short too): false when a token does not add up.
    bool readToEnd(RawTds& c)
    {
        while (!ended())
            if (!readPacket(c)) return false;
        reply = parseTdsReply(payload);
        if (!reply.malformed.isEmpty()) qWarning("the reply's tokens do not add up: %s", qPrintable(reply.malformed));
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
    // The status of the DONE that ends it; -1 when it holds none.
    int lastDone() const { return reply.dones.empty() ? -1 : int(reply.dones.back()); }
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
        // (A message that ended before it was read to its end is walked here.)
        const TdsReply r = ended() && reply.dones.empty() && reply.malformed.isEmpty() ? parseTdsReply(payload) : reply;
        for (quint16 d : r.dones) done << QStringLiteral("0x%1").arg(d, 0, 16);
        QStringList errors;
        for (const auto& [number, text] : r.errors) errors << QStringLiteral("%1 %2").arg(number).arg(text);
        return QStringLiteral("%1 packet(s) of status %2, %3 bytes, DONE status %4, return status %5, %6 error(s)%7%8")
            .arg(statuses.size())
            .arg(packets.join(QStringLiteral(", ")))
            .arg(payload.size())
            .arg(done.join(QStringLiteral(", ")))
            .arg(r.status ? QString::number(*r.status) : QStringLiteral("none"))
            .arg(r.errors.size())
            .arg(errors.isEmpty() ? QString() : QStringLiteral(" (") + errors.join(QStringLiteral("; ")) + QLatin1Char(')'))
            .arg(r.malformed.isEmpty() ? QString() : QStringLiteral(", malformed: ") + r.malformed);
    }
};

// The server's socket of a client's link (the front serves in this process): the one
// whose peer is the client's end.
inline int serverSocketOf(const RawTds& client)
{
    const quint16 clientPort = portOf(client.fd(), false);
    for (const int fd : openFds())
        if (fd != client.fd() && portOf(fd, true) == clientPort) return fd;
    return -1;
}

// All the client has sent has reached the server (its own socket holds none of it) and the
// server has read it (its socket holds none unread), waiting `ms` at most.
inline bool takenIn(const RawTds& client, int ms)
{
    const int accepted = serverSocketOf(client);
    if (accepted < 0) {
        qWarning("takenIn: the server's socket of the link is not found");
        return false;
    }
    int unsent = -1, unread = -1;
    const bool taken = within(ms, [&] {
        return ::ioctl(client.fd(), SIOCOUTQ, &unsent) == 0 && unsent == 0 && ::ioctl(accepted, FIONREAD, &unread) == 0
               && unread == 0;
    });
    if (!taken) qWarning("takenIn: %d byte(s) still unsent, %d unread by the server", unsent, unread);
    return taken;
}

inline bool littleOnTheWay(const RawTds& client) { return testenv::littleOnTheWay(client.fd(), serverSocketOf(client)); }

// The first column of each row a query reads from the stand-in's database file, by a
// connection of its own: what is committed there, read without the server's lock (which a
// link's open transaction may hold).
inline QVariantList readFile(const QString& file, const QString& sql, const QVariantList& binds = {})
{
    QVariantList out;
    const QString name = QStringLiteral("readFile");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=10000"));
        if (db.open()) {
            QSqlQuery q(db);
            q.prepare(sql);
            for (const QVariant& v : binds) q.addBindValue(v);
            if (q.exec())
                while (q.next()) out << q.value(0);
        }
        if (!db.isOpen() || db.lastError().isValid()) qWarning("readFile: %s", qPrintable(db.lastError().text()));
    }
    QSqlDatabase::removeDatabase(name);
    return out;
}

inline int marks(server::Server& s) { return scalar(s, QStringLiteral("SELECT count(*) FROM wire_marks")).toInt(); }

// The numbers of the notes (`wirenote`, `wirenotewide`) that stay (committed) in the file,
// those after the `after`th.
inline QList<int> notesAfter(const QString& file, int after)
{
    QList<int> notes;
    for (const QVariant& n : readFile(file, QStringLiteral("SELECT n FROM wire_notes WHERE n > ? ORDER BY n"), {after}))
        notes << n.toInt();
    return notes;
}
inline int lastNote(server::Server& s) { return scalar(s, QStringLiteral("SELECT coalesce(max(n), 0) FROM wire_notes")).toInt(); }

// The notes a reply answered whole: each set of a note's rows, all of them, ended by its DONE.
inline QList<int> notesTold(const TdsReply& r)
{
    QList<int> told;
    for (const TdsReply::Set& set : r.sets) {
        if (set.names.value(0) != QLatin1String("note")) continue;
        const bool wide = set.names.size() == 2;
        if (set.ended && !set.rows.empty() && set.rows.size() == size_t(wide ? kWideNote : 1)) told << set.rows[0][0].toInt();
    }
    return told;
}
inline int texts(server::Server& s) { return scalar(s, QStringLiteral("SELECT count(*) FROM wire_texts")).toInt(); }

inline QByteArray utf16(const QString& s)
{
    server::tds::Writer w;
    w.ucs2(s);
    return w.data();
}

// A request of an RPC message with parameters already encoded.
inline QByteArray callWith(const QString& procedure, const QByteArray& parameters)
{
    server::tds::Writer w;
    w.usVarchar(procedure);
    w.u16(0);
    w.bytes(parameters);
    return w.data();
}

// A client of the demo's database, its user checked: a session bound to its group.
inline bool userChecked(TdsClient& c, quint16 port, bool tls = false)
{
    if (!c.connect(QStringLiteral("127.0.0.1"), port) || !c.logIn(kLogin, kPassword, QString::fromLatin1(server::demo::kCatalog), tls))
        return false;
    const TdsReply user = c.rpc(QStringLiteral("getuvd"), {tdsText(QStringLiteral("@u"), QString::fromLatin1(server::demo::kUser)),
                                                           tdsText(QStringLiteral("@p"), QString::fromLatin1(server::demo::kUserPassword)),
                                                           tdsText(QStringLiteral("@v"), QStringLiteral("3.8.2.4")),
                                                           tdsText(QStringLiteral("@d"), QString::fromLatin1(server::demo::kDataCode))});
    const bool checked = !user.lost && user.errors.empty() && user.status == std::optional<int>(0);
    if (!checked) qWarning("the user check was not passed: %s", qPrintable(user.describe()));
    return checked;
}

// How a text parameter's value travels: as the length-prefixed types, or in PLP chunks.
enum TextKind { NVarCharText, NCharText, NTextText, ChunkedText, VarCharText, TextText };

// A text parameter of the kind holding exactly `bytes`, whatever their count; a chunked one
// in two chunks, the first of `firstChunk` bytes.
inline QByteArray textParameter(const QString& name, TextKind kind, const QByteArray& bytes, int firstChunk = 3)
{
    using namespace server::tds;
    Writer w;
    w.bVarchar(name);
    w.u8(0);
    TypeInfo t;
    t.type = kind == NCharText ? NChar : kind == NTextText ? NText : kind == VarCharText ? BigVarChr : kind == TextText ? Text : NVarChar;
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
    if (kind == NTextText || kind == TextText)
        w.u32(quint32(bytes.size()));
    else
        w.u16(quint16(bytes.size()));
    w.bytes(bytes);
    return w.data();
}
class FrontCase : public QObject {
    Q_OBJECT

protected:
    // When a cancel comes: while its request waits for a lock, while the request runs (it
    // ends anyway), while the request's long reply streams, or after the whole reply.
    enum When { CutsAWait, ReachesTheRequest, DuringTheStream, AfterTheReply };
    QTemporaryDir dir_;
    server::Server* server_ = nullptr;
    std::unique_ptr<server::tds::Front> front_;

    quint16 port() const { return front_->port(); }
    // The most bytes of a reply the client's link has held at once (the front is the test's
    // own, so this counts from the test's start); -1 when the front has no such link.
    qint64 heldBy(const RawTds& client) const { return front_->mostReplyHeld(portOf(client.fd(), false)); }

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
    // A logged-in link answers a call, echoing `a` (one more as the call's return status).
    static bool serves(RawTds& c, int a = 41)
    {
        QByteArray reply;
        if (!c.sendMessage(kTdsRpc, rpcPayload(QStringLiteral("wireecho"), intParameter(QStringLiteral("@a"), a)))
            || !c.readMessage(reply, kReplyWait)) {
            qWarning("the link did not answer its call: it closed, or no reply came in time");
            return false;
        }
        const TdsReply r = parseTdsReply(reply);
        const bool echoed = r.malformed.isEmpty() && r.errors.empty() && r.status == a + 1;
        if (!echoed) qWarning("the call was not answered with %d: %s", a + 1, qPrintable(r.describe()));
        return echoed;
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
    void initTestCase();
    void cleanupTestCase() { server::Server::shutdown(); }
    void init()
    {
        // A link's log-in is given far longer than any wait of a test: no log-in of a loaded
        // machine outlasts it, and no link a test expects closed is closed by it. Only the
        // tests of that limit set a short one.
        front_ = std::make_unique<server::tds::Front>(*server_);
        front_->setHandshakeTimeout(std::chrono::minutes(10));
        QString why;
        QVERIFY2(front_->listen(QStringLiteral("127.0.0.1"), 0, why), qPrintable(why));
        server_->setEndpoint(QStringLiteral("127.0.0.1"), QString::number(port()), true);
    }
    void cleanup()
    {
        // The procedures the case holds end, and with its clients gone so do its links.
        waitReleased = true;
        holdsReleased = std::numeric_limits<int>::max();
        if (!within(kReplyWait, [&] { return front_->linkCount() == 0; })) {
            // A link that never ends (its thread stuck in the server) would hold the front's
            // stop for good: the front is left to it, the case fails, and the next case has
            // a front of its own.
            (void)front_.release();
            QFAIL("a link of the case never ended");
        }
        front_.reset();
    }
};

} // namespace frontcase
