// A message box that waits for the user, shown as users see it (on an X server under openbox,
// over the real data path behind a delaying proxy): the cursor over it stays the normal one
// while the monitor's refresh runs under it, and once it is answered a window of the program
// has the keyboard focus, also when the editor under it closes right after it. A key typed
// while the call that shows a box waits goes to the box, never to the window under it, and a
// box is answered whatever was held while it showed.
#include "banking/movdpb.h"
#include "core/conexion.h"
#include "platform/settings.h"
#include "banking/movdpb_e.h"
#include "operations/promnt.h"
#include "support/waitcase.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
// Xlib's names of event kinds, which Qt's events name too.
#undef KeyPress
#undef KeyRelease

#include <atomic>
#include <chrono>
#include <csignal>
#include <memory>
#include <thread>
#include <vector>

using banking::movdpb;
using banking::movdpb_e;
using testenv::comes;
using testenv::DelayProxy;
using testenv::onWindowThread;
using testenv::typeKeys;

namespace {

// A deposit of the demo group on the work date: saved again, "Registro ya existe…".
const char kAccount[] = "001";
const QString kExistingNumber = QStringLiteral("G-000107");
const QString kExists = QStringLiteral("Registro ya existe. No se pudo actualizar el registro.     ");
const QString kNoConnection = QStringLiteral("No hay conexión con el servidor.          ");

// The X server as another client sees it: the cursor it shows and the window with the focus.
class XServer {
public:
    XServer() : d_(XOpenDisplay(nullptr))
    {
        int event = 0, error = 0;
        fixes_ = d_ && XFixesQueryExtension(d_, &event, &error);
    }
    ~XServer()
    {
        if (d_) XCloseDisplay(d_);
    }
    // The cursor's image as shown now (empty when it cannot be read).
    QByteArray cursor()
    {
        if (!fixes_) return {};
        XFixesCursorImage* image = XFixesGetCursorImage(d_);
        if (!image) return {};
        QByteArray pixels;
        for (int i = 0; i < image->width * image->height; ++i) pixels += QByteArray::number(qulonglong(image->pixels[i]), 16);
        XFree(image);
        return pixels;
    }
    // From now on, notes the windows the program asks the window manager to activate: the
    // _NET_ACTIVE_WINDOW messages sent to the root window, seen here too.
    void watchActivations()
    {
        XSelectInput(d_, DefaultRootWindow(d_), StructureNotifyMask);
        XSync(d_, False);
    }
    // The windows asked for since the last look, in order.
    QList<WId> activationsAsked()
    {
        XSync(d_, False);
        const Atom active = XInternAtom(d_, "_NET_ACTIVE_WINDOW", False);
        QList<WId> asked;
        while (XPending(d_)) {
            XEvent e;
            XNextEvent(d_, &e);
            if (e.type == ClientMessage && e.xclient.message_type == active) asked << WId(e.xclient.window);
        }
        return asked;
    }
    // The window that has the keyboard focus.
    WId focus()
    {
        Window w = 0;
        int revert = 0;
        XGetInputFocus(d_, &w, &revert);
        return WId(w);
    }

private:
    ::Display* d_;
    bool fixes_ = false;
};

// The window manager the case runs under (support/withopenbox.sh), held still and let go again:
// a busy window manager that sees a box and the window under it closed both before it acts.
pid_t windowManager() { return pid_t(qEnvironmentVariableIntValue("PLEXA_WINDOW_MANAGER_PID")); }

// The message box waiting for the user, once it is shown and has the focus.
QMessageBox* activeBox()
{
    auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
    return box && box->isVisible() && box->isActiveWindow() ? box : nullptr;
}

// The program's shown window that has the keyboard focus on the X server, if one has.
QWidget* focusedProgramWindow(WId focus)
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->internalWinId() == focus) return w;
    return nullptr;
}

// A box left waiting for the user is answered for them, and any box after it answered at once,
// so that a case that has failed goes on to its end.
void answerForTheUser()
{
    onWindowThread([] {
        ui::test::showBoxes(false);
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->reject();
    });
}

// From a thread of the case's own: waits for the step's box to be answered; one left waiting
// for a minute is answered for the user, and `forced` says so.
void awaitTheAnswer(bool& forced)
{
    if (comes([] {
            bool answered = false;
            onWindowThread([&] { answered = !ui::test::messages().empty(); });
            return answered;
        }))
        return;
    forced = true;
    answerForTheUser();
}

