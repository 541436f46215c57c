// A client's cancel that stops a call's work while the database does it, at a point each test
// chooses (support/cutpoint.h), as a bare client sees it: the call is answered as cancelled
// whatever its procedure made of the stop, and nothing it wrote stays.
#include "support/cutpoint.h"
#include "support/frontcase.h"

#include "server/operations.h"

using namespace frontcase;

namespace {
// The demo's sales days, PLEXA_DEMO_PLAYS plays each (20,000 unless set), made once for the
// program; the agency of the demo group that sold the most tickets over them, and their first
// and last day.
struct DemoDays {
    QString agency;
    QString from, to;
};
DemoDays demoDays(server::Server& s)
{
    const QString group = QString::fromLatin1(server::demo::kGroupCode);
    const int plays = qEnvironmentVariableIntValue("PLEXA_DEMO_PLAYS");
    server::sales::setDemoDays(true, plays > 0 ? plays : 20000);
    if (server::sales::startDemoDays(s, group)) s.awaitBackground();
    DemoDays days;
    days.from = scalar(s, QStringLiteral("SELECT min(fecha) FROM sales_days WHERE grp = ?"), {group}).toString();
    days.to = scalar(s, QStringLiteral("SELECT max(fecha) FROM sales_days WHERE grp = ?"), {group}).toString();
    days.agency = scalar(s, QStringLiteral("SELECT codven FROM tickets WHERE grp = ? AND fecha BETWEEN ? AND ? "
                                           "GROUP BY codven ORDER BY count(*) DESC, codven LIMIT 1"),
                         {group, days.from, days.to})
                      .toString();
    return days;
}

// reptaq's arguments: the days' tickets of their busiest agency, any register, every ticket.
std::vector<TdsParam> everyTicketOf(const DemoDays& days)
{
    return {tdsText(QStringLiteral("@f"), days.from), tdsText(QStringLiteral("@t"), days.to),
            tdsText(QStringLiteral("@a"), days.agency, 3), tdsText(QStringLiteral("@c"), QStringLiteral("  "), 2),
            tdsInt(QStringLiteral("@s"), 1)};
}

// How many rows the procedures of support/cutpoint.h read.
constexpr int kCutRows = 20000;

// Calls `procedure` and, once its work stands at its look `at`, cancels it; false when it never
// stood there, or its reply and the acknowledgement after it did not come whole.
bool cancelledAt(TdsClient& c, server::Server& s, const QString& procedure, const std::vector<TdsParam>& params, qint64 at,
                 Received& reply, Received& ack)
{
    const CutPoint point(s, procedure, at);
    if (!c.startRpc(procedure, params)) return false;
    if (!within(kReplyWait, [&] { return point.reached(); })) {
        qWarning("the call of %s never stood at its look %lld", qPrintable(procedure), at);
        return false;
    }
    return c.sendAttention() && reply.readToEnd(c.raw()) && ack.readToEnd(c.raw());
}

// Why a reply and the message after it are not those of a call the cancel cut: a DONE marked
// as an error alone (no row, return status, output, or DONEPROC), then the acknowledgement
// alone; empty when they are.
QString notCancelled(const Received& reply, const Received& ack)
{
    if (!reply.endsAtItsLastPacketOnly() || !reply.reply.isCutAlone())
        return QStringLiteral("the reply: ") + reply.describe() + QStringLiteral("; ") + reply.reply.describe();
    if (!ack.isAcknowledgementAlone()) return QStringLiteral("the acknowledgement: ") + ack.describe();
    return QString();
}

int copies(server::Server& s) { return scalar(s, QStringLiteral("SELECT count(*) FROM cut_copies")).toInt(); }

// actmlp's insert of a movement of the busiest agency on the last day, told apart by its concept.
std::vector<TdsParam> movementOf(const DemoDays& days, const QString& concep)
{
    server::tds::TypeInfo amount;
    amount.type = server::tds::FltN;
    amount.maxLength = 8;
    return {tdsText(QStringLiteral("@o"), QStringLiteral("1"), 1),
            tdsText(QStringLiteral("@g"), QString::fromLatin1(server::demo::kGroupCode), 3),
            tdsText(QStringLiteral("@a"), days.agency, 3),
            tdsText(QStringLiteral("@f"), days.to, 10),
            tdsInt(QStringLiteral("@i"), 0),
            tdsInt(QStringLiteral("@t"), 1),
            tdsText(QStringLiteral("@c"), concep, 50),
            TdsParam{QStringLiteral("@m"), amount, 100.0, false}};
}
int movements(server::Server& s, const QString& concep)
{
    return scalar(s, QStringLiteral("SELECT count(*) FROM account_movements WHERE concep = ?"), {concep}).toInt();
}

// The whole payload of the next reply on the link to a call of the agency's movements that day.
QByteArray movementsListed(TdsClient& c, const DemoDays& days)
{
    QByteArray reply;
    const std::vector<TdsParam> params = {tdsText(QStringLiteral("@p1"), days.to, 10), tdsText(QStringLiteral("@p2"), days.agency, 3),
                                          tdsText(QStringLiteral("@p3"), QString::fromLatin1(server::demo::kGroupCode), 3)};
    if (!c.startRpc(QStringLiteral("dspmlp"), params) || !c.raw().readMessage(reply, kReplyWait)) return QByteArray();
    return reply;
}
} // namespace

