// The stand-in's TDS front fuzzed: requests mutated at random, sent on a logged-in link on
// loopback. Every reply the front gives is walked by its tokens' lengths, so a token whose
// length is wrong fails the run; a request it cannot read closes the link, and the front
// serves on. Under the sanitizers a fault in the server fails the run too.
#include "server/server.h"
#include "server/tds/front.h"
#include "support/rawtds.h"
#include "support/tdsclient.h"
#include "support/wirefuzz.h"

#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using namespace testenv;
using db::DataType;

namespace {

const server::Registrar reg([] {
    using namespace server;
    registerProcedure(QStringLiteral("fuzzecho"), {{in(DataType::Integer)}}, [](Call& c) {
        c.setReturn(int(c.integer(0)) + 1);
    });
    // As many rows as asked (a hundred at most), each a number and its text.
    registerProcedure(QStringLiteral("fuzzrows"), {{in(DataType::Integer)}}, [](Call& c) {
        c.resultFromQuery({col(QStringLiteral("n")), col(QStringLiteral("t"))},
                          QStringLiteral("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < min(?, 100)) "
                                         "SELECT n, printf('%d', n) FROM k"),
                          {c.integer(0)});
    });
    // Gives its text back as a row.
    registerProcedure(QStringLiteral("fuzztext"), {{in(DataType::VarChar, 20)}}, [](Call& c) {
        c.result({col(QStringLiteral("t"))});
        c.addRow({c.text(0)});
    });
});

const QString kLogin = QString::fromLatin1(server::demo::kLogin);
const QString kPassword = QString::fromLatin1(server::demo::kPassword);

} // namespace

class TestFuzz : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;
    std::unique_ptr<server::tds::Front> front_;

    quint16 port() const { return front_->port(); }

    // A client that logs in and calls a procedure: the server still serves.
    bool goodClientServed()
    {
        RawTds c(port());
        QByteArray reply;
        if (!c.logIn(kLogin, kPassword)) return false;
        if (!c.sendMessage(kTdsRpc, rpcPayload(QStringLiteral("fuzzecho"), intParameter(QStringLiteral("@a"), 41)))
            || !c.readMessage(reply, kReplyWait)) {
            qWarning("the good client's call was not answered: the link closed, or no reply came in time");
            return false;
        }
        const TdsReply r = parseTdsReply(reply);
        const bool echoed = r.malformed.isEmpty() && r.errors.empty() && r.status == 42;
        if (!echoed) qWarning("the good client's call was not answered with 42: %s", qPrintable(r.describe()));
        return echoed;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        server::Server& server = server::Server::open(dir_.filePath(QStringLiteral("standin.db")));
        front_ = std::make_unique<server::tds::Front>(server);
        QString why;
        QVERIFY2(front_->listen(QStringLiteral("127.0.0.1"), 0, why), qPrintable(why));
        server.setEndpoint(QStringLiteral("127.0.0.1"), QString::number(port()), true);
    }
    void cleanupTestCase()
    {
        front_.reset();
        server::Server::shutdown();
    }

    // Requests mutated at random (calls with parameters of every type, batches of what the
    // front answers and of long names), sent on a logged-in link: a fixed count of cases from
    // a fixed seed. Each gets a reply whose every token holds what its length says, or the
    // link closes (and the next case logs in again); the server serves on.
    void mutatedRequestsGetWellFormedReplies()
    {
        constexpr int kCases = 1000;
        QRandomGenerator random(20261214);
        const QList<QByteArray> values = typedValues();
        const QString longName = QStringLiteral("a").repeated(40000);
        const QStringList procedures = {QStringLiteral("fuzzecho"), QStringLiteral("fuzzrows"), QStringLiteral("fuzztext"),
                                        QStringLiteral("fuzznone"), longName};
        const QStringList batches = {QStringLiteral("SELECT 1"),
                                     QStringLiteral("SET TEXTSIZE 100 SELECT @@SPID; select getdate() as ahora"),
                                     QStringLiteral("use master"),
                                     QStringLiteral("USE ") + longName,
                                     QStringLiteral("exec ") + longName,
                                     QStringLiteral("exec fuzzrows"),
                                     QStringLiteral("SELECT 2")};
        std::unique_ptr<RawTds> link;
        int replies = 0, closed = 0;
        for (int n = 0; n < kCases; ++n) {
            const bool call = random.bounded(2) == 0;
            QByteArray m = call ? rpcPayload(procedures[int(random.bounded(procedures.size()))], randomParameters(random, values))
                                : batchPayload(batches[int(random.bounded(batches.size()))]);
            mutate(m, random);
            if (!link) {
                link = std::make_unique<RawTds>(port());
                QVERIFY2(link->logIn(kLogin, kPassword), qPrintable(QStringLiteral("case %1").arg(n)));
            }
            QByteArray reply;
            if (link->sendMessage(call ? kTdsRpc : kTdsBatch, m) && link->readMessage(reply, kReplyWait)) {
                const TdsReply r = parseTdsReply(reply);
                QVERIFY2(r.malformed.isEmpty(), qPrintable(QStringLiteral("case %1: %2").arg(n).arg(r.malformed)));
                ++replies;
            } else {
                QVERIFY2(link->closedWithin(kReplyWait), qPrintable(QStringLiteral("case %1 unanswered").arg(n)));
                link.reset();
                ++closed;
            }
        }
        qInfo("%d mutated requests: %d replies, %d links closed", kCases, replies, closed);
        QVERIFY(replies > 0 && closed > 0);
        QVERIFY(goodClientServed());
    }
};

QTEST_GUILESS_MAIN(TestFuzz)
#include "tst_fuzz.moc"
