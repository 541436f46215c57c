// The plexa-standin server as an operator starts it: its limit of links taken from the
// command line, a limit that is no number refused before it serves, and the demo's sales
// days, which it makes before it serves, made whole at its next start when it was killed
// while making them; a stop signal ends it promptly while it reads long batches.
#include "server/operations.h"
#include "server/server.h"
#include "support/costlybatches.h"
#include "support/rawtds.h"
#include "support/standin.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <vector>

using namespace testenv;

namespace {
// The demo's days of a stand-in started here: small, where their size does not matter.
constexpr int kDayPlays = 30000;
QProcessEnvironment daysOf(int plays)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PLEXA_DEMO_PLAYS"), QString::number(plays));
    return env;
}
} // namespace

class TestStandin : public QObject {
    Q_OBJECT
    QTemporaryDir dir_;

    QStringList arguments(quint16 port, const QString& maxLinks) const
    {
        return {QStringLiteral("--db"), dir_.filePath(QStringLiteral("standin.db")), QStringLiteral("--listen"),
                QStringLiteral("127.0.0.1:%1").arg(port), QStringLiteral("--max-links"), maxLinks};
    }

    // The arguments of a stand-in on the database file `db`, on a free port of loopback.
    static QStringList onFile(const QString& db)
    {
        return {QStringLiteral("--db"), db, QStringLiteral("--listen"), QStringLiteral("127.0.0.1:%1").arg(freePort())};
    }

    // Starts it on `args` with the small demo days; true once it has written some of them
    // to `db`.
    static bool writingItsDays(QProcess& standin, const QStringList& args, const QString& db)
    {
        standin.setProcessEnvironment(daysOf(kDayPlays));
        standin.start(QStringLiteral(PLEXA_STANDIN), args);
        const auto someWritten = [&db] { return valueInFile(db, QStringLiteral("SELECT COUNT(*) FROM plays")).toInt() > 0; };
        return standin.waitForStarted(10000) && QTest::qWaitFor(someWritten, 60000);
    }

    // Started on `args` with the small demo days: it makes what is left of them, serves,
    // and ends cleanly when told to.
    static bool servesAfterItsDays(const QStringList& args)
    {
        QProcess standin;
        standin.setProcessEnvironment(daysOf(kDayPlays));
        standin.start(QStringLiteral(PLEXA_STANDIN), args);
        if (!standin.waitForStarted(10000) || !standin.waitForReadyRead(120000)) return false;
        if (!standin.readAllStandardOutput().contains("serving")) return false;
        standin.terminate();
        return standin.waitForFinished(10000) && standin.exitStatus() == QProcess::NormalExit && standin.exitCode() == 0;
    }

    // Starts it on `port` with small demo days and the limit of links given; true once it
    // serves.
    bool serving(QProcess& standin, quint16 port, const QString& maxLinks) const
    {
        standin.setProcessEnvironment(daysOf(2000));
        standin.start(QStringLiteral(PLEXA_STANDIN), arguments(port, maxLinks));
        return standin.waitForStarted(10000) && standin.waitForReadyRead(60000)
               && standin.readAllStandardOutput().contains("serving");
    }

    // Starts it on `args` with small demo days; its first line on standard output, empty when
    // it ended first.
    static QByteArray firstLine(QProcess& standin, const QStringList& args)
    {
        standin.setProcessEnvironment(daysOf(2000));
        standin.start(QStringLiteral(PLEXA_STANDIN), args);
        QByteArray out;
        if (!standin.waitForStarted(10000)) return out;
        while (!out.contains('\n') && standin.waitForReadyRead(120000)) out += standin.readAllStandardOutput();
        return out;
    }

private slots:
    void maxLinksFromTheCommandLine()
    {
        const quint16 port = freePort();
        QProcess standin;
        QVERIFY(serving(standin, port, QStringLiteral("1")));
        {
            RawTds first(port);
            QVERIFY(first.logIn(QString::fromLatin1(server::demo::kLogin), QString::fromLatin1(server::demo::kPassword)));
            RawTds second(port);
            QByteArray reply;
            QVERIFY(second.readMessage(reply, kReplyWait));
            QCOMPARE(readReply(reply).errors, QList<int>{17809});
            QVERIFY(second.closedWithin(kReplyWait));
        }
        standin.terminate();
        QVERIFY(standin.waitForFinished(10000));
        QCOMPARE(standin.exitCode(), 0);
    }

