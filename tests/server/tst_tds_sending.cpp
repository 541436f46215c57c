// A cancel of the program's ODBC layer (the driver's SQLCancel, from another thread) of a long
// text batch, hundreds of packets, through FreeTDS, plain and over TLS: each call ends,
// cancelled or answered whole, never with its link lost, and the next call on the same
// connection answers with its own value. (This driver's SQLCancel from another thread while
// its own thread still writes the request aborts the process on an assertion of the driver's
// writer, so the cancel here comes once the batch runs; the front's own tests send the
// ATTENTION among a request's packets byte for byte.)
#include "support/tdsfixture.h"

#include "platform/db/provider.h"

#include <QMap>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

using db::DataType;

namespace {

const server::Registrar reg([] {
    using namespace server;
    // A statement of a text batch that does nothing: tens of thousands of them make a text of
    // hundreds of packets.
    registerProcedure(QStringLiteral("sendstep"), {{}}, [](Call&) {});
    // Its input doubled as its output, and one more as its return value.
    registerProcedure(QStringLiteral("sendecho"), {{in(DataType::Integer), out(DataType::Integer)}}, [](Call& c) {
        c.setOutput(1, c.integer(0) * 2);
        c.setReturn(int(c.integer(0)) + 1);
    });
});

constexpr int kWait = 30000;
using End = testenv::TdsFixture::End;

} // namespace

class TestTdsSending : public QObject {
    Q_OBJECT
private slots:
    void aCancelOfALongTextKeepsTheLink_data()
    {
        QTest::addColumn<bool>("tls");
        QTest::newRow("plain") << false;
        QTest::newRow("over TLS") << true;
    }
    // Each round cancels the batch after a number of its statements have run, from one to
    // thousands.
    void aCancelOfALongTextKeepsTheLink()
    {
        QFETCH(bool, tls);
        testenv::Env env;
        testenv::TdsFixture tds(env, QStringLiteral("127.0.0.1"), tls);
        QVERIFY2(env.connectTo(tds.address(), tds.port()), qPrintable(core::lastError.text));
        // Rounds stuck inside the driver go on with a new connection; most rounds must not.
        constexpr int kRounds = 20, kLeastCompleted = kRounds * 3 / 4, kStatements = 30000;
        const int moments[] = {1, 10, 100, 1000, 5000};
        const QString text = QStringLiteral("exec sendstep;").repeated(kStatements);
        auto open = [] {
            auto link = std::make_shared<db::Connection>();
            link->properties() = core::dbConnection.properties();
            return link->open() ? link : nullptr;
        };
        std::shared_ptr<db::Connection> link = open();
        QVERIFY(link);
        QMap<QString, int> outcomes;
        int completed = 0;
        for (int round = 0; round < kRounds; ++round) {
            const int before = moments[round % std::size(moments)];  // statements run before the cancel
            const QString where = QStringLiteral("round %1, after %2 statement(s): ").arg(round).arg(before);
            const int runs = env.server().executions(QStringLiteral("sendstep"));
            auto batch = std::make_shared<db::Command>();
            batch->activeConnection = link.get();
            batch->commandType = db::CommandType::Text;
            batch->commandText = text;
            batch->commandTimeout = 0;
            End end = tds.runOnItsThread([batch, link] { batch->execute(); }, [&](std::thread::id on, const std::atomic<bool>& done) {
                if (QTest::qWaitFor([&] { return done || env.server().executions(QStringLiteral("sendstep")) >= runs + before; }, kWait)
                    && !done)
                    testenv::cancelRunning(on);
            }, kWait);
            if (end == End::Stuck) {
                ++outcomes[QStringLiteral("stuck in the driver")];
                link = open();
                QVERIFY(link);
                continue;
            }
            QVERIFY2(end == End::Ended, qPrintable(where + QStringLiteral("the cancelled call never ended")));
            const db::Error& e = batch->error();
            const int ran = env.server().executions(QStringLiteral("sendstep")) - runs;
            // Cancelled (HY008), before any statement ran or after some, or answered whole.
            QVERIFY2(e.sqlState.isEmpty() ? ran == kStatements : e.sqlState == QLatin1String("HY008"),
                     qPrintable(where + QStringLiteral("%1 statements ran; %2 %3").arg(ran).arg(e.sqlState, e.text)));
            ++outcomes[e.sqlState.isEmpty() ? QStringLiteral("whole") : QStringLiteral("cancelled")];
            // The next call answers with its own value.
            const int n = 1000 + round;
            auto echo = std::make_shared<db::Command>();
            echo->activeConnection = link.get();
            echo->commandType = db::CommandType::StoredProcedure;
            echo->commandText = QStringLiteral("sendecho");
            echo->append(QStringLiteral("r"), DataType::Integer, db::Direction::ReturnValue);
            echo->append(QStringLiteral("n"), DataType::Integer, db::Direction::Input, 0, n);
            echo->append(QStringLiteral("doble"), DataType::Integer, db::Direction::Output);
            QCOMPARE(tds.runOnItsThread([echo, link] { echo->execute(); }, [](std::thread::id, const std::atomic<bool>&) {}, kWait),
                     End::Ended);
            QVERIFY2(echo->error().sqlState.isEmpty(), qPrintable(where + echo->error().sqlState + QLatin1Char(' ') + echo->error().text));
            QCOMPARE(echo->item(0)->value.toInt(), n + 1);
            QCOMPARE(echo->item(2)->value.toInt(), 2 * n);
            ++completed;
        }
        QStringList counts;
        for (auto it = outcomes.cbegin(); it != outcomes.cend(); ++it) counts << QStringLiteral("%1: %2").arg(it.key()).arg(it.value());
        qInfo("%s", qPrintable(counts.join(QStringLiteral("; "))));
        QVERIFY2(completed >= kLeastCompleted, qPrintable(counts.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TestTdsSending)
#include "tst_tds_sending.moc"
