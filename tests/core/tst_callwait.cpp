// A call that waits for the server, over the real data path (ODBC, FreeTDS, TLS, the TDS
// front) through a slow link (support/delayproxy), with the program on an X server under
// openbox as users run it: the windows paint while it waits, keys typed meanwhile land after
// its answer in order and where they were aimed, a timer due meanwhile ticks once after it,
// a failure meanwhile says what it always says, and a quit meanwhile ends the program with
// the server's data as its transaction leaves it.
#include "core/heartbeat.h"
#include "core/windows.h"
#include "operations/movblo.h"
#include "operations/movblo_e.h"
#include "support/delayproxy.h"
#include "support/mainfixture.h"
#include "support/standin.h"
#include "support/tdsfixture.h"
#include "support/within.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QTimer>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <mutex>
#include <thread>

using operations::movblo;
using operations::movblo_e;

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

// Polls `done` off the window thread; false when it has not come after a minute, which tells a
// window thread that never let it come (the case then lets its call end, and fails).
template <class Condition>
bool comes(Condition done)
{
    return testenv::within(60000, done);
}

// Runs `work` on the window thread from another thread, and waits until it has run there.
template <class Work>
void onWindowThread(Work work)
{
    QMetaObject::invokeMethod(qApp, work, Qt::BlockingQueuedConnection);
}

// The X server as a second client sees it, from a thread of the case's own.
class Screen {
public:
    Screen() : c_(xcb_connect(nullptr, nullptr)) { root_ = xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }
    ~Screen()
    {
        if (cover_) xcb_destroy_window(c_, cover_);
        xcb_disconnect(c_);
    }
    // The pixels of an area of the screen.
    QByteArray image(const QRect& r)
    {
        auto* got = xcb_get_image_reply(
            c_, xcb_get_image(c_, XCB_IMAGE_FORMAT_Z_PIXMAP, root_, int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()),
                              uint16_t(r.height()), ~0u),
            nullptr);
        if (!got) return {};
        QByteArray out(reinterpret_cast<const char*>(xcb_get_image_data(got)), xcb_get_image_data_length(got));
        std::free(got);
        return out;
    }
    // A black window over the area, as another program's window put over the program; not
    // managed by the window manager, so it takes no focus.
    void cover(const QRect& r)
    {
        cover_ = xcb_generate_id(c_);
        const xcb_screen_t* s = xcb_setup_roots_iterator(xcb_get_setup(c_)).data;
        const uint32_t values[] = {s->black_pixel, 1};
        xcb_create_window(c_, XCB_COPY_FROM_PARENT, cover_, root_, int16_t(r.x()), int16_t(r.y()), uint16_t(r.width()),
                          uint16_t(r.height()), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
        xcb_map_window(c_, cover_);
        xcb_flush(c_);
    }
    void uncover()
    {
        xcb_destroy_window(c_, cover_);
        cover_ = 0;
        xcb_flush(c_);
    }

private:
    xcb_connection_t* c_;
    xcb_window_t root_ = 0;
    xcb_window_t cover_ = 0;
};

// Types on the X server as a keyboard does (xdotool: the XTEST extension).
void typeKeys(const char* keys)
{
    const QString command = QStringLiteral("xdotool %1").arg(QString::fromLatin1(keys));
    if (std::system(command.toLocal8Bit().constData()) != 0) qWarning("xdotool failed: %s", keys);
}

int rows(server::Server& s, const QString& sql) { return testenv::scalar(s, sql).toInt(); }

} // namespace

class TestCallWait : public QObject {
    Q_OBJECT
    std::unique_ptr<testenv::Env> env_;
    std::unique_ptr<testenv::TdsFixture> tds_;
    std::unique_ptr<testenv::DelayProxy> proxy_;
    std::unique_ptr<core::MainWindow> main_;

