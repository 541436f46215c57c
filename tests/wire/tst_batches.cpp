// Text batches over the front: read whole before anything runs, a megabyte of them in the
// shapes that cost a reader the most, and long batches whose answers leave as they are written.
#include "support/frontcase.h"

using namespace frontcase;
using db::DataType;

class TestBatches : public FrontCase {
    Q_OBJECT

private slots:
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

    // The answers of a long batch of statements the server answers itself leave a few
    // packets at a time as they are written, as a call's rows do: the whole reply comes, and
    // its link held no more than 16 packets of it at once, whatever another link held just
    // before.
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
        constexpr qint64 kMostHeld = 16 * 4096;
        // Another link, still open, took a reply of one row wider than that: a row is held
        // whole.
        TdsClient wide;
        QVERIFY(connected(wide));
        const TdsReply row = wide.rpc(QStringLiteral("wirewide"), {tdsInt(QStringLiteral("@n"), 100000)});
        QVERIFY(!row.lost);
        QVERIFY(row.errors.empty());
        QVERIFY2(heldBy(wide.raw()) > kMostHeld, qPrintable(QStringLiteral("%1 bytes held at once").arg(heldBy(wide.raw()))));

        const int count = int(kLongestBatch / 2 / statement.size());
        TdsClient c;
        QVERIFY(connected(c));
        const TdsReply r = c.batch(statement.repeated(count));
        QVERIFY(!r.lost);
        QVERIFY(r.errors.empty());
        QCOMPARE(int(r.sets.size()), sets * count);
        QCOMPARE(int(r.dones.size()), count + 1);
        QCOMPARE(r.dones.back(), quint16(0));
        // This link's own figure: it held some of its reply, and never much.
        const qint64 held = heldBy(c.raw());
        QVERIFY2(held > 0 && held <= kMostHeld, qPrintable(QStringLiteral("%1 bytes held at once").arg(held)));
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
                              "Parameter 1 (\"@t%1\"): the name is not valid UTF-16 (it holds a lone surrogate).").arg(replaced);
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
};

QTEST_GUILESS_MAIN(TestBatches)
#include "tst_batches.moc"
