// A call that waits for the server, over the real data path (ODBC, FreeTDS, TLS, the TDS
// front) through a slow link (support/delayproxy), with the program on an X server under
// openbox as users run it: the windows paint while it waits, keys typed meanwhile land after
// its answer as if typed then, in order and where they were aimed, a timer due meanwhile ticks
// once after it, a box shows no busy cursor, and a failure meanwhile says what it always says.
// (A quit meanwhile: tst_quitwait.)
#include "core/dates.h"
#include "core/heartbeat.h"
#include "core/waitcursor.h"
#include "platform/ui/handoff.h"
#include "core/windows.h"
#include "banking/movdpb.h"
#include "banking/movdpb_e.h"
#include "operations/movblo.h"
#include "operations/movblo_e.h"
#include "operations/promnt.h"
#include "support/waitcase.h"

#include <QAbstractEventDispatcher>
#include <QComboBox>
#include <QElapsedTimer>
#include <QDateTimeEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using banking::movdpb;
using banking::movdpb_e;
using operations::movblo;
using operations::movblo_e;
using operations::promnt;
using testenv::comes;
using testenv::onWindowThread;
using testenv::Screen;
using testenv::typeKeys;

namespace {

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

// Counts the turns of the window thread's loop that run timers: a timer of Qt's own kind
// (QObject::startTimer, which a call's wait does not hold), due again a millisecond after each.
class TurnCounter final : public QObject {
public:
    TurnCounter() { startTimer(1, Qt::PreciseTimer); }
    int turns = 0;

protected:
    void timerEvent(QTimerEvent*) override { ++turns; }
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

class TestCallWait : public QObject, testenv::WaitCase {
    Q_OBJECT

private slots:
    void cleanup() { stop(); }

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

    // Keys that come at once (a busy machine batches what the X server sends) give what they
    // give typed one by one: what each posts runs before the next. "Tab Tab 12" from the date
    // enters "Monto", whose select-all (posted on entry) comes before the digits, and "34" typed
    // after gives 1234. Typed while nothing waits, the window thread busy meanwhile; and held
    // by a call, where the entry into "Monto" is not the first key held.
    void keysThatComeAtOnceGiveWhatTheyGiveOneByOne_data()
    {
        QTest::addColumn<bool>("held");
        QTest::newRow("nothing waits") << false;
        QTest::newRow("held by a call") << true;
    }
    void keysThatComeAtOnceGiveWhatTheyGiveOneByOne()
    {
        QFETCH(bool, held);
        start();
        const char* keys = "key Tab Tab type 12";
        constexpr int kEvents = 8;  // four keys, each pressed and let go
        QString got;
        int heldEvents = 0;
        ui::test::queueDialogAction(testenv::closingAfter([&](QDialog* d) {
            auto* e = qobject_cast<movdpb_e*>(d);
            QVERIFY(QTest::qWaitForWindowActive(e));
            e->tx_nummov->setText(QStringLiteral("N-1"));
            e->tx_monto->setText(QStringLiteral("77"));
            e->tx_fech->setFocus();
            QTRY_VERIFY(e->tx_fech->hasFocus());
            if (held) {
                proxy_->holdReplies(true);
                std::thread beside([&] {
                    if (comes([&] { return proxy_->waitingReplyBytes() > 0; })) {
                        typeKeys(keys);
                        comes([&] {
                            onWindowThread([&] { heldEvents = ui::test::heldInput(); });
                            return heldEvents >= kEvents;
                        });
                    }
                    proxy_->holdReplies(false);
                });
                core::Call c(QStringLiteral("stacox"));
                c.ret();
                c.runOnce();
                beside.join();
            } else {
                typeKeys(keys);  // the window thread waits for it: all of them come at once
            }
            QTRY_COMPARE(e->tx_monto->text(), QStringLiteral("12"));
            typeOneByOne({QStringLiteral("type 3"), QStringLiteral("type 4")});
            QTRY_COMPARE(e->tx_monto->text(), QStringLiteral("1234"));
            got = e->tx_nummov->text() + '|' + e->tx_monto->text();
        }));
        movdpb* w = testenv::openFromMenu<movdpb>(QStringLiteral("mov_dpb"));
        QVERIFY(w);
        w->b_incluir_Click();
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QCOMPARE(got, QStringLiteral("N-1|1234"));
        if (held) QVERIFY2(heldEvents >= kEvents, "the keys typed during the call were not held");
    }

