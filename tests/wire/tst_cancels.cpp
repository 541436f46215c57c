// A link's cancels and the messages a client sends ahead, as clients send them: a cancel while
// the request waits, runs or streams its reply, or after it, half a cancel, and requests sent
// before the one ahead of them is answered. Each is answered once, in order, and apart.
#include "support/frontcase.h"

using namespace frontcase;
using db::DataType;

class TestCancels : public FrontCase {
    Q_OBJECT

private slots:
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
        // The reading began, and stopped at its first look for the cancel, far before the
        // text's end. (The count is added before the reply is sent, so it is whole by now.)
        const qint64 read = front_->batchCharactersRead() - readBefore;
        const QString howMuch = QStringLiteral("%1 of %2 characters read").arg(read).arg(text.size());
        QVERIFY2(read > 0, qPrintable(howMuch));
        QVERIFY2(read < text.size() / 10, qPrintable(howMuch));
        QVERIFY(serves(c));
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

    // A long batch (several packets) and the next request in one send: the request behind it
    // arrives before the batch begins and is read while it runs. It is served after the batch,
    // and cancels nothing: the batch is answered whole, then the request.
    void aRequestSentWithALongBatchWaitsItsTurn_data()
    {
        QTest::addColumn<QString>("statement");
        QTest::addColumn<int>("sets");   // result sets each statement answers
        QTest::addColumn<int>("dones");  // DONE tokens each statement answers
        QTest::newRow("statements the server answers") << QStringLiteral("SELECT 1;") << 1 << 1;
        // A call without rows answers nothing before the batch's last DONE.
        QTest::newRow("calls") << QStringLiteral("exec stacox;") << 0 << 0;
        QTest::newRow("both") << QStringLiteral("SELECT 1; exec stacox;") << 1 << 1;
    }
    void aRequestSentWithALongBatchWaitsItsTurn()
    {
        QFETCH(QString, statement);
        QFETCH(int, sets);
        QFETCH(int, dones);
        constexpr int kCharacters = 3 * 4096;  // the batch spans several packets
        const int count = kCharacters / int(statement.size()) + 1;
        RawTds c(port());
        QVERIFY(c.logIn(kLogin, kPassword));
        const QByteArray batch = messagePackets(kTdsBatch, batchPayload(statement.repeated(count)));
        QVERIFY(batch.size() > 2 * 4096);
        const QByteArray next = messagePackets(kTdsRpc, rpcPayload(QStringLiteral("wireecho"), intParameter(QStringLiteral("@a"), 1)));
        QVERIFY(c.sendBytes(batch + next));
        Received first, second;
        QVERIFY(first.readToEnd(c));
        QVERIFY2(first.endsAtItsLastPacketOnly(), qPrintable(first.describe()));
        QVERIFY2(first.reply.errors.empty(), qPrintable(first.describe()));
        QCOMPARE(int(first.reply.sets.size()), sets * count);
        // The statements' DONEs, then the batch's last, none of them marked as an error.
        QCOMPARE(int(first.reply.dones.size()), dones * count + 1);
        for (const quint16 done : first.reply.dones) QCOMPARE(done & 0x02, 0);
        QCOMPARE(first.dones().last(), 0x00);
        QVERIFY(second.readToEnd(c));
        QVERIFY2(second.endsAtItsLastPacketOnly(), qPrintable(second.describe()));
        QCOMPARE(second.reply.status, std::optional<int>(2));
        QVERIFY(serves(c));
    }

    // Messages a client sends behind an RPC message while its calls run are each served in
    // turn after it: one read ahead during the first call is not lost to the one behind it,
    // which is not read before its turn, during that call or the next. The second and third
    // come in one send, with the message (there before its first call) or once that call runs.
    void messagesSentDuringTheCallsAreServedInTurn_data()
    {
        QTest::addColumn<bool>("withTheMessage");
        QTest::newRow("the second and third sent with the message") << true;
        QTest::newRow("the second and third sent while the first call runs") << false;
    }
    void messagesSentDuringTheCallsAreServedInTurn()
    {
        QFETCH(bool, withTheMessage);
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
        const QByteArray third = packet(kTdsRpc, rpcPayload(QStringLiteral("wireecho"), intParameter(QStringLiteral("@a"), 2)));
        const QByteArray holds = packet(kTdsRpc, rpcPayload(QStringLiteral("wirehold")) + '\xFF' + hold);
        if (withTheMessage) {
            QVERIFY(c.raw().sendBytes(holds + second + third));
        } else {
            QVERIFY(c.raw().sendBytes(holds));
            QVERIFY(within(kReplyWait, [&] { return holdsBegun == 1; }));
            QVERIFY(c.raw().sendBytes(second + third));
        }
        // The second message is read while the first call runs, and the third, there with it,
        // is left in the link: a server that read on would take it in the same look.
        QVERIFY(within(kReplyWait, [&] { return holdsBegun == 1 && unread() == int(third.size()); }));
        holdsReleased = 1;
        // Nor is it read as the second call begins.
        QVERIFY(within(kReplyWait, [&] { return holdsBegun == 2; }));
        QCOMPARE(unread(), int(third.size()));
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
};

QTEST_GUILESS_MAIN(TestCancels)
#include "tst_cancels.moc"
