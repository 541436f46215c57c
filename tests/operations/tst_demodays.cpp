// The demo's sales days, written on a thread of their own in steps that end for a client's
// write: a user who logs in and saves at once is answered while they are written, in process
// and over TDS; a stand-in stopped half-way through them goes on at its next start, or begins
// again a day its catalogue now draws otherwise. Either way each play is there once and the
// hourly sums the monitor reads are the plays'.
#include "agencies/ctaven_e.h"
#include "agencies/treefixture.h"
#include "core/conexion.h"
#include "core/signos.h"
#include "demodaysfixture.h"
#include "platform/settings.h"
#include "server/operations.h"
#include "support/tdsfixture.h"

#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QPushButton>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <atomic>
#include <future>
#include <thread>

using namespace agencytest;
using namespace demodaystest;
using testenv::column;

namespace {

// Where a save is to come while a day is written, in one step unless a client's write ends
// it: long enough to be written for a good while after the save.
constexpr int kSaveDay = 30000;

int plays(server::Server& s) { return scalar(s, QStringLiteral("SELECT COUNT(*) FROM plays WHERE grp = ?"), {kGroup}).toInt(); }

// Returns once the background writer holds the write lock after the days' record: a
// connection of its own, which no client's wait counts, finds the lock taken.
bool writerInItsDay(const QString& file)
{
    bool holds = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lock probe"));
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=0"));
        if (db.open()) {
            QSqlQuery q(db);
            const auto recorded = [&] {
                return q.exec(QStringLiteral("SELECT COUNT(*) FROM sales_days")) && q.next() && q.value(0).toInt() == 2;
            };
            holds = QTest::qWaitFor(recorded, 30000);
            q.finish();
            holds = holds && QTest::qWaitFor([&] {
                if (!q.exec(QStringLiteral("BEGIN IMMEDIATE"))) return true;
                q.exec(QStringLiteral("ROLLBACK"));
                return false;
            }, 30000);
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("lock probe"));
    return holds;
}

// Both demo days of the work date whole and there once (testenv::demoDaysFault).
void checkDaysWhole(server::Server& s, int playsADay)
{
    const QString fault = testenv::demoDaysFault(s, workDateOf(s), playsADay);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
}

// Every ticket and play of the group, each day's tickets in the order of their numbers: with
// the numbers themselves and what they settle (annulled, prize, paid), or without them.
QByteArray daysDigest(server::Server& s, bool withNumbers)
{
    const QString numbered = withNumbers ? QStringLiteral("t.numtik || '|' || t.anulado || '|' || t.premio || '|' || t.pagado || '|' || ")
                                         : QString();
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString& row :
         column(s, QStringLiteral("SELECT ") + numbered
                       + QStringLiteral("t.fecha || '|' || t.codven || '|' || t.hormov || '|' || t.caja || '|' || p.codlot || '|' || "
                                        "p.game || '|' || p.numero || '|' || p.monto FROM tickets t JOIN plays p ON p.ticket = t.id "
                                        "WHERE t.grp = ? ORDER BY t.fecha, CAST(t.numtik AS INTEGER), p.id"),
                {kGroup}))
        hash.addData((row + QLatin1Char('\n')).toUtf8());
    return hash.result().toHex();
}

// The all-lotteries table of the monitor for a day, read on a connection; its error.
db::Error readDay(const QDate& day)
{
    db::Command c;
    c.activeConnection = &core::dbConnection;
    c.commandText = QStringLiteral("promnv");
    c.commandType = db::CommandType::StoredProcedure;
    c.append(QStringLiteral("d0"), db::DataType::BigInt, db::Direction::ReturnValue, 0, QVariant());
    c.append(QStringLiteral("d1"), db::DataType::Char, db::Direction::Input, 10, day.toString(QStringLiteral("yyyy-MM-dd")));
    for (const char* name : {"d2", "d3"}) c.append(QLatin1String(name), db::DataType::Char, db::Direction::Input, 3, QVariant());
    c.append(QStringLiteral("d4"), db::DataType::Char, db::Direction::Input, 2, QVariant());
    c.append(QStringLiteral("d5"), db::DataType::BigInt, db::Direction::Input, 0, QVariant());
    c.append(QStringLiteral("d6"), db::DataType::Char, db::Direction::Input, 3, kGroup);
    c.append(QStringLiteral("d7"), db::DataType::Char, db::Direction::Input, 6, QVariant());
    c.execute();
    return c.error();
}