    // A run of quick calls made by one piece of work (a load reading row after row) lets the
    // window thread's loop turn, where it paints and takes what is due, every few calls: the
    // time a call may hold the thread is counted from the loop's last turn, not from each call.
    // Each call here takes some milliseconds over a link made slow enough, so that no more
    // than a few fit in that time. The turns are counted by a timer of Qt's own kind (not held
    // by a wait, not run by the look for input before a request), due at every turn.
    void aRunOfQuickCallsLetsTheWindowThreadsLoopTurn()
    {
        start(false);
        constexpr int kCalls = 60;
        constexpr int kCallsAtMostBetweenTurns = 4;  // each call takes 2 * 2 ms on the link at least
        proxy_->setDelay(2);
        TurnCounter counter;
        int longestWithoutTurn = 0, sinceTurn = 0;
        for (int i = 0; i < kCalls; ++i) {
            const int before = counter.turns;
            core::Call c(QStringLiteral("stacox"));
            c.ret();
            QVERIFY(c.runOnce());
            sinceTurn = counter.turns > before ? 0 : sinceTurn + 1;
            longestWithoutTurn = std::max(longestWithoutTurn, sinceTurn);
        }
        proxy_->setDelay(0);
        QVERIFY2(longestWithoutTurn <= kCallsAtMostBetweenTurns,
                 qPrintable(QStringLiteral("%1 calls in a row held the window thread (%2 turns in %3 calls)")
                                .arg(longestWithoutTurn)
                                .arg(counter.turns)
                                .arg(kCalls)));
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

    // The same, in an editor opened as users open it, by a click on its window's "Incluir" (the
    // click's delivery runs the editor's loop), across the program's own waits: the sales
    // monitor's refresh under the editor (its two calls in a row), or the editor's save. Each
    // row is typed once with no call waiting (the refresh or the save first, then the keys)
    // and once with the keys of "during" typed while the wait's first answer is held.
    void heldKeysInAnEditorOpenedByAClick_data()
    {
        QTest::addColumn<QString>("editor");
        QTest::addColumn<QString>("wait");  // "refresh" or "save"
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("during");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("expected");
        const QStringList tab{QStringLiteral("key Tab")};
        const auto keys = [](const char* typed) {
            QStringList out;
            for (const char c : QByteArray(typed)) out << QStringLiteral("type %1").arg(QLatin1Char(c));
            return out;
        };
        const auto key = [](const char* name) { return QStringList{QStringLiteral("key %1").arg(QLatin1String(name))}; };
        // The deposit's account and number: a held Tab then enters the amount.
        const QStringList upToNumber = keys("001") + tab + tab + keys("77");
        QTest::newRow("an amount") << "movdpb" << "refresh" << upToNumber << tab + keys("12") << keys("34") << "tx_monto" << "1234";
        QTest::newRow("a text") << "movdpb" << "refresh" << keys("001") + tab << tab + keys("56") << keys("78") << "tx_nummov" << "5678";
        QTest::newRow("a date") << "movdpb" << "refresh" << keys("001") << tab + keys("1412") << keys("2026") << "tx_fech" << "14-12-2026";
        QTest::newRow("a combo") << "movdpb" << "refresh" << keys("001") + tab << key("shift+Tab") + keys("00") << keys("2") << "tx_codbco" << "002";
        QTest::newRow("a list") << "movblo" << "refresh" << QStringList() << key("Tab") + key("Down") << key("space") << "lista" << "2:001";
        QTest::newRow("Shift+Tab back") << "movdpb" << "refresh" << upToNumber + tab + keys("5") << key("shift+Tab") + keys("QQ") << keys("R")
                                        << "tx_nummov" << "QQR";
        QTest::newRow("a held click") << "movdpb" << "refresh" << upToNumber + tab + keys("5") << QStringList{QStringLiteral("click tx_nummov")} + keys("ZZ")
                                      << keys("W") << "tx_nummov" << "ZZW";
        QTest::newRow("Esc") << "movdpb" << "refresh" << upToNumber << key("Escape") << QStringList() << "" << "closed";
        // Typed after the save, Return goes to "Incluir", which has the focus once the editor is
        // gone: a new editor opens. During the save it must neither run "Aceptar" again nor
        // go anywhere else.
        QTest::newRow("Return during the save") << "movdpb" << "save" << keys("001") + tab + tab + QStringList{QStringLiteral("number")} + tab + keys("15")
                                                << key("Return") << QStringList() << "" << "stored once, Incluir again";
    }
    void heldKeysInAnEditorOpenedByAClick()
    {
        QFETCH(QString, editor);
        QFETCH(QString, wait);
        QFETCH(QStringList, before);
        QFETCH(QStringList, during);
        QFETCH(QStringList, after);
        QFETCH(QString, box);
        QFETCH(QString, expected);
        start();
        promnt* monitor = testenv::openFromMenu<promnt>(QStringLiteral("pro_mnt"));
        QVERIFY(monitor);
        monitor->timex->setInterval(3600000);  // it refreshes when the case says
        QWidget* window = editor == QLatin1String("movdpb") ? static_cast<QWidget*>(testenv::openFromMenu<movdpb>(QStringLiteral("mov_dpb")))
                                                            : static_cast<QWidget*>(testenv::openFromMenu<movblo>(QStringLiteral("mov_blo")));
        QVERIFY(window);
        auto* include = window->findChild<QPushButton*>(QStringLiteral("b_incluir"));
        QVERIFY(include);
        int number = 70;
        const auto run = [&](bool held) {
            QString got;
            int heldEvents = 0;
            bool over = false, reopened = false;
            const QString typedNumber = QString::number(++number);
            QStringList typedBefore = before;
            typedBefore.replaceInStrings(QStringLiteral("number"), QStringLiteral("type ") + typedNumber);
            ui::test::queueDialogAction(testenv::closingAfter([&](QDialog* d) {
                const auto done = qScopeGuard([&] { over = true; });
                QVERIFY(QTest::qWaitForWindowActive(d));
                auto* first = qobject_cast<movblo_e*>(d) ? static_cast<QWidget*>(qobject_cast<movblo_e*>(d)->b_cancelar)
                                                          : static_cast<QWidget*>(qobject_cast<movdpb_e*>(d)->tx_codbco);
                first->setFocus();
                QTRY_VERIFY(first->hasFocus());
                typeOneByOne(typedBefore);
                // A click into a box, as typed: at the box's middle on the screen.
                QStringList typedDuring = during;
                for (QString& k : typedDuring)
                    if (k.startsWith(QLatin1String("click "))) {
                        auto* into = d->findChild<QWidget*>(k.mid(6));
                        const QPoint at = into->mapToGlobal(into->rect().center());
                        k = QStringLiteral("mousemove --sync %1 %2 click 1").arg(at.x()).arg(at.y());
                    }
                const auto waitNow = [&] {
                    if (wait == QLatin1String("refresh"))
                        monitor->timex_Timer();
                    else
                        QTest::mouseClick(qobject_cast<movdpb_e*>(d)->b_aceptar, Qt::LeftButton);
                };
                if (held) {
                    proxy_->holdReplies(true);
                    std::thread beside([&] {
                        if (comes([&] { return proxy_->waitingReplyBytes() > 0; })) {
                            for (const QString& k : typedDuring) typeKeys(k.toLatin1().constData());
                            comes([&] {
                                onWindowThread([&] { heldEvents = ui::test::heldInput(); });
                                return heldEvents >= 2 * typedDuring.size();
                            });
                        }
                        proxy_->holdReplies(false);
                    });
                    waitNow();
                    beside.join();
                } else {
                    waitNow();
                    typeOneByOne(typedDuring);
                }
                typeOneByOne(after);
                if (expected == QLatin1String("closed")) {
                    QTRY_VERIFY(!d->isVisible());
                    got = expected;
                } else if (wait == QLatin1String("save")) {
                    QTRY_VERIFY(!d->isVisible());
                    QTRY_VERIFY_WITH_TIMEOUT(reopened, 60000);
                    const int stored = rows(server(), QStringLiteral("SELECT count(*) FROM deposits WHERE numero = '%1'").arg(typedNumber));
                    got = QStringLiteral("stored %1, %2").arg(stored == 1 ? QStringLiteral("once") : QString::number(stored),
                                                             QStringLiteral("Incluir again"));
                    if (!ui::test::messages().empty()) got += '|' + testenv::messageTexts().join('|');
                } else {
                    auto* target = d->findChild<QWidget*>(box);
                    QVERIFY(target);
                    QTRY_COMPARE(shown(target), expected);
                    got = shown(target);
                }
            }));
            if (wait == QLatin1String("save")) ui::test::queueDialogAction([&](QDialog* d) {
                reopened = true;
                d->reject();
            });
            const QPoint at = include->mapToGlobal(include->rect().center());
            typeKeys(QStringLiteral("mousemove --sync 0 0 mousemove --sync %1 %2 click 1").arg(at.x()).arg(at.y()).toLatin1().constData());
            QTRY_VERIFY_WITH_TIMEOUT(over, 180000);
            QCOMPARE(ui::test::unansweredDialogs(), 0);
            QCOMPARE(got, expected);
            if (held) QVERIFY2(heldEvents >= 2 * during.size(), "the keys typed during the call were not held");
        };
        run(false);
        run(true);
    }

    // A click on "Incluir" and the keys after it, all typed while the monitor's refresh waits:
    // once it has answered, the click opens the editor and the keys go into it, as they would
    // typed then (the editor runs its loop inside the click's delivery; the keys, aimed at the
    // main window when typed, go to the editor once it has the focus).
    void aHeldClickOpensItsEditorAndTheKeysAfterItGoIntoIt()
    {
        start();
        promnt* monitor = testenv::openFromMenu<promnt>(QStringLiteral("pro_mnt"));
        QVERIFY(monitor);
        monitor->timex->setInterval(3600000);
        movdpb* window = testenv::openFromMenu<movdpb>(QStringLiteral("mov_dpb"));
        QVERIFY(window);
        window->activateWindow();
        QString got;
        ui::test::queueDialogAction(testenv::closingAfter([&](QDialog* d) {
            auto* e = qobject_cast<movdpb_e*>(d);
            QVERIFY(e);
            QTRY_COMPARE_WITH_TIMEOUT(e->tx_nummov->text(), QStringLiteral("77"), 60000);
            got = e->tx_codbco->currentText().left(3) + '|' + e->tx_nummov->text();
        }));
        const QPoint at = window->b_incluir->mapToGlobal(window->b_incluir->rect().center());
        int heldEvents = 0;
        proxy_->holdReplies(true);
        std::thread beside([&] {
            if (comes([&] { return proxy_->waitingReplyBytes() > 0; })) {
                typeKeys(QStringLiteral("mousemove --sync 0 0 mousemove --sync %1 %2 click 1").arg(at.x()).arg(at.y()).toLatin1().constData());
                typeKeys("type --delay 20 001");
                typeKeys("key Tab Tab");
                typeKeys("type --delay 20 77");
                comes([&] {
                    onWindowThread([&] { heldEvents = ui::test::heldInput(); });
                    return heldEvents >= 2 * 2 + 2 * 7;
                });
            }
            proxy_->holdReplies(false);
        });
        monitor->timex_Timer();
        beside.join();
        QVERIFY2(heldEvents >= 18, "the click and the keys were not held");
        QTRY_VERIFY_WITH_TIMEOUT(!got.isEmpty(), 60000);
        QCOMPARE(got, QStringLiteral("001|77"));
        QCOMPARE(ui::test::unansweredDialogs(), 0);
    }

    // Keys typed while a call waits, after a wait inside it (work of the window thread's own,
    // waited for meanwhile) has ended: the call still waits, so they are held all the same, and
    // land once it has answered.
    void keysTypedAfterAnInnerWaitHasEndedAreHeldUntilTheCallAnswers()
    {
        start();
        QString duringWait = QStringLiteral("?"), got;
        int heldKeys = 0;
        ui::test::queueDialogAction(testenv::closingAfter([&](QDialog* d) {
            auto* e = qobject_cast<movdpb_e*>(d);
            QVERIFY(QTest::qWaitForWindowActive(e));
            e->tx_nummov->setFocus();
            QTRY_VERIFY(e->tx_nummov->hasFocus());
            Chore inner;
            std::atomic<bool> innerStarted{false}, innerEnded{false};
            proxy_->holdReplies(true);
            std::thread beside([&] {
                if (comes([&] { return proxy_->waitingReplyBytes() > 0; })) {
                    QMetaObject::invokeMethod(qApp, [&] {
                        innerStarted = true;
                        ui::waitFor(inner);
                        innerEnded = true;
                    }, Qt::QueuedConnection);
                    comes([&] { return innerStarted.load(); });
                    inner.finish();
                    comes([&] { return innerEnded.load(); });
                    typeKeys("type --delay 20 12");
                    comes([&] {
                        onWindowThread([&] {
                            heldKeys = ui::test::heldInput(QEvent::KeyRelease);
                            duringWait = e->tx_nummov->text();
                        });
                        return heldKeys >= 2 || !duringWait.isEmpty();
                    });
                }
                proxy_->holdReplies(false);
            });
            core::Call c(QStringLiteral("stacox"));
            c.ret();
            QVERIFY(c.runOnce());
            beside.join();
            QTRY_COMPARE(e->tx_nummov->text(), QStringLiteral("12"));
            got = e->tx_nummov->text();
        }));
        movdpb* w = testenv::openFromMenu<movdpb>(QStringLiteral("mov_dpb"));
        QVERIFY(w);
        w->b_incluir_Click();
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QCOMPARE(duringWait, QString());
        QVERIFY2(heldKeys >= 2, "the keys typed after the inner wait were not held");
        QCOMPARE(got, QStringLiteral("12"));
    }

    // Keys typed into a dialog while its call waits, then the window manager's close of the
    // dialog: the close cancels the call at once, and after it the keys land in the dialog's
    // box before the close closes the dialog, in the order they came.
    void aDialogsCloseComesAfterTheKeysTypedBeforeIt()
    {
        start();
        QString typed;
        bool cancelled = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<movdpb_e*>(d);
            QVERIFY(QTest::qWaitForWindowActive(e));
            e->tx_nummov->setFocus();
            QTRY_VERIFY(e->tx_nummov->hasFocus());
            const auto window = xcb_window_t(e->winId());
            const qint64 attentions = tds_->front().attentionsAfterReplies();
            proxy_->holdReplies(true);
            std::thread beside([&] {
                if (comes([&] { return proxy_->waitingReplyBytes() > 0; })) {
                    typeKeys("type --delay 20 12");
                    Screen().deleteWindow(window);
                    cancelled = comes([&] {
                        int closes = 0;
                        onWindowThread([&] { closes = ui::test::heldInput(QEvent::Close); });
                        return closes > 0 && tds_->front().attentionsAfterReplies() > attentions;
                    });
                }
                proxy_->holdReplies(false);
            });
            core::Call c(QStringLiteral("stacox"));
            c.ret();
            c.runOnce();
            beside.join();
            QTRY_VERIFY(!e->isVisible());
            typed = e->tx_nummov->text();
        });
        movdpb* w = testenv::openFromMenu<movdpb>(QStringLiteral("mov_dpb"));
        QVERIFY(w);
        w->b_incluir_Click();
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QVERIFY2(cancelled, "the dialog's close did not cancel its call");
        QCOMPARE(typed, QStringLiteral("12"));
        QVERIFY2(ui::test::messages().empty(), qPrintable(testenv::messageTexts().join('|')));
    }

