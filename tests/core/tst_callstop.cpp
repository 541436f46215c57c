// A call the user stops, over the real data path (ODBC, FreeTDS, TLS, the TDS front) through a
// slow link (support/delayproxy), with the program on an X server under openbox as users run
// it: openbox's close of the window a call waits for stops the call, and nothing of it that
// has not gone out goes out after (a save's check of its link included); a link that says
// nothing does not keep a check or a window's close waiting; a timer's call stopped so is no
// lost link; a save the server carried out before the cancel reached it shows in its list; and
// a close during one of several copies stops those after it.
// (A quit during a call: tst_quitwait.)
#include "agencies/copven.h"
#include "agencies/treefixture.h"
#include "banking/movdpb.h"
#include "banking/movdpb_e.h"
#include "core/heartbeat.h"
#include "core/windows.h"
#include "operations/movprm.h"
#include "operations/promnt.h"
#include "platform/db/ownthread.h"
#include "platform/db/provider.h"
#include "support/sockets.h"
#include "support/waitcase.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QTreeWidget>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

using agencies::copven;
using agencies::ctaven;
using banking::movdpb;
using banking::movdpb_e;
using operations::movprm;
using operations::promnt;
using testenv::comes;
using testenv::Screen;

namespace {

int rows(server::Server& s, const QString& sql) { return testenv::scalar(s, sql).toInt(); }

// The ODBC provider's statements as the connection's thread begins and ends them, handed to
// the case: the n-th statement since the case began to watch (from 1), and whether it begins.
// The case may hold that thread there.
struct Statements {
    std::mutex lock;
    std::function<void(int, bool)> seen;
    int begun = 0;

    static Statements& all()
    {
        static Statements s;
        return s;
    }
    static void told(void*, bool running)
    {
        Statements& s = all();
        std::function<void(int, bool)> seen;
        int n = 0;
        {
            std::lock_guard hold(s.lock);
            if (running) ++s.begun;
            n = s.begun;
            seen = s.seen;
        }
        if (seen) seen(n, running);
    }
    // Watches from now on, until the guard it returns goes.
    static auto watch(std::function<void(int, bool)> seen)
    {
        {
            std::lock_guard hold(all().lock);
            all().begun = 0;
            all().seen = std::move(seen);
        }
        db::test::watchStatements(&Statements::told);
        return qScopeGuard([] {
            db::test::watchStatements(nullptr);
            std::lock_guard hold(all().lock);
            all().seen = nullptr;
        });
    }
};

// A thread's wait for another's word.
struct Word {
    std::mutex lock;
    std::condition_variable changed;
    bool said = false;
    void say()
    {
        std::lock_guard hold(lock);
        said = true;
        changed.notify_all();
    }
    bool heard()
    {
        std::unique_lock hold(lock);
        return changed.wait_for(hold, std::chrono::minutes(1), [&] { return said; });
    }
};

// The deposit editor's boxes typed for a deposit of 15 numbered `number` into account 001.
void typeDeposit(movdpb_e* e, const QString& number)
{
    e->tx_codbco->setEditText(QStringLiteral("001"));
    e->tx_nummov->setText(number);
    e->tx_monto->setText(QStringLiteral("15"));
}

QStringList shownLines(const QTreeWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        QStringList cells;
        for (int c = 0; c < list->columnCount(); ++c) cells << list->topLevelItem(i)->text(c);
        out << cells.join('|');
    }
    return out;
}
QStringList shownLines(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i) out << list->item(i)->text();
    return out;
}

} // namespace

class TestCallStop : public QObject, testenv::WaitCase {
    Q_OBJECT