class TestCutCalls : public FrontCase {
    Q_OBJECT

private slots:
    // A cancel that stops a call's reading cancels the call, whatever the procedure makes of a
    // read that ended early: its reply is the DONE of a cut alone, with no row, return status,
    // output or DONEPROC, the acknowledgement follows apart, what the call wrote is undone, and
    // the link serves the next call. The cut comes a tenth into the reading the call made
    // whole first counts, where the rows read so far would make a reply short enough to be
    // sent whole at once, never streamed.
    void aCancelThatStopsTheReadingCancelsTheCall_data()
    {
        QTest::addColumn<QString>("procedure");
        QTest::newRow("a list") << QStringLiteral("cutlist");
        QTest::newRow("outputs and a return value from the rows read") << QStringLiteral("cutsum");
        QTest::newRow("a copy written of each row read") << QStringLiteral("cutcopy");
    }
    void aCancelThatStopsTheReadingCancelsTheCall()
    {
        QFETCH(QString, procedure);
        std::vector<TdsParam> params = {tdsInt(QStringLiteral("@n"), kCutRows)};
        if (procedure == QLatin1String("cutsum"))
            params.insert(params.end(), {tdsInt(QStringLiteral("@c"), QVariant(), true), tdsInt(QStringLiteral("@s"), QVariant(), true)});
        TdsClient c;
        QVERIFY(connected(c));
        qint64 looks = 0;
        {
            const CutPoint counting(*server_, procedure);
            const TdsReply whole = c.rpc(procedure, params);
            QVERIFY2(!whole.lost && whole.errors.empty() && whole.status, qPrintable(whole.describe()));
            QCOMPARE(whole.dones.back(), quint16(0x00));
            looks = counting.looks();
        }
        QVERIFY2(looks >= 10, qPrintable(QStringLiteral("%1 look(s)").arg(looks)));
        const int copied = copies(*server_);
        Received reply, ack;
        QVERIFY(cancelledAt(c, *server_, procedure, params, looks / 10, reply, ack));
        const QString why = notCancelled(reply, ack);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QCOMPARE(copies(*server_), copied);
        QVERIFY(serves(c.raw()));
    }

    // A cancel wherever it stops reptaq's reading of the busiest agency's tickets over the
    // demo's two days is never answered as the whole call, nor as a whole call of the rows
    // read before it: each of SQLite's looks for the cancel during the call (every twentieth
    // of them among them, and those while its rows are read, after their sort), cut in turn,
    // is answered as a cut call, and the link serves the next.
    void aCancelAnywhereInAListIsACancel()
    {
        const std::vector<TdsParam> params = everyTicketOf(demoDays(*server_));
        TdsClient c;
        QVERIFY(userChecked(c, port()));
        qint64 looks = 0;
        size_t rows = 0;
        {
            const CutPoint counting(*server_, QStringLiteral("reptaq"));
            const TdsReply whole = c.rpc(QStringLiteral("reptaq"), params);
            QVERIFY2(!whole.lost && whole.errors.empty() && whole.sets.size() == 1, qPrintable(whole.describe()));
            rows = whole.sets[0].rows.size();
            looks = counting.looks();
        }
        qInfo("reptaq: %zu rows of agency %s, %lld looks", rows, qPrintable(params[2].value.toString()), looks);
        QVERIFY(rows > 0);
        // Each twentieth of the call is a look of its own.
        QVERIFY2(looks >= 20, qPrintable(QStringLiteral("%1 look(s)").arg(looks)));
        for (qint64 at = 1; at <= looks; ++at) {
            const QString where = QStringLiteral("look %1 of %2 (%3 %): ").arg(at).arg(looks).arg(100.0 * double(at) / double(looks), 0, 'f', 1);
            Received reply, ack;
            QVERIFY2(cancelledAt(c, *server_, QStringLiteral("reptaq"), params, at, reply, ack), qPrintable(where));
            const QString why = notCancelled(reply, ack);
            QVERIFY2(why.isEmpty(), qPrintable(where + why));
        }
        QVERIFY(serves(c.raw()));
    }