void closeAgency(server::Server& s, const QString& code)
{
    exec(s, QStringLiteral("UPDATE agencies SET staven = 0 WHERE grp = ? AND codven = ?"), {kGroup, code});
}

} // namespace

class TestDemoDays : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        server::sales::setDemoDays(true);
        // A step that failed would show here: the background's work must stand.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("background batch failed")));
    }
    void cleanup()
    {
        server::sales::setDemoDays(true);
        core::clearSymbols();
    }

    void aSaveWhileTheDaysAreWritten_data()
    {
        QTest::addColumn<bool>("overTds");
        QTest::newRow("in process") << false;
        QTest::newRow("over TDS") << true;
    }
    void aSaveWhileTheDaysAreWritten()
    {
        QFETCH(bool, overTds);
        // A step ends at its day's end, or for a client's write; the work date's last look
        // waits for one, so that the save finds the day unfinished however the threads run.
        server::sales::setDemoDays(true, kSaveDay, {.tickets = 0, .ms = 600000, .holdLastLook = true});
        testenv::Env env;
        server::Server& s = env.server();
        std::unique_ptr<testenv::TdsFixture> tds;
        if (overTds) {
            tds = std::make_unique<testenv::TdsFixture>(env, QStringLiteral("127.1.1.1"));
            exec(s, QStringLiteral("UPDATE installations SET server_ip = ?, server_port = ? WHERE data_code = ?"),
                 {tds->address(), tds->port(), QString::fromLatin1(server::demo::kDataCode)});
        }
        settings::setDeployment(QStringLiteral("bootstrap_password"), QString::fromLatin1(server::demo::kPassword));
        core::MainWindow main;
        main.resize(1200, 800);
        main.show();
        // The log-in reaches the installation's server: in process the demo's, over TDS the
        // front on another loopback address.
        core::cox_serv = QStringLiteral("127.1.1.1");
        core::cox_port = overTds ? tds->port() : QString::fromLatin1(server::demo::kPort);
        core::groupCode = QStringLiteral("***");

        // As the program starts on the demo: the days in the background, the log-in at once.
        server::sales::startDemoDays(s, kGroup);
        QVERIFY(testenv::logInByDialog(&main));
        QCOMPARE(testenv::messageTexts(), QStringList());
        QCOMPARE(core::groupCode, kGroup);
        QCOMPARE(bool(server::sessionOf(core::dbConnection.backend())), !overTds);

        QVERIFY(core::invokeMenuHandler(QStringLiteral("act_ven")));
        auto* w = core::existing<agencies::ctaven>();
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QVERIFY(click(w, QStringLiteral("001")));
        // The save comes while the writer holds the lock in the work date's step, its last
        // (the day cannot be whole before a client's write): the writer is held after it,
        // the day left as the save found it.
        QVERIFY(writerInItsDay(env.dbPath()));
        s.stopBackgroundAfter(1);
        ui::test::queueDialogAction([](QDialog* d) {
            auto* e = qobject_cast<agencies::ctaven_e*>(d);
            e->tx_dirven->setText(QStringLiteral("CALLE 1 LOCAL 4"));
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
        });
        w->b_modificar_Click();
        QCOMPARE(ui::test::unansweredDialogs(), 0);

        // The save was answered and stored, no lock time-out, no lost connection ...
        QCOMPARE(testenv::messageTexts(), QStringList());
        QCOMPARE(core::connectionLost, 0);
        QCOMPARE(scalar(s, QStringLiteral("SELECT dirven FROM agencies WHERE grp = ? AND codven = '001'"), {kGroup}).toString(),
                 QStringLiteral("CALLE 1 LOCAL 4"));
        // ... at once: the writer ended its step for it, the work date part-written, its
        // record and its tickets read in one statement.
        s.awaitBackground();
        const QVariantList workDate = {kGroup, workDateOf(s).toString(QStringLiteral("yyyy-MM-dd"))};
        QVariant written, there;
        s.run([&](server::Call& c) {
            QSqlQuery q = c.exec(QStringLiteral("SELECT written, (SELECT COUNT(*) FROM tickets t WHERE t.grp = d.grp AND "
                                                "t.fecha = d.fecha) FROM sales_days d WHERE grp = ? AND fecha = ?"),
                                 workDate);
            if (q.next()) {
                written = q.value(0);
                there = q.value(1);
            }
        });
        QVERIFY2(!written.isNull() && written.toInt() > 0, qPrintable(written.toString()));
        QCOMPARE(there.toInt(), written.toInt());

        // Let go, the writer makes the rest.
        server::sales::setDemoDays(true, kSaveDay, {.tickets = 0, .ms = 600000});
        QVERIFY(server::sales::startDemoDays(s, kGroup));
        s.awaitBackground();
        checkDaysWhole(s, kSaveDay);
    }

    void aStoppedStandInGoesOnWhereItStopped_data()
    {
        QTest::addColumn<bool>("agencyClosed");
        QTest::newRow("the same catalogue: the days go on from their last step") << false;
        QTest::newRow("an agency closed meanwhile: the days are drawn again") << true;
    }
    void aStoppedStandInGoesOnWhereItStopped()
    {
        QFETCH(bool, agencyClosed);
        const QString closed = QStringLiteral("002");
        constexpr int kPlays = kTinyDay;
        server::sales::setDemoDays(true, kPlays);
        // The days made in one run, for comparison.
        QByteArray inOneRun;
        {
            testenv::Env env;
            if (agencyClosed) closeAgency(env.server(), closed);
            server::sales::startDemoDays(env.server(), kGroup);
            env.server().awaitBackground();
            inOneRun = daysDigest(env.server(), !agencyClosed);
        }

        // Stopped after its record and four steps of the work date, a hundred tickets each:
        // 400 tickets written, the day before not begun.
        server::sales::setDemoDays(true, kPlays, {.tickets = 100});
        testenv::Env env;
        env.server().stopBackgroundAfter(5);
        server::sales::startDemoDays(env.server(), kGroup);
        env.server().awaitBackground();
        server::Server& s = env.restartServer();
        QCOMPARE(scalar(s, QStringLiteral("SELECT COUNT(*) FROM tickets WHERE grp = ?"), {kGroup}).toInt(), 400);
        QCOMPARE(scalar(s, QStringLiteral("SELECT COUNT(*) FROM tickets WHERE grp = ? AND fecha = ?"),
                        {kGroup, workDateOf(s).toString(QStringLiteral("yyyy-MM-dd"))})
                     .toInt(),
                 400);
        QCOMPARE(scalar(s, QStringLiteral("SELECT group_concat(written) FROM (SELECT written FROM sales_days WHERE grp = ? "
                                          "ORDER BY fecha)"),
                        {kGroup})
                     .toString(),
                 QStringLiteral("0,400"));
        if (agencyClosed) closeAgency(s, closed);

        // The next start makes the rest.
        server::sales::startDemoDays(s, kGroup);
        s.awaitBackground();
        checkDaysWhole(s, kPlays);
        if (QTest::currentTestFailed()) return;
        if (agencyClosed)
            QCOMPARE(scalar(s, QStringLiteral("SELECT COUNT(*) FROM tickets WHERE grp = ? AND codven = ?"), {kGroup, closed})
                         .toInt(),
                     0);
        QCOMPARE(daysDigest(s, !agencyClosed), inOneRun);
    }

    // A batch given to the background queue while its worker ends, having found the queue
    // empty, is run by a worker of its own; one given while the worker is being stopped is
    // refused, so that its caller does the work. Either way nothing accepted is lost, and
    // the stop holds only for the worker it was meant for.
    void aBatchGivenWhileTheBackgroundEndsIsNotLost_data()
    {
        QTest::addColumn<bool>("stopping");
        QTest::newRow("the worker has found its queue empty") << false;
        QTest::newRow("the worker is being stopped") << true;
    }
    void aBatchGivenWhileTheBackgroundEndsIsNotLost()
    {
        QFETCH(bool, stopping);
        testenv::Env env;
        server::Server& s = env.server();
        // The first worker waits at the point named by the row until the batch is given.
        std::promise<void> reached, release;
        std::shared_future<void> released = release.get_future().share();
        std::atomic<bool> paused = false;
        const auto pause = [&] {
            if (paused.exchange(true)) return;
            reached.set_value();
            released.wait();
        };
        const auto resume = qScopeGuard([&] {
            if (released.wait_for(std::chrono::seconds(0)) != std::future_status::ready) release.set_value();
            s.awaitBackground();
            s.onBackgroundQueueEmpty({});
        });
        std::atomic<int> ran[3] = {0, 0, 0};
        const auto count = [&ran](int i) { return [&ran, i](server::Call&) { ++ran[i]; }; };
        if (stopping) {
            s.stopBackgroundAfter(1);
            QVERIFY(s.runInBackground(QStringLiteral("first"), [&](server::Call& c) {
                c.step();
                ++ran[0];
                pause();
            }));
        } else {
            s.onBackgroundQueueEmpty(pause);
            QVERIFY(s.runInBackground(QStringLiteral("first"), count(0)));
        }
        QVERIFY(reached.get_future().wait_for(std::chrono::minutes(1)) == std::future_status::ready);
        QCOMPARE(s.runInBackground(QStringLiteral("second"), count(1)), !stopping);
        release.set_value();
        s.awaitBackground();
        QCOMPARE(ran[0].load(), 1);
        QCOMPARE(ran[1].load(), stopping ? 0 : 1);
        QVERIFY(!s.backgroundRunning());

        QVERIFY(s.runInBackground(QStringLiteral("third"), count(2)));
        s.awaitBackground();
        QCOMPARE(ran[2].load(), 1);
    }

    // A call inside a transaction holds the write lock the days wait for: it ends at once
    // as a lock wait that timed out does, and writes nothing in the transaction.
    void aReadInsideATransactionEndsAsALockWait()
    {
        server::sales::setDemoDays(true, kTinyDay);
        testenv::Env env;
        env.logIn(kGroup, QStringLiteral("BANCA DEMO"));
        QVERIFY(core::dbConnection.beginTrans());
        {
            db::Command c;
            c.activeConnection = &core::dbConnection;
            c.commandText = QStringLiteral("actsta");
            c.commandType = db::CommandType::StoredProcedure;
            c.append(QStringLiteral("p0"), db::DataType::Integer, db::Direction::ReturnValue, 0, QVariant());
            c.append(QStringLiteral("p1"), db::DataType::VarChar, db::Direction::Input, 3, QStringLiteral("001"));
            c.execute();
            QVERIFY2(!c.error().isSet(), qPrintable(c.error().text));
        }
        const db::Error err = readDay(workDateOf(env.server()));
        QCOMPARE(err.number, 1222);
        QVERIFY(err.reachedServer);
        QCOMPARE(plays(env.server()), 0);
        QVERIFY(core::dbConnection.rollbackTrans());
        // Outside it the same read waits for the days and finds its own.
        const db::Error again = readDay(workDateOf(env.server()));
        QVERIFY2(!again.isSet(), qPrintable(again.text));
        QCOMPARE(scalar(env.server(), QStringLiteral("SELECT COUNT(*) FROM plays WHERE grp = ? AND fecha = ?"),
                        {kGroup, workDateOf(env.server()).toString(QStringLiteral("yyyy-MM-dd"))})
                     .toInt(),
                 kTinyDay);
    }

    // Another connection's transaction holds the lock the days' writer waits for: a read of
    // the days waits a lock wait's time-out, the one configured, while the writer makes no
    // progress, then ends as one (a wait that never ended would hold the transaction, and
    // the test, to its time-out); once the transaction ends the days are made.
    void aReadBehindStalledDaysEndsAsALockWait()
    {
        constexpr int kTimeOut = 500;
        server::sales::setDemoDays(true, kTinyDay);
        testenv::Env env;
        env.logIn(kGroup, QStringLiteral("BANCA DEMO"));
        env.server().setLockTimeout(kTimeOut);
        const QDate day = workDateOf(env.server());
        {
            QSqlDatabase holder = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
            holder.setDatabaseName(env.dbPath());
            QVERIFY(holder.open());
            QVERIFY(QSqlQuery(holder).exec(QStringLiteral("BEGIN IMMEDIATE")));
            QElapsedTimer waited;
            waited.start();
            const db::Error err = readDay(day);
            const qint64 ms = waited.elapsed();
            QCOMPARE(err.number, 1222);
            QVERIFY2(ms >= kTimeOut, qPrintable(QStringLiteral("%1 ms").arg(ms)));
            {
                // Nothing of the days was written meanwhile.
                QSqlQuery count(QStringLiteral("SELECT COUNT(*) FROM plays"), holder);
                QVERIFY(count.next());
                QCOMPARE(count.value(0).toInt(), 0);
            }
            QVERIFY(QSqlQuery(holder).exec(QStringLiteral("COMMIT")));
            holder.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("holder"));
        // A step of a loaded machine may take longer than the short wait above.
        env.server().setLockTimeout(10000);
        const db::Error again = readDay(day);
        QVERIFY2(!again.isSet(), qPrintable(again.text));
        env.server().awaitBackground();
        checkDaysWhole(env.server(), kTinyDay);
    }

    // A read of days another batch is still writing waits as long as that batch goes on
    // committing steps, however long it takes in all: the lock wait's time-out counts from its
    // last step. Here a batch holds the work date as being written for 30 steps 100 ms apart,
    // one and a half times the time-out in all: each step far inside it, even on a loaded
    // machine.
    void aReadBehindASteadyWriterWaitsToItsEnd()
    {
        constexpr int kSteps = 30;
        std::atomic<int> stepped = 0;
        server::sales::setDemoDays(true, kTinyDay);
        testenv::Env env;
        env.logIn(kGroup, QStringLiteral("BANCA DEMO"));
        server::Server& s = env.server();
        QVERIFY(server::sales::startDemoDays(s, kGroup));
        s.awaitBackground();
        const QDate day = workDateOf(s);
        const QVariantList where = {kGroup, day.toString(QStringLiteral("yyyy-MM-dd"))};
        s.setLockTimeout(2000);
        QVERIFY(s.runInBackground(QStringLiteral("steady writer"), [&stepped, where](server::Call& c) {
            c.exec(QStringLiteral("UPDATE sales_days SET written = 0 WHERE grp = ? AND fecha = ?"), where);
            for (int i = 1; i < kSteps; ++i) {
                if (!c.step()) return;
                ++stepped;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
            // Counted before its commit, which is what the read waits for.
            c.exec(QStringLiteral("UPDATE sales_days SET written = NULL WHERE grp = ? AND fecha = ?"), where);
            ++stepped;
            c.step();
        }));
        QTRY_VERIFY(stepped > 0);
        const db::Error err = readDay(day);
        QVERIFY2(!err.isSet(), qPrintable(err.text));
        QCOMPARE(stepped.load(), kSteps);
        s.awaitBackground();
        checkDaysWhole(s, kTinyDay);
    }

    // A step held at its day's last look holds with the day's last hundred tickets still to
    // write, the look's worth: steps of one ticket each reach every count, and the writer
    // stands there, its lock held, until a client's write comes; the step it then ends writes
    // nothing.
    void aHeldStepWaitsAtItsDaysLastLook()
    {
        server::sales::setDemoDays(true, kTinyDay, {.tickets = 1, .ms = 600000, .holdLastLook = true});
        testenv::Env env;
        server::Server& s = env.server();
        const QVariantList workDate = {kGroup, workDateOf(s).toString(QStringLiteral("yyyy-MM-dd"))};
        const auto ofTheDay = [&](const char* column) {
            return testenv::valueInFile(env.dbPath(),
                                        QStringLiteral("SELECT %1 FROM sales_days WHERE grp = ? AND fecha = ?").arg(QLatin1String(column)),
                                        workDate);
        };
        QVERIFY(server::sales::startDemoDays(s, kGroup));
        QVERIFY(QTest::qWaitFor([&] {
            const QVariant written = ofTheDay("written"), tickets = ofTheDay("tickets");
            return !written.isNull() && !tickets.isNull() && written.toInt() + 100 >= tickets.toInt();
        }, 120000));
        const int tickets = ofTheDay("tickets").toInt();
        QVERIFY2(tickets > 100, qPrintable(QString::number(tickets)));
        s.stopBackgroundAfter(1);
        s.run([](server::Call& c) {
            c.exec(QStringLiteral("UPDATE agencies SET dirven = 'CALLE 2' WHERE grp = ? AND codven = '001'"), {kGroup});
        });
        s.awaitBackground();
        QCOMPARE(ofTheDay("written").toInt(), tickets - 100);
    }

    // Where the background batch cannot make the days when a read needs them, they are
    // still written a step at a time (another connection, looking after each step, sees
    // them part-made), by the background or by the reading call itself, and the read finds
    // its day whole.
    void daysAreWrittenInStepsOnEveryPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("another group's days are being made") << "other group";
        QTest::newRow("no thread for the background") << "no thread";
        QTest::newRow("the background stopped half-way") << "stopped";
    }
    void daysAreWrittenInStepsOnEveryPath()
    {
        QFETCH(QString, path);
        // Steps of a hundred tickets at most, however fast the machine writes them.
        server::sales::setDemoDays(true, kWatchedDay, {.tickets = 100});
        std::atomic<bool> sawPart = false;
        testenv::Env env;
        env.logIn(kGroup, QStringLiteral("BANCA DEMO"));
        server::Server& s = env.server();
        const QDate day = workDateOf(s);
        // Another connection looks at the day after each step, not while the steps run: no
        // thread's pace decides what it sees.
        const auto look = [&sawPart, file = env.dbPath(), fecha = day.toString(QStringLiteral("yyyy-MM-dd"))] {
            const int n = testenv::valueInFile(file, QStringLiteral("SELECT COUNT(*) FROM plays WHERE grp = ? AND fecha = ?"),
                                               {kGroup, fecha})
                              .toInt();
            if (n > 0 && n < kWatchedDay) sawPart = true;
        };
        server::sales::setDemoDays(true, kWatchedDay, {.tickets = 100, .afterStep = look});
        if (path == QLatin1String("other group")) QVERIFY(server::sales::startDemoDays(s, QStringLiteral("B02")));
        if (path == QLatin1String("no thread")) s.refuseBackground();
        // The batch the read starts stops after its record and two steps of the work date.
        if (path == QLatin1String("stopped")) s.stopBackgroundAfter(3);
        const quint64 commitsBefore = s.backgroundCommits();
        const db::Error err = readDay(day);
        QVERIFY2(!err.isSet(), qPrintable(err.text));
        QCOMPARE(scalar(s, QStringLiteral("SELECT COUNT(*) FROM plays WHERE grp = ? AND fecha = ?"),
                        {kGroup, day.toString(QStringLiteral("yyyy-MM-dd"))})
                     .toInt(),
                 kWatchedDay);
        QVERIFY(sawPart);
        if (path == QLatin1String("stopped")) {
            // The background committed its three steps and no more: the reading call wrote
            // the rest of the days itself.
            QVERIFY(!s.backgroundRunning());
            QCOMPARE(s.backgroundCommits() - commitsBefore, quint64(3));
        }
        s.refuseBackground(false);
        QVERIFY(server::sales::startDemoDays(s, kGroup));
        s.awaitBackground();
        checkDaysWhole(s, kWatchedDay);
    }

    // The program quit while it writes the demo's days (as its "Salir" or a SIGTERM ends
    // it) stops the writer at its step and closes the database first: nothing is left in
    // the write-ahead log, and the days stand where they stopped, for its next start.
    void quittingWhileTheDaysAreWrittenClosesTheDatabase()
    {
        QTemporaryDir dir;
        const QString db = dir.filePath(QStringLiteral("demo.db"));
        QProcess plexa;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        environment.insert(QStringLiteral("PLEXA_LOCAL_DB"), db);
        environment.insert(QStringLiteral("PLEXA_SETTINGS_DIR"), dir.path());
        plexa.setProcessEnvironment(environment);
        plexa.start(QStringLiteral(PLEXA_PROGRAM), QStringList());
        QVERIFY(plexa.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(testenv::valueInFile(db, QStringLiteral("SELECT COUNT(*) FROM plays")).toInt() > 0, 60000);
        plexa.terminate();
        QVERIFY(plexa.waitForFinished(30000));
        QCOMPARE(plexa.exitStatus(), QProcess::NormalExit);
        QCOMPARE(plexa.exitCode(), 0);
        QVERIFY(!QFile::exists(db + QStringLiteral("-wal")));
        // Each day holds the tickets its record says are written, all of them when it is
        // whole; the stop came before both days were.
        const int written = testenv::valueInFile(db, QStringLiteral("SELECT SUM(COALESCE(written, tickets)) FROM sales_days "
                                                                    "WHERE grp = ?"),
                                                 {kGroup})
                                .toInt();
        QVERIFY2(written > 0, qPrintable(QString::number(written)));
        QCOMPARE(testenv::valueInFile(db, QStringLiteral("SELECT COUNT(*) FROM tickets WHERE grp = ?"), {kGroup}).toInt(), written);
        const int ofTheDays = testenv::valueInFile(db, QStringLiteral("SELECT SUM(tickets) FROM sales_days WHERE grp = ?"), {kGroup})
                                  .toInt();
        QVERIFY2(written < ofTheDays, qPrintable(QStringLiteral("%1 of %2").arg(written).arg(ofTheDays)));
    }

    // A database whose demo days lack the prize times and hold amounts with cents has them
    // made again after its next start; a day of sales of its own stays as it is.
    void demoDaysOfAnEarlierVersionAreMadeAgain()
    {
        server::sales::setDemoDays(true, kTinyDay);
        testenv::Env env;
        server::Server& before = env.server();
        QVERIFY(server::sales::startDemoDays(before, kGroup));
        before.awaitBackground();
        exec(before, QStringLiteral("UPDATE plays SET monto = monto + 25000000"));
        exec(before, QStringLiteral("INSERT INTO tickets (grp, fecha, numtik, codven, hormov) VALUES ('B01', '2026-01-05', "
                                    "'900001', '001', '10:00:00')"));
        exec(before, QStringLiteral("INSERT INTO sales_days (grp, fecha) VALUES ('B01', '2026-01-05')"));
        exec(before, QStringLiteral("ALTER TABLE tickets DROP COLUMN horpre"));
        exec(before, QStringLiteral("ALTER TABLE tickets DROP COLUMN horpag"));
        exec(before, QStringLiteral("UPDATE schema_modules SET version = 3 WHERE module = 'sales'"));

        server::Server& s = env.restartServer();
        QCOMPARE(plays(s), 0);
        QCOMPARE(column(s, QStringLiteral("SELECT fecha || ' ' || numtik FROM tickets")), QStringList{"2026-01-05 900001"});
        QCOMPARE(column(s, QStringLiteral("SELECT fecha FROM sales_days")), QStringList{"2026-01-05"});
        QVERIFY(server::sales::startDemoDays(s, kGroup));
        s.awaitBackground();
        checkDaysWhole(s, kTinyDay);
        QCOMPARE(scalar(s, QStringLiteral("SELECT COUNT(*) FROM plays WHERE monto % 100000000 <> 0")).toInt(), 0);
    }

    // A database whose tickets are numbered by agency, each from 1: its next start numbers
    // them again over each group, in the order they were sold, and a day recorded whole stays
    // whole.
    void ticketsNumberedByAgencyAreNumberedAgainOverTheGroup()
    {
        testenv::Env env;
        server::Server& before = env.server();
        exec(before, QStringLiteral("DROP INDEX tickets_number"));
        exec(before, QStringLiteral("ALTER TABLE tickets DROP COLUMN horpre"));
        exec(before, QStringLiteral("ALTER TABLE tickets DROP COLUMN horpag"));
        exec(before, QStringLiteral("DROP TABLE sales_days"));
        exec(before, QStringLiteral("CREATE TABLE sales_days (grp TEXT NOT NULL, fecha TEXT NOT NULL, PRIMARY KEY (grp, fecha))"));
        exec(before, QStringLiteral("INSERT INTO sales_days VALUES ('B01', '2026-03-14')"));
        exec(before, QStringLiteral("UPDATE schema_modules SET version = 2 WHERE module = 'sales'"));
        exec(before, QStringLiteral("INSERT INTO tickets (grp, fecha, numtik, codven, hormov) VALUES "
                                    "('B01', '2026-03-14', '000001', '001', '08:00:00'), "
                                    "('B01', '2026-03-13', '000001', '001', '10:00:00'), "
                                    "('B01', '2026-03-13', '000001', '011', '09:00:00'), "
                                    "('B01', '2026-03-13', '000002', '011', '10:00:00'), "
                                    "('B02', '2026-03-14', '000001', '001', '07:00:00')"));

        server::Server& s = env.restartServer();
        QCOMPARE(column(s, QStringLiteral("SELECT grp || ' ' || fecha || ' ' || hormov || ' ' || codven || ' ' || numtik "
                                          "FROM tickets ORDER BY grp, numtik")),
                 (QStringList{"B01 2026-03-13 09:00:00 011 000001", "B01 2026-03-13 10:00:00 001 000002",
                              "B01 2026-03-13 10:00:00 011 000003", "B01 2026-03-14 08:00:00 001 000004",
                              "B02 2026-03-14 07:00:00 001 000001"}));
        QCOMPARE(scalar(s, QStringLiteral("SELECT COUNT(*) FROM sales_days WHERE grp = 'B01' AND fecha = '2026-03-14' "
                                          "AND written IS NULL"))
                     .toInt(),
                 1);
    }
};

QTEST_MAIN(TestDemoDays)
#include "tst_demodays.moc"