    server::Server& server() { return env_->server(); }
    // The stand-in over TDS behind a proxy, the main window shown on the screen, and the
    // demo group logged in through the proxy.
    void start(bool tls = true)
    {
        env_ = std::make_unique<testenv::Env>();
        tds_ = std::make_unique<testenv::TdsFixture>(*env_, QStringLiteral("127.0.0.1"), tls);
        proxy_ = std::make_unique<testenv::DelayProxy>(QStringLiteral("127.0.0.1"), quint16(tds_->port().toUInt()));
        main_ = std::make_unique<core::MainWindow>();
        // Logged in as far as the main window can tell: its first activation shows no log-in.
        core::groupCode = QString::fromLatin1(server::demo::kGroupCode);
        main_->setGeometry(100, 100, 900, 600);
        main_->show();
        QVERIFY(QTest::qWaitForWindowExposed(main_.get()));
        QVERIFY2(env_->connectTo(QStringLiteral("127.0.0.1"), proxy_->portText()), qPrintable(core::lastError.text));
        env_->bindSession(QString::fromLatin1(server::demo::kGroupCode));
        core::groupName = QString::fromLatin1(server::demo::kGroupName);
        core::dataCode = QStringLiteral("DEMO");
        core::workDate = QDate::currentDate();
    }

private slots:
    void cleanup()
    {
        proxy_.reset();
        main_.reset();
        tds_.reset();
        env_.reset();
    }

    // The main window, covered by another window and uncovered while the heartbeat's call
    // waits, shows again what it showed before, with the server's answer still held.
    void aWindowPaintsWhileACallWaits()
    {
        start();
        const QRect area(main_->mapToGlobal(QPoint(0, 0)), main_->size());
        proxy_->holdReplies(true);
        std::atomic<bool> answered{false};
        bool repainted = false, shownFirst = false;
        std::thread beside([&] {
            if (comes([&] { return proxy_->waitingReplyBytes() > 0; })) {
                Screen x;
                const QByteArray before = x.image(area);
                x.cover(area);
                shownFirst = comes([&] { return x.image(area) != before; });
                x.uncover();
                repainted = comes([&] { return x.image(area) == before; }) && !answered;
            }
            proxy_->holdReplies(false);
        });
        const int ticks = server().executions(QStringLiteral("stacox"));
        core::timers_Timer();
        answered = true;
        beside.join();
        QVERIFY2(shownFirst, "the covering window never showed");
        QVERIFY2(repainted, "the window did not paint while the call waited");
        QCOMPARE(server().executions(QStringLiteral("stacox")), ticks + 1);
    }

    // "Bloqueos - Incluir": a number saved with "Aceptar", and the next number, Tab and its amount
    // typed while the save waits. They are acted on after the save: the box it empties gets
    // the new number, the next box the amount.
    void keysTypedDuringAWaitLandAfterItInOrder()
    {
        start();
        movblo* w = testenv::openFromMenu<movblo>(QStringLiteral("mov_blo"));
        QVERIFY(w);
        QString duringWait;
        bool typed = false;
        ui::test::queueDialogAction(testenv::closingAfter([&](QDialog* d) {
            auto* e = qobject_cast<movblo_e*>(d);
            if (!QTest::qWaitForWindowActive(e)) return;
            for (int i = 0; i < e->lista->count(); ++i)
                if (e->lista->item(i)->text().startsWith(QLatin1String("001")))
                    e->lista->item(i)->setCheckState(Qt::Checked);
            e->tx_numero->setEditText(QStringLiteral("123"));
            e->tx_monto->setText(QStringLiteral("15"));
            e->tx_monto->setFocus();
            proxy_->holdReplies(true);
            std::thread beside([&] {
                if (comes([&] { return proxy_->waitingReplyBytes() > 0; })) {
                    typeKeys("type --delay 20 456");
                    typeKeys("key Tab");
                    typeKeys("type --delay 20 20");
                    // Two turns of the window thread: what it would act on, it has by now.
                    for (int i = 0; i < 2; ++i) onWindowThread([&] { duringWait = e->tx_numero->currentText() + '|' + e->tx_monto->text(); });
                    typed = true;
                }
                proxy_->holdReplies(false);
            });
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
            beside.join();
            QTRY_COMPARE(e->tx_numero->currentText(), QStringLiteral("456"));
            QTRY_COMPARE(e->tx_monto->text(), QStringLiteral("20"));
        }));
        w->b_incluir_Click();
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QVERIFY(typed);
        QCOMPARE(duringWait, QStringLiteral("123|15"));
        QCOMPARE(rows(server(), QStringLiteral("SELECT count(*) FROM blocks WHERE grp = 'B01' AND codlot = '001' AND numero = '123'")), 1);
        QVERIFY2(ui::test::messages().empty(), qPrintable(testenv::messageTexts().join('|')));
    }