// From a thread of the case's own: waits until the call holds at least `count` events of `type`.
void awaitHeld(QEvent::Type type, int count)
{
    comes([&] {
        int held = 0;
        onWindowThread([&] { held = ui::test::heldInput(type); });
        return held >= count;
    });
}

// What a user types or clicks, by the screen's keyboard and mouse: "Return", or a click on
// `control`'s middle.
void act(const QString& how, QWidget* control)
{
    if (how == QLatin1String("Return")) {
        typeKeys("key Return");
        return;
    }
    QPoint at;
    const auto where = [&] { at = control->mapToGlobal(control->rect().center()); };
    if (QThread::currentThread() == qApp->thread())
        where();
    else
        onWindowThread(where);
    typeKeys(QStringLiteral("mousemove --sync 0 0 mousemove --sync %1 %2 click 1").arg(at.x()).arg(at.y()).toLatin1().constData());
}

// The rows of the cases of a key held while a call waits: the link's delay, and how the user
// starts the step (a Return or a click on its button).
void delayAndStartRows()
{
    QTest::addColumn<int>("delay");
    QTest::addColumn<QString>("start");
    QTest::newRow("300 ms, started by Return") << 300 << "Return";
    QTest::newRow("300 ms, started by a click") << 300 << "click";
    QTest::newRow("1 s, started by Return") << 1000 << "Return";
    QTest::newRow("1 s, started by a click") << 1000 << "click";
}

} // namespace

class TestMessageBox : public QObject, testenv::WaitCase {
    Q_OBJECT

    // From a thread of the case's own, once a request waits on `link`: a Return typed, held by
    // the call (its release held after the `heldBefore` releases held already); then the link
    // let go, and the box the step shows answered by that Return. A box left waiting is
    // answered for the user after a minute, and `forced` says so.
    void returnDuringTheCall(DelayProxy& link, int heldBefore, bool& forced)
    {
        if (comes([&] { return link.waitingReplyBytes() > 0; })) {
            typeKeys("key Return");
            awaitHeld(QEvent::KeyRelease, heldBefore + 1);
        }
        link.holdReplies(false);
        awaitTheAnswer(forced);
    }

    // "Depósitos Banca" > "Incluir" with the account and number given, saved with "Aceptar";
    // `whileSaving` runs from a thread of its own meanwhile, `beforeEditor` once the list is
    // open. True once the editor closed.
    bool saveDeposit(const QString& number, const std::function<void()>& whileSaving,
                     const std::function<void()>& beforeEditor = {})
    {
        movdpb* list = testenv::openFromMenu<movdpb>(QStringLiteral("mov_dpb"));
        if (!list) return false;
        if (beforeEditor) beforeEditor();
        bool closed = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<movdpb_e*>(d);
            if (!QTest::qWaitForWindowActive(e)) return;
            e->tx_codbco->setCurrentIndex(e->tx_codbco->findText(QLatin1String(kAccount), Qt::MatchStartsWith));
            e->tx_nummov->setText(number);
            e->tx_monto->setText(QStringLiteral("15"));
            std::thread beside(whileSaving);
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
            beside.join();
            closed = !e->isVisible();
            if (!closed) d->reject();
        });
        list->b_incluir_Click();
        return closed && ui::test::unansweredDialogs() == 0;
    }

