// A link's cancels and the messages a client sends ahead, as clients send them: a cancel while
// the request waits, runs or streams its reply, or after it, half a cancel, and requests sent
// before the one ahead of them is answered. Each is answered once, in order, and apart.
#include "support/frontcase.h"

#include <QScopeGuard>

#include <algorithm>
#include <limits>

#include <linux/sockios.h>
#include <linux/tcp.h>
#include <sys/ioctl.h>

using namespace frontcase;
using db::DataType;

namespace {
std::atomic<int> longsWhole{0};  // the calls of `wirelong` whose set is whole
std::atomic<int> latesWhole{0};  // and of `wirelate`

// A thousand rows without a parameter: a batch of its calls answers as much as a test waits for.
const server::Registrar reg([] {
    using namespace server;
    registerProcedure(QStringLiteral("wirebulk"), {{}}, [](Call& c) {
        c.resultFromQuery({col(QStringLiteral("n")), col(QStringLiteral("t"))},
                          QStringLiteral("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 1000) "
                                         "SELECT n, printf('%040d', n) FROM k"));
    });
    // As many, each row of a text of 10,000 characters: every row takes several packets.
    registerProcedure(QStringLiteral("wirebroad"), {{}}, [](Call& c) {
        c.resultFromQuery({col(QStringLiteral("n")), col(QStringLiteral("t"))},
                          QStringLiteral("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 1000) "
                                         "SELECT n, printf('%010000d', n) FROM k"));
    });
    // Forty short rows, about as many as the demo's symbol table answers.
    registerProcedure(QStringLiteral("wirefew"), {{}}, [](Call& c) {
        c.resultFromQuery({col(QStringLiteral("n")), col(QStringLiteral("t"))},
                          QStringLiteral("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 40) "
                                         "SELECT n, printf('%020d', n) FROM k"));
    });
    // As many rows as asked, the set whole before the call waits for its client's cancel, and
    // then ends as if it had not: a long result the cancel reaches before a row is written.
    registerProcedure(QStringLiteral("wirelong"), {{in(DataType::Integer)}}, [](Call& c) {
        c.resultFromQuery({col(QStringLiteral("n")), col(QStringLiteral("t"))},
                          QStringLiteral("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < ?) "
                                         "SELECT n, printf('%040d', n) FROM k"),
                          {c.integer(0)});
        ++longsWhole;
        QElapsedTimer t;
        t.start();
        while (!(c.session().interrupt && c.session().interrupt->requested) && t.elapsed() < 30000) QThread::msleep(5);
    });
    // Its text 64 times over as its output: a reply whose last token but one spans megabytes.
    registerProcedure(QStringLiteral("wirewideout"), {{in(DataType::VarChar), out(DataType::VarChar)}}, [](Call& c) {
        c.setOutput(1, c.text(0).repeated(64));
    });
    // The same without a parameter, for a batch: 3,000 rows, more than a reply holds back.
    registerProcedure(QStringLiteral("wirelate"), {{}}, [](Call& c) {
        c.resultFromQuery({col(QStringLiteral("n")), col(QStringLiteral("t"))},
                          QStringLiteral("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < 3000) "
                                         "SELECT n, printf('%040d', n) FROM k"));
        ++latesWhole;
        QElapsedTimer t;
        t.start();
        while (!(c.session().interrupt && c.session().interrupt->requested) && t.elapsed() < 30000) QThread::msleep(5);
    });
});

const QString kCatalog = QString::fromLatin1(server::demo::kCatalog);

// The database a client is in after a reply, as its ENVCHANGEs told it.
QString databaseAfter(const TdsReply& reply, QString known)
{
    for (const auto& change : reply.databases) known = change.first;
    return known;
}

// The link's next USE of the demo's database tells, as the database it leaves, the one the
// client believes it is in.
bool nextUseLeaves(RawTds& c, const QString& believed, QString& why)
{
    QByteArray answer;
    if (!c.sendMessage(kTdsBatch, batchPayload(QStringLiteral("USE ") + kCatalog)) || !c.readMessage(answer, kReplyWait)) {
        why = QStringLiteral("no answer to the USE");
        return false;
    }
    const TdsReply use = parseTdsReply(answer);
    if (use.databases.size() != 1 || use.databases[0].first != kCatalog) {
        why = QStringLiteral("the USE was not answered with its change of database");
        return false;
    }
    why = QStringLiteral("the client believes it is in %1, the server was in %2").arg(believed, use.databases[0].second);
    return use.databases[0].second == believed;
}

// The transaction a client believes open after a reply, as its ENVCHANGEs told it; empty for none.
QByteArray transactionAfter(const TdsReply& reply, QByteArray known)
{
    for (const auto& [type, descriptor] : reply.transactions) known = type == 8 ? descriptor : QByteArray();
    return known;
}

// The link's next ROLLBACK TRAN tells the transaction the server holds, the one its end names
// (or none: 3903), as the one the client believes open; it leaves none open.
bool serverHolds(RawTds& c, const QByteArray& believed, QString& why)
{
    QByteArray answer;
    if (!c.sendMessage(kTdsBatch, batchPayload(QStringLiteral("ROLLBACK TRAN"))) || !c.readMessage(answer, kReplyWait)) {
        why = QStringLiteral("no answer to the ROLLBACK");
        return false;
    }
    const TdsReply rollback = parseTdsReply(answer);
    const bool none = rollback.errorNumber() == 3903;
    if (!none && (rollback.transactions.size() != 1 || rollback.transactions[0].first != 10)) {
        why = QStringLiteral("the ROLLBACK was answered with neither the end of a transaction nor 3903");
        return false;
    }
    const QByteArray held = none ? QByteArray() : rollback.transactions[0].second;
    auto named = [](const QByteArray& d) { return d.isEmpty() ? QStringLiteral("none") : QString::fromLatin1(d.toHex()); };
    why = QStringLiteral("the client believes %1 open, the server held %2").arg(named(believed), named(held));
    return held == believed;
}

// The ENVCHANGEs of transactions a reply carries, in order: 8 with the descriptor begun, 9 or
// 10 with the one ended.
using Changes = std::vector<std::pair<int, QByteArray>>;

// Changes as the tests write them, "8N 9N 10K": each its type, then K for the transaction
// the client knew open (`known`), or N for the one the link begins next (`next`).
Changes changes(const QString& written, const QByteArray& known, const QByteArray& next)
{
    Changes out;
    for (const QString& change : written.split(u' ', Qt::SkipEmptyParts))
        out.emplace_back(change.chopped(1).toInt(), change.endsWith(u'K') ? known : next);
    return out;
}

QString describe(const Changes& told)
{
    QStringList out;
    for (const auto& [type, descriptor] : told) out << QStringLiteral("%1 %2").arg(type).arg(QString::fromLatin1(descriptor.toHex()));
    return QStringLiteral("[%1]").arg(out.join(QStringLiteral(", ")));
}

// The descriptor of the transaction a link begins after the one of `descriptor`: a link numbers
// its transactions in turn, the number in the descriptor's low bytes, least significant first.
QByteArray following(const QByteArray& descriptor)
{
    quint64 v = 0;
    for (int i = 7; i >= 0; --i) v = v << 8 | quint8(descriptor.at(i));
    ++v;
    QByteArray next(8, '\0');
    for (int i = 0; i < 8; ++i) next[i] = char(v >> (8 * i));
    return next;
}

// The descriptor of the last transaction the link began, learned by beginning one and rolling
// it back; empty when the batch was not answered so.
QByteArray lastBegun(RawTds& c)
{
    QByteArray answer;
    if (!c.sendMessage(kTdsBatch, batchPayload(QStringLiteral("BEGIN TRAN; ROLLBACK TRAN"))) || !c.readMessage(answer, kReplyWait))
        return QByteArray();
    const TdsReply r = parseTdsReply(answer);
    if (r.transactions.size() != 2 || r.transactions[0] != std::pair<int, QByteArray>(8, r.transactions[1].second)
        || r.transactions[1].first != 10 || r.transactions[0].second.size() != 8)
        return QByteArray();
    return r.transactions[0].second;
}

// Whether a cancelled request's reply told the client its transactions as it must: the
// changes its statements wrote (`wrote`) as they wrote them, when none was cut (the reply
// went whole, or none of it had left when the cancel came); else those of them that reached
// the client before the cut (the first of them), then those that bring the client to the
// state the request left (`end`), and no other.
bool toldAsItMust(const Changes& told, const Changes& wrote, const Changes& end)
{
    if (told == wrote) return true;
    for (size_t reached = 0; reached <= wrote.size(); ++reached) {
        Changes expected(wrote.begin(), wrote.begin() + qsizetype(reached));
        expected.insert(expected.end(), end.begin(), end.end());
        if (told == expected) return true;
    }
    return false;
}

// Sends a batch `rounds` times, cancelled with it or once the client has read a number of its
// packets, each round's whole reply and its acknowledgement read; `agrees` tells from the reply
// whether what the client then believes is what the server holds.
bool cancelAtEveryMoment(RawTds& c, const QByteArray& batch, int rounds,
                         const std::function<bool(const TdsReply&, QString&)>& agrees, QString& why)
{
    const QByteArray attention = header(kTdsAttention, 1, 8);
    const int moments[] = {0, 1, 2, 3, 5, 8, 13, 21, 34, 55, 89, 144, 233};  // packets read before the cancel
    for (int round = 0; round < rounds; ++round) {
        const int read = moments[round % std::size(moments)];
        why = QStringLiteral("round %1, %2 packet(s) read first: ").arg(round).arg(read);
        Received reply, ack;
        if (!c.sendBytes(read == 0 ? batch + attention : batch)) return why += QStringLiteral("the batch was not sent"), false;
        for (int p = 0; p < read && !reply.ended(); ++p)
            if (!reply.readPacket(c)) return why += reply.describe(), false;
        if (read > 0 && !c.sendBytes(attention)) return why += QStringLiteral("the cancel was not sent"), false;
        if (!reply.readToEnd(c) || !reply.endsAtItsLastPacketOnly()) return why += reply.describe(), false;
        if (!ack.readToEnd(c) || !ack.isAcknowledgementAlone()) return why += ack.describe(), false;
        QString disagreement;
        if (!agrees(reply.reply, disagreement)) return why += disagreement, false;
    }
    return true;
}

// The bytes of a reply read so far, headers included.
qint64 bytesOf(const Received& r) { return r.payload.size() + 8 * qint64(r.statuses.size()); }

// When aCancelNeverHidesAWriteThatStays cancels its request.
enum Moment { AtTheStall, BeforeItsCommit, AfterTheColumns, FramedWhole, Spooled, InALockWait };
} // namespace