    void killedWhileMakingTheDaysMakesThemWholeAtItsNextStart()
    {
        const QString db = dir_.filePath(QStringLiteral("killed.db"));
        const QStringList args = onFile(db);
        QProcess first;
        QVERIFY(writingItsDays(first, args, db));
        first.kill();
        QVERIFY(first.waitForFinished(10000));
        QVERIFY(!first.readAllStandardOutput().contains("serving"));
        const int atKill = valueInFile(db, QStringLiteral("SELECT COUNT(*) FROM plays")).toInt();
        QVERIFY2(atKill < 2 * kDayPlays, qPrintable(QString::number(atKill)));
        QVERIFY(valueInFile(db, QStringLiteral("SELECT COUNT(*) FROM sales_days WHERE written IS NOT NULL")).toInt() > 0);

        // The next start makes the rest before it serves.
        QVERIFY(servesAfterItsDays(args));

        // Both days whole, each play there once, the hourly sums the plays'.
        QCOMPARE(valueInFile(db, QStringLiteral("SELECT COUNT(*) FROM sales_days WHERE written IS NULL")).toInt(), 2);
        QCOMPARE(valueInFile(db, QStringLiteral("SELECT COUNT(*) FROM sales_days")).toInt(), 2);
        QCOMPARE(valueInFile(db, QStringLiteral("SELECT COUNT(*) FROM plays WHERE fecha IN (SELECT fecha FROM sales_days) "
                                            "GROUP BY fecha HAVING COUNT(*) <> ?"),
                         {kDayPlays}),
                 QVariant());
        QCOMPARE(valueInFile(db, QStringLiteral("SELECT COUNT(*) FROM plays")).toInt(), 2 * kDayPlays);
        QCOMPARE(valueInFile(db, QStringLiteral("SELECT COUNT(*) - COUNT(DISTINCT grp || '|' || CAST(numtik AS INTEGER)) FROM tickets"))
                     .toInt(),
                 0);
        QCOMPARE(valueInFile(db, QStringLiteral("SELECT COUNT(*) FROM tickets t WHERE NOT EXISTS "
                                            "(SELECT 1 FROM plays p WHERE p.ticket = t.id)"))
                     .toInt(),
                 0);
        QCOMPARE(valueInFile(db, QStringLiteral("SELECT SUM(plays) || '|' || SUM(monto) FROM play_hours")).toString(),
                 valueInFile(db, QStringLiteral("SELECT COUNT(*) || '|' || SUM(p.monto) FROM plays p JOIN tickets t ON t.id = p.ticket "
                                            "WHERE t.anulado = 0"))
                     .toString());
    }

    // Ctrl+C or SIGTERM while it makes the demo's days stops it at its step, before it
    // serves: it keeps what it committed, closed, and its next start goes on from there.
    void stopSignalWhileMakingTheDays_data()
    {
        QTest::addColumn<int>("signal");
        QTest::newRow("Ctrl+C") << int(SIGINT);
        QTest::newRow("SIGTERM") << int(SIGTERM);
    }
    void stopSignalWhileMakingTheDays()
    {
        QFETCH(int, signal);
        const QString db = dir_.filePath(QStringLiteral("stopped-%1.db").arg(signal));
        const QStringList args = onFile(db);
        QProcess standin;
        QVERIFY(writingItsDays(standin, args, db));
        ::kill(pid_t(standin.processId()), signal);
        QVERIFY(standin.waitForFinished(30000));
        QCOMPARE(standin.exitStatus(), QProcess::NormalExit);
        QCOMPARE(standin.exitCode(), 0);
        QVERIFY(!standin.readAllStandardOutput().contains("serving"));
        // Stopped part-way, what it wrote recorded with it, nothing left in a write-ahead log.
        QVERIFY(!QFile::exists(db + QStringLiteral("-wal")));
        // Each day holds the tickets its record says are written, all of them when it is whole;
        // the stop came before both days were.
        const int written = valueInFile(db, QStringLiteral("SELECT SUM(COALESCE(written, tickets)) FROM sales_days")).toInt();
        QVERIFY2(written > 0, qPrintable(QString::number(written)));
        QCOMPARE(valueInFile(db, QStringLiteral("SELECT COUNT(*) FROM tickets")).toInt(), written);
        QVERIFY(valueInFile(db, QStringLiteral("SELECT COUNT(*) FROM sales_days WHERE written IS NOT NULL")).toInt() > 0);

        QVERIFY(servesAfterItsDays(args));
        QCOMPARE(valueInFile(db, QStringLiteral("SELECT COUNT(*) FROM plays")).toInt(), 2 * kDayPlays);
    }