private slots:
    void init()
    {
        start();
        ui::test::showBoxes(true);
    }
    void cleanup() { stop(); }

    // "Registro ya existe…" waits for the user with the sales monitor open behind it; its
    // refresh runs under the box, its calls waiting for the server long enough for the wait's
    // own cursor to come due. The application's cursor and the one the X server shows over the
    // box stay the normal ones throughout, and after the refresh.
    void aBoxShowsTheNormalCursorThroughTheMonitorsRefresh()
    {
        auto* monitor = testenv::openFromMenu<operations::promnt>(QStringLiteral("pro_mnt"));
        QVERIFY(monitor);
        monitor->timex->stop();
        const int refreshes = server().executions(QStringLiteral("promnv"));
        QByteArray normal;
        QStringList seen;  // what was wrong, and when
        bool refreshed = false;
        const auto look = [&](const char* when) {
            XServer x;
            bool overridden = true;
            onWindowThread([&] { overridden = QApplication::overrideCursor() != nullptr || !activeBox(); });
            if (overridden) seen << QStringLiteral("the application's wait cursor %1").arg(QLatin1String(when));
            if (x.cursor() != normal) seen << QStringLiteral("the X server's cursor %1").arg(QLatin1String(when));
        };
        QVERIFY(saveDeposit(kExistingNumber, [&] {
            QMessageBox* box = nullptr;
            if (!comes([&] {
                    onWindowThread([&] { box = activeBox(); });
                    return box != nullptr;
                }))
                return;
            // The pointer over the box, as a user reads it.
            QPoint centre;
            onWindowThread([&] { centre = box->mapToGlobal(box->rect().center()); });
            typeKeys(QStringLiteral("mousemove --sync %1 %2").arg(centre.x()).arg(centre.y()).toLatin1().constData());
            normal = XServer().cursor();
            proxy_->holdReplies(true);
            onWindowThread([&] { monitor->timex->start(1); });
            // The refresh's first call waits, past the moment a wait shows its cursor: its
            // timer has come due by a turn of the window thread after that.
            if (comes([&] { return proxy_->waitingReplyBytes() > 0; })) {
                // Once the refresh has begun (it stops the timer), its next is due as usual.
                onWindowThread([&] { monitor->timex->setInterval(10000); });
                const auto since = std::chrono::steady_clock::now();
                comes([&] { return std::chrono::steady_clock::now() - since > std::chrono::milliseconds(400); });
                onWindowThread([] {});
                onWindowThread([] {});
                look("while the refresh waits");
            }
            proxy_->holdReplies(false);
            // The refresh is over once it has started its timer again.
            refreshed = comes([&] {
                bool over = false;
                onWindowThread([&] { over = monitor->timex->isActive(); });
                return over;
            }) && server().executions(QStringLiteral("promnv")) > refreshes;
            look("after the refresh");
            typeKeys("key Return");
        }));
        QVERIFY2(!normal.isEmpty(), "the X server's cursor could not be read");
        QVERIFY2(refreshed, "the monitor did not refresh under the box");
        QVERIFY2(seen.isEmpty(), qPrintable(seen.join(QStringLiteral("; "))));
        QCOMPARE(testenv::messageTexts(), QStringList{kExists});
    }

    // A duplicate deposit saved, by Return or a click, and Return typed again while the save
    // waits: "Registro ya existe…" shows, and the held Return answers it, as a Return typed
    // then does. It never reaches the list under the editor once the box and the editor have
    // closed, where it would open "Depósitos Banca - Modificar" on its first row.
    void aReturnTypedAgainDuringASaveAnswersItsBox_data() { delayAndStartRows(); }
    void aReturnTypedAgainDuringASaveAnswersItsBox()
    {
        QFETCH(int, delay);
        QFETCH(QString, start);
        proxy_->setDelay(delay);
        movdpb* list = testenv::openFromMenu<movdpb>(QStringLiteral("mov_dpb"));
        QVERIFY(list);
        const int saves = server().executions(QStringLiteral("actdpo"));
        bool forced = false, closed = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<movdpb_e*>(d);
            if (!QTest::qWaitForWindowActive(e)) return;
            e->tx_codbco->setCurrentIndex(e->tx_codbco->findText(QLatin1String(kAccount), Qt::MatchStartsWith));
            e->tx_nummov->setText(kExistingNumber);
            e->tx_monto->setText(QStringLiteral("15"));
            e->tx_monto->setFocus();
            QTRY_VERIFY(e->tx_monto->hasFocus());
            proxy_->holdReplies(true);
            // The starting Return's release is held too.
            std::atomic<bool> over{false};
            std::thread beside([&] {
                returnDuringTheCall(*proxy_, start == QLatin1String("Return") ? 1 : 0, forced);
                over = true;
            });
            act(start, e->b_aceptar);
            // (The thread reads the window thread's state through it until it is over.)
            QTRY_VERIFY_WITH_TIMEOUT(over && !e->isVisible(), 240000);
            beside.join();
            closed = true;
        });
        list->b_incluir_Click();
        QVERIFY(closed);
        QVERIFY2(!forced, "the box waited for an answer with the Return typed during the save held");
        QTRY_COMPARE(ui::test::heldInput(), 0);
        QCoreApplication::processEvents();
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QCOMPARE(testenv::messageTexts(), QStringList{kExists});
        QCOMPARE(server().executions(QStringLiteral("actdpo")), saves + 1);
    }

    // The log-in with a wrong password, started by Return or a click on "Conectar", and Return
    // typed again while its connection opens: "Clave incorrecta." shows, and the held Return
    // answers it. No second log-in starts.
    void aReturnTypedAgainWhileTheLogInConnectsAnswersItsBox_data() { delayAndStartRows(); }
    void aReturnTypedAgainWhileTheLogInConnectsAnswersItsBox()
    {
        QFETCH(int, delay);
        QFETCH(QString, start);
        // The log-in's own link, at an address the log-in takes, without TLS (whose certificate
        // names the server's address, not the link's).
        stop();
        WaitCase::start(false);
        ui::test::showBoxes(true);
        DelayProxy link(QStringLiteral("127.0.0.1"), quint16(tds_->port().toUInt()), delay, QStringLiteral("127.1.4.1"));
        testenv::exec(server(), QStringLiteral("UPDATE installations SET server_ip = ?, server_port = ? WHERE data_code = ?"),
                      {QStringLiteral("127.1.4.1"), link.portText(), QString::fromLatin1(server::demo::kDataCode)});
        settings::setDeployment(QStringLiteral("bootstrap_password"), QString::fromLatin1(server::demo::kPassword));
        core::cox_serv = QStringLiteral("127.1.4.1");
        core::cox_port = link.portText();
        const int checks = server().executions(QStringLiteral("getuvd"));
        bool forced = false, refused = false;
        core::conexion login(main_.get());
        ui::test::queueDialogAction(testenv::closingAfter([&](QDialog* d) {
            auto* l = qobject_cast<core::conexion*>(d);
            QVERIFY(QTest::qWaitForWindowActive(l));
            l->tx_user->setText(QString::fromLatin1(server::demo::kUser));
            l->tx_clav->setText(QStringLiteral("WRONG1"));
            l->tx_dtbs->setEditText(QString::fromLatin1(server::demo::kDataCode));
            l->tx_clav->setFocus();
            QTRY_VERIFY(l->tx_clav->hasFocus());
            link.holdReplies(true);
            std::atomic<bool> over{false};
            std::thread beside([&] {
                returnDuringTheCall(link, start == QLatin1String("Return") ? 1 : 0, forced);
                over = true;
            });
            act(start, l->b_conectar);
            QTRY_VERIFY_WITH_TIMEOUT(over && !ui::test::messages().empty(), 240000);
            beside.join();
            QTRY_COMPARE(ui::test::heldInput(), 0);
            QCoreApplication::processEvents();
            refused = l->isVisible();
        }));
        ui::execDialog(&login);
        QVERIFY2(!forced, "the box waited for an answer with the Return typed during the log-in held");
        QVERIFY(refused);
        QCOMPARE(testenv::messageTexts(), QStringList{QStringLiteral("Clave incorrecta.          ")});
        QCOMPARE(server().executions(QStringLiteral("getuvd")), checks + 1);
    }

    // "Registro ya existe…" after a save started by Return or a click, answered by a click on
    // its "Aceptar" or by Return while the monitor's refresh runs under it: the answer is held
    // for the refresh and acts after it. Nothing held from the save keeps it back (the starting
    // Return's release, aimed at the editor under the box).
    void aBoxIsAnsweredDuringTheRefreshUnderIt_data()
    {
        QTest::addColumn<int>("delay");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("answer");
        QTest::newRow("300 ms, started by Return, a click") << 300 << "Return" << "click";
        QTest::newRow("300 ms, started by a click, Return") << 300 << "click" << "Return";
        QTest::newRow("1 s, started by Return, Return") << 1000 << "Return" << "Return";
        QTest::newRow("1 s, started by a click, a click") << 1000 << "click" << "click";
    }
    void aBoxIsAnsweredDuringTheRefreshUnderIt()
    {
        QFETCH(int, delay);
        QFETCH(QString, start);
        QFETCH(QString, answer);
        auto* monitor = testenv::openFromMenu<operations::promnt>(QStringLiteral("pro_mnt"));
        QVERIFY(monitor);
        monitor->timex->stop();
        proxy_->setDelay(delay);
        movdpb* list = testenv::openFromMenu<movdpb>(QStringLiteral("mov_dpb"));
        QVERIFY(list);
        const int refreshes = server().executions(QStringLiteral("promnv"));
        bool forced = false, closed = false, refreshed = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<movdpb_e*>(d);
            if (!QTest::qWaitForWindowActive(e)) return;
            e->tx_codbco->setCurrentIndex(e->tx_codbco->findText(QLatin1String(kAccount), Qt::MatchStartsWith));
            e->tx_nummov->setText(kExistingNumber);
            e->tx_monto->setText(QStringLiteral("15"));
            e->tx_monto->setFocus();
            QTRY_VERIFY(e->tx_monto->hasFocus());
            std::atomic<bool> over{false};
            std::thread beside([&] {
                const auto done = qScopeGuard([&] { over = true; });
                QMessageBox* box = nullptr;
                if (!comes([&] {
                        onWindowThread([&] { box = activeBox(); });
                        return box != nullptr;
                    }))
                    return;
                proxy_->holdReplies(true);
                onWindowThread([&] { monitor->timex->start(1); });
                if (comes([&] { return proxy_->waitingReplyBytes() > 0; })) {
                    onWindowThread([&] { monitor->timex->setInterval(3600000); });
                    QWidget* ok = nullptr;
                    onWindowThread([&] { ok = box->button(QMessageBox::Ok); });
                    act(answer, ok);
                    awaitHeld(answer == QLatin1String("Return") ? QEvent::KeyRelease : QEvent::MouseButtonRelease, 1);
                }
                proxy_->holdReplies(false);
                refreshed = comes([&] {
                    bool over = false;
                    onWindowThread([&] { over = monitor->timex->isActive(); });
                    return over;
                }) && server().executions(QStringLiteral("promnv")) > refreshes;
                awaitTheAnswer(forced);
            });
            act(start, e->b_aceptar);
            QTRY_VERIFY_WITH_TIMEOUT(over && !e->isVisible(), 240000);
            beside.join();
            closed = true;
        });
        list->b_incluir_Click();
        QVERIFY(closed);
        QVERIFY2(refreshed, "the monitor did not refresh under the box");
        QVERIFY2(!forced, "the box was not answered by what was typed during the refresh");
        QCOMPARE(testenv::messageTexts(), QStringList{kExists});
    }

    // A box answered with Return, the editor under it closing right after it, as a save that
    // failed closes it: the program asks the window manager to activate the main window, and a
    // window of the program has the keyboard focus then (the main window), not the window
    // manager, also when the window manager is busy while both close and acts only once both
    // are gone.
    void theFocusIsOnAProgramWindowAfterABox_data()
    {
        QTest::addColumn<QString>("why");
        QTest::newRow("Registro ya existe") << "exists";
        QTest::newRow("No hay conexión con el servidor") << "lost";
    }
    void theFocusIsOnAProgramWindowAfterABox()
    {
        QFETCH(QString, why);
        QVERIFY2(windowManager() > 0, "no window manager's process id (support/withopenbox.sh)");
        const bool lost = why == QLatin1String("lost");
        const auto goOn = qScopeGuard([] { ::kill(windowManager(), SIGCONT); });
        XServer watcher;
        watcher.watchActivations();
        bool answered = false;
        QVERIFY(saveDeposit(lost ? QStringLiteral("N-LOST") : kExistingNumber, [&] {
            if (lost) {
                proxy_->holdReplies(true);
                if (comes([&] { return proxy_->waitingReplyBytes() > 0; })) {
                    proxy_->refuseLinks(true);
                    proxy_->cut();
                }
                proxy_->holdReplies(false);
            }
            if (!comes([&] {
                    bool shown = false;
                    onWindowThread([&] { shown = activeBox() != nullptr; });
                    return shown;
                }))
                return;
            ::kill(windowManager(), SIGSTOP);
            typeKeys("key Return");
            answered = true;
        }));
        QVERIFY(answered);
        QCOMPARE(testenv::messageTexts(), QStringList{lost ? kNoConnection : kExists});
        // The box and the editor are gone when the window manager acts again; the program has
        // asked for the main window by then.
        QList<WId> asked;
        QTRY_VERIFY((asked += watcher.activationsAsked(), !asked.isEmpty() && asked.last() == main_->internalWinId()));
        ::kill(windowManager(), SIGCONT);
        XServer x;
        QWidget* focused = nullptr;
        QTRY_VERIFY2_WITH_TIMEOUT((focused = focusedProgramWindow(x.focus())) != nullptr,
                                  qPrintable(QStringLiteral("the focus is on window 0x%1, the main window is 0x%2")
                                                 .arg(x.focus(), 0, 16)
                                                 .arg(main_->internalWinId(), 0, 16)),
                                  30000);
        QCOMPARE(focused, static_cast<QWidget*>(main_.get()));
        QTRY_COMPARE(QApplication::activeWindow(), static_cast<QWidget*>(main_.get()));
    }

    // A box over a dialog that hides right after it, the dialog kept (not deleted): the program
    // asks the window manager for the window under the dialog, never for the hidden dialog
    // (which a window manager cannot activate); for a dialog over no window, for the main
    // window, whatever other window of the program is shown.
    void afterABoxOverADialogThatHidesTheWindowUnderItIsAskedFor_data()
    {
        QTest::addColumn<bool>("overMain");
        QTest::newRow("a dialog over the main window") << true;
        QTest::newRow("a dialog over no window, another window shown") << false;
    }
    void afterABoxOverADialogThatHidesTheWindowUnderItIsAskedFor()
    {
        QFETCH(bool, overMain);
        QVERIFY2(windowManager() > 0, "no window manager's process id (support/withopenbox.sh)");
        const auto goOn = qScopeGuard([] { ::kill(windowManager(), SIGCONT); });
        // Over no window, the other window is one that comes before the main window in Qt's
        // own list of the program's windows (an order of their addresses: windows are made
        // until one does), so that a fall-back to the first window shown would ask for it.
        // Qt's table of widgets is grown first, far enough that the box's own widgets leave
        // that order as it is; whether it held when the focus was given back is noted then.
        const auto beforeMain = [this](const QWidget* w) {
            const QWidgetList windows = QApplication::topLevelWidgets();
            return windows.indexOf(w) < windows.indexOf(main_.get());
        };
        std::vector<std::unique_ptr<QWidget>> made;
        QWidget* first = nullptr;
        if (!overMain) {
            std::make_unique<QWidget[]>(8192).reset();
            const QLatin1String candidate("candidate");
            while (!first && made.size() < 65536) {
                for (int i = 0; i < 256; ++i) {
                    made.push_back(std::make_unique<QWidget>());
                    made.back()->setObjectName(candidate);
                }
                const QWidgetList windows = QApplication::topLevelWidgets();
                const qsizetype mainAt = windows.indexOf(main_.get());
                for (qsizetype i = 0; i < mainAt && !first; ++i)
                    if (windows[i]->objectName() == candidate) first = windows[i];
            }
            QVERIFY2(first, "no window of the program's came before the main window");
        } else {
            made.push_back(std::make_unique<QWidget>());
            first = made.back().get();
        }
        QWidget& other = *first;
        bool orderHeld = overMain;
        other.setWindowTitle(QStringLiteral("Otra"));
        other.setGeometry(700, 500, 300, 150);
        if (!overMain) {
            other.show();
            QVERIFY(QTest::qWaitForWindowExposed(&other));
        }
        QDialog dialog(overMain ? main_.get() : nullptr);
        dialog.setWindowTitle(QStringLiteral("Guardar"));
        dialog.resize(300, 120);
        XServer watcher;
        watcher.watchActivations();
        bool answered = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            QVERIFY(QTest::qWaitForWindowActive(d));
            std::thread beside([&] {
                if (!comes([&] {
                        bool shown = false;
                        onWindowThread([&] { shown = activeBox() != nullptr; });
                        return shown;
                    }))
                    return;
                ::kill(windowManager(), SIGSTOP);
                watcher.activationsAsked();  // those before the box's answer
                typeKeys("key Return");
                answered = true;
            });
            ui::message(kExists, ui::Icon::Warning);
            // Run right after the focus is given back: the order it saw.
            if (!overMain) ui::later(this, [&] { orderHeld = beforeMain(&other); });
            d->reject();
            beside.join();
        });
        ui::execDialog(&dialog);
        QVERIFY(answered);
        QList<WId> asked;
        QTRY_VERIFY2((asked += watcher.activationsAsked(), !asked.isEmpty() && asked.last() == main_->internalWinId()),
                     qPrintable(QStringLiteral("asked for %1 windows, the last 0x%2; the main window is 0x%3, the dialog 0x%4")
                                    .arg(asked.size())
                                    .arg(asked.isEmpty() ? 0 : asked.last(), 0, 16)
                                    .arg(main_->internalWinId(), 0, 16)
                                    .arg(dialog.internalWinId(), 0, 16)));
        QVERIFY(!asked.contains(other.internalWinId()));
        QTRY_VERIFY2(orderHeld, "the order of the program's windows changed: the case proved nothing");
    }
};

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