    // openbox's close of `window` as the program gets it from openbox (WM_DELETE_WINDOW), and
    // then the cancel it makes of the call under way, at the server: false when none comes.
    bool closeCancels(xcb_window_t window)
    {
        const qint64 attentions = tds_->front().attentionsAfterReplies();
        Screen().deleteWindow(window);
        return comes([&] { return tds_->front().attentionsAfterReplies() > attentions; });
    }
    // The program's ends of its links to the server (through the proxy): a reconnection
    // changes them.
    QSet<quint16> linkEnds() const
    {
        QSet<quint16> ends;
        for (const int fd : testenv::openFds())
            if (testenv::portOf(fd, true) == proxy_->port()) ends.insert(testenv::portOf(fd, false));
        return ends;
    }

    // "Depósitos Banca - Incluir" opened from the list by its "Incluir", a deposit of 15
    // numbered `number` typed, and "Aceptar" clicked: the save runs while `meanwhile` runs on a
    // thread of its own, given the editor's window and whether the editor has closed, and
    // `statements` is told of the statements from the click on. True when the editor has closed
    // by itself once the save is over.
    bool saveWhile(movdpb* w, const QString& number, const std::function<void(int, bool)>& statements,
                   const std::function<void(xcb_window_t, const std::atomic<bool>&)>& meanwhile)
    {
        bool closed = false;
        ui::test::queueDialogAction(testenv::closingAfter([&](QDialog* d) {
            auto* e = qobject_cast<movdpb_e*>(d);
            QVERIFY(QTest::qWaitForWindowActive(e));
            typeDeposit(e, number);
            std::atomic<bool> gone{false};
            const QMetaObject::Connection goes = connect(e, &QDialog::finished, this, [&] { gone = true; });
            const auto forget = qScopeGuard([&] { disconnect(goes); });
            const auto watching = Statements::watch(statements);
            std::thread beside([&, window = xcb_window_t(e->winId())] { meanwhile(window, gone); });
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
            beside.join();
            closed = QTest::qWaitFor([&] { return !e->isVisible(); }, 60000);
        }));
        w->b_incluir_Click();
        return closed && ui::test::unansweredDialogs() == 0;
    }
    int stored(const QString& number) { return rows(server(), QStringLiteral("SELECT count(*) FROM deposits WHERE numero = '%1'").arg(number)); }

private slots:
    void cleanup()
    {
        if (proxy_) proxy_->holdReplies(false);
        stop();
    }

    // The deposit editor closed by openbox while its save checks that the link still carries
    // requests (the check's answer held on the way), or once that check has ended but before
    // the save's call is sent: the save stops there, and its call is never sent. The cancel
    // reaches the check on the server; the editor closes once the check has ended, quietly, on
    // the same connection; the list is read again and nothing was stored.
    void aCloseDuringTheSavesLinkCheckSendsNothingOfTheSave_data()
    {
        QTest::addColumn<bool>("between");
        QTest::newRow("during the check") << false;
        QTest::newRow("between the check and the call") << true;
    }
    void aCloseDuringTheSavesLinkCheckSendsNothingOfTheSave()
    {
        QFETCH(bool, between);
        start();
        movdpb* w = testenv::openFromMenu<movdpb>(QStringLiteral("mov_dpb"));
        QVERIFY(w);
        const QSet<quint16> link = linkEnds();
        QCOMPARE(link.size(), 1);
        const int loads = server().executions(QStringLiteral("dspdpo"));
        // The check's answer held for as long as the case needs: no bound of the check's own
        // stands in for the cancel.
        db::test::setLinkCheckBound(between ? 0 : 3600);
        const auto bound = qScopeGuard([] { db::test::setLinkCheckBound(0); });
        Word checkEnded, goOn;
        const auto letGo = qScopeGuard([&] { goOn.say(); });
        bool stopped = false;
        const bool closed = saveWhile(w, QStringLiteral("C-1"), [&](int n, bool running) {
            if (n != 1) return;
            if (running && !between) proxy_->holdReplies(true);
            if (running || !between) return;
            // The check has ended; the connection's thread waits before the call begins.
            checkEnded.say();
            goOn.heard();
        }, [&](xcb_window_t editor, const std::atomic<bool>&) {
            if (between) {
                if (checkEnded.heard()) {
                    Screen().deleteWindow(editor);
                    stopped = comes([] { return db::test::servedRequestStopped(*core::dbConnection.backend()); });
                }
                goOn.say();
            } else {
                if (comes([&] { return proxy_->waitingReplyBytes() > 0; })) stopped = closeCancels(editor);
                proxy_->holdReplies(false);
            }
        });
        QVERIFY(closed);
        QVERIFY2(stopped, between ? "the close never stopped the save" : "the cancel never reached the link's check on the server");
        QCOMPARE(server().executions(QStringLiteral("actdpo")), 0);
        QCOMPARE(stored(QStringLiteral("C-1")), 0);
        QVERIFY2(ui::test::messages().empty(), qPrintable(testenv::messageTexts().join('|')));
        QCOMPARE(core::connectionLost, 0);
        QCOMPARE(linkEnds(), link);
        QVERIFY(server().executions(QStringLiteral("dspdpo")) > loads);
    }

