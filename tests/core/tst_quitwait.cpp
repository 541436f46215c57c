// A copy of the program, on an X server under openbox as users run it, ended while a call
// waits for the server (a busy server, or a link gone silent): it ends by itself, having
// cancelled the call and sent nothing more, with the server's data as its transaction leaves it.
// Each click comes onto its control from elsewhere, as a hand moves it: a window shown under a
// pointer that has not moved since can miss a click under openbox.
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


// What a copy of the program says, line by line, as it says it.
struct Said {
    QProcess& copy;
    QByteArray all;
    // The words of the first line starting with `first`, once it has come (none after a minute).
    QList<QByteArray> line(const QByteArray& first)
    {
        QList<QByteArray> words;
        testenv::within(60000, [&] {
            all += copy.readAllStandardOutput();
            for (const QByteArray& l : all.split('\n'))
                if (l.startsWith(first + ' ') || l == first) words = l.split(' ');
            if (words.isEmpty()) copy.waitForReadyRead(50);
            return !words.isEmpty();
        });
        return words;
    }
};

// Starts a copy of the program on the X server, through the link at `port`, and returns what
// it said when ready: the window to close and the point to click.
QList<QByteArray> startOnX(QProcess& copy, Said& said, const QString& port, const QString& where)
{
    copy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    copy.start(QStringLiteral(PLEXA_QUIT_IN_CALL), {port, QStringLiteral("x"), where});
    if (!copy.waitForStarted()) return {};
    return said.line("ready");
}

