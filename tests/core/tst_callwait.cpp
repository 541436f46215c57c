// A call that waits for the server, over the real data path (ODBC, FreeTDS, TLS, the TDS
// front) through a slow link (support/delayproxy), with the program on an X server under
// openbox as users run it: the windows paint while it waits, keys typed meanwhile land after
// its answer in order and where they were aimed, a timer due meanwhile ticks once after it,
// a failure meanwhile says what it always says, and a quit meanwhile ends the program with
// the server's data as its transaction leaves it.
#include "core/heartbeat.h"
#include "core/waitcursor.h"
#include "platform/ui/handoff.h"
#include "core/windows.h"
#include "banking/movdpb.h"
#include "banking/movdpb_e.h"
#include "operations/movblo.h"
#include "operations/movblo_e.h"
#include "support/delayproxy.h"
#include "support/mainfixture.h"
#include "support/standin.h"
#include "support/tdsfixture.h"
#include "support/within.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QDateTimeEdit>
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

using banking::movdpb;
using banking::movdpb_e;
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
    // Asks the window manager to close a window, as its close button does (_NET_CLOSE_WINDOW).
    void closeByWindowManager(xcb_window_t window)
    {
        const char name[] = "_NET_CLOSE_WINDOW";
        auto* atom = xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, sizeof name - 1, name), nullptr);
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = atom ? atom->atom : XCB_NONE;
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = 2;  // from a pager: what a user asked for
        std::free(atom);
        xcb_send_event(c_, 0, root_, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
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

// Work of the case's own that another thread ends: a wait for it inside a call's wait.
class Chore final : public ui::Handoff {
public:
    bool done() const override { return done_; }
    void whenDone(std::function<void()> wake) override
    {
        std::lock_guard hold(lock_);
        wake_ = std::move(wake);
        if (wake_ && done_) wake_();
    }
    void cancel() override {}
    void finish()
    {
        std::lock_guard hold(lock_);
        done_ = true;
        if (wake_) wake_();
    }

private:
    std::atomic<bool> done_{false};
    std::mutex lock_;
    std::function<void()> wake_;
};

// Types keys one at a time as a person does, each acted on before the next is typed.
void typeOneByOne(const QStringList& keys)
{
    for (const QString& k : keys) {
        typeKeys(k.toLatin1().constData());
        QGuiApplication::sync();
    }
}

// What a box shows: its text, or for a list its current row and the codes it has ticked.
QString shown(QWidget* w)
{
    if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
    if (auto* c = qobject_cast<QComboBox*>(w)) return c->currentText();
    if (auto* d = qobject_cast<QDateTimeEdit*>(w)) return d->text();
    if (auto* l = qobject_cast<QListWidget*>(w)) {
        QStringList ticked;
        for (int i = 0; i < l->count(); ++i)
            if (l->item(i)->checkState() == Qt::Checked) ticked << l->item(i)->text().left(3);
        return QString::number(l->currentRow()) + ':' + ticked.join(',');
    }
    return QStringLiteral("?");
}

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

    // Keys typed while a call waits give what the same keys give typed after it, in every kind
    // of box a held Tab enters: the box's rule on entering (an amount's select-all, posted)
    // acts before the held digits, as it would for a person typing then. Each row is typed
    // once with no call waiting and once with a Tab and the first keys held by a call.
    void heldKeysGiveWhatTheyGiveTypedAfterTheCall_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QStringList>("before");  // typed with nothing waiting
        QTest::addColumn<QStringList>("during");  // typed while a call waits
        QTest::addColumn<QStringList>("after");   // typed once it has answered
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("expected");
        const QStringList tab{QStringLiteral("key Tab")};
        const auto keys = [](const char* typed) {
            QStringList out;
            for (const char c : QByteArray(typed)) out << QStringLiteral("type %1").arg(QLatin1Char(c));
            return out;
        };
        QTest::newRow("an amount") << "movdpb" << keys("001") + tab + tab + keys("77") << tab + keys("12") << keys("34")
                                   << "tx_monto" << "1234";
        QTest::newRow("a text") << "movdpb" << keys("001") + tab << tab + keys("56") << keys("78") << "tx_nummov" << "5678";
        QTest::newRow("a date") << "movdpb" << keys("001") << tab + keys("1412") << keys("2026") << "tx_fech" << "14-12-2026";
        QTest::newRow("a combo") << "movdpb" << keys("001") + tab << QStringList{QStringLiteral("key shift+Tab")} + keys("00")
                                 << keys("2") << "tx_codbco" << "002";
        QTest::newRow("a list") << "movblo" << QStringList() << QStringList{QStringLiteral("key Tab"), QStringLiteral("key Down")}
                                << QStringList{QStringLiteral("key space")} << "lista" << "2:001";
    }
    void heldKeysGiveWhatTheyGiveTypedAfterTheCall()
    {
        QFETCH(QString, editor);
        QFETCH(QStringList, before);
        QFETCH(QStringList, during);
        QFETCH(QStringList, after);
        QFETCH(QString, box);
        QFETCH(QString, expected);
        start();
        const auto run = [&](bool held) {
            QString got;
            int heldEvents = 0;
            ui::test::queueDialogAction(testenv::closingAfter([&](QDialog* d) {
                QVERIFY(QTest::qWaitForWindowActive(d));
                auto* target = d->findChild<QWidget*>(box);
                QVERIFY(target);
                auto* first = qobject_cast<movblo_e*>(d) ? static_cast<QWidget*>(qobject_cast<movblo_e*>(d)->b_cancelar)
                                                          : static_cast<QWidget*>(qobject_cast<movdpb_e*>(d)->tx_codbco);
                d->activateWindow();
                QTRY_VERIFY_WITH_TIMEOUT(d->isActiveWindow(), 60000);
                first->setFocus();
                QTRY_VERIFY(first->hasFocus());
                typeOneByOne(before);
                if (held) {
                    proxy_->holdReplies(true);
                    std::thread beside([&] {
                        if (comes([&] { return proxy_->waitingReplyBytes() > 0; })) {
                            for (const QString& k : during) typeKeys(k.toLatin1().constData());
                            // Every key pressed and let go, held by the window thread.
                            comes([&] {
                                onWindowThread([&] { heldEvents = ui::test::heldInput(); });
                                return heldEvents >= 2 * during.size();
                            });
                        }
                        proxy_->holdReplies(false);
                    });
                    core::Call c(QStringLiteral("stacox"));
                    c.ret();
                    c.runOnce();
                    beside.join();
                } else {
                    typeOneByOne(during);
                }
                typeOneByOne(after);

                QTRY_COMPARE(shown(target), expected);
                got = shown(target);
            }));
            if (editor == QLatin1String("movdpb")) {
                movdpb* w = testenv::openFromMenu<movdpb>(QStringLiteral("mov_dpb"));
                QVERIFY(w);
                w->b_incluir_Click();
            } else {
                movblo* w = testenv::openFromMenu<movblo>(QStringLiteral("mov_blo"));
                QVERIFY(w);
                w->b_incluir_Click();
            }
            QCOMPARE(ui::test::unansweredDialogs(), 0);
            QCOMPARE(got, expected);
            if (held) QVERIFY2(heldEvents >= 2 * during.size(), "the keys typed during the call were not held");
        };
        run(false);
        run(true);
    }

    // A box that waits for the user shows the normal cursor, also once a timer's call has run
    // under it while the step that showed it still holds its scope.
    void aBoxWaitingForTheUserShowsNoBusyCursor()
    {
        start();
        bool underBox = true, afterCall = true;
        {
            core::WaitCursor step;
            QVERIFY(ui::waitCursor());
            ui::setWaitCursor(false);  // by hand before a message, as the windows do
            ui::test::duringNextMessage([&] {
                underBox = ui::waitCursor();
                core::Call c(QStringLiteral("stacox"));
                c.ret();
                QVERIFY(c.run());
                afterCall = ui::waitCursor() || QApplication::overrideCursor();
            });
            ui::message(QStringLiteral("Registro ya existe. No se pudo actualizar el registro."), ui::Icon::Warning);
        }
        QVERIFY(!underBox);
        QVERIFY2(!afterCall, "the busy cursor stayed on over the box after the timer's call");
        QVERIFY(!ui::waitCursor());
        QVERIFY(!QApplication::overrideCursor());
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

        // A call that waits, but less than a quarter of a second, shows none: its answer is let
        // go once the wait's loop runs. (One that took longer on a busy machine is tried again.)
        bool quick = false;
        for (int tries = 0; tries < 20 && !quick; ++tries) {
            const int shownBefore = ui::test::waitCursorsShown();
            proxy_->holdReplies(true);
            std::thread letGo([&] {
                if (comes([&] { return proxy_->waitingReplyBytes() > 0; })) onWindowThread([] {});
                proxy_->holdReplies(false);
            });
            QElapsedTimer took;
            took.start();
            core::Call again(QStringLiteral("stacox"));
            again.ret();
            QVERIFY(again.runOnce());
            const qint64 ms = took.elapsed();
            letGo.join();
            if (ms >= 250) continue;
            quick = true;
            QCOMPARE(ui::test::waitCursorsShown(), shownBefore);
        }
        QVERIFY2(quick, "no call was answered within a quarter of a second");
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
        // Work the program posts for later, posted as the call starts, and a timer of no
        // interval that the program stops while the call waits.
        int laterRuns = 0;
        ui::later(this, [&] { ++laterRuns; });
        QTimer stopped;
        int stoppedTicks = 0;
        connect(&stopped, &QTimer::timeout, this, [&] { ++stoppedTicks; });
        stopped.start(0);
        timer.start(50);
        atOnce.start(0);
        proxy_->holdReplies(true);
        std::thread stopper([&] {
            if (comes([&] { return proxy_->waitingReplyBytes() > 0; })) onWindowThread([&] { stopped.stop(); });
        });
        QVERIFY(heldCall(6, 50));
        stopper.join();
        QCOMPARE(ticks, 0);
        QCOMPARE(atOnceTicks, 0);
        QCOMPARE(laterRuns, 0);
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
        QTRY_COMPARE(laterRuns, 1);
        QVERIFY(!stopped.isActive());
        QCOMPARE(stoppedTicks, 0);
        timer.stop();

        // Ticks held are run after the outermost wait, not when a wait inside it ends; a held
        // timer deleted meanwhile is forgotten.
        {
            auto* doomed = new QTimer;
            int doomedTicks = 0;
            connect(doomed, &QTimer::timeout, this, [&] { ++doomedTicks; });
            doomed->start(50);
            timer.start(50);
            ticks = 0;
            Chore inner;
            std::atomic<bool> innerStarted{false}, innerEnded{false};
            int ticksAfterInner = -1;
            proxy_->holdReplies(true);
            std::thread beside([&] {
                if (comes([&] { return proxy_->waitingReplyBytes() > 0; })) {
                    QMetaObject::invokeMethod(qApp, [&] {
                        innerStarted = true;
                        ui::waitFor(inner);
                        innerEnded = true;
                    }, Qt::QueuedConnection);
                    comes([&] { return innerStarted.load(); });
                    // Both timers come due (more than once) inside the inner wait.
                    const auto since = std::chrono::steady_clock::now();
                    comes([&] { return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(300); });
                    inner.finish();
                    comes([&] { return innerEnded.load(); });
                    onWindowThread([&] {
                        ticksAfterInner = ticks;
                        delete doomed;
                    });
                }
                proxy_->holdReplies(false);
            });
            core::Call c(QStringLiteral("stacox"));
            c.ret();
            QVERIFY(c.runOnce());
            beside.join();
            QVERIFY(innerEnded);
            QCOMPARE(ticksAfterInner, 0);
            QTRY_COMPARE(ticks, 1);
            QCOMPARE(doomedTicks, 0);
            timer.stop();
        }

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
            if (act == QLatin1String("close"))
                Screen().closeByWindowManager(xcb_window_t(ready.value(1).toULongLong()));
            else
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

QTEST_MAIN(TestCallWait)
#include "tst_callwait.moc"