    // A link gone silent while a save checks it: past the check's bound the link is taken as
    // lost, as one the server closed, and the save goes out once, on a new connection.
    void aLinkSilentDuringTheSavesCheckIsTakenAsLost()
    {
        start();
        movdpb* w = testenv::openFromMenu<movdpb>(QStringLiteral("mov_dpb"));
        QVERIFY(w);
        const QSet<quint16> link = linkEnds();
        Word ended;
        bool checkEnded = false;
        const bool closed = saveWhile(w, QStringLiteral("S-1"), [&](int n, bool running) {
            if (n != 1) return;
            if (running) proxy_->holdReplies(true);
            else ended.say();
        }, [&](xcb_window_t, const std::atomic<bool>&) {
            // Nothing comes back, the check's cancel's acknowledgement neither: the check ends
            // by itself.
            checkEnded = ended.heard();
            proxy_->holdReplies(false);
        });
        QVERIFY(closed);
        QVERIFY2(checkEnded, "the check of a silent link never ended");
        QCOMPARE(stored(QStringLiteral("S-1")), 1);
        QCOMPARE(server().executions(QStringLiteral("actdpo")), 1);
        QVERIFY(!linkEnds().intersects(link));
        QVERIFY2(ui::test::messages().empty(), qPrintable(testenv::messageTexts().join('|')));
        QCOMPARE(core::connectionLost, 0);
    }

    // The deposit editor closed by openbox while its save's answer never comes (a link gone
    // silent after the call went out): the acknowledgement of the call's cancel does not come
    // back either. The editor closes all the same, with the answer still held:
    // the call is given up, its link closed, and the program is in the connection-lost state,
    // saying so in its title.
    void theCloseOfAnEditorOnASilentLinkClosesIt()
    {
        start();
        main_->main_caption();
        movdpb* w = testenv::openFromMenu<movdpb>(QStringLiteral("mov_dpb"));
        QVERIFY(w);
        bool goneWithAnswerHeld = false;
        const bool closed = saveWhile(w, QStringLiteral("G-1"), [&](int n, bool running) {
            // The link goes silent as the save's call goes out.
            if (n == 2 && running) proxy_->holdReplies(true);
        }, [&](xcb_window_t editor, const std::atomic<bool>& gone) {
            if (comes([&] { return server().executions(QStringLiteral("actdpo")) == 1 && proxy_->waitingReplyBytes() > 0; })) {
                Screen().deleteWindow(editor);
                goneWithAnswerHeld = comes([&] { return gone.load(); }) && proxy_->waitingReplyBytes() > 0;
            }
            proxy_->holdReplies(false);
        });
        QVERIFY(closed);
        QVERIFY2(goneWithAnswerHeld, "the editor waited for the answer");
        QCOMPARE(core::connectionLost, 1);
        QVERIFY2(main_->windowTitle().endsWith(QStringLiteral("Sin Conexión")), qPrintable(main_->windowTitle()));
        QVERIFY2(ui::test::messages().empty(), qPrintable(testenv::messageTexts().join('|')));
    }