void openGate()
{
    std::lock_guard hold(gate().lock);
    gate().open = true;
    gate().changed.notify_all();
}
void closeGate()
{
    std::lock_guard hold(gate().lock);
    gate().arrived = false;
    gate().open = false;
}
bool gateReached()
{
    std::unique_lock hold(gate().lock);
    return gate().changed.wait_for(hold, std::chrono::minutes(1), [] { return gate().arrived; });
}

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
        // A dialog open over the main window, opened by a click as users open it, whose save
        // waits: the main window's close ends the program all the same.
        QTest::newRow("openbox's close of the main window under a dialog, a silent link") << "x" << "dialog" << "close" << true;
        QTest::newRow("openbox's close of the main window under a dialog, a busy server") << "x" << "dialog" << "close" << false;
    }
    void aQuitDuringAWaitEndsTheProgram()
    {
        QFETCH(QString, how);
        QFETCH(QString, where);
        QFETCH(QString, act);
        QFETCH(bool, answered);
        start(false);
        testenv::exec(server(), QStringLiteral("CREATE TABLE quit_marks (n INTEGER)"));
        closeGate();
        const auto letGo = qScopeGuard(openGate);
        QProcess copy;
        Said said{copy, {}};
        copy.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), how == QLatin1String("x") ? QStringLiteral("xcb") : QStringLiteral("offscreen"));
        copy.setProcessEnvironment(environment);
        copy.start(QStringLiteral(PLEXA_QUIT_IN_CALL), {proxy_->portText(), how, where});
        QVERIFY(copy.waitForStarted());
        // What the copy said when it was ready: its window to close, the "Salir" (or the
        // button that opens the dialog) to click.
        QList<QByteArray> ready;
        if (how == QLatin1String("x")) {
            ready = said.line("ready");
            QCOMPARE(ready.size(), 4);
        }
        if (where == QLatin1String("dialog")) {
            typeKeys(QByteArray("mousemove --sync 0 0 mousemove --sync " + ready.value(2) + ' ' + ready.value(3) + " click 1").constData());
            QVERIFY(!said.line("dialog").isEmpty());
        }
        QVERIFY2(gateReached(), "the second call never reached the server");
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
            if (act == QLatin1String("close")) {
                // openbox now and then lets a close request go unanswered (its log shows it
                // taken, the program gets nothing): asked again, as a user clicks again, until
                // the program's cancel reaches the server. A program that ignores the close
                // never gets there.
                int asks = 0;
                do
                    Screen().closeByWindowManager(xcb_window_t(ready.value(1).toULongLong()));
                while (++asks < 5 && !testenv::within(10000, [&] {
                    return tds_->front().attentionsAfterReplies() > attentions || copy.waitForFinished(1);
                }));
                qInfo("the window manager was asked %d times", asks);
            } else
                typeKeys(QByteArray("mousemove --sync 0 0 mousemove --sync " + ready.value(2) + ' ' + ready.value(3) + " click 1").constData());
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
        // (It may have ended while the window manager was asked.)
        QVERIFY2(copy.state() == QProcess::NotRunning || copy.waitForFinished(60000), "the copy of the program did not end");
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        qInfo("ended %lld ms after it was asked", qlonglong(took.count()));
        QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy.exitCode(), 0);
        // It ended with the answer still held: it did not wait for the call.
        if (answered && act != QLatin1String("ack")) QVERIFY(proxy_->waitingReplyBytes() > 0);
        said.all += copy.readAllStandardOutput();
        QVERIFY2(!said.all.contains("saved"), said.all.constData());
        // The server finishes the write it was busy with and finds its client gone: a save is
        // rolled back, and no third call ever came. A write of the test's own follows it.
        openGate();
        proxy_->holdReplies(false);
        testenv::exec(server(), QStringLiteral("INSERT INTO quit_marks (n) VALUES (9)"));
        const QStringList kept = where == QLatin1String("login") ? QStringList{"1", "2", "9"} : QStringList{"9"};
        QCOMPARE(testenv::column(server(), QStringLiteral("SELECT n FROM quit_marks ORDER BY n")), kept);
        QCOMPARE(server().executions(QStringLiteral("actquit")), 2);
    }

    // openbox's close of a dialog while its save waits: the call is cancelled at once, the
    // program goes on, and once the call has ended the close closes the dialog, as it does when
    // nothing waits; the save is not stored, nor any part of it. Its answer held on the way and
    // let go once the cancel has reached the server, the call ends with the cancel. On a link
    // gone silent (the answer and the cancel's acknowledgement held for good) or with a server
    // too busy to answer the cancel, the call is given up within the moment a quit gives it:
    // the dialog closes with the answer still held, or the server still at work.
    void theCloseOfADialogCancelsItsCallAndClosesItAfter_data()
    {
        QTest::addColumn<QString>("server");
        QTest::newRow("the answer held, then let go") << "answers";
        QTest::newRow("a link gone silent") << "silent";
        QTest::newRow("a busy server") << "busy";
    }
    void theCloseOfADialogCancelsItsCallAndClosesItAfter()
    {
        QFETCH(QString, server);
        const bool busy = server == QLatin1String("busy");
        start(false);
        testenv::exec(this->server(), QStringLiteral("CREATE TABLE quit_marks (n INTEGER)"));
        closeGate();
        const auto letGo = qScopeGuard(openGate);
        QProcess copy;
        Said said{copy, {}};
        const QList<QByteArray> ready = startOnX(copy, said, proxy_->portText(), QStringLiteral("dialog"));
        QCOMPARE(ready.size(), 4);
        typeKeys(QByteArray("mousemove --sync 0 0 mousemove --sync " + ready.value(2) + ' ' + ready.value(3) + " click 1").constData());
        const QList<QByteArray> dialog = said.line("dialog");
        QCOMPARE(dialog.size(), 2);
        QVERIFY2(gateReached(), "the second call never reached the server");
        if (!busy) {
            proxy_->holdReplies(true);
            openGate();
            QTRY_VERIFY(proxy_->waitingReplyBytes() > 0);
        }
        const qint64 attentions = tds_->front().attentionsAfterReplies();
        int asks = 0;
        if (server == QLatin1String("answers")) {
            do
                Screen().closeByWindowManager(xcb_window_t(dialog.value(1).toULongLong()));
            while (++asks < 5 && !testenv::within(10000, [&] { return tds_->front().attentionsAfterReplies() > attentions; }));
            QTRY_COMPARE_WITH_TIMEOUT(tds_->front().attentionsAfterReplies(), attentions + 1, 60000);
            QVERIFY(proxy_->waitingReplyBytes() > 0);
            QCOMPARE(copy.state(), QProcess::Running);
            proxy_->holdReplies(false);
        } else {
            // Nothing comes back, the cancel's acknowledgement neither: asked until the program
            // says the dialog has closed.
            do
                Screen().closeByWindowManager(xcb_window_t(dialog.value(1).toULongLong()));
            while (++asks < 5 && !testenv::within(10000, [&] {
                copy.waitForReadyRead(50);
                return (said.all += copy.readAllStandardOutput()).contains("dialog closed");
            }));
        }
        qInfo("the window manager was asked %d times", asks);
        QVERIFY2(!said.line("dialog closed").isEmpty(), said.all.constData());
        if (busy) {
            std::lock_guard hold(gate().lock);
            QVERIFY2(!gate().open, "the server was let go before the dialog closed");
        } else if (server == QLatin1String("silent")) {
            QVERIFY2(proxy_->waitingReplyBytes() > 0, "the answer came before the dialog closed");
        }
        QVERIFY2(copy.waitForFinished(60000), "the copy of the program did not end");
        said.all += copy.readAllStandardOutput();
        QCOMPARE(copy.exitCode(), 3);
        QVERIFY2(said.all.contains("not saved\ndialog closed\n"), said.all.constData());
        // The server finishes what it was busy with and finds its client gone: the save is
        // rolled back whole. A write of the test's own follows it.
        openGate();
        proxy_->holdReplies(false);
        testenv::exec(this->server(), QStringLiteral("INSERT INTO quit_marks (n) VALUES (9)"));
        QCOMPARE(testenv::column(this->server(), QStringLiteral("SELECT n FROM quit_marks ORDER BY n")), QStringList{"9"});
        QCOMPARE(this->server().executions(QStringLiteral("actquit")), 2);
    }

    // A quit that comes between two calls of a step (the first answered, the next not yet
    // sent), on links of 300 ms and of 1 s: the window thread, held there, looks at nothing
    // until it goes on, as when it runs the step's code, and goes on once the close has come
    // into its queue of X events. The next call is not sent, nor anything else: the program
    // ends on the close before it. (The copy ends only once its connection's line has nothing
    // left to send: a call put in the line before the close was seen would go out.)
    void aQuitThatComesBetweenTwoCallsSendsNothingMore_data()
    {
        QTest::addColumn<int>("delay");
        QTest::newRow("300 ms") << 300;
        QTest::newRow("1 s") << 1000;
    }
    void aQuitThatComesBetweenTwoCallsSendsNothingMore()
    {
        QFETCH(int, delay);
        start(false);
        testenv::exec(server(), QStringLiteral("CREATE TABLE quit_marks (n INTEGER)"));
        // A link of the copy's own: what it sends is all that crosses it.
        testenv::DelayProxy link(QStringLiteral("127.0.0.1"), quint16(tds_->port().toUInt()), delay);
        closeGate();
        const auto letGo = qScopeGuard(openGate);
        QProcess copy;
        Said said{copy, {}};
        const QList<QByteArray> ready = startOnX(copy, said, link.portText(), QStringLiteral("save"));
        QCOMPARE(ready.size(), 4);
        QVERIFY2(gateReached(), "the second call never reached the server");
        copy.write("h");
        QVERIFY(!said.line("held").isEmpty());
        openGate();
        QVERIFY(!said.line("between").isEmpty());
        const qint64 sent = link.requestBytes();
        Screen().deleteWindow(xcb_window_t(ready.value(1).toULongLong()));
        copy.write("g");
        QVERIFY2(copy.waitForFinished(60000), "the copy of the program did not end");
        QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy.exitCode(), 0);
        QCOMPARE(link.requestBytes() - sent, qint64(0));
        testenv::exec(server(), QStringLiteral("INSERT INTO quit_marks (n) VALUES (9)"));
        QCOMPARE(testenv::column(server(), QStringLiteral("SELECT n FROM quit_marks ORDER BY n")), QStringList{"9"});
    }

    // The log-in's "Salir" clicked, or its close, while the connection opens, as the server's
    // answer to one of its steps is on the way (300 ms and 1 s links): the driver cannot be
    // stopped there, so the program ends at once; nothing more leaves it.
    void aQuitWhileTheConnectionOpensSendsNothingMore_data()
    {
        QTest::addColumn<QString>("act");
        QTest::addColumn<int>("delay");
        QTest::newRow("Salir clicked, 300 ms") << "click" << 300;
        QTest::newRow("Salir clicked, 1 s") << "click" << 1000;
        QTest::newRow("the log-in's close, 300 ms") << "close" << 300;
        QTest::newRow("the log-in's close, 1 s") << "close" << 1000;
    }
    void aQuitWhileTheConnectionOpensSendsNothingMore()
    {
        QFETCH(QString, act);
        QFETCH(int, delay);
        start(false);
        // A link of the copy's own: what it sends is all that crosses it.
        testenv::DelayProxy link(QStringLiteral("127.0.0.1"), quint16(tds_->port().toUInt()), delay);
        QProcess copy;
        Said said{copy, {}};
        const QList<QByteArray> ready = startOnX(copy, said, link.portText(), QStringLiteral("connect"));
        QCOMPARE(ready.size(), 4);
        // The server's answer to the log-in's first step, on its way back.
        QVERIFY(testenv::within(60000, [&] { return link.requestBytes() > 0 && link.waitingReplyBytes() > 0; }));
        const qint64 sent = link.requestBytes();
        if (act == QLatin1String("close"))
            Screen().deleteWindow(xcb_window_t(ready.value(1).toULongLong()));
        else
            typeKeys(QByteArray("mousemove --sync 0 0 mousemove --sync " + ready.value(2) + ' ' + ready.value(3) + " click 1").constData());
        QVERIFY2(copy.waitForFinished(60000), "the copy of the program did not end");
        said.all += copy.readAllStandardOutput();
        QVERIFY2(!said.all.contains("connected\n"), said.all.constData());
        QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy.exitCode(), 0);
        QCOMPARE(link.requestBytes(), sent);
    }
};

QTEST_MAIN(TestQuitWait)
#include "tst_quitwait.moc"