    // SIGTERM while links have sent batches of a megabyte in the shapes that cost a reader
    // the most ends the server as promptly as when it is idle, cleanly.
    void stopSignalWhileReadingLongBatches()
    {
        const quint16 port = freePort();
        QProcess standin;
        QVERIFY(serving(standin, port, QStringLiteral("10")));
        const std::vector<CostlyBatch> batches = costlyBatches();
        std::vector<std::unique_ptr<RawTds>> links;
        for (size_t i = 0; i < 5; ++i) {
            links.push_back(std::make_unique<RawTds>(port));
            QVERIFY(links.back()->logIn(QString::fromLatin1(server::demo::kLogin), QString::fromLatin1(server::demo::kPassword)));
            QVERIFY(links.back()->sendMessage(kTdsBatch, batchPayload(batches[i].text)));
        }
        QElapsedTimer sinceStop;
        sinceStop.start();
        ::kill(pid_t(standin.processId()), SIGTERM);
        // Well within a second on a quiet machine; minutes when a reading does not stop.
        QVERIFY(standin.waitForFinished(20000));
        qInfo("ended %lld ms after SIGTERM", sinceStop.elapsed());
        QVERIFY2(standin.exitStatus() == QProcess::NormalExit, standin.readAllStandardError().right(8000).constData());
        QCOMPARE(standin.exitCode(), 0);
    }

    void maxLinksNotANumberIsRefused_data()
    {
        QTest::addColumn<QString>("value");
        QTest::newRow("zero") << QStringLiteral("0");
        QTest::newRow("words") << QStringLiteral("many");
        QTest::newRow("negative") << QStringLiteral("-5");
    }
    void maxLinksNotANumberIsRefused()
    {
        QFETCH(QString, value);
        QProcess standin;
        standin.start(QStringLiteral(PLEXA_STANDIN), arguments(freePort(), value));
        QVERIFY(standin.waitForFinished(30000));
        QCOMPARE(standin.exitCode(), 2);
        QVERIFY(standin.readAllStandardError().contains("--max-links"));
    }

    // Listening where the program's log-in never comes (an address its rule refuses), it says
    // so as it starts; where the program comes, it says nothing of it.
    void saysWhenTheProgramCannotReachIt_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("warned");
        QTest::newRow("a 0 part") << QStringLiteral("127.0.0.1") << true;
        QTest::newRow("the demo's address") << QStringLiteral("127.1.1.1") << false;
        QTest::newRow("every address") << QStringLiteral("0.0.0.0") << false;
    }
    void saysWhenTheProgramCannotReachIt()
    {
        QFETCH(QString, host);
        QFETCH(bool, warned);
        const QString listen = host + QStringLiteral(":%1").arg(freePort());
        QProcess standin;
        const QByteArray out = firstLine(standin, {QStringLiteral("--db"), dir_.filePath(QStringLiteral("reach.db")),
                                                   QStringLiteral("--listen"), listen});
        standin.terminate();
        QVERIFY(standin.waitForFinished(10000));
        const QByteArray said = standin.readAllStandardError();
        QVERIFY2(out.contains("serving"), (out + said).constData());
        QVERIFY2(said.contains("the program's log-in never tries " + host.toLatin1() + ' ') == warned, said.constData());
    }

    // Given no address, it listens where the demo installation's server is, which the program
    // tries: it serves there, or, should another server of the machine hold it, says it cannot.
    void itListensByDefaultWhereTheProgramComes()
    {
        QProcess standin;
        const QByteArray out = firstLine(standin, {QStringLiteral("--db"), dir_.filePath(QStringLiteral("reach.db"))});
        if (standin.state() != QProcess::NotRunning) {
            standin.terminate();
            QVERIFY(standin.waitForFinished(10000));
        }
        const QByteArray said = standin.readAllStandardError();
        QVERIFY2(out.contains(" on 127.1.1.1:1433 ") || said.contains("cannot listen on 127.1.1.1:1433:"),
                 (out + said).constData());
        QVERIFY2(!said.contains("never tries"), said.constData());
    }
};

QTEST_GUILESS_MAIN(TestStandin)
#include "tst_standin.moc"
