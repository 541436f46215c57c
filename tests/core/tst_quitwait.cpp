// A copy of the program, on an X server under openbox as users run it, ended while a call
// waits for the server (a busy server, or a link gone silent): it ends by itself, having
// cancelled the call and sent nothing more, with the server's data as its transaction leaves it.
#include "support/waitcase.h"

#include <QProcess>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>

using testenv::comes;
using testenv::Screen;
using testenv::typeKeys;

namespace {


// The server's side of the quit cases: actquit stores its number in the save's transaction;
// the second waits, as a busy server does, until the case lets it go.
struct Gate {
    std::mutex lock;
    std::condition_variable changed;
    bool arrived = false, open = true;
};
Gate& gate()
{
    static Gate g;
    return g;
}

const server::Registrar reg([] {
    using namespace server;
    registerProcedure(QStringLiteral("actquit"), {{in(db::DataType::Integer)}}, [](Call& c) {
        c.exec(QStringLiteral("INSERT INTO quit_marks (n) VALUES (?)"), {c.integer(0)});
        if (c.integer(0) != 2) return;
        Gate& g = gate();
        std::unique_lock hold(g.lock);
        g.arrived = true;
        g.changed.notify_all();
        g.changed.wait(hold, [&] { return g.open; });
    });
});


} // namespace

class TestQuitWait : public QObject, testenv::WaitCase {
    Q_OBJECT

private slots:
    void cleanup() { stop(); }