    // A timer's call under way (its answer held on the way) when openbox closes the dialog open
    // over its window: the call is cancelled, and that is all. No reconnection, no message, no
    // connection-lost state; the window shows what it showed, its timer runs on, and its next
    // tick calls again and shows the answer.
    void aTimersCallStoppedByACloseEndsQuietly_data()
    {
        QTest::addColumn<QString>("timer");
        QTest::addColumn<QString>("procedure");
        QTest::newRow("the heartbeat") << "heartbeat" << "stacox";
        QTest::newRow("the sales monitor") << "monitor" << "stalot";
        QTest::newRow("the winning numbers") << "winning" << "dstprm";
    }
    void aTimersCallStoppedByACloseEndsQuietly()
    {
        QFETCH(QString, timer);
        QFETCH(QString, procedure);
        start();
        main_->main_caption();
        const QString title = main_->windowTitle();
        promnt* monitor = nullptr;
        movprm* winning = nullptr;
        std::function<void()> tick;
        std::function<QStringList()> shows;
        QTimer* ticks = nullptr;
        if (timer == QLatin1String("heartbeat")) {
            core::pollCounter = 1;  // no tick of the case's polls for a system message
            tick = [] { core::timers_Timer(); };
            shows = [&] { return QStringList{main_->windowTitle()}; };
            ticks = core::heartbeatTimer();
        } else if (timer == QLatin1String("monitor")) {
            monitor = testenv::openFromMenu<promnt>(QStringLiteral("pro_mnt"));
            QVERIFY(monitor);
            monitor->timex->setInterval(3600000);  // it ticks when the case says
            tick = [&] { monitor->timex_Timer(); };
            shows = [&] { return shownLines(monitor->lista); };
            ticks = monitor->timex;
        } else {
            winning = testenv::openFromMenu<movprm>(QStringLiteral("mov_prm"));
            QVERIFY(winning);
            winning->timex->setInterval(3600000);
            tick = [&] { winning->timex_Timer(); };
            shows = [&] { return shownLines(winning->lista); };
            ticks = winning->timex;
        }
        QVERIFY(ticks);
        tick();
        const QStringList before = shows();
        QVERIFY(!before.isEmpty());
        const QSet<quint16> link = linkEnds();
        QCOMPARE(link.size(), 1);
        movdpb* w = testenv::openFromMenu<movdpb>(QStringLiteral("mov_dpb"));
        QVERIFY(w);
        const int calls = server().executions(procedure);
        bool cancelReached = false;
        QStringList during;
        ui::test::queueDialogAction([&](QDialog* d) {
            // Closed by openbox's close; by the case when that never came.
            const auto close = qScopeGuard([&] {
                if (!cancelReached) d->reject();
            });
            QVERIFY(QTest::qWaitForWindowActive(d));
            const auto editor = xcb_window_t(d->winId());
            proxy_->holdReplies(true);
            std::thread beside([&] {
                if (comes([&] { return proxy_->waitingReplyBytes() > 0; })) cancelReached = closeCancels(editor);
                proxy_->holdReplies(false);
            });
            tick();  // as the timer's tick under the editor
            beside.join();
            during = shows();
        });
        w->b_incluir_Click();
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QVERIFY2(cancelReached, "the cancel never reached the server");
        QCOMPARE(server().executions(procedure), calls + 1);
        QCOMPARE(during, before);
        QVERIFY2(ui::test::messages().empty(), qPrintable(testenv::messageTexts().join('|')));
        QCOMPARE(core::connectionLost, 0);
        QCOMPARE(main_->windowTitle(), title);
        QCOMPARE(linkEnds(), link);
        QVERIFY(ticks->isActive());
        // The next tick calls again, and its answer is shown (the day's sales go on meanwhile).
        if (monitor) monitor->lista->clear();
        if (winning) winning->lista->clear();
        tick();
        QCOMPARE(server().executions(procedure), calls + 2);
        QCOMPARE(shows().size(), before.size());
        QCOMPARE(main_->windowTitle(), title);
    }

