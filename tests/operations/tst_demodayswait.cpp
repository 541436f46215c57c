// A window that reads a demo sales day not yet written waits for it without freezing the
// program: its wait shows in a modal box that names the day and how far it is written, the
// program keeps painting and its timers keep running, menus are closed and the other windows
// take no input; once the day is written the window fills with it. The writer's own way of
// summing its plays by the hour leaves every other writer's plays summed as they are written.
// Work that runs inside the wait cannot use the connection under the waiting call, and the
// wait holds whatever window goes and whatever popup stays open meanwhile.
#include "core/conexion.h"
#include "core/dates.h"
#include "core/globals.h"
#include "core/heartbeat.h"
#include "core/login.h"
#include "core/serverwait.h"
#include "demodaysfixture.h"
#include "reconciliation/context.h"
#include "reconciliation/movlup.h"
#include "server/operations.h"
#include "support/mainfixture.h"
#include "support/standin.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace demodaystest;
using testenv::scalar;

namespace {

// The days the window's own wait writes, a step at each of its looks: enough for several.
constexpr int kWrittenInTheWait = 10000;

// The visible wait box, if any.
QDialog* waitBox()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("espera") && w->isVisible()) return qobject_cast<QDialog*>(w);
    return nullptr;
}

// Runs `work` once, posted from the event loop at the first tick of its timer that finds a
// wait showing its box: work asked for while the waiting request is under way. It watches
// from its making until it is stopped.
class OnceTheBoxShows : public QObject {
public:
    explicit OnceTheBoxShows(std::function<void()> work) : work_(std::move(work))
    {
        timer_.setInterval(10);
        connect(&timer_, &QTimer::timeout, this, [this] {
            if (ran || !ui::waiting() || !waitBox()) return;
            ran = true;
            QTimer::singleShot(0, this, [this] { work_(); });
        });
        timer_.start();
    }
    void stop() { timer_.stop(); }

    bool ran = false;

private:
    std::function<void()> work_;
    QTimer timer_;
};

// What a timer started before a wait sees of it, tick by tick: how many of its ticks came
// while the wait ran, at how many stages of the days' writing (the tickets written, read on a
// connection of its own), and the wait's box.
class Watch : public QObject {
public:
    explicit Watch(const QString& file)
    {
        timer_.setInterval(20);
        connect(&timer_, &QTimer::timeout, this, [this] { tick(); });
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("watch"));
        db.setDatabaseName(file);
        if (db.open()) {
            written_ = QSqlQuery(db);
            written_.prepare(QStringLiteral("SELECT COALESCE(SUM(COALESCE(written, tickets)), 0) FROM sales_days WHERE grp = ?"));
            written_.addBindValue(kGroup);
        }
    }
    ~Watch() override
    {
        written_ = QSqlQuery();
        QSqlDatabase::database(QStringLiteral("watch"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("watch"));
    }
    void start() { timer_.start(); }
    void stop() { timer_.stop(); }

    int ticks = 0;
    int stages = 0;             // changes of the tickets written seen from one tick to the next
    QStringList texts;          // the box's texts, each once
    int firstShare = -1, lastShare = -1;
    bool blocking = true;       // the box was the modal window at each tick it showed
    bool popupWhileWaiting = false;

private:
    void tick()
    {
        if (!ui::waiting()) return;
        ++ticks;
        if (written_.exec() && written_.next()) {
            const qint64 now = written_.value(0).toLongLong();
            if (now != lastWritten_) ++stages;
            lastWritten_ = now;
        }
        written_.finish();
        if (QApplication::activePopupWidget()) popupWhileWaiting = true;
        QDialog* box = waitBox();
        if (!box) return;
        if (QApplication::activeModalWidget() != box) blocking = false;
        const QString text = box->findChild<QLabel*>(QStringLiteral("texto"))->text();
        if (!texts.contains(text)) texts << text;
        const int share = box->findChild<QProgressBar*>(QStringLiteral("avance"))->value();
        if (firstShare < 0) firstShare = share;
        if (share != lastShare && share > 0) testenv::grabTo(box, QStringLiteral("espera"));
        lastShare = share;
    }

    QTimer timer_;
    QSqlQuery written_;
    qint64 lastWritten_ = -1;
};

