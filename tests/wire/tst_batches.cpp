// Text batches over the front: read whole before anything runs, a megabyte of them in the
// shapes that cost a reader the most, long batches whose answers leave as they are written, and
// the session options and transactions a client sends as text.
#include "support/frontcase.h"

#include <QScopeGuard>

using namespace frontcase;
using db::DataType;

namespace {
// The types of a reply's ENVCHANGEs, in order.
QList<int> types(const TdsReply& r) { return QList<int>(r.envChanges.begin(), r.envChanges.end()); }
} // namespace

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
        QTest::newRow("a word that names no procedure") << QStringLiteral("SAVE") << 0 << 0 << 2812
                                                        << QStringLiteral("Could not find stored procedure 'SAVE'.") << QByteArray();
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

    // The session options a client sets at connect are taken at the value the server behaves
    // by (ON), each answered by a DONE; set OFF, one is refused aloud and the batch stops there,
    // and an option the server does not know is a syntax error that runs nothing.
    void sessionOptionsAreTakenOrRefusedAloud_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("marks");  // the marks the calls wrote
        QTest::addColumn<int>("error");
        QTest::addColumn<QString>("text");
        const QString connect = QStringLiteral(
            "SET ARITHABORT ON;SET CONCAT_NULL_YIELDS_NULL ON;SET ANSI_NULLS ON;SET ANSI_NULL_DFLT_ON ON;SET ANSI_PADDING ON;"
            "SET ANSI_WARNINGS ON;SET ANSI_NULL_DFLT_ON ON;SET CURSOR_CLOSE_ON_COMMIT ON;SET QUOTED_IDENTIFIER ON;"
            "SET TEXTSIZE 2147483647;");
        QTest::newRow("a client's set-up at connect, then a call") << connect + QStringLiteral("EXEC wiremark") << 1 << 0 << QString();
        QTest::newRow("in lower case") << QStringLiteral("set quoted_identifier on exec wiremark") << 1 << 0 << QString();
        const QString refused = QStringLiteral("SET %1 OFF is not supported: this server always runs with %1 ON.");
        for (const char* option : {"ANSI_NULLS", "ANSI_NULL_DFLT_ON", "ANSI_PADDING", "ANSI_WARNINGS", "ARITHABORT",
                                   "CONCAT_NULL_YIELDS_NULL", "CURSOR_CLOSE_ON_COMMIT", "QUOTED_IDENTIFIER"})
            QTest::addRow("%s off, before a call", option)
                << QStringLiteral("SET %1 OFF; EXEC wiremark").arg(QLatin1String(option)) << 0 << 1934 << refused.arg(QLatin1String(option));
        QTest::newRow("an option off after a call") << QStringLiteral("EXEC wiremark; set ansi_padding off; EXEC wiremark") << 1
                                                    << 1934 << refused.arg(QStringLiteral("ANSI_PADDING"));
        QTest::newRow("an option the server does not know") << QStringLiteral("EXEC wiremark; SET XACT_ABORT ON") << 0 << 102
                                                            << QStringLiteral("Incorrect syntax near 'XACT_ABORT'.");
        QTest::newRow("an option without its value") << QStringLiteral("SET NOCOUNT 1") << 0 << 102
                                                     << QStringLiteral("Incorrect syntax near '1'.");
    }
    void sessionOptionsAreTakenOrRefusedAloud()
    {
        QFETCH(QString, sql);
        QFETCH(int, marks);
        QFETCH(int, error);
        QFETCH(QString, text);
        TdsClient c;
        QVERIFY(connected(c));
        const int before = ::marks(*server_);
        const TdsReply r = c.batch(sql);
        QVERIFY2(!r.lost, qPrintable(r.malformed));
        QCOMPARE(::marks(*server_) - before, marks);
        if (error == 0) {
            QVERIFY(r.errors.empty());
            for (quint16 done : r.dones) QCOMPARE(done & server::tds::kDoneError, 0);
        } else {
            QCOMPARE(int(r.errors.size()), 1);
            QCOMPARE(r.errors.front().first, error);
            QCOMPARE(r.errors.front().second, text);
            QCOMPARE(r.dones.back(), quint16(server::tds::kDoneError));
        }
        QVERIFY(serves(c.raw()));
    }

    // SET NOCOUNT ON drops the row counts from the DONEs of the link's result sets, of
    // batches and of calls alike, until SET NOCOUNT OFF brings them back.
    void noCountDropsTheRowCounts()
    {
        TdsClient c;
        QVERIFY(connected(c));
        // A result set's DONE: its count bit and its count of rows.
        auto counts = [](const TdsReply& r) {
            QList<QPair<bool, quint64>> out;
            for (size_t i = 0; i < r.dones.size(); ++i)
                if (r.doneTokens[i] != server::tds::kDoneProc && (r.dones[i] & server::tds::kDoneMore)) out << qMakePair(bool(r.dones[i] & server::tds::kDoneCount), r.doneRows[i]);
            return out;
        };
        using Counts = QList<QPair<bool, quint64>>;
        QCOMPARE(counts(c.rpc(QStringLiteral("wirerows"), {tdsInt(QStringLiteral("@n"), 3)})), (Counts{{true, 3}}));
        const TdsReply off = c.batch(QStringLiteral("SET NOCOUNT ON; SELECT 1"));
        QVERIFY(off.errors.empty());
        QCOMPARE(off.sets.size(), size_t(1));
        QCOMPARE(counts(off), (Counts{{false, 0}, {false, 0}}));
        const TdsReply call = c.rpc(QStringLiteral("wirerows"), {tdsInt(QStringLiteral("@n"), 4)});
        QCOMPARE(call.sets.size(), size_t(1));
        QCOMPARE(call.sets[0].rows.size(), size_t(4));
        QCOMPARE(counts(call), (Counts{{false, 0}}));
        QCOMPARE(counts(c.batch(QStringLiteral("SELECT @@SPID"))), (Counts{{false, 0}}));
        const TdsReply on = c.batch(QStringLiteral("SET NOCOUNT OFF; SELECT 1"));
        QCOMPARE(counts(on), (Counts{{false, 0}, {true, 1}}));
        QCOMPARE(counts(c.rpc(QStringLiteral("wirerows"), {tdsInt(QStringLiteral("@n"), 5)})), (Counts{{true, 5}}));
        // Another link keeps its own setting.
        TdsClient other;
        QVERIFY(connected(other));
        QVERIFY(c.batch(QStringLiteral("SET NOCOUNT ON")).errors.empty());
        QCOMPARE(counts(other.batch(QStringLiteral("SELECT 1"))), (Counts{{true, 1}}));
    }

    // BEGIN, COMMIT and ROLLBACK TRAN[SACTION] in a batch are the transaction requests' own
    // transaction: begun with an ENVCHANGE of its descriptor, ended with one that names it; its
    // write holds the lock, so another link's write waits for the end, and a rolled-back write
    // is not stored.
    void transactionsInABatchHoldTheirWrites_data()
    {
        QTest::addColumn<QString>("begin");
        QTest::addColumn<QString>("end");
        QTest::addColumn<bool>("commit");
        QTest::newRow("BEGIN TRAN, COMMIT TRAN") << QStringLiteral("BEGIN TRAN") << QStringLiteral("COMMIT TRAN") << true;
        QTest::newRow("BEGIN TRAN, ROLLBACK TRAN") << QStringLiteral("BEGIN TRAN") << QStringLiteral("ROLLBACK TRAN") << false;
        QTest::newRow("begin transaction, commit") << QStringLiteral("begin transaction;") << QStringLiteral("commit") << true;
        QTest::newRow("BEGIN TRANSACTION, ROLLBACK") << QStringLiteral("BEGIN TRANSACTION") << QStringLiteral("ROLLBACK;") << false;
        QTest::newRow("BEGIN TRAN, COMMIT TRANSACTION") << QStringLiteral("BEGIN TRAN") << QStringLiteral("COMMIT TRANSACTION") << true;
        QTest::newRow("BEGIN TRAN, ROLLBACK TRANSACTION") << QStringLiteral("BEGIN TRAN") << QStringLiteral("ROLLBACK TRANSACTION") << false;
        QTest::newRow("a transaction request, COMMIT TRAN") << QString() << QStringLiteral("COMMIT TRAN") << true;
        QTest::newRow("BEGIN TRAN, a rollback request") << QStringLiteral("BEGIN TRAN") << QString() << false;
    }
    void transactionsInABatchHoldTheirWrites()
    {
        QFETCH(QString, begin);
        QFETCH(QString, end);
        QFETCH(bool, commit);
        TdsClient a, b;
        QVERIFY(connected(a));
        QVERIFY(connected(b));
        const int before = ::marks(*server_);
        const TdsReply begun = begin.isEmpty() ? a.transaction(5) : a.batch(begin);
        QVERIFY(begun.errors.empty());
        QCOMPARE(types(begun), QList<int>{8});
        QCOMPARE(begun.transaction.size(), 8);
        QVERIFY(a.batch(QStringLiteral("EXEC wiremark")).errors.empty());
        // The other link's write waits for the lock the transaction holds.
        QVERIFY(b.raw().sendMessage(kTdsBatch, batchPayload(QStringLiteral("EXEC wiremark"))));
        QTRY_VERIFY(server_->clientsWaitToWrite());
        const TdsReply ended = end.isEmpty() ? a.transaction(8) : a.batch(end);
        QVERIFY(ended.errors.empty());
        QCOMPARE(types(ended), QList<int>{commit ? 9 : 10});
        QCOMPARE(ended.ended, begun.transaction);
        const TdsReply waited = b.read(kReplyWait);
        QVERIFY(!waited.lost);
        QVERIFY(waited.errors.empty());
        QCOMPARE(::marks(*server_), before + (commit ? 2 : 1));
        QVERIFY(serves(a.raw()));
    }

    // A whole transaction in one batch, and the ends of one there is not.
    void aTransactionInOneBatch_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<int>("marks");
        QTest::addColumn<QList<int>>("envChanges");
        QTest::addColumn<int>("error");
        QTest::newRow("written and committed") << QStringLiteral("BEGIN TRAN EXEC wiremark EXEC wiremark COMMIT TRAN") << 2
                                               << QList<int>{8, 9} << 0;
        QTest::newRow("written and rolled back") << QStringLiteral("BEGIN TRAN; EXEC wiremark; ROLLBACK TRAN") << 0
                                                 << QList<int>{8, 10} << 0;
        QTest::newRow("rolled back, then written") << QStringLiteral("BEGIN TRAN EXEC wiremark ROLLBACK EXEC wiremark") << 1
                                                   << QList<int>{8, 10} << 0;
        QTest::newRow("a commit with none begun") << QStringLiteral("COMMIT TRAN; EXEC wiremark") << 0 << QList<int>{}
                                                  << 3902;
        QTest::newRow("a rollback with none begun") << QStringLiteral("ROLLBACK") << 0 << QList<int>{} << 3903;
        QTest::newRow("BEGIN alone") << QStringLiteral("EXEC wiremark; BEGIN") << 0 << QList<int>{} << 102;
        QTest::newRow("a named transaction") << QStringLiteral("BEGIN TRAN t EXEC wiremark COMMIT TRAN t") << 0 << QList<int>{} << 102;
    }
    void aTransactionInOneBatch()
    {
        QFETCH(QString, sql);
        QFETCH(int, marks);
        QFETCH(QList<int>, envChanges);
        QFETCH(int, error);
        TdsClient c;
        QVERIFY(connected(c));
        const int before = ::marks(*server_);
        const TdsReply r = c.batch(sql);
        QVERIFY2(!r.lost, qPrintable(r.malformed));
        QCOMPARE(r.errorNumber(), error);
        QCOMPARE(types(r), envChanges);
        QCOMPARE(::marks(*server_) - before, marks);
        QVERIFY(serves(c.raw()));
    }

    // Statements that name procedures, databases or columns of equal length are each answered
    // by their own name, in one batch and in batches one after the other on one link: the
    // second call runs its own procedure, the second USE looks up its own database, the
    // second clock is its own column.
    void eachStatementIsAnsweredByItsOwnName_data()
    {
        QTest::addColumn<QStringList>("statements");
        QTest::addColumn<int>("marks");
        QTest::addColumn<QList<int>>("errors");
        QTest::addColumn<QStringList>("databases");  // the database each change of database names
        QTest::addColumn<QStringList>("columns");    // the name of each result set's column
        const QString catalog = QString::fromLatin1(server::demo::kCatalog);
        QTest::newRow("two procedures") << QStringList{QStringLiteral("exec wiremark"), QStringLiteral("exec wirefail")} << 1
                                        << QList<int>{50000} << QStringList{} << QStringList{};
        QTest::newRow("two bare procedures") << QStringList{QStringLiteral("wiremark"), QStringLiteral("exec wirenone")} << 1
                                             << QList<int>{2812} << QStringList{} << QStringList{};
        QTest::newRow("two databases") << QStringList{QStringLiteral("USE ") + catalog, QStringLiteral("USE ") + catalog.left(catalog.size() - 1) + QLatin1Char('9')}
                                       << 0 << QList<int>{911} << QStringList{catalog} << QStringList{};
        QTest::newRow("two columns") << QStringList{QStringLiteral("select getdate() as desde"), QStringLiteral("select getdate() as hasta")}
                                     << 0 << QList<int>{} << QStringList{} << QStringList{QStringLiteral("desde"), QStringLiteral("hasta")};
    }
    void eachStatementIsAnsweredByItsOwnName()
    {
        QFETCH(QStringList, statements);
        QFETCH(int, marks);
        QFETCH(QList<int>, errors);
        QFETCH(QStringList, databases);
        QFETCH(QStringList, columns);
        TdsClient c;
        QVERIFY(connected(c));
        for (const bool together : {true, false}) {
            const int before = ::marks(*server_);
            std::vector<TdsReply> replies;
            if (together)
                replies.push_back(c.batch(statements.join(QStringLiteral("; "))));
            else
                for (const QString& statement : statements) replies.push_back(c.batch(statement));
            QList<int> gotErrors;
            QStringList gotDatabases, gotColumns;
            for (const TdsReply& r : replies) {
                QVERIFY2(!r.lost, qPrintable(r.malformed));
                for (const auto& e : r.errors) gotErrors << e.first;
                for (const auto& d : r.databases) gotDatabases << d.first;
                for (const auto& set : r.sets) gotColumns << set.names;
            }
            const char* form = together ? "in one batch" : "in a batch each";
            QVERIFY2(gotErrors == errors, form);
            QVERIFY2(gotDatabases == databases, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(form), gotDatabases.join(u' '))));
            QVERIFY2(gotColumns == columns, qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(form), gotColumns.join(u' '))));
            QVERIFY2(::marks(*server_) - before == marks, form);
        }
        QVERIFY(serves(c.raw()));
    }

    // A USE reads the database it names and ends that read at once: afterwards another
    // link's write takes the lock without waiting (no wait is allowed here), and the link
    // that changed database sees that write and writes after it without waiting either.
    void aChangeOfDatabaseKeepsNoReadOpen()
    {
        const int lockWait = server_->lockTimeout();
        server_->setLockTimeout(0);
        const auto restore = qScopeGuard([&] { server_->setLockTimeout(lockWait); });
        TdsClient used, other;
        QVERIFY(connected(used));
        QVERIFY(connected(other));
        const int before = ::marks(*server_);
        const TdsReply changed = used.batch(QStringLiteral("USE master"));
        QVERIFY2(changed.errors.empty() && changed.databases.size() == 1, qPrintable(changed.describe()));
        const TdsReply written = other.batch(QStringLiteral("exec wiremark"));
        QVERIFY2(written.errors.empty(), qPrintable(written.describe()));
        const TdsReply after = used.batch(QStringLiteral("exec wiremark"));
        QVERIFY2(after.errors.empty(), qPrintable(after.describe()));
        QCOMPARE(::marks(*server_), before + 2);
        QVERIFY(serves(used.raw()));
    }

    // Transactions nest as @@TRANCOUNT counts them, in batches and transaction requests
    // alike: a BEGIN adds a level and only the outermost begins (ENVCHANGE 8); a COMMIT takes
    // one away and only the outermost commits (ENVCHANGE 9); a ROLLBACK undoes every level
    // (ENVCHANGE 10). Each step is a message: a batch, or a transaction request (@5 begin, @7
    // commit, @8 rollback, "+" to begin the next). Only what the outermost COMMIT committed is
    // stored.
    void nestedTransactionsCount_data()
    {
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<QList<int>>("envChanges");  // of all the steps' replies, in order
        QTest::addColumn<int>("error");              // of the last step
        QTest::addColumn<int>("count");              // @@TRANCOUNT after them
        QTest::addColumn<int>("stored");             // the marks committed
        QTest::newRow("an inner COMMIT keeps the outer open")
            << QStringList{"BEGIN TRAN EXEC wiremark", "BEGIN TRAN EXEC wiremark COMMIT TRAN"} << QList<int>{8} << 0 << 1 << 0;
        QTest::newRow("the outermost COMMIT commits")
            << QStringList{"BEGIN TRAN", "BEGIN TRAN EXEC wiremark COMMIT TRAN", "COMMIT TRAN"} << QList<int>{8, 9} << 0 << 0 << 1;
        QTest::newRow("a ROLLBACK undoes every level")
            << QStringList{"BEGIN TRAN EXEC wiremark BEGIN TRAN BEGIN TRAN EXEC wiremark", "ROLLBACK TRAN", "COMMIT TRAN"}
            << QList<int>{8, 10} << 3902 << 0 << 0;
        QTest::newRow("a COMMIT too many") << QStringList{"BEGIN TRAN BEGIN TRAN EXEC wiremark COMMIT COMMIT COMMIT"}
                                           << QList<int>{8, 9} << 3902 << 0 << 1;
        QTest::newRow("requests nest as statements")
            << QStringList{"@5", "@5", "EXEC wiremark", "@7"} << QList<int>{8} << 0 << 1 << 0;
        QTest::newRow("a request commits the outermost") << QStringList{"@5", "BEGIN TRAN EXEC wiremark", "@7", "@7"}
                                                         << QList<int>{8, 9} << 0 << 0 << 1;
        QTest::newRow("a request rolls back every level")
            << QStringList{"@5", "@5", "EXEC wiremark", "@8", "@8"} << QList<int>{8, 10} << 3903 << 0 << 0;
        QTest::newRow("an inner commit that begins again")
            << QStringList{"@5", "@5", "EXEC wiremark", "@7+"} << QList<int>{8} << 0 << 2 << 0;
        QTest::newRow("the outermost commit that begins again")
            << QStringList{"@5", "EXEC wiremark", "@7+", "EXEC wiremark"} << QList<int>{8, 9, 8} << 0 << 1 << 1;
        QTest::newRow("a rollback that begins again")
            << QStringList{"@5", "@5", "EXEC wiremark", "@8+", "EXEC wiremark COMMIT TRAN"} << QList<int>{8, 10, 8, 9} << 0 << 0 << 1;
    }
    void nestedTransactionsCount()
    {
        QFETCH(QStringList, steps);
        QFETCH(QList<int>, envChanges);
        QFETCH(int, error);
        QFETCH(int, count);
        QFETCH(int, stored);
        TdsClient c;
        QVERIFY(connected(c));
        const int before = ::marks(*server_);
        QList<int> told;
        TdsReply last;
        for (qsizetype i = 0; i < steps.size(); ++i) {
            const QString& step = steps[i];
            if (step.startsWith(u'@')) {
                const quint16 request = quint16(step.mid(1, 1).toInt());
                last = c.transaction(request, QString(), step.endsWith(u'+'));
            } else {
                last = c.batch(step);
            }
            QVERIFY2(!last.lost, qPrintable(step + QLatin1Char(' ') + last.malformed));
            if (i + 1 < steps.size()) QVERIFY2(last.errors.empty(), qPrintable(step));
            told += types(last);
        }
        QCOMPARE(last.errorNumber(), error);
        QCOMPARE(told, envChanges);
        const TdsReply counted = c.batch(QStringLiteral("SELECT @@TRANCOUNT"));
        QVERIFY(counted.errors.empty() && counted.sets.size() == 1 && counted.sets[0].rows.size() == 1);
        QCOMPARE(counted.sets[0].rows[0][0].toInt(), count);
        // What is still open is undone; what was committed stays.
        if (count > 0) QCOMPARE(types(c.batch(QStringLiteral("ROLLBACK TRAN"))), QList<int>{10});
        QCOMPARE(::marks(*server_) - before, stored);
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

    // A link keeps the memory of its requests for the next ones: each request is answered,
    // whole and byte for byte, as on a link of its own, whatever came before it on the link
    // (long requests then short ones, batches and calls in turn, replies with rows and
    // without, errors), nothing of an earlier request or reply left in it.
    void eachRequestIsAnsweredAsOnALinkOfItsOwn_data()
    {
        QTest::addColumn<bool>("reversed");
        QTest::newRow("in order") << false;
        QTest::newRow("in reverse order") << true;
    }
    void eachRequestIsAnsweredAsOnALinkOfItsOwn()
    {
        QFETCH(bool, reversed);
        struct Request {
            const char* name;
            quint8 type;
            QByteArray payload;
        };
        QByteArray echoes = rpcPayload(QStringLiteral("wireecho"), intParameter(QStringLiteral("@a"), 0));
        for (int i = 1; i < 3000; ++i) echoes += '\xFF' + callWith(QStringLiteral("wireecho"), intParameter(QStringLiteral("@a"), i));
        std::vector<Request> requests{
            {"a long batch of probes", kTdsBatch, batchPayload(QStringLiteral("select 1;").repeated(20000))},
            {"a call in a batch", kTdsBatch, batchPayload(QStringLiteral("exec wiremark"))},
            {"a call answering rows", kTdsRpc, rpcPayload(QStringLiteral("wirerows"), intParameter(QStringLiteral("@n"), 300))},
            {"a call answering none", kTdsRpc, rpcPayload(QStringLiteral("wireecho"), intParameter(QStringLiteral("@a"), 5))},
            {"a long message of calls", kTdsRpc, echoes},
            {"a short batch refused", kTdsBatch, batchPayload(QStringLiteral("SELECT 2"))},
            {"a long batch of changes of database", kTdsBatch, batchPayload(QStringLiteral("use master; use PLEXA01;").repeated(4000))},
            {"the probe", kTdsBatch, batchPayload(QStringLiteral("SELECT 1"))},
            {"a call that fails", kTdsRpc, rpcPayload(QStringLiteral("wirefail"))},
            {"a long call answering rows", kTdsRpc, rpcPayload(QStringLiteral("wirerows"), intParameter(QStringLiteral("@n"), 5000))},
            {"a driver's set-up", kTdsBatch, batchPayload(QStringLiteral("SET TEXTSIZE 2147483647 SELECT 1"))},
        };
        if (reversed) std::reverse(requests.begin(), requests.end());
        // Each reply on a link of its own, in the database the changes of database name (so
        // each tells the same database left).
        const QString database = QString::fromLatin1(server::demo::kCatalog);
        std::vector<QByteArray> alone;
        for (const Request& r : requests) {
            RawTds own(port());
            QVERIFY(own.logIn(kLogin, kPassword, database));
            QByteArray reply;
            QVERIFY2(own.sendMessage(r.type, r.payload) && own.readMessage(reply, kReplyWait), r.name);
            QVERIFY2(parseTdsReply(reply).malformed.isEmpty(), r.name);
            alone.push_back(reply);
        }
        // Then all on one link, twice.
        RawTds c(port());
        QVERIFY(c.logIn(kLogin, kPassword, database));
        for (int round = 0; round < 2; ++round)
            for (size_t i = 0; i < requests.size(); ++i) {
                QByteArray reply;
                QVERIFY2(c.sendMessage(requests[i].type, requests[i].payload) && c.readMessage(reply, kReplyWait),
                         requests[i].name);
                qsizetype differs = 0;
                while (differs < qMin(reply.size(), alone[i].size()) && reply[differs] == alone[i][differs]) ++differs;
                QVERIFY2(reply == alone[i], qPrintable(QStringLiteral("%1: %2 bytes against %3 alone, the first that differs at %4")
                                                           .arg(QLatin1String(requests[i].name))
                                                           .arg(reply.size())
                                                           .arg(alone[i].size())
                                                           .arg(differs)));
            }
    }

    // What a link keeps for its requests it keeps while it works, and lets go once it has had
    // no message for its idle time; it then serves the next request as before. The idle link
    // gets nothing meanwhile, and its idle time is longer than the link waits between looks at
    // a reply its client has not acknowledged (a second at most): only the idle time's own
    // wake-up lets go.
    void anIdleLinkLetsGoOfWhatItKeeps_data()
    {
        QTest::addColumn<int>("idleMs");
        QTest::addColumn<bool>("letGo");
        QTest::newRow("a link at work") << 600000 << false;
        QTest::newRow("an idle link") << 2000 << true;
    }
    void anIdleLinkLetsGoOfWhatItKeeps()
    {
        QFETCH(int, idleMs);
        QFETCH(bool, letGo);
        front_->setIdleRelease(std::chrono::milliseconds(idleMs));
        front_->setKeptCounted(true);
        const QByteArray batch = batchPayload(QStringLiteral("select 1;").repeated(20000));
        RawTds c(port());
        QVERIFY(c.logIn(kLogin, kPassword));
        QByteArray first, second;
        QVERIFY(c.sendMessage(kTdsBatch, batch) && c.readMessage(first, kReplyWait));
        const quint16 clientPort = portOf(c.fd(), false);
        if (letGo)
            QVERIFY2(within(kReplyWait, [&] { return front_->kept(clientPort) == 0; }),
                     qPrintable(QStringLiteral("%1 bytes kept").arg(front_->kept(clientPort))));
        else
            QVERIFY2(within(kReplyWait, [&] { return front_->kept(clientPort) >= batch.size(); }),
                     qPrintable(QStringLiteral("%1 bytes kept").arg(front_->kept(clientPort))));
        QVERIFY(c.sendMessage(kTdsBatch, batch) && c.readMessage(second, kReplyWait));
        QCOMPARE(second, first);
    }

    // A message sent behind a long request, before its reply is read, is begun while the
    // request is served; a client may also pause within a message for longer than the link's
    // idle time. Either way the link, which keeps the long request's buffer for the next, lets
    // go of nothing of the message begun, and answers it whole, wherever it was cut.
    void aMessageSentInPartsIsAnsweredWhole_data()
    {
        QTest::addColumn<int>("sent");      // its bytes sent right behind the request
        QTest::addColumn<bool>("pausing");  // for longer than the idle time, before the rest
        QTest::newRow("part of its first packet") << 100 << false;
        QTest::newRow("its first packet") << 4096 << false;
        QTest::newRow("into its second packet's header") << 4096 + 3 << false;
        QTest::newRow("its first byte, then a pause") << 1 << true;
        QTest::newRow("its first packet, then a pause") << 4096 << true;
        QTest::newRow("into its second packet's header, then a pause") << 4096 + 3 << true;
    }
    void aMessageSentInPartsIsAnsweredWhole()
    {
        QFETCH(int, sent);
        QFETCH(bool, pausing);
        front_->setKeptCounted(true);
        if (pausing) front_->setIdleRelease(std::chrono::milliseconds(100));
        const QByteArray request = messagePackets(kTdsBatch, batchPayload(QStringLiteral("select 1;").repeated(20000)));
        const QByteArray message = messagePackets(kTdsBatch, batchPayload(QStringLiteral("select 1;").repeated(1000)));
        RawTds c(port());
        QVERIFY(c.logIn(kLogin, kPassword));
        QByteArray alone, first, inParts;
        QVERIFY(c.sendBytes(message) && c.readMessage(alone, kReplyWait));
        QVERIFY(c.sendBytes(request + message.left(sent)) && c.readMessage(first, kReplyWait));
        if (pausing) {
            // The pause lasts until a link served after this one's request has had its idle
            // time and let go of what it keeps.
            RawTds idle(port());
            QVERIFY(idle.logIn(kLogin, kPassword) && serves(idle));
            QVERIFY(within(kReplyWait, [&] { return front_->kept(portOf(idle.fd(), false)) == 0; }));
            QVERIFY2(front_->kept(portOf(c.fd(), false)) > 0, "the link let go of what it keeps while a message was begun");
        }
        QVERIFY(c.sendBytes(message.mid(sent)) && c.readMessage(inParts, kReplyWait));
        QCOMPARE(inParts, alone);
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
