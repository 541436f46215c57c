// The reader of text batches on its own: the statements it takes from a text and the error
// that names where a text stops being them, its cost (one pass, whatever the text holds,
// counted in the characters it looks at), and its stop when told.
#include "server/statements.h"
#include "support/costlybatches.h"

#include <QtTest>

#include <atomic>

using server::Batch;
using server::Statement;

namespace {

// What a batch gave, as one line: the error's number and text, or each statement's kind,
// name and first word.
QString outcome(const Batch& batch)
{
    if (batch.stopped) return QStringLiteral("stopped");
    if (batch.error) return QStringLiteral("%1 %2").arg(batch.error->number).arg(batch.error->text);
    static const char* const kinds[] = {"textsize", "spid", "one", "use", "now", "call", "option", "begin", "commit", "rollback", "trancount"};
    QStringList out;
    for (size_t i = 0; i < batch.size(); ++i) {
        const Statement s = batch.build(i);
        QString line = QStringLiteral("%1 <%2> (%3)").arg(QLatin1String(kinds[s.kind]), s.name, s.token);
        if (s.kind == Statement::Option) line += s.on ? QStringLiteral(" on") : QStringLiteral(" off");
        out << line;
    }
    return out.join(QStringLiteral("; "));
}

QString near(const QString& token) { return QStringLiteral("102 Incorrect syntax near '%1'.").arg(token); }

} // namespace

