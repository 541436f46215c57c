// A message box that waits for the user, shown as users see it (on an X server under openbox,
// over the real data path behind a delaying proxy): the cursor over it stays the normal one
// while the monitor's refresh runs under it, and once it is answered a window of the program
// has the keyboard focus, also when the editor under it closes right after it.
#include "banking/movdpb.h"
#include "banking/movdpb_e.h"
#include "operations/promnt.h"
#include "support/waitcase.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScopeGuard>
#include <QTimer>

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

#include <chrono>
#include <csignal>
#include <thread>

using banking::movdpb;
using banking::movdpb_e;
using testenv::comes;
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

} // namespace

class TestMessageBox : public QObject, testenv::WaitCase {
    Q_OBJECT

    // "Depósitos Banca" > "Incluir" with the account and number given, saved with "Aceptar";
    // `whileSaving` runs from a thread of its own meanwhile. True once the editor closed.
    bool saveDeposit(const QString& number, const std::function<void()>& whileSaving)
    {
        movdpb* list = testenv::openFromMenu<movdpb>(QStringLiteral("mov_dpb"));
        if (!list) return false;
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

    // A box answered with Return, the editor under it closing right after it, as a save that
    // failed closes it: a window of the program has the keyboard focus then (the main window),
    // not the window manager, also when the window manager is busy while both close and acts
    // only once both are gone.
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
        // The box and the editor are gone when the window manager acts again.
        QCoreApplication::processEvents();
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
};

QTEST_MAIN(TestMessageBox)
#include "tst_messagebox.moc"