class TestCancels : public FrontCase {
    Q_OBJECT

private slots:
    // A cancel answered as clients read it: the reply of the request it cancels is a whole
    // message of whole tokens (ending with a DONE marked as an error when the cancel cut the
    // request or its reply short), and the acknowledgement follows as a message of its own,
    // one packet holding only a DONE with the attention bit. A client that reads the reply,
    // then the acknowledgement, stays in step, and its link serves the next call.
    void cancelsAreAcknowledgedApart_data()
    {
        QTest::addColumn<int>("when");
        QTest::addColumn<QList<int>>("dones");  // the DONE statuses of the reply
        QTest::addColumn<int>("status");        // its return status; -1: none
        QTest::newRow("cutting a write that waits for another session") << int(CutsAWait) << QList<int>{0x02} << -1;
        QTest::newRow("reaching a request that ends anyway") << int(ReachesTheRequest) << QList<int>{0x00} << 5;
        // (Of a reply the cancel cuts while it streams, only the last DONE is known.)
        QTest::newRow("while a long reply streams") << int(DuringTheStream) << QList<int>{0x02} << -1;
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
        const QByteArray parameters = when == DuringTheStream ? intParameter(QStringLiteral("@n"), 200000)
                                      : when == AfterTheReply ? intParameter(QStringLiteral("@a"), 41)
                                                              : QByteArray();
        const int runs = server_->executions(procedure);
        const qint64 late = front_->attentionsAfterReplies();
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
        QVERIFY2(reply.readToEnd(c), qPrintable(reply.describe()));
        qInfo("reply, %lld ms after the cancel: %s", sinceCancel.elapsed(), qPrintable(reply.describe()));
        QVERIFY(ack.readToEnd(c));
        const qint64 acknowledged = sinceCancel.elapsed();
        qInfo("then, %lld ms after the cancel: %s", acknowledged, qPrintable(ack.describe()));
        QVERIFY2(reply.endsAtItsLastPacketOnly(), qPrintable(reply.describe()));
        QVERIFY(reply.reply.errors.empty());
        if (when == DuringTheStream) {
            QCOMPARE(reply.lastDone(), dones.last());
        } else {
            QCOMPARE(reply.dones(), dones);
            QCOMPARE(reply.reply.status, status < 0 ? std::optional<int>() : std::optional<int>(status));
        }
        QVERIFY2(ack.isAcknowledgementAlone(), qPrintable(ack.describe()));
        // Only the cancel that came after the whole reply is told as one that changed nothing.
        QCOMPARE(front_->attentionsAfterReplies() - late, qint64(when == AfterTheReply ? 1 : 0));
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
        QVERIFY(takenIn(c, kReplyWait));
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
        QCOMPARE(first.lastDone(), 0x00);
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

    // The answers before a batch's call reach the client while the call runs (but for the
    // last packet's worth, framed once it is whole); a cancel then ends the call, the reply
    // ends after the answers that had left, the statements after the call are not answered,
    // and the link serves on.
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
        // USEs before the call, each whole (the call answers no rows), then the DONE of the
        // cancel.
        const QList<int> dones = reply.dones();
        QVERIFY2(dones.size() > kBefore / 2 && dones.size() <= kBefore + 1, qPrintable(reply.describe()));
        QCOMPARE(dones.count(0x01), dones.size() - 1);
        QCOMPARE(dones.last(), 0x02);
        QVERIFY2(ack.isAcknowledgementAlone(), qPrintable(ack.describe()));
        QVERIFY(serves(c));
    }