    // The window manager's close of a window that the editor blocks, while the editor's save
    // waits for its call: Qt drops it, as it does when nothing waits, so it cancels nothing.
    // The save is stored and the window stays.
    void theCloseOfAWindowADialogBlocksCancelsNothing()
    {
        start();
        movdpb* list = testenv::openFromMenu<movdpb>(QStringLiteral("mov_dpb"));
        QVERIFY(list);
        QDialog behind(main_.get());
        behind.setWindowTitle(QStringLiteral("Detrás"));
        behind.resize(300, 120);
        bool saved = false, stayed = false, heldClose = false;
        const qint64 attentions = tds_->front().attentionsAfterReplies();
        ui::test::queueDialogAction([&](QDialog* outer) {
            QVERIFY(QTest::qWaitForWindowActive(outer));
            const auto window = xcb_window_t(outer->winId());
            ui::test::queueDialogAction([&](QDialog* d) {
                auto* e = qobject_cast<movdpb_e*>(d);
                QVERIFY(QTest::qWaitForWindowActive(e));
                e->tx_codbco->setCurrentIndex(e->tx_codbco->findText(QStringLiteral("001"), Qt::MatchStartsWith));
                e->tx_nummov->setText(QStringLiteral("N-BEHIND"));
                e->tx_monto->setText(QStringLiteral("15"));
                // The save's link check answered, then its call held: the close comes while the
                // save's own call waits (a link slow enough to hold it again in time).
                proxy_->setDelay(1000);
                proxy_->holdReplies(true);
                std::thread beside([&] {
                    const auto atCall = [&] {
                        if (!comes([&] { return proxy_->waitingReplyBytes() > 0; })) return false;
                        const std::int64_t checked = proxy_->requestBytes();
                        proxy_->holdReplies(false);
                        const bool sent = comes([&] { return proxy_->requestBytes() > checked; });
                        proxy_->holdReplies(true);
                        return sent && comes([&] { return proxy_->waitingReplyBytes() > 0; });
                    };
                    if (atCall()) {
                        Screen().deleteWindow(window);
                        heldClose = comes([&] {
                            int closes = 0;
                            onWindowThread([&] { closes = ui::test::heldInput(QEvent::Close); });
                            return closes > 0;
                        });
                    }
                    proxy_->holdReplies(false);
                });
                QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
                beside.join();
                proxy_->setDelay(0);
                saved = !e->isVisible();
                if (!saved) e->reject();
            });
            list->b_incluir_Click();
            QTRY_COMPARE(ui::test::heldInput(), 0);
            QCoreApplication::processEvents();
            stayed = outer->isVisible();
            outer->reject();
        });
        ui::execDialog(&behind);
        QVERIFY2(heldClose, "the close was not held while the save waited");
        QCOMPARE(tds_->front().attentionsAfterReplies(), attentions);  // no cancel was sent
        QVERIFY(saved);
        QVERIFY(stayed);
        QCOMPARE(rows(server(), QStringLiteral("SELECT count(*) FROM deposits WHERE numero = 'N-BEHIND'")), 1);
        QVERIFY2(ui::test::messages().empty(), qPrintable(testenv::messageTexts().join('|')));
    }

