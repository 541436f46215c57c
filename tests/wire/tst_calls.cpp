// Procedure calls over the front: every call of a message runs, texts that are not UTF-16 and
// names too long for their tokens are refused, and the link serves on.
#include "support/frontcase.h"

using namespace frontcase;
using db::DataType;

class TestCalls : public FrontCase {
    Q_OBJECT

private slots:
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
};

QTEST_GUILESS_MAIN(TestCalls)
#include "tst_calls.moc"