    // A client that reads as it goes has a call's answer whole, its last packets too, before
    // the next call of its request begins: the answer of a short list (the symbols, a read
    // that takes no lock) comes while the write after it waits for the lock another session's
    // transaction holds, and the write runs once that transaction ends. An RPC message and a
    // batch, plain and over TLS.
    void aCallsAnswerLeavesBeforeTheNextCallBegins_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("rpc");
        for (const bool tls : {false, true}) {
            QTest::addRow("an RPC message, %s", tls ? "over TLS" : "plain") << tls << true;
            QTest::addRow("a batch, %s", tls ? "over TLS" : "plain") << tls << false;
        }
    }
    void aCallsAnswerLeavesBeforeTheNextCallBegins()
    {
        QFETCH(bool, tls);
        QFETCH(bool, rpc);
        if (tls) QVERIFY(offerTls());
        // However long the write waits: its answer is not what the client waits for first.
        const int lockWait = server_->lockTimeout();
        const auto restore = qScopeGuard([&] { server_->setLockTimeout(lockWait); });
        server_->setLockTimeout(std::numeric_limits<int>::max());
        const int before = marks(*server_);
        TdsClient holder;
        QVERIFY(holder.connect(QStringLiteral("127.0.0.1"), port()) && holder.logIn(kLogin, kPassword, QString(), tls));
        QVERIFY(holder.transaction(5).errors.empty());
        QVERIFY(holder.rpc(QStringLiteral("wiremark"), {}).errors.empty());
        TdsClient client;
        QVERIFY(userChecked(client, port(), tls));
        RawTds& c = client.raw();
        QVERIFY(rpc ? c.sendMessage(kTdsRpc, rpcPayload(QStringLiteral("getsim")) + '\xFF' + callWith(QStringLiteral("wiremark"), {}))
                    : c.sendMessage(kTdsBatch, batchPayload(QStringLiteral("exec getsim; exec wiremark"))));
        // The list's answer, to its end: its rows, and its DONEPROC (or, of a batch, its DONE).
        Received reply;
        TdsReply first;
        while (first.sets.empty() || !first.sets[0].ended || (rpc && first.doneTokens.back() != server::tds::kDoneProc)) {
            // (Tokens end only where a packet of the list's answer does: a whole list reads as one.)
            QVERIFY2(reply.readPacket(c), qPrintable(reply.describe()));
            first = parseTdsReply(reply.payload);
        }
        QVERIFY(!first.sets[0].rows.empty());
        // (It may begin to wait once the client has the list.)
        QVERIFY2(within(kReplyWait, [&] { return server_->clientsWaitToWrite(); }), "the write after the list never waited for the lock");
        QVERIFY(!reply.ended());
        QVERIFY(holder.transaction(8).errors.empty());
        QVERIFY2(reply.readToEnd(c), qPrintable(reply.describe()));
        QVERIFY2(reply.reply.errors.empty() && reply.lastDone() == 0x00, qPrintable(reply.describe()));
        QCOMPARE(marks(*server_), before + 1);
        QVERIFY(serves(c));
    }

    // While a request waits for its reader, its link's watcher reads on: a message the client
    // sends meanwhile in two packets is taken from the socket whole (its second packet too, once
    // the first has begun a message that begins no cancel), and served after the request.
    void theWatcherReadsWhileTheRequestWaitsForItsReader()
    {
        RawTds c(port());
        QVERIFY(c.logIn(kLogin, kPassword));
        QVERIFY(littleOnTheWay(c));
        const int accepted = serverSocketOf(c);
        QVERIFY(accepted >= 0);
        auto unread = [&] {
            int n = -1;
            return ::ioctl(accepted, FIONREAD, &n) == 0 ? n : -1;
        };
        const quint16 clientPort = portOf(c.fd(), false);
        QVERIFY(c.sendMessage(kTdsBatch, batchPayload(QStringLiteral("exec wirebroad; exec wirenote"))));
        QVERIFY2(within(kReplyWait, [&] { return front_->awaitsReader(clientPort); }), "the server never stood still for its reader");
        constexpr int kSelects = 600;
        const QByteArray next = messagePackets(kTdsBatch, batchPayload(QStringLiteral("SELECT 1;").repeated(kSelects)));
        QVERIFY(next.size() > 4096);
        QVERIFY(c.sendBytes(next.left(4096)));
        QVERIFY2(within(kReplyWait, [&] { return unread() == 0; }), "the next message's first packet was never read");
        QVERIFY(c.sendBytes(next.mid(4096)));
        QVERIFY2(within(kReplyWait, [&] { return unread() == 0; }), "the next message's second packet was never read");
        QVERIFY(front_->awaitsReader(clientPort));
        Received first, second;
        QVERIFY2(first.readToEnd(c), qPrintable(first.describe()));
        QVERIFY2(first.reply.errors.empty() && first.lastDone() == 0x00, qPrintable(first.describe()));
        QVERIFY2(second.readToEnd(c), qPrintable(second.describe()));
        QCOMPARE(int(second.reply.sets.size()), kSelects);
    }

    // A cancel while much of a long reply waits in the server's spool: the client is handed
    // what was already on its way only (in the two sockets), then the rest of the token it
    // has the start of (a row of several packets too) and a DONE that ends the reply, and the
    // acknowledgement, the reply whole tokens however much the spool held by then, on a plain
    // link and over TLS.
    void aCancelDropsWhatIsNotSent_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<qint64>("spooled");  // what the spool holds when the cancel is sent
        QTest::addColumn<QString>("procedure");
        for (const bool tls : {false, true}) {
            const char* link = tls ? "over TLS" : "plain";
            QTest::addRow("%s, after a short wait", link) << tls << qint64(512 * 1024) << QStringLiteral("wirerows");
            QTest::addRow("%s, after a long wait", link) << tls << qint64(6 * 1024 * 1024) << QStringLiteral("wirerows");
            QTest::addRow("%s, rows of several packets", link) << tls << qint64(2 * 1024 * 1024) << QStringLiteral("wirebroad");
        }
    }
    void aCancelDropsWhatIsNotSent()
    {
        QFETCH(bool, tls);
        QFETCH(qint64, spooled);
        QFETCH(QString, procedure);
        if (tls) QVERIFY(offerTls());
        RawTds c(port());
        QVERIFY(c.logIn(kLogin, kPassword, QString(), tls));
        // One call of megabytes of rows (the spool holds the reply of the call running, no
        // more): 200,000 short rows, or a thousand of several packets each.
        if (procedure == QLatin1String("wirerows"))
            QVERIFY(c.sendMessage(kTdsRpc, rpcPayload(procedure, intParameter(QStringLiteral("@n"), 200000))));
        else
            QVERIFY(c.sendMessage(kTdsBatch, batchPayload(QStringLiteral("exec ") + procedure)));
        Received reply, ack;
        QVERIFY(reply.readPacket(c));
        const quint16 clientPort = portOf(c.fd(), false);
        QVERIFY2(within(kReplyWait, [&] { return front_->spooled(clientPort) >= spooled; }),
                 qPrintable(QStringLiteral("%1 bytes spooled").arg(front_->spooled(clientPort))));
        // On its way: what the server's socket holds, and what the client's holds unread. The
        // client reads nothing meanwhile, so neither grows.
        const int accepted = serverSocketOf(c);
        QVERIFY(accepted >= 0);
        int unsent = -1, unread = -1;
        QCOMPARE(::ioctl(accepted, SIOCOUTQ, &unsent), 0);
        QCOMPARE(::ioctl(c.fd(), FIONREAD, &unread), 0);
        const qint64 held = front_->spooled(clientPort);
        QVERIFY(c.sendPacket(kTdsAttention, QByteArray()));
        QVERIFY2(reply.readToEnd(c), qPrintable(reply.describe()));
        QVERIFY2(ack.readToEnd(c), qPrintable(ack.describe()));
        // Besides: a TLS record the client had begun, the rest of a row, the DONE.
        constexpr qint64 kMargin = 32 * 4096;
        const qint64 read = reply.payload.size() + 8 * qint64(reply.statuses.size());
        const QString figures = QStringLiteral("%1 bytes read after the cancel; %2 in the server's socket, %3 in the "
                                               "client's, %4 spooled")
                                    .arg(read).arg(unsent).arg(unread).arg(held);
        qInfo("%s", qPrintable(figures));
        QVERIFY2(read <= unsent + unread + kMargin, qPrintable(figures));
        QVERIFY2(reply.endsAtItsLastPacketOnly(), qPrintable(reply.describe()));
        QCOMPARE(reply.lastDone(), 0x02);
        QVERIFY2(ack.isAcknowledgementAlone(), qPrintable(ack.describe()));
        QCOMPARE(front_->spooled(clientPort), qint64(0));
        QVERIFY(serves(c));
    }

    // One request of writes and long answers, its client reading nothing (little on the way
    // between the two, as on a slow network) until a moment of its reply, then cancelling and
    // reading the reply whole, then ending a transaction the cut left open as `ending` says:
    // every note that stays is one whose answer it got whole, and the notes that stay are
    // those the cancel rules keep (numbered in the order the request writes them). Where the
    // server stands still for its reader before a step, it stops waiting at the cancel with
    // nothing read; where `dropped`, the cancel drops what the spool held then, the client
    // reading little more than was on its way. The server is then in `database`, and the link
    // serves on. Each row witnesses one way the rules could fail.
    //
    // A request is the text of a batch, or "rpc" and the procedures of an RPC message's
    // calls. The moments: where the server stands still for its reader before a step, or
    // before it commits a call's writes (the call's answer goes whole first, whatever comes);
    // the reply of the request's first result set held after its columns (a call that
    // streams its rows);
    // the reply framed whole, waiting in the spool; megabytes of it in the spool; a call in
    // the client's transaction waiting for the write lock another session's transaction holds
    // (a call its cancel stops there is a cancelled call: its reply is the DONE of a cut alone).
    void aCancelNeverHidesAWriteThatStays_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("moment");
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QList<int>>("stays");
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<QString>("database");
        const QString rollback = QStringLiteral("ROLLBACK TRAN"), commit = QStringLiteral("COMMIT TRAN");
        // (Each USE is answered in some 160 bytes: these fill one step's answers, not two.)
        const QByteArray manyUses = "BEGIN TRAN; exec wirenote; " + QByteArray("USE PLEXA01; ").repeated(150) + "COMMIT TRAN";
        const struct {
            const char* name;
            const char* request;
            Moment moment;
            QString ending;
            QList<int> stays;
            bool dropped;
            const char* database;
        } rows[] = {
            {"a note, a long read, a note", "exec wirenote; exec wirebroad; exec wirenote", AtTheStall, rollback, {1}, true, "PLEXA01"},
            {"a note, a long note, a note", "exec wirenote; exec wirenotewide; exec wirenote", BeforeItsCommit, rollback, {1, 2},
             false, "PLEXA01"},
            {"a transaction's note, a long read, another transaction's",
             "BEGIN TRAN; exec wirenote; COMMIT TRAN; exec wirebroad; BEGIN TRAN; exec wirenote; COMMIT TRAN", AtTheStall,
             rollback, {1}, true, "PLEXA01"},
            {"a long note in a transaction, its commit, a note", "BEGIN TRAN; exec wirenotewide; COMMIT TRAN; exec wirenote",
             AtTheStall, rollback, {}, false, "PLEXA01"},
            // The transaction the cut left open holds a note whose answer went whole: the
            // client that commits it was told of the note.
            {"a long note in a transaction, its commit, a note, the transaction committed after",
             "BEGIN TRAN; exec wirenotewide; COMMIT TRAN; exec wirenote", AtTheStall, commit, {1}, false, "PLEXA01"},
            // A USE after the reader never runs.
            {"a long read, a change of database, a note", "exec wirebroad; USE master; exec wirenote", AtTheStall, rollback, {},
             true, "PLEXA01"},
            // A call that wrote streams its rows whole, however early the cancel.
            {"a long note streaming its rows", "exec wirenotewide", AfterTheColumns, rollback, {1}, false, "PLEXA01"},
            {"a call of a long note streaming its rows", "rpc wirenotewide", AfterTheColumns, rollback, {1}, false, "PLEXA01"},
            {"a long note in a transaction streaming its rows, committed after", "BEGIN TRAN; exec wirenotewide", AfterTheColumns,
             commit, {1}, false, "PLEXA01"},
            {"a long note in a transaction framed whole, committed after", "BEGIN TRAN; exec wirenotewide", FramedWhole, commit,
             {1}, false, "PLEXA01"},
            // A read after a write is cut as any read.
            {"calls of a note and a long read", "rpc wirenote wirebroad", Spooled, rollback, {1}, true, "PLEXA01"},
            {"a call that gives up its wait for the lock and goes on", "rpc wiretry", InALockWait, rollback, {}, false, "PLEXA01"},
            // Calls nobody reads: the write after a long read never begins.
            {"calls of a long read, a note and a long read", "rpc wirebroad wirenote wirebroad", AtTheStall, rollback, {}, true,
             "PLEXA01"},
            // A call in the client's transaction that wrote goes whole from the spool too.
            {"a long note in a transaction, megabytes of it spooled, committed after", "BEGIN TRAN; exec wirenotewide", Spooled,
             commit, {1}, false, "PLEXA01"},
            // A COMMIT among statements whose answers the socket cannot take at once commits
            // only once it has taken them, whatever comes meanwhile.
            {"a note in a transaction, answers more than the socket takes, its commit", manyUses.constData(), BeforeItsCommit,
             rollback, {1}, false, "PLEXA01"},
        };
        for (const bool tls : {false, true})
            for (const auto& row : rows)
                // (Over TLS the sockets hold records, not the reply's bytes: no count tells a
                // reply framed whole.)
                if (!tls || row.moment != FramedWhole)
                    QTest::addRow("%s, %s", tls ? "over TLS" : "plain", row.name)
                    << tls << QString::fromLatin1(row.request) << int(row.moment) << row.ending << row.stays << row.dropped
                    << QString::fromLatin1(row.database);
    }
    void aCancelNeverHidesAWriteThatStays()
    {
        QFETCH(bool, tls);
        QFETCH(QString, request);
        QFETCH(int, moment);
        QFETCH(QString, ending);
        QFETCH(QList<int>, stays);
        QFETCH(bool, dropped);
        QFETCH(QString, database);
        if (tls) QVERIFY(offerTls());
        const QString file = dir_.filePath(QStringLiteral("standin.db"));
        QByteArray message;
        quint8 type = kTdsBatch;
        if (request.startsWith(QLatin1String("rpc "))) {
            type = kTdsRpc;
            const QStringList calls = request.mid(4).split(u' ');
            message = rpcPayload(calls[0]);
            for (const QString& call : calls.mid(1)) message += '\xFF' + callWith(call, QByteArray());
        } else {
            message = batchPayload(request);
        }
        // Framed whole: the reply's size, from the same request read whole on a link of its own.
        qint64 total = 0;
        if (moment == FramedWhole) {
            RawTds whole(port());
            QVERIFY(whole.logIn(kLogin, kPassword, kCatalog, tls));
            Received reply;
            QVERIFY(whole.sendMessage(type, message));
            QVERIFY(reply.readToEnd(whole));
            total = bytesOf(reply);
        }
        auto held = std::make_shared<std::atomic<bool>>(false);
        if (moment == AfterTheColumns)
            front_->setReplyHold([held](int place) { return place == 0 && !held->exchange(true); });
        const int before = lastNote(*server_);
        // Another session's transaction holds the write lock, for as long as the row runs.
        TdsClient holder;
        const int lockWait = server_->lockTimeout();
        const auto restore = qScopeGuard([&] { server_->setLockTimeout(lockWait); });
        if (moment == InALockWait) {
            server_->setLockTimeout(std::numeric_limits<int>::max());
            QVERIFY(holder.connect(QStringLiteral("127.0.0.1"), port()) && holder.logIn(kLogin, kPassword, QString(), tls));
            QVERIFY(holder.transaction(5).errors.empty());
            QVERIFY(holder.rpc(QStringLiteral("wirenote"), {}).errors.empty());
        }
        const int tries = triesBegun;
        RawTds c(port());
        QVERIFY(c.logIn(kLogin, kPassword, kCatalog, tls));
        QVERIFY(littleOnTheWay(c));
        QByteArray known;  // the transaction open before the request
        if (moment == InALockWait) {
            QByteArray answer;
            QVERIFY(c.sendMessage(kTdsBatch, batchPayload(QStringLiteral("BEGIN TRAN"))) && c.readMessage(answer, kReplyWait));
            known = transactionAfter(parseTdsReply(answer), QByteArray());
            QVERIFY(!known.isEmpty());
        }
        const quint16 clientPort = portOf(c.fd(), false);
        const int accepted = serverSocketOf(c);
        QVERIFY(accepted >= 0);
        // On its way: what the client's socket holds unread, then what the server's holds.
        auto onItsWay = [&] {
            int unread = -1, unsent = -1;
            if (::ioctl(c.fd(), FIONREAD, &unread) != 0 || ::ioctl(accepted, SIOCOUTQ, &unsent) != 0) return qint64(-1);
            return qint64(unread) + unsent;
        };
        QVERIFY(c.sendMessage(type, message));
        switch (moment) {
        case AtTheStall:
        case BeforeItsCommit:
            QVERIFY2(within(kReplyWait, [&] { return front_->awaitsReader(clientPort); }), "the server never stood still for its reader");
            break;
        case AfterTheColumns:
            QVERIFY2(within(kReplyWait, [&] { return held->load(); }), "the reply was never held");
            break;
        case FramedWhole:
            QVERIFY2(within(kReplyWait, [&] { return onItsWay() + front_->spooled(clientPort) == total; }),
                     qPrintable(QStringLiteral("%1 of %2 bytes framed").arg(onItsWay() + front_->spooled(clientPort)).arg(total)));
            break;
        case Spooled:
            QVERIFY(within(kReplyWait, [&] { return front_->spooled(clientPort) >= 2 * 1024 * 1024; }));
            break;
        case InALockWait:
            QVERIFY(within(kReplyWait, [&] { return triesBegun > tries; }));
            break;
        }
        const qint64 wasOnItsWay = onItsWay();
        QVERIFY(c.sendPacket(kTdsAttention, QByteArray()));
        // A wait for the reader before a step ends at the cancel, the client reading nothing.
        if (moment == AtTheStall)
            QVERIFY2(within(kReplyWait, [&] { return !front_->awaitsReader(clientPort); }),
                     "the server waited on for its reader after the cancel");
        Received reply, ack;
        QVERIFY2(reply.readToEnd(c), qPrintable(reply.describe()));
        QVERIFY2(ack.readToEnd(c) && ack.isAcknowledgementAlone(), qPrintable(ack.describe()));
        QVERIFY2(reply.endsAtItsLastPacketOnly(), qPrintable(reply.describe()));
        if (dropped) {
            const QString figures = QStringLiteral("%1 bytes read after the cancel, %2 on their way").arg(bytesOf(reply)).arg(wasOnItsWay);
            QVERIFY2(bytesOf(reply) <= wasOnItsWay + 32 * 4096, qPrintable(figures));
        }
        if (moment == InALockWait) QVERIFY2(reply.reply.isCutAlone(), qPrintable(reply.reply.describe()));
        // A transaction the cut left open is the client's to end.
        const QByteArray open = transactionAfter(reply.reply, known);
        if (!open.isEmpty()) {
            QByteArray answer;
            QVERIFY(c.sendMessage(kTdsBatch, batchPayload(ending)) && c.readMessage(answer, kReplyWait));
            const TdsReply ended = parseTdsReply(answer);
            QVERIFY2(ended.errors.empty() && ended.transactions.size() == 1, qPrintable(ended.describe()));
        }
        if (moment == InALockWait) QVERIFY(holder.transaction(8).errors.empty());
        const QList<int> stayed = notesAfter(file, before), told = notesTold(reply.reply);
        // (Numbered from the request's first.)
        auto listed = [before](const QList<int>& l) {
            QList<int> out;
            for (const int n : l) out << n - before;
            return out;
        };
        auto shown = [](const QList<int>& l) {
            QStringList out;
            for (const int n : l) out << QString::number(n);
            return QLatin1Char('[') + out.join(QLatin1Char(' ')) + QLatin1Char(']');
        };
        const QString figures = QStringLiteral("notes staying: %1, told whole: %2; %3")
                                    .arg(shown(listed(stayed)), shown(listed(told)), reply.describe());
        for (const int n : stayed) QVERIFY2(told.contains(n), qPrintable(figures));
        QVERIFY2(listed(stayed) == stays, qPrintable(figures));
        QString why;
        QVERIFY2(nextUseLeaves(c, database, why), qPrintable(why));
        QVERIFY(serves(c));
    }

    // Cancels over TLS on links side by side, round after round: a long reply, a cancel after
    // its first packets, the reply read to its end and the acknowledgement, then a query
    // answered. The link's watcher and its request take turns at the link's one TLS session,
    // so every link lasts all its rounds.
    void cancelsOverTlsKeepTheirLinks()
    {
        QVERIFY(offerTls());
        // A procedure the system does not know takes the write lock, so the links' calls run
        // in turn: under a heavy load one waits as long as the others run, which no lock
        // time-out of the server's should cut short here (the test's own time-out still holds).
        const int lockWait = server_->lockTimeout();
        server_->setLockTimeout(std::numeric_limits<int>::max());
        const auto restore = qScopeGuard([&] { server_->setLockTimeout(lockWait); });
        constexpr int kLinks = 4, kRounds = 25;
        std::mutex mutex;
        QStringList failures;
        std::atomic<int> rounds{0};
        std::vector<std::thread> links;
        for (int i = 0; i < kLinks; ++i)
            links.emplace_back([&, i] {
                auto fail = [&](int round, const QString& why) {
                    std::lock_guard<std::mutex> hold(mutex);
                    failures << QStringLiteral("link %1, round %2: %3").arg(i).arg(round).arg(why);
                };
                RawTds c(port());
                if (!c.logIn(kLogin, kPassword, QString(), true)) return fail(0, QStringLiteral("no log-in"));
                for (int round = 0; round < kRounds; ++round) {
                    Received reply, ack;
                    if (!c.sendMessage(kTdsRpc, rpcPayload(QStringLiteral("wirerows"), intParameter(QStringLiteral("@n"), 20000))))
                        return fail(round, QStringLiteral("the call was not sent"));
                    for (int p = 0; p < 3; ++p)
                        if (!reply.readPacket(c)) return fail(round, QStringLiteral("the reply's first packets: ") + reply.describe());
                    if (!c.sendPacket(kTdsAttention, QByteArray()) || !reply.readToEnd(c))
                        return fail(round, QStringLiteral("the reply: ") + reply.describe());
                    if (!ack.readToEnd(c) || !ack.isAcknowledgementAlone())
                        return fail(round, QStringLiteral("the acknowledgement: ") + ack.describe());
                    QByteArray answer;
                    if (!c.sendMessage(kTdsBatch, batchPayload(QStringLiteral("SELECT 1"))) || !c.readMessage(answer, kReplyWait))
                        return fail(round, QStringLiteral("no answer to the query"));
                    const TdsReply one = parseTdsReply(answer);
                    if (one.sets.size() != 1 || one.sets[0].rows.size() != 1 || one.sets[0].rows[0].at(0).toInt() != 1)
                        return fail(round, QStringLiteral("a wrong answer to the query"));
                    ++rounds;
                }
            });
        for (std::thread& t : links) t.join();
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(QLatin1Char('\n'))));
        QCOMPARE(rounds.load(), kLinks * kRounds);
    }

    // Cancels of replies in packets of 512 bytes, round after round at moments from the
    // request's own send to a few packets into its reply: whatever the cancel cut (or the
    // whole reply, when it came too late), the client walks the reply by its tokens to the
    // DONE that ends it, the acknowledgement follows alone, and the link serves on.
    void cancelledRepliesAreWholeTokens_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<int>("rows");
        for (const bool tls : {false, true}) {
            const char* link = tls ? "over TLS" : "plain";
            QTest::addRow("%s, a reply of a few packets", link) << tls << 30;
            QTest::addRow("%s, a long reply", link) << tls << 20000;
        }
    }
    void cancelledRepliesAreWholeTokens()
    {
        QFETCH(bool, tls);
        QFETCH(int, rows);
        if (tls) QVERIFY(offerTls());
        RawTds c(port());
        QVERIFY(c.logIn(kLogin, kPassword, QString(), tls, 512));
        constexpr int kRounds = 40, kMoments = 5;
        int cut = 0;
        for (int round = 0; round < kRounds; ++round) {
            const int read = round % kMoments;  // packets read before the cancel; 0: sent with the request
            const QString where = QStringLiteral("round %1, %2 packet(s) read first: ").arg(round).arg(read);
            const QByteArray call = messagePackets(kTdsRpc, rpcPayload(QStringLiteral("wirerows"), intParameter(QStringLiteral("@n"), rows)));
            const QByteArray attention = header(kTdsAttention, 1, 8);
            Received reply, ack;
            QVERIFY(c.sendBytes(read == 0 ? call + attention : call));
            for (int p = 0; p < read && !reply.ended(); ++p) QVERIFY(reply.readPacket(c));
            if (read > 0) QVERIFY(c.sendBytes(attention));
            QVERIFY2(reply.readToEnd(c), qPrintable(where + reply.describe()));
            QVERIFY2(reply.endsAtItsLastPacketOnly(), qPrintable(where + reply.describe()));
            QVERIFY2(reply.reply.errors.empty(), qPrintable(where + reply.describe()));
            // Cut short, or answered whole: its rows, its return status and its DONE.
            if (reply.reply.status) {
                QCOMPARE(reply.reply.sets.at(0).rows.size(), size_t(rows));
                QCOMPARE(reply.lastDone(), 0x00);
            } else {
                QCOMPARE(reply.lastDone(), 0x02);
                ++cut;
            }
            QVERIFY2(ack.readToEnd(c) && ack.isAcknowledgementAlone(), qPrintable(where + ack.describe()));
            QVERIFY2(serves(c), qPrintable(where));
        }
        qInfo("%d of %d replies cut", cut, kRounds);
        // (A long reply the cancel reaches in time is cut; on a busy machine one may end first.)
        if (rows > 1000) QVERIFY(cut > kRounds / 2);
    }

    // A request the client gives up before it has sent it whole, by an ATTENTION among its
    // packets (the rest of them still sent) or by marking its last packet to be ignored,
    // runs not at all: it is answered by a DONE marked as an error, alone, then the ATTENTION
    // by its acknowledgement (none for the ignored one), and the link serves the next call.
    // Read by the link before it runs anything, or, sent while a call runs, by the watcher of
    // that call, which it does not cancel: that call is answered whole first. Plain and over
    // TLS, in packets of the default size and of 512 bytes.
    void aRequestGivenUpBeforeItsEndRunsNothing_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<int>("packetSize");
        QTest::addColumn<bool>("attention");  // an ATTENTION among its packets; else its last marked to be ignored
        QTest::addColumn<bool>("batch");      // a batch of writes; else a call that keeps a text
        QTest::addColumn<bool>("duringACall");  // sent while a call runs: the call's watcher reads it
        QTest::addColumn<bool>("single");       // in one packet, marked to be ignored
        for (const bool during : {false, true})
            for (const bool tls : {false, true})
                for (const int size : {4096, 512})
                    for (const bool attention : {true, false})
                        for (const bool batch : {true, false}) {
                            QTest::addRow("%s%s, packets of %d, %s, %s", during ? "while a call runs, " : "", tls ? "over TLS" : "plain",
                                          size, attention ? "an ATTENTION among its packets" : "its last packet ignored",
                                          batch ? "a batch" : "a call")
                                << tls << size << attention << batch << during << false;
                            if (!attention && size == 512)
                                QTest::addRow("%s%s, %s in one packet, ignored", during ? "while a call runs, " : "",
                                              tls ? "over TLS" : "plain", batch ? "a batch" : "a call")
                                    << tls << size << attention << batch << during << true;
                        }
    }
    void aRequestGivenUpBeforeItsEndRunsNothing()
    {
        QFETCH(bool, tls);
        QFETCH(int, packetSize);
        QFETCH(bool, attention);
        QFETCH(bool, batch);
        QFETCH(bool, duringACall);
        QFETCH(bool, single);
        static int calls = 0;  // each row's echo answers a value of its own
        const int echoed = 500 + ++calls;
        if (tls) QVERIFY(offerTls());
        RawTds c(port());
        QVERIFY(c.logIn(kLogin, kPassword, QString(), tls, packetSize));
        const int marksBefore = marks(*server_), textsBefore = texts(*server_);
        const int markRuns = server_->executions(QStringLiteral("wiremark")), textRuns = server_->executions(QStringLiteral("wiretext"));
        // A batch of writes over several packets, or a call in two; or either in one packet.
        const QString text = QStringLiteral("given up %1").arg(echoed);
        const QByteArray payload =
            batch ? batchPayload(QStringLiteral("exec wiremark;").repeated(single ? 3 : 3 * packetSize / 28 + 1))
                  : rpcPayload(QStringLiteral("wiretext"), textParameter(QStringLiteral("@t"), NVarCharText, utf16(text)));
        const int room = single ? packetSize - 8 : batch ? packetSize - 8 : int(payload.size()) / 2;
        QList<QByteArray> parts;
        for (qsizetype at = 0; at < payload.size(); at += room) parts << payload.mid(at, room);
        QVERIFY(single ? parts.size() == 1 : parts.size() >= 2);
        QByteArray sent;
        for (int i = 0; i < parts.size(); ++i) {
            const bool last = i + 1 == parts.size();
            if (attention && i == 1) sent += header(kTdsAttention, 1, 8);
            sent += header(batch ? kTdsBatch : kTdsRpc, last ? (attention ? 0x01 : 0x03) : 0x00, int(parts[i].size()) + 8) + parts[i];
        }
        holdsBegun = 0;
        holdsReleased = 0;
        Received held;
        if (duringACall) {
            QVERIFY(c.sendMessage(kTdsRpc, rpcPayload(QStringLiteral("wirehold"))));
            QVERIFY(within(kReplyWait, [&] { return holdsBegun == 1; }));
            QVERIFY(c.sendBytes(sent));
            // Taken in by the server while the call still runs: its watcher read it.
            QVERIFY(takenIn(c, kReplyWait));
            QCOMPARE(holdsBegun.load(), 1);
            holdsReleased = 1;
            QVERIFY2(held.readToEnd(c), qPrintable(held.describe()));
            QVERIFY2(held.endsAtItsLastPacketOnly(), qPrintable(held.describe()));
            QVERIFY2(held.reply.errors.empty(), qPrintable(held.describe()));
            QCOMPARE(held.dones(), QList<int>{0x00});
        } else {
            QVERIFY(c.sendBytes(sent));
        }
        Received reply, ack;
        QVERIFY2(reply.readToEnd(c), qPrintable(reply.describe()));
        QVERIFY2(reply.endsAtItsLastPacketOnly(), qPrintable(reply.describe()));
        QVERIFY2(reply.reply.errors.empty() && reply.reply.sets.empty(), qPrintable(reply.describe()));
        QCOMPARE(reply.dones(), QList<int>{0x02});
        if (attention) {
            QVERIFY(ack.readToEnd(c));
            QVERIFY2(ack.isAcknowledgementAlone(), qPrintable(ack.describe()));
        }
        // The next call is answered with its own value: the link is in step.
        QVERIFY(serves(c, echoed));
        // Nothing of the request ran, nothing of it is stored.
        QCOMPARE(server_->executions(QStringLiteral("wiremark")), markRuns);
        QCOMPARE(server_->executions(QStringLiteral("wiretext")), textRuns);
        QCOMPARE(marks(*server_), marksBefore);
        QCOMPARE(texts(*server_), textsBefore);
        QCOMPARE(scalar(*server_, QStringLiteral("SELECT count(*) FROM wire_texts WHERE t = ?"), {text}).toInt(), 0);
    }

    // A cancelled batch that changed the database, or was to change it after calls whose
    // answers its client has not read, leaves the client knowing the database it is in: a USE
    // after more answers than the sockets hold (the batch stops for its reader before it), and
    // a batch that changes the database and back, the client having had the first change only.
    void aCutBatchTellsTheDatabaseItLeft_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("ran");  // the calls of wirefew that have run when the cancel is sent
        const QString calls = QStringLiteral("exec wirefew;").repeated(3000);
        for (const bool tls : {false, true}) {
            const char* link = tls ? "over TLS" : "plain";
            QTest::addRow("%s, a USE after much of the reply", link)
                << tls << calls + QStringLiteral("USE master;exec wirefew;") << 3001;
            QTest::addRow("%s, a USE and its way back", link)
                << tls << QStringLiteral("USE master;") + calls + QStringLiteral("USE %1;exec wirefew;").arg(kCatalog) << 3001;
        }
    }
    void aCutBatchTellsTheDatabaseItLeft()
    {
        QFETCH(bool, tls);
        QFETCH(QString, text);
        QFETCH(int, ran);
        if (tls) QVERIFY(offerTls());
        RawTds c(port());
        QVERIFY(c.logIn(kLogin, kPassword, kCatalog, tls));
        const int runs = server_->executions(QStringLiteral("wirefew"));
        QVERIFY(c.sendMessage(kTdsBatch, batchPayload(text)));
        Received reply, ack;
        QVERIFY(reply.readPacket(c));
        const quint16 clientPort = portOf(c.fd(), false);
        QVERIFY(within(kReplyWait, [&] { return front_->awaitsReader(clientPort) || server_->executions(QStringLiteral("wirefew")) >= runs + ran; }));
        QVERIFY(c.sendPacket(kTdsAttention, QByteArray()));
        QVERIFY2(reply.readToEnd(c), qPrintable(reply.describe()));
        QVERIFY2(ack.readToEnd(c) && ack.isAcknowledgementAlone(), qPrintable(ack.describe()));
        // Cut: the answers of the calls after the first USE did not all reach the client.
        QCOMPARE(reply.lastDone(), 0x02);
        QVERIFY2(reply.reply.sets.size() < size_t(ran), qPrintable(reply.describe()));
        QString why;
        QVERIFY2(nextUseLeaves(c, databaseAfter(reply.reply, kCatalog), why), qPrintable(why));
        QVERIFY(serves(c));
    }

    // The same batch cancelled round after round at moments from its own send to deep into
    // its reply, in packets of 512 bytes: whether the cancel came before the USE, after it,
    // or after the whole reply, the client's database is the server's.
    void cancelsAtEveryMomentKeepTheDatabase_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("plain") << false;
        QTest::newRow("over TLS") << true;
    }
    void cancelsAtEveryMomentKeepTheDatabase()
    {
        QFETCH(bool, tls);
        if (tls) QVERIFY(offerTls());
        RawTds c(port());
        QVERIFY(c.logIn(kLogin, kPassword, kCatalog, tls, 512));
        const QString calls = QStringLiteral("exec wirefew;").repeated(30);
        const QByteArray batch = messagePackets(kTdsBatch, batchPayload(calls + QStringLiteral("USE master;") + calls));
        constexpr int kRounds = 130;
        int inMaster = 0;
        QString why;
        const bool agreed = cancelAtEveryMoment(c, batch, kRounds, [&](const TdsReply& reply, QString& disagreement) {
            const QString believed = databaseAfter(reply, kCatalog);
            if (believed == QLatin1String("master")) ++inMaster;
            return nextUseLeaves(c, believed, disagreement);
        }, why);
        QVERIFY2(agreed, qPrintable(why));
        qInfo("%d of %d rounds ended in master", inMaster, kRounds);
        QVERIFY(serves(c));
    }

    // A batch cancelled once its transaction statements ran, their ENVCHANGEs not yet sent (the
    // last call's rows held back, nothing of the reply framed yet, or the first call's rows on
    // their way): the cut reply tells the client the transaction the server holds, plain and
    // over TLS, whether the client had one open before or not; and a batch that changed no
    // state, after one that changed both, tells none. The statements before the call the cancel
    // cut are answered whole, their changes among them; the cut reply then tells again those
    // that bring the client from what it knew to the state the batch left (the end of the one
    // it knew, the one begun, or the end of the one the batch began and ended), and no other:
    // none names a transaction that was not open.
    void aCutReplyTellsTheTransaction_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<bool>("opened");  // a transaction (K) is open before the batch
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("told");  // the changes the cut reply tells, N the transaction the batch begins
        struct Shape {
            const char* name;
            bool opened;
            const char* text;
            const char* told;
        };
        const Shape shapes[] = {
            {"a commit", false, "BEGIN TRAN; exec wiremark; COMMIT TRAN; exec wirelate", "8N 9N 9N"},
            {"a rollback", false, "BEGIN TRAN; exec wiremark; ROLLBACK TRAN; exec wirelate", "8N 10N 10N"},
            {"a begin", false, "BEGIN TRAN; exec wiremark; exec wirelate", "8N 8N"},
            {"the open one committed and the next begun", true, "exec wiremark; COMMIT TRAN; BEGIN TRAN; exec wirelate",
             "9K 8N 9K 8N"},
            {"the open one rolled back", true, "exec wiremark; ROLLBACK TRAN; exec wirelate", "10K 10K"},
            {"an inner begin and commit", true, "BEGIN TRAN; exec wiremark; COMMIT TRAN; exec wirelate", ""},
            {"no transaction statement", true, "exec wiremark; exec wirelate", ""},
        };
        for (const bool tls : {false, true})
            for (const bool framed : {false, true})
                for (const Shape& shape : shapes)
                    QTest::addRow("%s, %s, %s", tls ? "over TLS" : "plain", framed ? "rows on their way" : "nothing framed",
                                  shape.name)
                        << tls << shape.opened
                        << (framed ? QStringLiteral("exec wirebulk; ") : QString()) + QString::fromLatin1(shape.text)
                        << QString::fromLatin1(shape.told);
    }
    void aCutReplyTellsTheTransaction()
    {
        QFETCH(bool, tls);
        QFETCH(bool, opened);
        QFETCH(QString, text);
        QFETCH(QString, told);
        if (tls) QVERIFY(offerTls());
        RawTds c(port());
        QVERIFY(c.logIn(kLogin, kPassword, kCatalog, tls));
        const QByteArray before = lastBegun(c);
        QVERIFY(!before.isEmpty());
        QByteArray known, next = following(before);
        if (opened) {
            Received begun;
            QVERIFY(c.sendMessage(kTdsBatch, batchPayload(QStringLiteral("USE master; BEGIN TRAN"))));
            QVERIFY(begun.readToEnd(c));
            known = transactionAfter(begun.reply, known);
            QCOMPARE(known.toHex(), next.toHex());
            next = following(known);
        }
        const int whole = latesWhole;
        QVERIFY(c.sendMessage(kTdsBatch, batchPayload(text)));
        // Every statement before the last call has run, and its rows are written only now.
        QVERIFY(within(kReplyWait, [&] { return latesWhole > whole; }));
        QVERIFY(c.sendPacket(kTdsAttention, QByteArray()));
        Received reply, ack;
        QVERIFY2(reply.readToEnd(c), qPrintable(reply.describe()));
        QVERIFY2(ack.readToEnd(c) && ack.isAcknowledgementAlone(), qPrintable(ack.describe()));
        QVERIFY2(reply.endsAtItsLastPacketOnly(), qPrintable(reply.describe()));
        QCOMPARE(reply.lastDone(), 0x02);
        // No change but of transactions: the batch changed no database.
        QCOMPARE(reply.reply.envChanges.size(), reply.reply.transactions.size());
        QCOMPARE(describe(reply.reply.transactions), describe(changes(told, known, next)));
        QString why;
        QVERIFY2(serverHolds(c, transactionAfter(reply.reply, known), why), qPrintable(why));
        QVERIFY(serves(c));
    }

    // Batches that begin, commit or roll back a transaction cancelled round after round at
    // moments from their own send to deep into their reply, in packets of 512 bytes: the
    // transaction the client heard of last is the one the server holds, or none when it holds
    // none; and the reply tells it as a cut reply must, by the changes of the statements that
    // had run when the cancel came (whichever they were), naming no transaction that was not
    // open.
    void cancelsAtEveryMomentKeepTheTransaction_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<QString>("statements");  // between the calls
        // By the count of the statements run: the changes they write, and those a cut reply
        // ends with (N the transaction the batch begins).
        QTest::addColumn<QStringList>("wrote");
        QTest::addColumn<QStringList>("end");
        for (const bool tls : {false, true}) {
            const char* link = tls ? "over TLS" : "plain";
            QTest::addRow("%s, a commit", link) << tls << QStringLiteral("BEGIN TRAN; exec wiremark;|COMMIT TRAN;")
                                                << QStringList{"", "8N", "8N 9N"} << QStringList{"", "8N", "9N"};
            QTest::addRow("%s, a rollback", link) << tls << QStringLiteral("BEGIN TRAN; exec wiremark;|ROLLBACK TRAN;")
                                                  << QStringList{"", "8N", "8N 10N"} << QStringList{"", "8N", "10N"};
            QTest::addRow("%s, a begin", link) << tls << QStringLiteral("|BEGIN TRAN;") << QStringList{"", "8N"}
                                               << QStringList{"", "8N"};
        }
    }
    void cancelsAtEveryMomentKeepTheTransaction()
    {
        QFETCH(bool, tls);
        QFETCH(QString, statements);
        QFETCH(QStringList, wrote);
        QFETCH(QStringList, end);
        if (tls) QVERIFY(offerTls());
        RawTds c(port());
        QVERIFY(c.logIn(kLogin, kPassword, kCatalog, tls, 512));
        QByteArray last = lastBegun(c);
        QVERIFY(!last.isEmpty());
        const QString calls = QStringLiteral("exec wirefew;").repeated(20);
        const QStringList parts = statements.split(u'|');
        const QByteArray batch = messagePackets(kTdsBatch, batchPayload(parts[0] + calls + parts[1] + calls));
        constexpr int kRounds = 39;
        int open = 0, retold = 0;
        QString why;
        const bool agreed = cancelAtEveryMoment(c, batch, kRounds, [&](const TdsReply& reply, QString& disagreement) {
            // Each round begins with no transaction open; one it begins is the link's next.
            const QByteArray next = following(last);
            int ran = 0;
            while (ran < wrote.size()
                   && !toldAsItMust(reply.transactions, changes(wrote[ran], QByteArray(), next), changes(end[ran], QByteArray(), next)))
                ++ran;
            if (ran == wrote.size() || reply.envChanges.size() != reply.transactions.size()) {
                disagreement = QStringLiteral("told %1, as no count of the statements run writes it").arg(describe(reply.transactions));
                return false;
            }
            if (ran > 0) last = next;
            if (reply.transactions != changes(wrote[ran], QByteArray(), next)) ++retold;
            const QByteArray believed = transactionAfter(reply, QByteArray());
            if (!believed.isEmpty()) ++open;
            return serverHolds(c, believed, disagreement);
        }, why);
        QVERIFY2(agreed, qPrintable(why));
        qInfo("%d of %d rounds ended with a transaction open, %d cut with their transaction told again", open, kRounds, retold);
        QVERIFY(serves(c));
    }

    // A cancel that comes when the whole of a reply of megabytes is framed and waits in the
    // spool, its client having read one packet: the client gets what was on its way (in the
    // two sockets), then the rest of the first token the spool holds and the DONE that ends
    // the reply (a packet or two), and the acknowledgement. On a plain link, where what is on
    // its way is counted in the reply's own bytes.
    void aCancelCutsAReplyWhollySpooled()
    {
        RawTds c(port());
        QVERIFY(c.logIn(kLogin, kPassword));
        const QByteArray call = rpcPayload(QStringLiteral("wirerows"), intParameter(QStringLiteral("@n"), 200000));
        // The reply's size, from the same call answered whole.
        Received whole;
        QVERIFY(c.sendMessage(kTdsRpc, call));
        QVERIFY(whole.readToEnd(c));
        const qint64 total = bytesOf(whole);
        QVERIFY(c.sendMessage(kTdsRpc, call));
        Received reply, ack;
        QVERIFY(reply.readPacket(c));
        const quint16 clientPort = portOf(c.fd(), false);
        const int accepted = serverSocketOf(c);
        QVERIFY(accepted >= 0);
        // On its way: what the client's socket holds unread, then what the server's holds (so
        // bytes moving between them meanwhile are not counted twice).
        qint64 onItsWay = 0;
        auto wholeAndStill = [&] {
            int unread = -1, unsent = -1;
            tcp_info tcp{};
            socklen_t size = sizeof tcp;
            if (::ioctl(c.fd(), FIONREAD, &unread) != 0 || ::ioctl(accepted, SIOCOUTQ, &unsent) != 0
                || ::getsockopt(accepted, IPPROTO_TCP, TCP_INFO, &tcp, &size) != 0)
                return false;
            onItsWay = unread + unsent;
            // Framed whole, and no more of it can leave: the client's window is shut.
            pollfd out{accepted, POLLOUT, 0};
            return bytesOf(reply) + onItsWay + front_->spooled(clientPort) == total && tcp.tcpi_snd_wnd == 0
                   && ::poll(&out, 1, 0) == 0;
        };
        QVERIFY2(within(kReplyWait, wholeAndStill),
                 qPrintable(QStringLiteral("%1 of %2 bytes framed").arg(bytesOf(reply) + onItsWay + front_->spooled(clientPort)).arg(total)));
        const qint64 before = bytesOf(reply) + onItsWay;
        QVERIFY2(total - before > 1024 * 1024, qPrintable(QStringLiteral("%1 of %2 bytes on their way").arg(before).arg(total)));
        QVERIFY(c.sendPacket(kTdsAttention, QByteArray()));
        QVERIFY2(reply.readToEnd(c), qPrintable(reply.describe()));
        QVERIFY2(ack.readToEnd(c) && ack.isAcknowledgementAlone(), qPrintable(ack.describe()));
        // After it: at most a packet's worth of the token the spool begins in, then the DONE,
        // in a packet of its own when the rest fills the first.
        const qint64 after = bytesOf(reply) - before;
        const QString figures = QStringLiteral("%1 bytes after the %2 on their way").arg(after).arg(before);
        qInfo("%s", qPrintable(figures));
        QVERIFY2(after > 0 && after <= 4096 + 8 + 13, qPrintable(figures));
        QVERIFY2(reply.endsAtItsLastPacketOnly(), qPrintable(reply.describe()));
        QCOMPARE(reply.lastDone(), 0x02);
        QCOMPARE(front_->spooled(clientPort), qint64(0));
        QVERIFY(serves(c));
    }

    // A cancel that comes when all a reply has left to send is its last tokens, an output of
    // megabytes and the DONEPROC, framed whole and waiting in the spool: no token ends there
    // but the message's own, so nothing is cut, the reply ends whole with its DONEPROC alone,
    // and the acknowledgement follows.
    void aCancelWithOnlyTheLastTokensLeftCutsNothing()
    {
        RawTds c(port());
        QVERIFY(c.logIn(kLogin, kPassword));
        const QString text = QStringLiteral("0123456789abcdef").repeated(2048);
        server::tds::Writer out;
        out.bVarchar(QStringLiteral("@o"));
        out.u8(0x01);  // an output
        server::tds::TypeInfo wide;
        wide.maxLength = 0xFFFF;
        server::tds::writeTypeInfo(out, wide);
        out.u64(~quint64(0));  // Null
        const QByteArray parameters = textParameter(QStringLiteral("@t"), ChunkedText, utf16(text), 4000) + out.data();
        QVERIFY(c.sendMessage(kTdsRpc, rpcPayload(QStringLiteral("wirewideout"), parameters)));
        // Framed whole: the call's reply is framed at once, as it ends.
        const quint16 clientPort = portOf(c.fd(), false);
        QVERIFY(within(kReplyWait, [&] { return front_->spooled(clientPort) > 0; }));
        QVERIFY(c.sendPacket(kTdsAttention, QByteArray()));
        Received reply, ack;
        QVERIFY2(reply.readToEnd(c), qPrintable(reply.describe()));
        QVERIFY2(ack.readToEnd(c) && ack.isAcknowledgementAlone(), qPrintable(ack.describe()));
        QVERIFY2(reply.endsAtItsLastPacketOnly(), qPrintable(reply.describe()));
        QCOMPARE(reply.dones(), QList<int>{0x00});
        QCOMPARE(reply.reply.outputs.size(), size_t(1));
        QCOMPARE(reply.reply.outputs[0].value.toString().size(), text.size() * 64);
        QVERIFY(serves(c));
    }

    // A cancel that reaches a call whose long result set is whole but not yet written: the
    // reply is cut at its first packets, and its rows after them are not written at all, a
    // few packets' worth however long the set, plain and over TLS.
    void aCutReplyWritesNoMoreRows_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::addColumn<int>("rows");
        for (const bool tls : {false, true}) {
            const char* link = tls ? "over TLS" : "plain";
            QTest::addRow("%s, %d rows", link, 20000) << tls << 20000;
            QTest::addRow("%s, %d rows", link, 200000) << tls << 200000;
        }
    }
    void aCutReplyWritesNoMoreRows()
    {
        QFETCH(bool, tls);
        QFETCH(int, rows);
        if (tls) QVERIFY(offerTls());
        RawTds c(port());
        QVERIFY(c.logIn(kLogin, kPassword, QString(), tls));
        const int whole = longsWhole;
        const quint16 clientPort = portOf(c.fd(), false);
        const qint64 before = front_->resultTokensWritten(clientPort);
        QVERIFY(c.sendMessage(kTdsRpc, rpcPayload(QStringLiteral("wirelong"), intParameter(QStringLiteral("@n"), rows))));
        QVERIFY(within(kReplyWait, [&] { return longsWhole > whole; }));
        QVERIFY(c.sendPacket(kTdsAttention, QByteArray()));
        Received reply, ack;
        QVERIFY2(reply.readToEnd(c), qPrintable(reply.describe()));
        QVERIFY2(ack.readToEnd(c) && ack.isAcknowledgementAlone(), qPrintable(ack.describe()));
        // None of the reply had left: it is the DONE of the cut alone.
        QCOMPARE(reply.dones(), QList<int>{0x02});
        QVERIFY(reply.reply.sets.empty());
        // The tokens held back before a reply's first packets leave (the set's columns, and
        // eight packets of rows of about 90 bytes), and no more.
        const qint64 written = front_->resultTokensWritten(clientPort) - before;
        qInfo("%lld tokens of a set of %d rows written", written, rows);
        QVERIFY2(written > 0 && written <= 8 * 4096 / 80 + 2, qPrintable(QStringLiteral("%1 tokens written").arg(written)));
        QVERIFY(serves(c));
    }

    // A link whose cancel watcher gets no thread, or whose watcher's wait fails, ends alone:
    // its client sees it closed, the failure is logged, and the other links serve on.
    void aFailingWatcherEndsItsLinkOnly_data()
    {
        QTest::addColumn<bool>("atStart");
        QTest::newRow("no thread for the watcher") << true;
        QTest::newRow("the watcher's wait fails") << false;
    }
    void aFailingWatcherEndsItsLinkOnly()
    {
        QFETCH(bool, atStart);
        front_->setWatcherCalls({startOrFail, pollOrFail});
        RawTds other(port());
        QVERIFY(other.logIn(kLogin, kPassword));
        QVERIFY(serves(other));  // its watcher is running
        CapturedWarnings warnings;
        if (atStart) failWatcherStart = true;
        RawTds c(port());
        QVERIFY(c.logIn(kLogin, kPassword));
        // Only this link's wait fails: the other's watcher may still be waiting on its own.
        if (!atStart) failPollOn = serverSocketOf(c);
        QVERIFY(atStart || failPollOn >= 0);
        // A call that runs until a cancel, or the link's end, stops it.
        QVERIFY(c.sendMessage(kTdsRpc, rpcPayload(QStringLiteral("wireseen"))));
        QVERIFY(c.closedWithin(kReplyWait));
        QVERIFY(!failWatcherStart && failPollOn == -1);
        QVERIFY2(within(kReplyWait, [&] { return warnings.contain(QStringLiteral("cancel watcher failed")); }),
                 qPrintable(warnings.all()));
        QVERIFY(serves(other));
        QVERIFY(goodClientServed());
    }