    // The deposit editor closed by openbox once the server has stored the deposit, the save's
    // answer on its way back: the cancel comes after the answer, and the driver reports the
    // call cancelled. The editor closes quietly and its list is read again: it shows the
    // deposit the server kept.
    void aSaveDoneBeforeItsCancelShowsInItsList()
    {
        start();
        movdpb* w = testenv::openFromMenu<movdpb>(QStringLiteral("mov_dpb"));
        QVERIFY(w);
        bool cancelReached = false;
        const bool closed = saveWhile(w, QStringLiteral("K-1"), [&](int n, bool running) {
            if (n == 2 && running) proxy_->holdReplies(true);
        }, [&](xcb_window_t editor, const std::atomic<bool>&) {
            if (comes([&] { return server().executions(QStringLiteral("actdpo")) == 1 && proxy_->waitingReplyBytes() > 0; }))
                cancelReached = closeCancels(editor);
            proxy_->holdReplies(false);
        });
        QVERIFY(closed);
        QVERIFY2(cancelReached, "the cancel never reached the server");
        QCOMPARE(stored(QStringLiteral("K-1")), 1);
        bool listed = false;
        for (const QString& line : shownLines(w->lista)) listed = listed || line.contains(QLatin1String("K-1"));
        QVERIFY2(listed, qPrintable(shownLines(w->lista).join('\n')));
        QVERIFY2(ui::test::messages().empty(), qPrintable(testenv::messageTexts().join('|')));
        QCOMPARE(core::connectionLost, 0);
    }

    // The copy of an agency's settings to the agencies ticked, closed by openbox during its
    // first copy once the server has done it: the copies after it are not sent, and the tree
    // is read again, quietly, as after a copy.
    void aCloseDuringACopyStopsTheCopiesAfterIt()
    {
        start();
        ctaven* w = testenv::openFromMenu<ctaven>(QStringLiteral("act_ven"));
        QVERIFY(w);
        QVERIFY(agencytest::click(w, QStringLiteral("001")));
        int ticked = 0;
        bool cancelReached = false;
        int loads = 0;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* c = qobject_cast<copven*>(d);
            QVERIFY(QTest::qWaitForWindowActive(c));
            testenv::clickHeader(c->lista, 0);  // every agency ticked
            for (int i = 0; i < c->lista->topLevelItemCount(); ++i)
                ticked += c->lista->topLevelItem(i)->checkState(0) == Qt::Checked ? 1 : 0;
            loads = server().executions(QStringLiteral("dspvev"));
            // The first copy's answer held once its link check has been answered.
            const auto watching = Statements::watch([&](int n, bool running) {
                if (n == 2 && running) proxy_->holdReplies(true);
            });
            std::thread beside([&, window = xcb_window_t(c->winId())] {
                if (comes([&] { return server().executions(QStringLiteral("copven")) == 1 && proxy_->waitingReplyBytes() > 0; }))
                    cancelReached = closeCancels(window);
                proxy_->holdReplies(false);
            });
            QTest::mouseClick(c->b_aceptar, Qt::LeftButton);
            beside.join();
        });
        w->copiar_ven();
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QVERIFY(ticked > 1);
        QVERIFY2(cancelReached, "the cancel never reached the server");
        QCOMPARE(server().executions(QStringLiteral("copven")), 1);
        QVERIFY(server().executions(QStringLiteral("dspvev")) > loads);
        QVERIFY2(ui::test::messages().empty(), qPrintable(testenv::messageTexts().join('|')));
        QCOMPARE(core::connectionLost, 0);
    }
};

QTEST_MAIN(TestCallStop)
#include "tst_callstop.moc"