    // The log-in's calls show no cursor of their own: a call that has waited a moment shows
    // the wait cursor until its answer.
    void theWaitCursorShowsOnceACallHasWaitedAMoment()
    {
        start();
        QVERIFY(!QApplication::overrideCursor());
        proxy_->holdReplies(true);
        bool shown = false;
        std::thread beside([&] {
            if (comes([&] { return proxy_->waitingReplyBytes() > 0; }))
                shown = comes([&] {
                    bool on = false;
                    onWindowThread([&] { on = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor; });
                    return on;
                });
            proxy_->holdReplies(false);
        });
        core::Call c(QStringLiteral("stacox"));
        c.ret();
        QVERIFY(c.runOnce());
        beside.join();
        QVERIFY2(shown, "no wait cursor while the call waited");
        QVERIFY(!QApplication::overrideCursor());
    }

    // Held for as long as a timer comes due six times over, a call is answered; the timer's
    // tick runs after it, once. The heartbeat too: its call does not go out inside another.
    void aTimerDueDuringAWaitTicksAfterItOnce()
    {
        start();
        const auto heldCall = [&](int dueTimes, int interval) {
            proxy_->holdReplies(true);
            std::thread beside([&] {
                if (comes([&] { return proxy_->waitingReplyBytes() > 0; })) {
                    const auto since = std::chrono::steady_clock::now();
                    comes([&] { return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(dueTimes * interval); });
                }
                proxy_->holdReplies(false);
            });
            core::Call c(QStringLiteral("dspvev"));
            c.in(QStringLiteral("p01"), db::DataType::Char, 3, core::groupCode).in(QStringLiteral("p02"), db::DataType::Char, 3, QStringLiteral("   "));
            const bool ran = c.run();
            beside.join();
            return ran;
        };
        QTimer timer;
        int ticks = 0;
        connect(&timer, &QTimer::timeout, this, [&] { ++ticks; });
        // One with no interval comes due at every turn of the wait's loop.
        QTimer atOnce;
        atOnce.setSingleShot(true);
        int atOnceTicks = 0;
        connect(&atOnce, &QTimer::timeout, this, [&] { ++atOnceTicks; });
        timer.start(50);
        atOnce.start(0);
        QVERIFY(heldCall(6, 50));
        QCOMPARE(ticks, 0);
        QCOMPARE(atOnceTicks, 0);
        // Whatever the wait held is posted: it has run when a turn posted after it runs.
        int ticksThen = -1, atOnceTicksThen = -1;
        QMetaObject::invokeMethod(
            this,
            [&] {
                ticksThen = ticks;
                atOnceTicksThen = atOnceTicks;
            },
            Qt::QueuedConnection);
        QCoreApplication::sendPostedEvents();
        QCOMPARE(ticksThen, 1);
        QCOMPARE(atOnceTicksThen, 1);
        QVERIFY(!atOnce.isActive());
        timer.stop();

        QTimer* heartbeat = core::heartbeatTimer();
        QVERIFY(heartbeat);
        const int checks = server().executions(QStringLiteral("stacox"));
        heartbeat->start(50);
        QVERIFY(heldCall(6, 50));
        QCOMPARE(server().executions(QStringLiteral("stacox")), checks);
        QTRY_VERIFY(server().executions(QStringLiteral("stacox")) > checks);
        heartbeat->stop();
    }