// Every cell of the reconciliation list, row by row.
QStringList cells(reconciliation::movlup* w)
{
    QStringList out;
    for (int i = 0; i < w->lista->topLevelItemCount(); ++i) {
        QStringList row;
        for (int c = 0; c < w->lista->columnCount(); ++c) row << w->lista->topLevelItem(i)->text(c);
        out << row.join(QLatin1Char('|'));
    }
    return out;
}

} // namespace

class TestDemoDaysWait : public QObject {
    Q_OBJECT
    testenv::MainFixture fx_;

    // The main window logged in to the demo group, its days of `plays` plays a day to be made,
    // the clock at 22:00 of the work date; the work date.
    QDate startLoggedIn(int plays)
    {
        server::sales::setDemoDays(true, plays);
        fx_.startMain(1200, 800);
        server::Server& s = fx_.server();
        const QDate day = workDateOf(s);
        s.setClock(QDateTime(day, QTime(22, 0)));
        fx_.env->logIn(kGroup, QStringLiteral("BANCA DEMO"));
        core::workDate = day;
        reconciliation::resetContext();
        return day;
    }

private slots:
    void init() { core::showServerWaits(); }
    void cleanup()
    {
        if (auto* w = core::existing<reconciliation::movlup>()) w->close();
        fx_.stop();
        reconciliation::resetContext();
        server::setWaiter({});
        server::sales::setDemoDays(true);
    }

    // "Cuadre de Cuentas" opened while the days it reads are written: by the background
    // held on the work date for two seconds as it moves through it, by the background making
    // full-size days, or by the reading call itself where no thread can be had.
    void aWindowWaitsForItsDayAndTheProgramGoesOn_data()
    {
        QTest::addColumn<QString>("writer");
        QTest::addColumn<int>("plays");  // of a day
        QTest::newRow("held on the work date") << "held" << kTinyDay;
        QTest::newRow("full-size days in the background") << "background" << server::sales::kDemoPlays;
        QTest::newRow("no thread for the background") << "no thread" << kWrittenInTheWait;
    }
    void aWindowWaitsForItsDayAndTheProgramGoesOn()
    {
        QFETCH(QString, writer);
        QFETCH(int, plays);
        constexpr int kHeldSteps = 20;
        const bool held = writer == QLatin1String("held");
        const QDate day = startLoggedIn(plays);
        server::Server& s = fx_.server();

        std::atomic<int> stepped = 0;
        std::atomic<bool> waitShown = false;
        QTimer seesTheWait;
        seesTheWait.setInterval(10);
        connect(&seesTheWait, &QTimer::timeout, this, [&waitShown] {
            if (ui::waiting()) waitShown = true;
        });
        // A case that fails before the window waits lets the writer go before it ends.
        const auto letGo = qScopeGuard([&] {
            waitShown = true;
            s.awaitBackground();
        });
        if (held) {
            QVERIFY(server::sales::startDemoDays(s, kGroup));
            s.awaitBackground();
            seesTheWait.start();
            // The work date is being written again, a twentieth of it every 100 ms once the
            // window waits for it: until then it stays marked unwritten, a step every 20 ms
            // (a wait behind steps that commit nothing would end as a lock wait), however
            // long the window takes to open.
            const QVariantList where = {kGroup, day.toString(QStringLiteral("yyyy-MM-dd"))};
            QVERIFY(s.runInBackground(QStringLiteral("held writer"), [&stepped, &waitShown, where](server::Call& c) {
                c.exec(QStringLiteral("UPDATE sales_days SET written = 0 WHERE grp = ? AND fecha = ?"), where);
                for (int i = 1; i < kHeldSteps; ++i) {
                    if (!c.step()) return;
                    ++stepped;
                    while (i == 1 && !waitShown) {
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        if (!c.step()) return;
                    }
                    std::this_thread::sleep_for(std::chrono::milliseconds(100));
                    c.exec(QStringLiteral("UPDATE sales_days SET written = tickets * ? / ? WHERE grp = ? AND fecha = ?"),
                           QVariantList{i, kHeldSteps} + where);
                }
                c.exec(QStringLiteral("UPDATE sales_days SET written = NULL WHERE grp = ? AND fecha = ?"), where);
                ++stepped;
                c.step();
            }));
            QTRY_VERIFY(stepped > 0);
            // A menu of the main window is open when the window is asked for.
            auto* menu = fx_.main->menuBar()->actions().first()->menu();
            QVERIFY(menu);
            menu->popup(fx_.main->mapToGlobal(QPoint(10, 30)));
            QTRY_VERIFY(QApplication::activePopupWidget() == menu);
        } else if (writer == QLatin1String("no thread")) {
            s.refuseBackground();
        } else {
            // As the program starts them while the log-in is shown.
            QVERIFY(server::sales::startDemoDays(s, kGroup));
        }

        Watch watch(fx_.env->dbPath());
        watch.start();
        auto* w = testenv::openFromMenu<reconciliation::movlup>(QStringLiteral("mov_lup"));
        watch.stop();
        QVERIFY(w);
        // The timers ran while the days were written, not only at the wait's start or end.
        QVERIFY2(watch.stages >= 2, qPrintable(QStringLiteral("the timers ran %1 times while the window waited, at %2 stages "
                                                              "of the days' writing")
                                                   .arg(watch.ticks)
                                                   .arg(watch.stages)));
        QVERIFY(!waitBox());
        QVERIFY(!watch.popupWhileWaiting);
        // The window read its days once they were written.
        QCOMPARE(scalar(s, QStringLiteral("SELECT COUNT(*) FROM sales_days WHERE grp = ? AND fecha <= ? AND written IS NOT NULL"),
                        {kGroup, day.toString(QStringLiteral("yyyy-MM-dd"))})
                     .toInt(),
                 0);
        if (held) {
            // The whole wait was seen: the day named, its share written moving on, the box
            // the modal window all along, the menu closed.
            QCOMPARE(stepped.load(), kHeldSteps);
            QCOMPARE(watch.texts, QStringList{QStringLiteral("Preparando las ventas del día %1…")
                                                  .arg(day.toString(QStringLiteral("dd-MM-yyyy")))});
            QVERIFY2(watch.lastShare > watch.firstShare,
                     qPrintable(QStringLiteral("%1% then %2%").arg(watch.firstShare).arg(watch.lastShare)));
            QVERIFY(watch.blocking);
            QVERIFY(!QApplication::activePopupWidget());
        }
        // The window shows the days whole: what it shows opened again once they are made.
        const QStringList shown = cells(w);
        QVERIFY(shown.size() > 1);
        s.refuseBackground(false);
        s.awaitBackground();
        QVERIFY2(testenv::demoDaysFault(s, day, plays).isEmpty(), "the days are not whole");
        w->close();
        QApplication::processEvents();
        reconciliation::resetContext();
        auto* again = testenv::openFromMenu<reconciliation::movlup>(QStringLiteral("mov_lup"));
        QVERIFY(again);
        QCOMPARE(shown, cells(again));
    }

