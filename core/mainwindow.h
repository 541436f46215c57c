#pragma once
// The main window: the frame whose client area holds the work windows and the report
// preview; it owns the menus, the popup menus and the heartbeat timer.

#include <QMainWindow>

class QMdiArea;
class QMenu;
class QAction;
class QTimer;

namespace core {

class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    // Creating the main window loads it (MDIForm_Load).
    explicit MainWindow(QWidget* parent = nullptr);
    ~MainWindow() override;

    // The one main window of the process (null before it is created).
    static MainWindow* instance();

    QMdiArea* mdiArea() const { return mdi_; }

    // Shows the window as the program starts: off the screen, its first activation (the
    // log-in) queued, since some window managers never activate a window placed off the screen.
    void startUp();

    // Rebuilds the title from the log-in context and the connection state; once somebody
    // is logged in and the server answers, it also starts the heartbeat.
    void main_caption();
    // The title main_caption() composes, without touching the window.
    static QString captionText();

    // How a work window's frame opens: as the window in front stands (maximised when that
    // one is), or always in the normal state.
    enum class Opening { AsInFront, Normal };

    // Shows a work window inside the client area, one instance each: showing it again
    // brings it to the front. Its frame stands where the window moved itself before (its
    // Left and Top); one that opens while the window in front is maximised opens maximised,
    // covering the whole client area, and goes back to that place when restored. A window
    // of fixed size (core::fixFrame) gets a frame of fixed size without a maximise button,
    // and opens in the normal state, as does one opened `Normal`; shown again, such a window
    // comes back in the normal state.
    void showChild(QWidget* window, Opening opening = Opening::AsInFront);

    // A popup menu of the list windows by name ("menuven", "menubco", …), shown by them at
    // the mouse position; null for an unknown name.
    QMenu* popup(const QString& name) const;
    // A menu or popup item by its name ("act_ven", "ven_plexa"); null for an unknown name.
    QAction* item(const QString& name) const;

    // Closes every work window: the children of the client area and any other window of
    // the program except the main window and `keep`.
    static void closeWorkWindows(QWidget* keep = nullptr);

    // The heartbeat timer (interval 60 s, stopped until the first log-in's title).
    QTimer* timers = nullptr;

    void MDIForm_Load();
    // The first activation: hidden, log-in dialog, then maximised. Later activations do
    // nothing.
    void MDIForm_Activate();
    void MDIForm_Unload();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void changeEvent(QEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

private:
    void buildMenus();
    // Shown or restored in the normal state, the window's frame lies wholly on one screen's
    // available area: where the window system put it when that is on a screen, else at its
    // saved place when that is, else in the middle of the area, made smaller if it does not
    // fit (a place off the screens, or a title bar above the screen, is never kept).
    void keepOnScreen();
    // The saved place: where the window last stood in the normal state.
    void keepPlace();
    // The frame's top left corner to `at` and the client area to `client`, in one request to
    // the window system: `borders` are the frame's, around the client area.
    void placeFrame(const QPoint& at, const QSize& client, const QMargins& borders);

    // The saved place: the frame's top left corner and the client area's size (none while
    // invalid). The size is the client area's, so that a place saved before the window system
    // has drawn the frame holds all the same.
    QPoint placeAt_;
    QSize placeSize_;
    // Restored, and not yet placed: the geometry it comes back with is not its saved place.
    bool restoring_ = false;
    // Restored while still at its maximised size: the window system gives the restored
    // geometry afterwards, and its resize places it.
    bool placeOnResize_ = false;
    QSize maximisedSize_;

    QMdiArea* mdi_ = nullptr;
};

} // namespace core