    // The link lost while a window's load waits, and no link to be had again: the one
    // message of a lost connection, and the title says so.
    void aCallThatFailsDuringAWaitSaysWhatItAlwaysSays()
    {
        start();
        main_->main_caption();
        proxy_->holdReplies(true);
        std::thread beside([&] {
            if (comes([&] { return proxy_->waitingReplyBytes() > 0; })) {
                proxy_->refuseLinks(true);
                proxy_->cut();
            } else {
                proxy_->holdReplies(false);
            }
        });
        core::invokeMenuHandler(QStringLiteral("mov_blo"));
        beside.join();
        QCOMPARE(testenv::messageTexts(), QStringList{QStringLiteral("No hay conexión con el servidor.          ")});
        QCOMPARE(int(ui::test::messages().front().icon), int(ui::Icon::Critical));
        QVERIFY2(main_->windowTitle().endsWith(QStringLiteral("Sin Conexión")), qPrintable(main_->windowTitle()));
        QCOMPARE(core::connectionLost, 1);
    }

    // A copy of the program ended while the second write of a save waits, for a busy server
    // or for its answer held on the way: it ends by itself, having cancelled the call (the
    // server that had answered gets the cancel), and the server rolls the whole save back.
    void aQuitDuringAWaitEndsTheProgram_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("answered");
        QTest::newRow("SIGTERM, a busy server") << QStringLiteral("SIGTERM") << false;
        QTest::newRow("SIGTERM, the answer on the way") << QStringLiteral("SIGTERM") << true;
        QTest::newRow("Salir, the answer on the way") << QStringLiteral("Salir") << true;
        QTest::newRow("the main window's close, a busy server") << QStringLiteral("close") << false;
    }
    void aQuitDuringAWaitEndsTheProgram()
    {
        QFETCH(QString, how);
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
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        copy.setProcessEnvironment(environment);
        copy.start(QStringLiteral(PLEXA_QUIT_IN_CALL), {proxy_->portText(), how});
        QVERIFY(copy.waitForStarted());
        {
            std::unique_lock hold(gate().lock);
            QVERIFY2(gate().changed.wait_for(hold, std::chrono::minutes(1), [] { return gate().arrived; }),
                     "the save's second write never reached the server");
        }
        if (answered) {
            // The server answers; its answer stays on the way.
            proxy_->holdReplies(true);
            openGate();
            QTRY_VERIFY(proxy_->waitingReplyBytes() > 0);
        }
        const qint64 attentions = tds_->front().attentionsAfterReplies();
        const auto asked = std::chrono::steady_clock::now();
        if (how == QLatin1String("SIGTERM"))
            ::kill(pid_t(copy.processId()), SIGTERM);
        else
            copy.write("q");
        QVERIFY2(copy.waitForFinished(60000), "the copy of the program did not end");
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - asked);
        qInfo("ended %lld ms after it was asked", qlonglong(took.count()));
        QCOMPARE(copy.exitStatus(), QProcess::NormalExit);
        QCOMPARE(copy.exitCode(), 0);
        QCOMPARE(QString::fromLatin1(copy.readAllStandardOutput()), QStringLiteral("connected\n"));
        if (answered) QTRY_COMPARE(tds_->front().attentionsAfterReplies(), attentions + 1);
        // The server finishes the write it was busy with, finds its client gone and rolls the
        // save back: then a write of the test's own takes its place, and it alone is stored.
        openGate();
        proxy_->holdReplies(false);
        testenv::exec(server(), QStringLiteral("INSERT INTO quit_marks (n) VALUES (9)"));
        QCOMPARE(testenv::column(server(), QStringLiteral("SELECT n FROM quit_marks ORDER BY n")), QStringList{QStringLiteral("9")});
    }
};

QTEST_MAIN(TestCallWait)
#include "tst_callwait.moc"