    // Another connection writes tickets and plays (another group's, as its terminals sell
    // them) while the demo's writer writes its days, between the writer's steps: its plays
    // are summed as they are written, and the hourly sums of both are the plays'.
    void playsOfOtherWritersAreSummedWhileTheDaysAreWritten()
    {
        server::sales::setDemoDays(true, 20000);
        testenv::Env env;
        server::Server& s = env.server();
        QVERIFY(server::sales::startDemoDays(s, kGroup));
        int written = 0;
        {
            QSqlDatabase other = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("other writer"));
            other.setDatabaseName(env.dbPath());
            other.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
            QVERIFY(other.open());
            QSqlQuery q(other);
            for (; s.backgroundRunning() || written < 5; ++written) {
                QVERIFY(q.exec(QStringLiteral("BEGIN IMMEDIATE")));
                QVERIFY2(q.exec(QStringLiteral("INSERT INTO tickets (grp, fecha, numtik, codven, hormov) VALUES ('B02', "
                                               "'2020-01-01', '") + QString::number(800000 + written)
                                + QStringLiteral("', '001', '10:00:00')")),
                         qPrintable(q.lastError().text()));
                QVERIFY(q.exec(QStringLiteral("INSERT INTO plays (ticket, grp, fecha, hormov, codven, codlot, game, numero, monto) "
                                              "VALUES (last_insert_rowid(), 'B02', '2020-01-01', '10:00:00', '001', '001', "
                                              "'TP', '123', 100000000)")));
                QVERIFY(q.exec(QStringLiteral("COMMIT")));
                // A sale every few milliseconds, as the agencies' terminals send them.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
            q.finish();
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other writer"));
        s.awaitBackground();
        QCOMPARE(scalar(s, QStringLiteral("SELECT SUM(plays) FROM play_hours WHERE grp = 'B02' AND fecha = '2020-01-01'")).toInt(), written);
        const QString fault = testenv::demoDaysFault(s, workDateOf(s), 20000);
        QVERIFY2(fault.isEmpty(), qPrintable(fault));
    }

    // Work that runs inside the wait (posted before it, or a timer's tick) finds the program's
    // one connection busy with the waiting call: a call it makes is refused with a message
    // and sends nothing (a write's link check included, even with the server's endpoint
    // down), a save stores nothing, the heartbeat leaves the connection alone; a log-in, the
    // program's end and the connection-lost step, which would close the connection, are
    // refused with a message and leave the user, the windows and the connection as they
    // were; nothing reconnects and the connection is not marked lost. The waiting window fills as it would
    // have, and the refused save, made again once the wait is over, is stored once.
    void workInsideTheWaitLeavesTheWaitingCallAlone_data()
    {
        QTest::addColumn<QString>("work");
        QTest::addColumn<bool>("toldToWait");        // a call refused, the user asked to try again
        QTest::addColumn<bool>("refusalRecorded");  // core::lastError holds the connection's refusal
        QTest::newRow("a read") << "read" << true << false;
        QTest::newRow("a write") << "write" << true << false;
        QTest::newRow("a write while the endpoint is down") << "write, endpoint down" << true << false;
        QTest::newRow("a save in a transaction") << "save" << true << false;
        QTest::newRow("the heartbeat's tick") << "heartbeat" << false << false;
        QTest::newRow("a reconnection") << "reconnection" << false << true;
        QTest::newRow("a log-in") << "log-in" << true << false;
        QTest::newRow("the main window closed") << "close" << true << false;
        QTest::newRow("the connection-lost step") << "lost" << true << true;
    }
    void workInsideTheWaitLeavesTheWaitingCallAlone()
    {
        QFETCH(QString, work);
        QFETCH(bool, toldToWait);
        QFETCH(bool, refusalRecorded);
        QVERIFY(holdWorkDate());
        server::Server& s = fx_.server();
        db::ProviderConnection* backend = core::dbConnection.backend();
        const QString title = fx_.main->windowTitle();
        s.clearCounters();
        ui::test::clearMessages();
        core::lastError.clear();

        // Sent from work posted once the wait shows its box; the writer lets the day go after it.
        bool refused = false, lostInside = true, sameBackend = false;
        db::Error recorded;
        OnceTheBoxShows inside([&] {
            if (work == QLatin1String("heartbeat"))
                core::timers_Timer();
            else if (work == QLatin1String("reconnection"))
                core::abrir_cox();
            else if (work == QLatin1String("log-in")) {
                core::conexion dialog(fx_.main.get());
                dialog.tx_user->setText(QString::fromLatin1(server::demo::kUser));
                dialog.tx_clav->setText(QString::fromLatin1(server::demo::kUserPassword));
                dialog.tx_dtbs->setEditText(QString::fromLatin1(server::demo::kDataCode));
                dialog.b_conectar_Click();
                refused = core::groupCode == kGroup;
            } else if (work == QLatin1String("close"))
                refused = !fx_.main->close();
            else if (work == QLatin1String("lost")) {
                core::sin_cox();
                refused = core::connectionLost == 0;
            }
            else if (work == QLatin1String("read"))
                refused = !core::Call(QStringLiteral("stacox")).ret(QStringLiteral("t0")).run();
            else if (work == QLatin1String("write"))
                refused = !saveBlock();
            else if (work == QLatin1String("write, endpoint down")) {
                setEndpointUp(false);
                refused = !saveBlock();
                setEndpointUp(true);
            } else
                refused = !core::runInTransaction([this] { return saveBlock(); });
            lostInside = core::connectionLost != 0;
            recorded = core::lastError;
            sameBackend = core::dbConnection.backend() == backend;
            releaseWorkDate();
        });
        auto* w = testenv::openFromMenu<reconciliation::movlup>(QStringLiteral("mov_lup"));
        inside.stop();
        QVERIFY(w);
        QVERIFY(inside.ran);
        QVERIFY(!lostInside);
        QVERIFY(sameBackend);
        QCOMPARE(refused, toldToWait);
        QCOMPARE(testenv::messageTexts(), toldToWait ? QStringList{kCallUnderWay} : QStringList());
        // A close or open asked for under the waiting call is refused as such, not as an open
        // connection.
        QVERIFY2(refusalRecorded ? db::isBusyRefusal(recorded) : !recorded.isSet(),
                 qPrintable(QStringLiteral("%1 %2").arg(recorded.number).arg(recorded.text)));
        // Nothing was sent, nobody was proved again on a new connection.
        for (const char* procedure : {"stacox", "getmen", "actblv", "getuvd", "getcox"})
            QVERIFY2(s.executions(QString::fromLatin1(procedure)) == 0, procedure);
        QCOMPARE(core::connectionLost, 0);
        QCOMPARE(fx_.main->windowTitle(), title);
        QVERIFY(fx_.main->isVisible());
        QCOMPARE(core::groupCode, kGroup);
        QCOMPARE(core::dbConnection.backend(), backend);
        QVERIFY(!core::dbConnection.inTransaction());
        QCOMPARE(blocksStored(), 0);

        // The waiting window shows its days whole: what it shows opened again.
        const QStringList shown = cells(w);
        QVERIFY(shown.size() > 1);
        s.awaitBackground();
        QVERIFY2(testenv::demoDaysFault(s, workDateOf(s), kTinyDay).isEmpty(), "the days are not whole");
        w->close();
        QApplication::processEvents();
        reconciliation::resetContext();
        auto* again = testenv::openFromMenu<reconciliation::movlup>(QStringLiteral("mov_lup"));
        QVERIFY(again);
        QCOMPARE(cells(again), shown);
        // The connection serves the next call: the save asked again is stored once.
        QVERIFY(saveBlock());
        QCOMPARE(blocksStored(), 1);
    }

    // A save whose read waits, its transaction open (the read takes no lock): work inside the
    // wait that would end the transaction or switch the default database under it is refused
    // with nothing sent, the transaction stays open, and the save goes on to commit its write
    // once.
    void aSaveWaitingInItsReadKeepsItsTransaction_data()
    {
        QTest::addColumn<QString>("work");
        QTest::newRow("a rollback") << "rollback";
        QTest::newRow("a commit") << "commit";
        QTest::newRow("a change of the default database") << "database";
    }
    void aSaveWaitingInItsReadKeepsItsTransaction()
    {
        QFETCH(QString, work);
        QVERIFY(holdWorkDate());
        server::Server& s = fx_.server();
        const QString database = core::dbConnection.defaultDatabase();
        QVERIFY(database.compare(QLatin1String("master"), Qt::CaseInsensitive) != 0);
        s.clearCounters();
        ui::test::clearMessages();

        bool done = true, openInside = false;
        db::Error refusal;
        OnceTheBoxShows inside([&] {
            if (work == QLatin1String("rollback"))
                done = core::dbConnection.rollbackTrans();
            else if (work == QLatin1String("commit"))
                done = core::dbConnection.commitTrans();
            else
                done = core::dbConnection.setDefaultDatabase(QStringLiteral("master"));
            refusal = core::dbConnection.lastError();
            openInside = core::dbConnection.inTransaction();
            releaseWorkDate();
        });
        int rows = -1;
        const bool saved = core::runInTransaction([&] {
            rows = agencyDays();
            return rows > 0 && saveBlock();
        });
        inside.stop();
        QVERIFY(inside.ran);
        QVERIFY(!done);
        QVERIFY2(db::isBusyRefusal(refusal), qPrintable(QStringLiteral("%1 %2").arg(refusal.number).arg(refusal.text)));
        QVERIFY(openInside);
        QVERIFY(rows > 0);
        QVERIFY(saved);
        QVERIFY(!core::dbConnection.inTransaction());
        QCOMPARE(core::dbConnection.defaultDatabase(), database);
        QCOMPARE(s.executions(QStringLiteral("actblv")), 1);
        QCOMPARE(blocksStored(), 1);
        QCOMPARE(core::connectionLost, 0);
        QCOMPARE(testenv::messageTexts(), QStringList());
    }

    // A request under way that no window shows (a waiter of the stand-in's that runs the event
    // loop without the wait's box): the heartbeat's tick inside it asks the connection, not
    // the windows, and leaves the request alone; the message poll due at it stays due. Once
    // the request is over the next tick checks the connection and polls.
    void theHeartbeatLeavesARequestNoWindowShowsAlone()
    {
        QVERIFY(holdWorkDate());
        server::Server& s = fx_.server();
        core::prepareCommands();
        db::ProviderConnection* backend = core::dbConnection.backend();
        const QString title = fx_.main->windowTitle();
        core::pollCounter = 10;
        core::lastError.clear();
        s.clearCounters();
        ui::test::clearMessages();

        bool ticked = false, shown = true;
        server::setWaiter([&](const std::function<bool(server::WaitProgress&)>& poll) {
            server::WaitProgress progress;
            if (!poll(progress)) return true;
            QTimer::singleShot(0, this, [&] {
                shown = ui::waiting();
                core::timers_Timer();
                ticked = true;
                releaseWorkDate();
            });
            QEventLoop loop;
            QTimer looks;
            looks.setInterval(5);
            connect(&looks, &QTimer::timeout, &loop, [&] {
                if (!poll(progress)) loop.quit();
            });
            looks.start();
            loop.exec();
            return true;
        });
        const int rows = agencyDays();
        core::showServerWaits();
        QVERIFY(ticked);
        QVERIFY(!shown);
        QVERIFY(rows > 0);
        QCOMPARE(core::connectionLost, 0);
        QCOMPARE(fx_.main->windowTitle(), title);
        QCOMPARE(core::dbConnection.backend(), backend);
        QVERIFY2(!core::lastError.isSet(), qPrintable(core::lastError.text));
        QCOMPARE(s.executions(QStringLiteral("stacox")), 0);
        QCOMPARE(s.executions(QStringLiteral("getmen")), 0);
        QCOMPARE(testenv::messageTexts(), QStringList());

        core::timers_Timer();
        QCOMPARE(s.executions(QStringLiteral("stacox")), 1);
        QCOMPARE(s.executions(QStringLiteral("getmen")), 1);
        QCOMPARE(core::connectionLost, 0);
    }

    // The wait's box is the wait's own: the window in front when it showed goes meanwhile,
    // and the box stays up, modal, until the call has its answer.
    void theWaitKeepsItsBoxWhenTheWindowInFrontGoes()
    {
        QVERIFY(holdWorkDate());
        QPointer<QDialog> front = new QDialog;
        front->setWindowTitle(QStringLiteral("en frente"));
        front->show();
        front->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(front.data()));

        int ticksAfter = 0, boxedAfter = 0;
        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (!ui::waiting() || ticksAfter == kTicksAfter) return;
            QDialog* box = waitBox();
            if (front) {
                if (box) delete front.data();
                return;
            }
            if (box && QApplication::activeModalWidget() == box) ++boxedAfter;
            if (++ticksAfter == kTicksAfter) releaseWorkDate();
        });
        watch.start();
        const int rows = agencyDays();
        watch.stop();
        QVERIFY(!front);
        QCOMPARE(boxedAfter, kTicksAfter);
        QVERIFY(rows > 0);
        QVERIFY(!waitBox());
    }

    // A popup open when the wait begins is closed; one that will not close is left as it is,
    // and the wait goes on to its end.
    void aPopupThatWillNotCloseDoesNotHoldUpTheWait()
    {
        QVERIFY(holdWorkDate());
        StubbornMenu menu;
        menu.addAction(QStringLiteral("Uno"));
        menu.popup(fx_.main->mapToGlobal(QPoint(10, 30)));
        QTRY_VERIFY(QApplication::activePopupWidget() == &menu);

        QTimer watch;
        watch.setInterval(10);
        connect(&watch, &QTimer::timeout, this, [&] {
            if (ui::waiting()) releaseWorkDate();
        });
        watch.start();
        const int rows = agencyDays();
        watch.stop();
        QVERIFY(rows > 0);
        QVERIFY(menu.asked > 0);
        menu.stubborn = false;
        menu.close();
    }