    // One message of a client's calls: a movement written, the busiest agency's tickets over
    // the demo's two days twelve times, another movement written. The client reads nothing
    // until the server stands still for it (a client busy with the first rows), then cancels. A movement stays only when the client got its call's answer
    // whole (its DONEPROC after return status 0), so the first always does and the last never:
    // a call begins only once the replies before it have left, and the cancel stops every
    // call not yet begun. The link then answers a call byte for byte as a fresh link does.
    // Plain and over TLS.
    void aCancelNeverHidesAWriteThatStays_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("plain") << false;
        QTest::newRow("over TLS") << true;
    }
    void aCancelNeverHidesAWriteThatStays()
    {
        QFETCH(bool, tls);
        constexpr int kLists = 12;
        const DemoDays days = demoDays(*server_);
        if (tls) QVERIFY(offerTls());
        const int tries = qMax(1, qEnvironmentVariableIntValue("PLEXA_CANCEL_TRIES"));
        int readerStops = 0;
        QMap<int, int> wholeCalls;  // tries by the calls answered whole
        for (int t = 0; t < tries; ++t) {
            static int message = 0;
            ++message;
            const QString first = QStringLiteral("antes %1").arg(message), last = QStringLiteral("despues %1").arg(message);
            const QString where = QStringLiteral("try %1: ").arg(t + 1);
            TdsClient c;
            QVERIFY(userChecked(c, port(), tls));
            QVERIFY(littleOnTheWay(c.raw()));
            QByteArrayList calls{tdsCall(QStringLiteral("actmlp"), movementOf(days, first))};
            for (int i = 0; i < kLists; ++i) calls << tdsCall(QStringLiteral("reptaq"), everyTicketOf(days));
            calls << tdsCall(QStringLiteral("actmlp"), movementOf(days, last));
            QVERIFY(c.startRpcs(calls));
            const quint16 clientPort = portOf(c.raw().fd(), false);
            // The link stands still for its reader; a server that ran on without it would
            // have written the last movement.
            QVERIFY(within(kReplyWait, [&] { return front_->awaitsReader(clientPort) || movements(*server_, last) > 0; }));
            if (front_->awaitsReader(clientPort)) ++readerStops;
            QVERIFY(c.sendAttention());
            Received reply, ack;
            QVERIFY2(reply.readToEnd(c.raw()), qPrintable(where + reply.describe()));
            QVERIFY2(ack.readToEnd(c.raw()) && ack.isAcknowledgementAlone(), qPrintable(where + ack.describe()));
            QVERIFY2(reply.endsAtItsLastPacketOnly(), qPrintable(where + reply.describe()));
            const TdsReply& r = reply.reply;
            const int answered = int(std::count(r.doneTokens.begin(), r.doneTokens.end(), quint8(server::tds::kDoneProc)));
            const auto answeredWell = [&](int call) {
                return answered >= call && int(r.statuses.size()) >= call && r.statuses[size_t(call - 1)] == 0;
            };
            ++wholeCalls[answered];
            const QString told = where + QStringLiteral("%1 of %2 calls answered whole; ").arg(answered).arg(calls.size()) + reply.describe();
            QVERIFY2((movements(*server_, first) == 1) == answeredWell(1), qPrintable(told));
            QVERIFY2((movements(*server_, last) == 1) == answeredWell(int(calls.size())), qPrintable(told));
            // The first is written before any wait; the reader stopped the message before the last.
            QVERIFY2(movements(*server_, first) == 1 && movements(*server_, last) == 0, qPrintable(told));
            QCOMPARE(reply.lastDone(), 0x02);
            TdsClient fresh;
            QVERIFY(userChecked(fresh, port(), tls));
            const QByteArray expected = movementsListed(fresh, days);
            QVERIFY(!expected.isEmpty());
            QVERIFY2(movementsListed(c, days) == expected, qPrintable(where));
        }
        QStringList spread;
        for (auto it = wholeCalls.cbegin(); it != wholeCalls.cend(); ++it) spread << QStringLiteral("%1 whole in %2").arg(it.key()).arg(it.value());
        qInfo("%d of %d tries: the server stood still for its reader; calls answered whole: %s", readerStops, tries,
              qPrintable(spread.join(QStringLiteral(", "))));
    }
};

QTEST_GUILESS_MAIN(TestCutCalls)
#include "tst_cutcalls.moc"
