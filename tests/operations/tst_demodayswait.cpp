// A window that reads a demo sales day not yet written waits for it without freezing the
// program: its wait shows in a modal box that names the day and how far it is written, the
// program keeps painting and its timers keep running, menus are closed and the other windows
// take no input; once the day is written the window fills with it. The writer's own way of
// summing its plays by the hour leaves every other writer's plays summed as they are written.
#include "core/globals.h"
#include "core/serverwait.h"
#include "demodaysfixture.h"
#include "reconciliation/context.h"
#include "reconciliation/movlup.h"
#include "server/operations.h"
#include "support/mainfixture.h"
#include "support/standin.h"

#include <QApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QProgressBar>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTimer>
#include <QtTest>
#include <atomic>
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
        server::sales::setDemoDays(true, plays);
        fx_.startMain(1200, 800);
        server::Server& s = fx_.server();
        const QDate day = workDateOf(s);
        s.setClock(QDateTime(day, QTime(22, 0)));
        fx_.env->logIn(kGroup, QStringLiteral("BANCA DEMO"));
        core::workDate = day;
        reconciliation::resetContext();

        std::atomic<int> stepped = 0;
        if (held) {
            QVERIFY(server::sales::startDemoDays(s, kGroup));
            s.awaitBackground();
            // The work date is being written again, a twentieth of it every 100 ms.
            const QVariantList where = {kGroup, day.toString(QStringLiteral("yyyy-MM-dd"))};
            QVERIFY(s.runInBackground(QStringLiteral("held writer"), [&stepped, where](server::Call& c) {
                c.exec(QStringLiteral("UPDATE sales_days SET written = 0 WHERE grp = ? AND fecha = ?"), where);
                for (int i = 1; i < kHeldSteps; ++i) {
                    if (!c.step()) return;
                    ++stepped;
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
};

QTEST_MAIN(TestDemoDaysWait)
#include "tst_demodayswait.moc"