class TestStatements : public QObject {
    Q_OBJECT
private slots:
    void readsTheStatementsItAnswers_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("outcome");
        QTest::newRow("a driver's set-up") << QStringLiteral("SET TEXTSIZE 2147483647 SELECT @@SPID;SELECT 1;")
                                           << QStringLiteral("textsize <> (SET); spid <> (SELECT); one <> (SELECT)");
        QTest::newRow("a text size below zero") << QStringLiteral("set textsize -1") << QStringLiteral("textsize <> (set)");
        QTest::newRow("session options on and off, named in capitals")
            << QStringLiteral("SET ARITHABORT ON;set nocount off;SET Ansi_Nulls OFF")
            << QStringLiteral("option <ARITHABORT> (SET) on; option <NOCOUNT> (set) off; option <ANSI_NULLS> (SET) off");
        QTest::newRow("an option the reader does not know") << QStringLiteral("SET XACT_ABORT ON") << near(QStringLiteral("XACT_ABORT"));
        QTest::newRow("an option without ON or OFF") << QStringLiteral("SET NOCOUNT 1") << near(QStringLiteral("1"));
        QTest::newRow("an option at the end") << QStringLiteral("SET ANSI_PADDING") << near(QStringLiteral("ANSI_PADDING"));
        QTest::newRow("a transaction in each form")
            << QStringLiteral("BEGIN TRAN COMMIT TRAN begin transaction rollback; BEGIN TRAN ROLLBACK TRANSACTION BEGIN TRAN COMMIT")
            << QStringLiteral("begin <> (BEGIN); commit <> (COMMIT); begin <> (begin); rollback <> (rollback); begin <> (BEGIN); "
                              "rollback <> (ROLLBACK); begin <> (BEGIN); commit <> (COMMIT)");
        QTest::newRow("BEGIN without TRAN") << QStringLiteral("BEGIN; COMMIT") << near(QStringLiteral(";"));
        QTest::newRow("a named transaction") << QStringLiteral("BEGIN TRAN t") << near(QStringLiteral("t"));
        QTest::newRow("a commit, then a call") << QStringLiteral("COMMIT wiremark") << near(QStringLiteral("wiremark"));
        QTest::newRow("words in any case") << QStringLiteral("sElEcT @@sPiD") << QStringLiteral("spid <> (sElEcT)");
        QTest::newRow("the transaction count") << QStringLiteral("BEGIN TRAN select @@TranCount")
                                               << QStringLiteral("begin <> (BEGIN); trancount <> (select)");
        QTest::newRow("a count that is no variable") << QStringLiteral("SELECT @@TRANCOUNTS") << near(QStringLiteral("@@TRANCOUNTS"));
        QTest::newRow("the clock, spaced out") << QStringLiteral("SELECT GETDATE ( ) AS Now")
                                               << QStringLiteral("now <Now> (SELECT)");
        QTest::newRow("the clock named in brackets") << QStringLiteral("select getdate() as [x]") << near(QStringLiteral("[x]"));
        QTest::newRow("a bare call, then a call") << QStringLiteral("wiremark; exec wiremark")
                                                  << QStringLiteral("call <wiremark> (wiremark); call <wiremark> (exec)");
        QTest::newRow("a call by EXECUTE") << QStringLiteral("EXECUTE _w1") << QStringLiteral("call <_w1> (EXECUTE)");
        QTest::newRow("a bare name second") << QStringLiteral("SELECT 1 wiremark") << near(QStringLiteral("wiremark"));
        QTest::newRow("a name that begins with a digit") << QStringLiteral("EXEC 1abc") << near(QStringLiteral("1abc"));
        QTest::newRow("a dotted name") << QStringLiteral("EXEC dbo.wiremark") << near(QStringLiteral("dbo.wiremark"));
        QTest::newRow("a database by name") << QStringLiteral("USE $a#@") << QStringLiteral("use <$a#@> (USE)");
        QTest::newRow("a database in brackets, a doubled bracket in it") << QStringLiteral("USE [a]]b]")
                                                                      << QStringLiteral("use <a]b> (USE)");
        QTest::newRow("a database in brackets ending in a doubled bracket") << QStringLiteral("use [x]]]")
                                                                         << QStringLiteral("use <x]> (use)");
        QTest::newRow("a database in brackets across lines") << QStringLiteral("USE [a\nb];")
                                                             << QStringLiteral("use <a\nb> (USE)");
        QTest::newRow("a doubled bracket at the end") << QStringLiteral("USE [a]]") << near(QStringLiteral("]"));
        QTest::newRow("a bracket left open") << QStringLiteral("USE [plexa") << near(QStringLiteral("["));
        QTest::newRow("a bracket left open after one closed") << QStringLiteral("USE [a] [b") << near(QStringLiteral("["));
        QTest::newRow("two brackets left open, a doubled one after them")
            << QStringLiteral("USE [a [b]] c") << near(QStringLiteral("]"));
        QTest::newRow("empty brackets") << QStringLiteral("USE []") << near(QStringLiteral("[]"));
        QTest::newRow("a dotted database") << QStringLiteral("USE a.b") << near(QStringLiteral("a.b"));
        QTest::newRow("blanks of every kind") << QStringLiteral("\t\n\v\f\r SELECT\t1\r\n") << QStringLiteral("one <> (SELECT)");
        QTest::newRow("a blank beyond ASCII is a sign of its own") << QStringLiteral("SELECT\u00A01")
                                                                   << near(QStringLiteral("\u00A0"));
        QTest::newRow("a character beyond the first plane") << QStringLiteral("SELECT 1 \U0001F600x")
                                                            << near(QStringLiteral("\U0001F600"));
        QTest::newRow("a quoted text") << QStringLiteral("SELECT 'a b' c") << near(QStringLiteral("'a b'"));
        QTest::newRow("a quoted text left open") << QStringLiteral("SELECT 'a b") << near(QStringLiteral("'a b"));
        QTest::newRow("an error at the end names the last word") << QStringLiteral("SET TEXTSIZE  ")
                                                                 << near(QStringLiteral("TEXTSIZE"));
        QTest::newRow("a long word is named by its first 128 characters")
            << QStringLiteral("SELECT ") + QString(200, QLatin1Char('b')) << near(QString(128, QLatin1Char('b')));
        const QString pair = QStringLiteral("\U0001F600");
        QTest::newRow("a long word is named before a pair its 128th character would split")
            << QStringLiteral("SELECT 1 [") + QString(126, QLatin1Char('a')) + pair + QStringLiteral("b]")
            << near(QStringLiteral("[") + QString(126, QLatin1Char('a')));
        const QString name128(128, QLatin1Char('n')), name129(129, QLatin1Char('n'));
        const QString tooLong = QStringLiteral("103 The identifier that starts with '%1' is too long. Maximum length is 128.");
        QTest::newRow("a database of 128 characters") << QStringLiteral("USE ") + name128
                                                      << QStringLiteral("use <%1> (USE)").arg(name128);
        QTest::newRow("a database of 129 characters") << QStringLiteral("SELECT 1; USE ") + name129 << tooLong.arg(name128);
        QTest::newRow("a database of 129 characters in brackets, a pair across its 128th")
            << QStringLiteral("USE [") + QString(127, QLatin1Char('n')) + pair + QStringLiteral("]")
            << tooLong.arg(QString(127, QLatin1Char('n')));
        QTest::newRow("a call of 128 characters") << QStringLiteral("EXEC ") + name128
                                                  << QStringLiteral("call <%1> (EXEC)").arg(name128);
        QTest::newRow("a call of 129 characters") << QStringLiteral("EXEC ") + name129 << tooLong.arg(name128);
        QTest::newRow("a bare call of 129 characters") << name129 << tooLong.arg(name128);
        QTest::newRow("the clock as a column of 129 characters") << QStringLiteral("select getdate() as ") + name129
                                                                  << tooLong.arg(name128);
        QTest::newRow("nothing but blanks") << QStringLiteral(" \n ") << QString();
        QTest::newRow("a lone surrogate")
            << QStringLiteral("SELECT 1") + QChar(0xD800)
            << QStringLiteral("102 Incorrect syntax: the text of the batch is not valid UTF-16 (it holds a lone surrogate).");
    }
    void readsTheStatementsItAnswers()
    {
        QFETCH(QString, text);
        QFETCH(QString, outcome);
        QCOMPARE(::outcome(server::readBatch(text)), outcome);
    }

    // Each costly shape is read looking at each character a few times at most, and answered
    // with the error of its first wrong token: at a megabyte, and first at a length where a
    // reader that goes back over the text would still end in a moment.
    void readsACostlyTextInOnePass_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        for (const qsizetype chars : {qsizetype(20000), testenv::kLongestBatch})
            for (const testenv::CostlyBatch& b : testenv::costlyBatches(chars))
                QTest::addRow("%s, %lld characters", b.name, qint64(chars)) << b.text << b.error;
    }
    void readsACostlyTextInOnePass()
    {
        QFETCH(QString, text);
        QFETCH(QString, error);
        const Batch batch = server::readBatch(text);
        QCOMPARE(outcome(batch), QStringLiteral("102 ") + error);
        QVERIFY2(batch.visited <= 3 * text.size() + 16,
                 qPrintable(QStringLiteral("%1 characters looked at in a text of %2").arg(batch.visited).arg(text.size())));
    }

    // Told to stop, the reader stops within a few thousand characters, whatever the text, and
    // gives nothing of it to run (the costly shapes it reads to their end).
    void stopsWhenTold_data()
    {
        QTest::addColumn<QString>("text");
        for (const testenv::CostlyBatch& b : testenv::costlyBatches())
            if (server::readBatch(b.text).visited > 8192) QTest::newRow(b.name) << b.text;
    }
    void stopsWhenTold()
    {
        QFETCH(QString, text);
        const std::atomic<bool> stop{true};
        const Batch batch = server::readBatch(text, &stop);
        QCOMPARE(outcome(batch), QStringLiteral("stopped"));
        QVERIFY(batch.empty());
        QVERIFY(!batch.error);
        QVERIFY2(batch.visited <= 4096, qPrintable(QString::number(batch.visited)));
    }
};

QTEST_GUILESS_MAIN(TestStatements)
#include "tst_statements.moc"