private:
    static constexpr int kTicksAfter = 5;
    const QString kCallUnderWay = QStringLiteral("Hay otra consulta en curso. Intente de nuevo cuando termine.          ");

    // A popup menu that refuses to close while stubborn, and counts how often it was asked.
    struct StubbornMenu : QMenu {
        bool stubborn = true;
        int asked = 0;
        void closeEvent(QCloseEvent* e) override
        {
            ++asked;
            if (stubborn)
                e->ignore();
            else
                QMenu::closeEvent(e);
        }
    };

    // The main window logged in to the demo group with its days made, then the work date
    // written again by a background batch that holds it part-written, committing a step every
    // few milliseconds (a wait behind steps that commit nothing would end as a lock wait),
    // until releaseWorkDate.
    bool holdWorkDate()
    {
        const QDate day = startLoggedIn(kTinyDay);
        server::Server& s = fx_.server();
        if (!server::sales::startDemoDays(s, kGroup)) return false;
        s.awaitBackground();
        {
            std::lock_guard lock(holdMutex_);
            released_ = false;
            holding_ = false;
        }
        const QVariantList where = {kGroup, day.toString(QStringLiteral("yyyy-MM-dd"))};
        const bool queued = s.runInBackground(QStringLiteral("held writer"), [this, where](server::Call& c) {
            c.exec(QStringLiteral("UPDATE sales_days SET written = 0 WHERE grp = ? AND fecha = ?"), where);
            for (;;) {
                if (!c.step()) return;
                std::unique_lock lock(holdMutex_);
                holding_ = true;
                if (letGo_.wait_for(lock, std::chrono::milliseconds(20), [this] { return released_; })) break;
            }
            c.exec(QStringLiteral("UPDATE sales_days SET written = NULL WHERE grp = ? AND fecha = ?"), where);
            c.step();
        });
        // Once the day is marked part-written, a read of it waits.
        return queued && QTest::qWaitFor([this] {
                   std::lock_guard lock(holdMutex_);
                   return holding_;
               });
    }
    void releaseWorkDate()
    {
        {
            std::lock_guard lock(holdMutex_);
            released_ = true;
        }
        letGo_.notify_all();
    }

    // The reconciliation's read of the work date, as "Cuadre de Cuentas" loads it: its rows.
    int agencyDays()
    {
        core::Call c(QStringLiteral("dspluv"));
        c.in(QStringLiteral("p1"), db::DataType::Char, 10, core::sendDate(core::workDate))
            .in(QStringLiteral("p2"), db::DataType::Char, 3, QVariant())
            .in(QStringLiteral("p3"), db::DataType::Char, 3, core::groupCode);
        if (!c.run()) return -1;
        int rows = 0;
        while (c.next()) ++rows;
        return rows;
    }

    void setEndpointUp(bool up)
    {
        fx_.server().setEndpoint(QString::fromLatin1(server::demo::kAddress), QString::fromLatin1(server::demo::kPort), up);
    }

    // A blocked number saved through the call pattern, as its editor saves it.
    static bool saveBlock()
    {
        core::Call c(QStringLiteral("actblv"));
        c.ret(QStringLiteral("p0"), db::DataType::BigInt)
            .in(QStringLiteral("p1"), db::DataType::Char, 1, QStringLiteral("1"))
            .in(QStringLiteral("p2"), db::DataType::Char, 3, core::groupCode)
            .in(QStringLiteral("p3"), db::DataType::Char, 3, QStringLiteral("001"))
            .in(QStringLiteral("p4"), db::DataType::Char, 6, QStringLiteral("777"))
            .in(QStringLiteral("p5"), db::DataType::BigInt, qint64(100000000))
            .in(QStringLiteral("p6"), db::DataType::BigInt, qint64(0));
        return c.run();
    }
    int blocksStored()
    {
        return scalar(fx_.server(), QStringLiteral("SELECT COUNT(*) FROM blocks WHERE grp = ? AND codlot = '001' AND numero = '777'"),
                      {kGroup})
            .toInt();
    }

    std::mutex holdMutex_;
    std::condition_variable letGo_;
    bool released_ = false;
    bool holding_ = false;
};

QTEST_MAIN(TestDemoDaysWait)
#include "tst_demodayswait.moc"