private:
    // The watcher's calls that fail once when told to: the next start, or the next wait on
    // the link of that socket.
    static inline std::atomic<bool> failWatcherStart{false};
    static inline std::atomic<int> failPollOn{-1};
    static std::thread startOrFail(std::function<void()> body)
    {
        if (failWatcherStart.exchange(false))
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "no thread");
        return std::thread(std::move(body));
    }
    static int pollOrFail(pollfd* fds, nfds_t count, int timeout)
    {
        int failing = failPollOn;
        const bool onIt = failing >= 0 && std::any_of(fds, fds + count, [&](const pollfd& p) { return p.fd == failing; });
        if (onIt && failPollOn.compare_exchange_strong(failing, -1)) {
            errno = ENOMEM;
            return -1;
        }
        return ::poll(fds, count, timeout);
    }
    // The warnings logged, from any thread, while it lives; they are still printed.
    class CapturedWarnings {
    public:
        // Under the lock: a warning from a link's thread meanwhile waits until previous_ is set.
        CapturedWarnings()
        {
            std::lock_guard<std::mutex> hold(mutex_);
            kept_.clear();
            previous_ = qInstallMessageHandler(keep);
        }
        ~CapturedWarnings()
        {
            std::lock_guard<std::mutex> hold(mutex_);
            qInstallMessageHandler(previous_);
        }
        bool contain(const QString& text) const { return all().contains(text); }
        QString all() const
        {
            std::lock_guard<std::mutex> hold(mutex_);
            return kept_.join(QLatin1Char('\n'));
        }

    private:
        static void keep(QtMsgType type, const QMessageLogContext& context, const QString& text)
        {
            QtMessageHandler previous = nullptr;
            {
                std::lock_guard<std::mutex> hold(mutex_);
                if (type == QtWarningMsg) kept_ << text;
                previous = previous_;
            }
            previous(type, context, text);
        }
        static inline std::mutex mutex_;
        static inline QStringList kept_;
        static inline QtMessageHandler previous_ = nullptr;
    };
};

QTEST_GUILESS_MAIN(TestCancels)
#include "tst_cancels.moc"
