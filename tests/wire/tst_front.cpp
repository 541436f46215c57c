// The stand-in's TDS front against careless and hostile clients on loopback: malformed and
// oversized requests, streams of empty packets, stalled handshakes, messages before the
// log-in, too many links, log-ins of TDS versions not served or outside TLS, links that come and go,
// and clients that stop reading their replies. Each is answered with an error or a closed link, what a link held is
// given back, and a good client is served all along.
#include "support/frontcase.h"

#include <QNetworkInterface>

#include <algorithm>
#include <ctime>

using namespace frontcase;
using db::DataType;

class TestFront : public FrontCase {
    Q_OBJECT

private slots:
    void malformedInputsAreRefused_data()
    {
        QTest::addColumn<bool>("loggedIn");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("error");  // the error answered; 0: the link is closed
        const QByteArray login = login7Payload(kLogin, kPassword);
        const QByteArray rpcHeaders = rpcPayload(QStringLiteral("wireecho")).left(22);
        // (A header cut short, or a packet longer than its bytes, is a stalled log-in: the
        // tests of the log-in's time limit take them.)
        QTest::newRow("packet length under its header") << false << header(kTdsPrelogin, 1, 4) << 0;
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
                QVERIFY(c.closedWithin(kReplyWait));
            } else {
                QByteArray reply;
                QVERIFY(c.readMessage(reply, kReplyWait));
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
        QTest::newRow("a header cut short") << header(kTdsPrelogin, 1, 40).left(5);
        QTest::newRow("a packet longer than it is") << header(kTdsPrelogin, 1, 400) + preloginPayload();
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
        QVERIFY(stalled.closedWithin(kReplyWait));
        QVERIFY2(t.elapsed() >= 300, qPrintable(QString::number(t.elapsed())));
        front_->setHandshakeTimeout(std::chrono::milliseconds(30000));
        QVERIFY(!idle.closedWithin(400));
        QVERIFY(within(kReplyWait, [&] { return front_->linkCount() == 1; }));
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
        QVERIFY(over.readMessage(reply, kReplyWait));
        const Reply r = readReply(reply);
        QVERIFY(r.readable);
        QCOMPARE(r.errors, QList<int>{17809});
        QVERIFY(over.closedWithin(kReplyWait));
        QCOMPARE(front_->linkCount(), 3);
        held.pop_back();
        QVERIFY(within(kReplyWait, [&] { return front_->linkCount() == 2; }));
        QVERIFY(goodClientServed());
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
            QVERIFY(c.readMessage(answer, kReplyWait));
        }
        QVERIFY(c.sendPacket(kTdsAttention, QByteArray()));
        QByteArray head, part;
        QVERIFY2(!c.readPacket(head, part, kReplyWait), qPrintable(part.toHex()));
        QVERIFY(c.closedWithin(kReplyWait));
        QVERIFY(within(kReplyWait, [&] { return front_->linkCount() == 0; }));
    }

    // A client that takes no byte of its reply for the send time-out loses its link, and its
    // transaction is rolled back: another writer does not wait for its lock. The reply may
    // fit in the sockets' buffers (the server has sent it all, the client has acknowledged
    // none of it) or not (the server is still sending), and a message of calls may wait for
    // its reader before its second call, which then never runs.
    void aClientThatStopsReadingLosesItsLink_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("calls");  // in one message: the server waits for its reader between them
        QTest::newRow("a reply the sockets hold") << 20000 << 1;
        QTest::newRow("a reply larger than the sockets hold") << 200000 << 1;
        QTest::newRow("a message of calls whose replies the sockets do not hold") << 200000 << 3;
    }
    void aClientThatStopsReadingLosesItsLink()
    {
        QFETCH(int, rows);
        QFETCH(int, calls);
        front_->setSendTimeout(std::chrono::milliseconds(1000));
        const int before = marks(*server_);
        TdsClient silent;
        QVERIFY(silent.connect(QStringLiteral("127.0.0.1"), port()));
        QVERIFY(silent.logIn(kLogin, kPassword, QString()));
        QVERIFY(silent.transaction(5).errors.empty());
        QVERIFY(silent.rpc(QStringLiteral("wiremark"), {}).errors.empty());
        // Megabytes of rows, of which it reads nothing.
        const int runs = server_->executions(QStringLiteral("wirerows"));
        QVERIFY(silent.startRpcs(QByteArrayList(calls, tdsCall(QStringLiteral("wirerows"), {tdsInt(QStringLiteral("@n"), rows)}))));
        QVERIFY(within(2 * kReplyWait, [&] { return front_->linkCount() == 0; }));
        QCOMPARE(server_->executions(QStringLiteral("wirerows")), runs + 1);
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

    // A call that wrote, whose answer the client does not take (a client that stops reading
    // as the answer's rows come): its link is closed after the send time-out, and what the call
    // wrote is undone with it, never left stored with its answer untold. An RPC's call and a
    // batch's, plain and over TLS.
    void aWriteWhoseAnswerNeverLeavesIsUndone_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("rpc");
        for (const bool tls : {false, true}) {
            QTest::addRow("an RPC's call, %s", tls ? "over TLS" : "plain") << tls << true;
            QTest::addRow("a batch's call, %s", tls ? "over TLS" : "plain") << tls << false;
        }
    }
    void aWriteWhoseAnswerNeverLeavesIsUndone()
    {
        QFETCH(bool, tls);
        QFETCH(bool, rpc);
        if (tls) QVERIFY(offerTls());
        front_->setSendTimeout(std::chrono::milliseconds(1000));
        const QString file = dir_.filePath(QStringLiteral("standin.db"));
        const int before = lastNote(*server_);
        RawTds silent(port());
        QVERIFY(silent.logIn(kLogin, kPassword, QString(), tls));
        QVERIFY(littleOnTheWay(silent));
        QVERIFY(rpc ? silent.sendMessage(kTdsRpc, rpcPayload(QStringLiteral("wirenotewide")))
                    : silent.sendMessage(kTdsBatch, batchPayload(QStringLiteral("exec wirenotewide"))));
        QVERIFY(within(2 * kReplyWait, [&] { return front_->linkCount() == 0; }));
        QVERIFY(silent.closedWithin(kReplyWait));
        QCOMPARE(notesAfter(file, before), QList<int>());
        // A client that reads keeps it.
        RawTds reader(port());
        QVERIFY(reader.logIn(kLogin, kPassword, QString(), tls));
        QByteArray answer;
        QVERIFY(reader.sendMessage(kTdsBatch, batchPayload(QStringLiteral("exec wirenotewide"))) && reader.readMessage(answer, kReplyWait));
        QCOMPARE(notesAfter(file, before).size(), 1);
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
        QVERIFY(within(kReplyWait, [&] { return front_->linkCount() == 0; }));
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
        QVERIFY(within(kReplyWait, [&] { return server_->executions(QStringLiteral("wirewait")) > runs; }));
        // Packets of a header alone, as fast as the link takes them, a little under the
        // message limit in all.
        const QByteArray burst = header(kTdsRpc, 0, 8).repeated(1024);
        const qint64 budget = 1024 * 1024 - 64 * 1024;
        std::atomic<qint64> sent{0};
        std::thread sender([&] {
            while (sent + burst.size() <= budget && c.sendBytes(burst)) sent += burst.size();
        });
        const bool underWay = within(kReplyWait, [&] { return sent > 0; });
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

    // A client of TDS 7.0 or 7.1, or of a version that names no TDS the server knows, is
    // refused at its log-in, before its password is looked at, in the format of the versions
    // before 7.2 (a message's line number of two bytes, a DONE's row count of four), with a
    // message that names the client's version as it is and the versions served; then its link
    // is closed. A client over TLS is told inside it; a 7.0 client, which sends no PRELOGIN and
    // so knows no TLS, is told in clear.
    void logInsOfVersionsNotServedAreRefused_data()
    {
        QTest::addColumn<quint32>("version");
        QTest::addColumn<bool>("tls");  // the front offers TLS
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("client");  // what the message says of the client
        const QString speaks70 = QStringLiteral("speaks TDS 7.0"), speaks71 = QStringLiteral("speaks TDS 7.1");
        QTest::newRow("TDS 7.0") << quint32(0x70000000) << false << kPassword << speaks70;
        QTest::newRow("TDS 7.0, to a front that offers TLS") << quint32(0x70000000) << true << kPassword << speaks70;
        QTest::newRow("TDS 7.1") << quint32(0x71000001) << false << kPassword << speaks71;
        QTest::newRow("TDS 7.1, over TLS") << quint32(0x71000001) << true << kPassword << speaks71;
        QTest::newRow("TDS 7.1, a wrong password") << quint32(0x71000001) << false << QStringLiteral("wrong") << speaks71;
        for (const quint32 unknown : {0x00000000u, 0x6F000000u, 0x07000000u})
            QTest::addRow("0x%08x", unknown) << unknown << false << kPassword
                                             << QStringLiteral("names an unknown TDS version (0x%1)").arg(unknown, 8, 16, QLatin1Char('0'));
        QTest::newRow("0x07000000, over TLS") << quint32(0x07000000) << true << kPassword
                                              << QStringLiteral("names an unknown TDS version (0x07000000)");
    }
    void logInsOfVersionsNotServedAreRefused()
    {
        QFETCH(quint32, version);
        QFETCH(bool, tls);
        QFETCH(QString, password);
        QFETCH(QString, client);
        if (tls) QVERIFY(offerTls());
        // The link is closed for its refusal, long before a log-in's deadline would close it.
        front_->setHandshakeTimeout(std::chrono::minutes(10));
        RawTds c(port());
        const QByteArray login = login7Payload(kLogin, password, QString(), version);
        QByteArray reply;
        if (version >> 24 == 0x70)
            QVERIFY(c.sendMessage(kTdsLogin7, login) && c.readMessage(reply, kReplyWait));
        else
            QVERIFY(c.sendLogIn(login, tls, reply));
        using namespace server::tds;
        int number = 0, severity = 0, line = -1;
        QString text;
        quint16 status = 0;
        Reader r(reply);
        try {
            QCOMPARE(int(r.u8()), int(kError));
            const int length = r.u16(), start = r.pos();
            number = r.i32();
            r.u8();  // state
            severity = r.u8();
            text = r.usVarchar();
            r.bVarchar();  // server
            r.bVarchar();  // procedure
            line = r.u16();
            QCOMPARE(r.pos() - start, length);
            QCOMPARE(int(r.u8()), int(kDone));
            status = r.u16();
            r.u16();  // command
            QCOMPARE(r.u32(), quint32(0));
        } catch (const ProtocolError& e) {
            QFAIL(e.what());
        }
        QVERIFY(r.atEnd());
        QCOMPARE(number, 18456);
        QCOMPARE(severity, 14);
        QCOMPARE(line, 1);
        QCOMPARE(text, QStringLiteral("Login failed: the client %1, and this server speaks TDS 7.2, 7.3 and 7.4 only. "
                                      "Connect with TDS version 7.2 or later.")
                           .arg(client));
        QCOMPARE(status, kDoneError);
        QVERIFY(c.closedWithin(kReplyWait));
        RawTds good(port());
        QVERIFY(good.logIn(kLogin, kPassword, QString(), tls) && serves(good));
    }

    // A server listening on every address answers on each: loopback's 127.0.0.1, the demo
    // installation's 127.1.1.1, any other loopback address and the machine's own; one
    // listening on one address answers there. The installation names the address its clients
    // reach it by, once. An address marked down has its links closed at once and refuses new
    // ones, while the others answer on.
    void aServerAnswersOnEveryAddressItListensOn_data()
    {
        QTest::addColumn<QString>("listen");
        QTest::addColumn<QString>("named");         // the installation's server
        QTest::addColumn<QStringList>("addresses");  // the clients' ways to it; the last is marked down
        QStringList every = {QStringLiteral("127.1.1.1"), QStringLiteral("127.0.0.1")};
        for (const QHostAddress& a : QNetworkInterface::allAddresses())
            if (a.protocol() == QAbstractSocket::IPv4Protocol && !a.isLoopback()) {
                every << a.toString();
                break;
            }
        every << QStringLiteral("127.1.1.2");
        QTest::newRow("every address") << "0.0.0.0" << "127.1.1.1" << every;
        QTest::newRow("one address") << "127.1.1.3" << "127.1.1.3" << QStringList{QStringLiteral("127.1.1.3")};
    }
    void aServerAnswersOnEveryAddressItListensOn()
    {
        QFETCH(QString, listen);
        QFETCH(QString, named);
        QFETCH(QStringList, addresses);
        server::tds::Front served(*server_);
        QString why;
        QVERIFY2(served.listen(listen, 0, why), qPrintable(why));
        const QString port = QString::number(served.port());
        if (QHostAddress(listen) == QHostAddress::AnyIPv4
            && std::none_of(addresses.cbegin(), addresses.cend(), [](const QString& a) { return !QHostAddress(a).isLoopback(); }))
            qInfo("this machine has no address but loopback's: its own address was not tried");
        // The port may be one an earlier row or test listened on: the endpoint rows left for it
        // are cleared, so the rows read back are this row's own.
        exec(*server_, QStringLiteral("DELETE FROM endpoints WHERE port = ?"), {port});
        server::demo::serveInstallationAt(*server_, listen, port);
        QCOMPARE(scalar(*server_, QStringLiteral("SELECT server_ip || ':' || server_port FROM installations WHERE data_code = ?"),
                        {QString::fromLatin1(server::demo::kDataCode)})
                     .toString(),
                 named + QLatin1Char(':') + port);
        QCOMPARE(scalar(*server_, QStringLiteral("SELECT group_concat(address || ' ' || up, ', ') FROM endpoints WHERE port = ?"),
                        {port})
                     .toString(),
                 named + QStringLiteral(" 1"));

        std::vector<std::unique_ptr<RawTds>> links;
        for (const QString& address : addresses) {
            links.push_back(std::make_unique<RawTds>(served.port(), address.toLatin1().constData()));
            QVERIFY2(links.back()->logIn(kLogin, kPassword) && serves(*links.back()), qPrintable(address));
        }
        const QString down = addresses.last();
        server_->setEndpoint(down, port, false);
        QVERIFY(links.back()->closedWithin(kReplyWait));
        RawTds refused(served.port(), down.toLatin1().constData());
        QVERIFY(refused.connected());
        QVERIFY(!refused.logIn(kLogin, kPassword));
        QVERIFY(refused.closedWithin(kReplyWait));
        for (size_t i = 0; i + 1 < links.size(); ++i) QVERIFY2(serves(*links[i]), qPrintable(addresses[int(i)]));
        server_->setEndpoint(down, port, true);
        RawTds again(served.port(), down.toLatin1().constData());
        QVERIFY(again.logIn(kLogin, kPassword) && serves(again));
    }

    // A log-in is answered in a version the server speaks, of the client's family: 7.2 as
    // 7.2, 7.3A and 7.3B each as itself and another 7.3 as 7.3A, 7.4 and anything newer (7.5
    // and up as 7.x versions are named, or 8.0 as its log-in names it) as 7.4; never with an
    // unknown minor the client sent. Its LOGINACK names that version, and its link serves,
    // plain and over TLS.
    void logInsAreAnsweredInAVersionTheServerSpeaks_data()
    {
        QTest::addColumn<quint32>("version");
        QTest::addColumn<bool>("tls");  // the front offers TLS
        QTest::addColumn<quint32>("answered");
        const quint32 tds72 = server::tds::kTds72, tds73A = server::tds::kTds73A, tds73B = server::tds::kTds73B,
                      tds74 = server::tds::kTds74;
        QTest::newRow("7.2") << tds72 << false << tds72;
        QTest::newRow("7.2 of an unknown minor") << quint32(0x720F1FFC) << false << tds72;
        QTest::newRow("7.2 of an unknown minor, over TLS") << quint32(0x720F1FFC) << true << tds72;
        QTest::newRow("7.3A") << tds73A << false << tds73A;
        QTest::newRow("7.3B") << tds73B << false << tds73B;
        QTest::newRow("7.3 of an unknown minor") << quint32(0x730C0003) << false << tds73A;
        QTest::newRow("7.4") << tds74 << false << tds74;
        QTest::newRow("7.4 of another minor") << quint32(0x74000000) << false << tds74;
        QTest::newRow("7.4 of another minor, over TLS") << quint32(0x74000000) << true << tds74;
        QTest::newRow("7.5") << quint32(0x75000000) << false << tds74;
        QTest::newRow("8.0") << quint32(0x08000000) << false << tds74;
        QTest::newRow("8.0, over TLS") << quint32(0x08000000) << true << tds74;
        QTest::newRow("0xffffffff") << quint32(0xFFFFFFFF) << false << tds74;
    }
    void logInsAreAnsweredInAVersionTheServerSpeaks()
    {
        QFETCH(quint32, version);
        QFETCH(bool, tls);
        QFETCH(quint32, answered);
        static int calls = 0;  // each row's call answers a value of its own
        const int echoed = 700 + ++calls;
        if (tls) QVERIFY(offerTls());
        RawTds c(port());
        QByteArray reply;
        QVERIFY(c.sendLogIn(login7Payload(kLogin, kPassword, QString(), version), tls, reply));
        QVERIFY(readReply(reply).loginAck);
        // The token, its length (38), the interface, then the version, most significant byte first.
        QByteArray ack = QByteArray::fromHex("AD260001");
        for (int shift = 24; shift >= 0; shift -= 8) ack.append(char(quint8(answered >> shift)));
        QVERIFY2(reply.contains(ack), reply.toHex().constData());
        QVERIFY(serves(c, echoed));
    }

    // With a certificate the password never crosses in clear: a LOGIN7 of TDS 7.2 or later
    // outside TLS, first or after a prelogin, is not answered and the link is closed.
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
            QVERIFY(c.readMessage(reply, kReplyWait));
        }
        QVERIFY(c.sendMessage(kTdsLogin7, login7Payload(kLogin, kPassword)));
        const bool answered = c.readMessage(reply, kReplyWait);  // false once the link is closed
        QVERIFY(!answered || !readReply(reply).loginAck);
        QVERIFY(c.closedWithin(kReplyWait));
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
        QVERIFY(within(kReplyWait, [&] { return front_->linkCount() == 0; }));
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
                QVERIFY(within(kReplyWait, [&] { return front_->linkCount() == 20; }));
                QVERIFY(threads() >= tasks + 20);
            }
            within(kReplyWait, [&] { return front_->linkCount() == 0 && threads() <= tasks && descriptors(false) <= otherFds; });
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
        QVERIFY(within(kReplyWait, [&] { return front_->linkCount() == 0; }));
        QVERIFY(goodClientServed());
    }

    // An unknown log-in name costs the same hash work as a wrong password, so the time of
    // the answer does not tell which names exist (the fastest of several, taken in turns).
    // The work is the processor time of this thread, where the check runs: time the thread
    // spends waiting for a processor on a busy machine is not counted.
    void unknownNameTakesAsLongAsWrongPassword()
    {
        auto threadNanoseconds = [] {
            timespec t{};
            ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
            return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
        };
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
                const qint64 start = threadNanoseconds();
                QVERIFY(!server_->openSession(props, s, err));
                const qint64 took = threadNanoseconds() - start;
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