    // openbox's close of the main window while a save waits on a link gone silent: the copy
    // gives the cancelled call its moment, sleeping, not spinning its loop (a few turns, not
    // thousands a second), and keys typed into its box meanwhile are held like any other:
    // the box holds nothing when it ends.
    void theCancelsMomentSleepsAndHoldsTheInput()
    {
        start(false);
        testenv::exec(server(), QStringLiteral("CREATE TABLE quit_marks (n INTEGER)"));
        const auto openGate = [] {
            std::lock_guard hold(gate().lock);
            gate().open = true;
            gate().changed.notify_all();
        };
        {
            std::lock_guard hold(gate().lock);
            gate().arrived = false;
            gate().open = false;
        }
        const auto letGo = qScopeGuard(openGate);
        QProcess copy;
        copy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        copy.start(QStringLiteral(PLEXA_QUIT_IN_CALL), {proxy_->portText(), QStringLiteral("x"), QStringLiteral("save")});
        QVERIFY(copy.waitForStarted());
        {
            std::unique_lock hold(gate().lock);
            QVERIFY2(gate().changed.wait_for(hold, std::chrono::minutes(1), [] { return gate().arrived; }),
                     "the second call never reached the server");
        }
        proxy_->holdReplies(true);
        openGate();
        QTRY_VERIFY(proxy_->waitingReplyBytes() > 0);
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += copy.readAllStandardOutput()).count('\n') >= 2, 60000);
        const QList<QByteArray> ready = said.split('\n').value(1).split(' ');
        QCOMPARE(ready.value(0), QByteArray("ready"));
        copy.write("c");  // the count of turns starts
        const qint64 attentions = tds_->front().attentionsAfterReplies();
        int asks = 0;
        do
            Screen().closeByWindowManager(xcb_window_t(ready.value(1).toULongLong()));
        while (++asks < 5 && !testenv::within(10000, [&] { return tds_->front().attentionsAfterReplies() > attentions; }));
        // The cancel is on its way, its acknowledgement held: the copy gives it its moment now.
        QCOMPARE(copy.state(), QProcess::Running);
        typeKeys("type --delay 20 abc");
        QVERIFY2(copy.waitForFinished(60000), "the copy of the program did not end");
        const QList<QByteArray> last = (said + copy.readAllStandardOutput()).trimmed().split('\n');
        const QList<QByteArray> grace = last.value(last.size() - 1).split(' ');
        QCOMPARE(grace.value(0) + ' ' + grace.value(1), QByteArray("grace turns"));
        const int turns = grace.value(2).toInt();
        qInfo("the window thread's loop turned %d times from the close to the end", turns);
        // A few turns: the close, the cancel's thread, painting; one that spins makes thousands.
        QVERIFY2(turns < 200, qPrintable(QStringLiteral("%1 turns").arg(turns)));
        QCOMPARE(grace.value(3), QByteArray("typed"));
        QCOMPARE(grace.value(4), QByteArray());
    }

    // A copy of the program ended while the second of three calls waits, for a busy server or
    // for its answer held on the way (a link gone silent): it ends by itself, having cancelled
    // the call (the server that had answered gets the cancel) and sent nothing more, and the
    // server rolls a save back whole. On the X server the ways a user ends it act during the
    // wait too: openbox's close of the main window or of the log-in, the menu bar's "Salir"
    // and the log-in's "Salir", clicked.
    void aQuitDuringAWaitEndsTheProgram_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<QString>("where");
        QTest::addColumn<QString>("act");
        QTest::addColumn<bool>("answered");
        QTest::newRow("SIGTERM, a busy server") << "SIGTERM" << "save" << "" << false;
        QTest::newRow("SIGTERM, the answer on the way") << "SIGTERM" << "save" << "" << true;
        QTest::newRow("Salir, the answer on the way") << "Salir" << "save" << "" << true;
        QTest::newRow("Salir, the cancel acknowledged late") << "Salir" << "save" << "ack" << true;
        QTest::newRow("the main window's close, a busy server") << "close" << "save" << "" << false;
        QTest::newRow("openbox's close of the main window, a silent link") << "x" << "save" << "close" << true;
        QTest::newRow("the menu bar's Salir clicked, a silent link") << "x" << "save" << "click" << true;
        QTest::newRow("openbox's close of the log-in, a silent link") << "x" << "login" << "close" << true;
        QTest::newRow("the log-in's Salir clicked, a busy server") << "x" << "login" << "click" << false;
        QTest::newRow("the log-in's Salir clicked, a silent link") << "x" << "login" << "click" << true;
    }
    void aQuitDuringAWaitEndsTheProgram()
    {
        QFETCH(QString, how);
        QFETCH(QString, where);
        QFETCH(QString, act);
        QFETCH(bool, answered);
        start(false);
        testenv::exec(server(), QStringLiteral("CREATE TABLE quit_marks (n INTEGER)"));
        const auto openGate = [] {
            std::lock_guard hold(gate().lock);
            gate().open = true;
            gate().changed.notify_all();
        };
        {
            std::lock_guard hold(gate().lock);
            gate().arrived = false;
            gate().open = false;
        }
        const auto letGo = qScopeGuard(openGate);
        QProcess copy;
        copy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), how == QLatin1String("x") ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
        copy.setProcessEnvironment(environment);
        copy.start(QStringLiteral(PLEXA_QUIT_IN_CALL), {proxy_->portText(), how, where});
        QVERIFY(copy.waitForStarted());
        {
            std::unique_lock hold(gate().lock);
            QVERIFY2(gate().changed.wait_for(hold, std::chrono::minutes(1), [] { return gate().arrived; }),
                     "the second call never reached the server");
        }
        if (answered) {
            // The server answers; its answer stays on the way.
            proxy_->holdReplies(true);
            openGate();
            QTRY_VERIFY(proxy_->waitingReplyBytes() > 0);
        }
        const qint64 attentions = tds_->front().attentionsAfterReplies();
        const auto asked = std::chrono::steady_clock::now();
        if (how == QLatin1String("SIGTERM")) {
            ::kill(pid_t(copy.processId()), SIGTERM);
        } else if (how == QLatin1String("x")) {
            // What the copy said when it was ready: its window to close, the "Salir" to click.
            QByteArray said;
            QTRY_VERIFY_WITH_TIMEOUT((said += copy.readAllStandardOutput()).count('\n') >= 2, 60000);
            const QList<QByteArray> ready = said.split('\n').value(1).split(' ');
            QCOMPARE(ready.value(0), QByteArray("ready"));
            if (act == QLatin1String("close")) {
                // openbox now and then lets a close request go unanswered (its log shows it
                // taken, the program gets nothing): asked again, as a user clicks again, until
                // the program's cancel reaches the server. A program that ignores the close
                // never gets there.
                int asks = 0;
                do
                    Screen().closeByWindowManager(xcb_window_t(ready.value(1).toULongLong()));
                while (++asks < 5 && !testenv::within(10000, [&] { return tds_->front().attentionsAfterReplies() > attentions; }));
                qInfo("the window manager was asked %d times", asks);
            } else
                typeKeys(QByteArray("mousemove --sync " + ready.value(2) + ' ' + ready.value(3) + " click 1").constData());
        } else {
            copy.write("q");
        }
        if (answered) {
            // The cancel reaches the server, whose acknowledgement is held: the program waits
            // for it (for a moment at most), it does not end at once.
            QTRY_COMPARE_WITH_TIMEOUT(tds_->front().attentionsAfterReplies(), attentions + 1, 60000);
            QCOMPARE(copy.state(), QProcess::Running);
            if (act == QLatin1String("ack")) proxy_->holdReplies(false);
        }
        QVERIFY2(copy.waitForFinished(60000), "the copy of the program did not end");
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        qInfo("ended %lld ms after it was asked", qlonglong(took.count()));
        QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy.exitCode(), 0);
        // It ended with the answer still held: it did not wait for the call.
        if (answered && act != QLatin1String("ack")) QVERIFY(proxy_->waitingReplyBytes() > 0);
        QVERIFY(!copy.readAllStandardOutput().contains("saved"));
        // The server finishes the write it was busy with and finds its client gone: a save is
        // rolled back, and no third call ever came. A write of the test's own follows it.
        openGate();
        proxy_->holdReplies(false);
        testenv::exec(server(), QStringLiteral("INSERT INTO quit_marks (n) VALUES (9)"));
        const QStringList kept = where == QLatin1String("login") ? QStringList{"1", "2", "9"} : QStringList{"9"};
        QCOMPARE(testenv::column(server(), QStringLiteral("SELECT n FROM quit_marks ORDER BY n")), kept);
        QCOMPARE(server().executions(QStringLiteral("actquit")), 2);
    }
};

QTEST_MAIN(TestQuitWait)
#include "tst_quitwait.moc"