    // The mouse pressed on the main window's work area before a call and let go on the menu
    // bar's "Salir" while the call waits: no click on "Salir" (Qt gives the release to where the
    // press was), so the program does not end. A click on it does (tst_quitwait).
    void aReleaseAloneOnSalirEndsNothing()
    {
        start();
        QMenuBar* bar = main_->menuBar();
        auto* salir = main_->findChild<QAction*>(QStringLiteral("salir"));
        QVERIFY(salir);
        const QPoint on = bar->mapToGlobal(bar->actionGeometry(salir).center());
        const QPoint off = main_->mapToGlobal(main_->rect().center());
        typeKeys(QStringLiteral("mousemove --sync %1 %2 mousedown 1").arg(off.x()).arg(off.y()).toLatin1().constData());
        QTRY_VERIFY(QGuiApplication::mouseButtons() & Qt::LeftButton);
        const int ends = ui::test::endCount();
        bool released = false;
        proxy_->holdReplies(true);
        std::thread beside([&] {
            if (comes([&] { return proxy_->waitingReplyBytes() > 0; })) {
                typeKeys(QStringLiteral("mousemove --sync %1 %2 mouseup 1").arg(on.x()).arg(on.y()).toLatin1().constData());
                released = comes([&] {
                    bool seen = false;
                    onWindowThread([&] { seen = ui::test::heldInput(QEvent::MouseButtonRelease) > 0 || ui::test::endCount() > ends; });
                    return seen;
                });
            }
            proxy_->holdReplies(false);
        });
        core::Call c(QStringLiteral("stacox"));
        c.ret();
        QVERIFY(c.runOnce());
        beside.join();
        QVERIFY(released);
        QTRY_COMPARE(ui::test::heldInput(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(ui::test::endCount(), ends);
    }

    // The same with a dialog that makes no call of its own: a click held by a call on a button
    // that opens it, and keys typed after the click. Once the call has answered, the click opens
    // the dialog, and the dialog's own loop delivers the keys into it (no wait's end does).
    void aHeldClickOpensADialogThatCallsNothingAndTheKeysGoIntoIt()
    {
        start();
        auto* open = new QPushButton(QStringLiteral("Abrir"), main_.get());
        open->setGeometry(300, 200, 120, 40);
        open->show();
        QDialog dialog(main_.get());
        auto* box = new QLineEdit(&dialog);
        (new QVBoxLayout(&dialog))->addWidget(box);
        connect(open, &QPushButton::clicked, this, [&] { ui::execDialog(&dialog); });
        QString got;
        ui::test::queueDialogAction([&](QDialog* d) {
            // The dialog's own loop runs meanwhile: the action only watches.
            connect(box, &QLineEdit::textChanged, d, [&, d](const QString& text) {
                if (text != QLatin1String("12")) return;
                got = text;
                d->accept();
            });
            QTimer::singleShot(60000, d, &QDialog::reject);  // keys that never come fail the case
        });
        QTRY_VERIFY(open->isVisible());
        const QPoint at = open->mapToGlobal(open->rect().center());
        int heldKeys = 0;
        proxy_->holdReplies(true);
        std::thread beside([&] {
            if (comes([&] { return proxy_->waitingReplyBytes() > 0; })) {
                typeKeys(QStringLiteral("mousemove --sync 0 0 mousemove --sync %1 %2 click 1").arg(at.x()).arg(at.y()).toLatin1().constData());
                typeKeys("type --delay 20 12");
                comes([&] {
                    onWindowThread([&] { heldKeys = ui::test::heldInput(QEvent::KeyRelease); });
                    return heldKeys >= 2;
                });
            }
            proxy_->holdReplies(false);
        });
        core::Call c(QStringLiteral("stacox"));
        c.ret();
        QVERIFY(c.runOnce());
        beside.join();
        QVERIFY2(heldKeys >= 2, "the keys were not held");
        QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible() && ui::test::heldInput() == 0, 120000);
        QCOMPARE(got, QStringLiteral("12"));
        QCOMPARE(ui::test::unansweredDialogs(), 0);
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
        // Stopped once the wait's loop has turned, holding the tick due at once: not before.
        std::thread stopper([&] {
            if (comes([&] { return proxy_->waitingReplyBytes() > 0; })) {
                onWindowThread([] {});
                onWindowThread([&] { stopped.stop(); });
            }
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

};

QTEST_MAIN(TestCallWait)
#include "tst_callwait.moc"
