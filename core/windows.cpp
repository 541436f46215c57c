#include "core/windows.h"

#include "core/look.h"
#include "core/mainwindow.h"

#include <QApplication>
#include <QWindowStateChangeEvent>
#include <QHash>
#include <QMdiArea>
#include <QMdiSubWindow>

namespace core {

namespace {
QHash<QString, std::function<void()>>& handlers()
{
    static QHash<QString, std::function<void()>> h;
    return h;
}
} // namespace

void registerMenuHandler(const QString& item, std::function<void()> handler) { handlers()[item] = std::move(handler); }

bool invokeMenuHandler(const QString& item)
{
    auto it = handlers().constFind(item);
    if (it == handlers().constEnd() || !it.value()) return false;
    it.value()();
    return true;
}

bool hasMenuHandler(const QString& item) { return handlers().contains(item); }

void showWorkWindow(QWidget* window)
{
    if (MainWindow* main = MainWindow::instance())
        main->showChild(window);
    else
        window->show();
}

QWidget* activeWorkWindow()
{
    if (MainWindow* main = MainWindow::instance()) {
        QMdiSubWindow* sub = main->mdiArea()->activeSubWindow();
        return sub ? sub->widget() : nullptr;
    }
    return QApplication::activeWindow();
}

void reactivateWorkWindow(QWidget* window)
{
    if (!window || !window->isVisible()) return;
    if (auto* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget()); frame && frame->mdiArea())
        frame->mdiArea()->setActiveSubWindow(frame);
    else
        window->activateWindow();
    // The control that had the focus in it has it again.
    QWidget* last = window->focusWidget();
    (last ? last : window)->setFocus();
}

namespace {

// Minimised while it is the active one, a frame stays active, its title bar the only thing
// left of it, and keys go nowhere: the work window used before it takes over, as on the
// desktop. None does when every other one is minimised or hidden.
void handOnFocus(QMdiSubWindow* minimised)
{
    QMdiArea* area = minimised->mdiArea();
    if (!area || area->activeSubWindow() != minimised) return;
    const QList<QMdiSubWindow*> used = area->subWindowList(QMdiArea::ActivationHistoryOrder);
    for (auto it = used.crbegin(); it != used.crend(); ++it) {
        if (*it == minimised || !(*it)->isVisible() || (*it)->isMinimized()) continue;
        area->setActiveSubWindow(*it);
        return;
    }
}

class FocusKeeper : public QObject {
public:
    explicit FocusKeeper(QMdiSubWindow* frame) : QObject(frame), frame_(frame)
    {
        frame->installEventFilter(this);
        connect(frame, &QMdiSubWindow::windowStateChanged, this, [frame](Qt::WindowStates before, Qt::WindowStates now) {
            if ((now & Qt::WindowMinimized) && !(before & Qt::WindowMinimized)) handOnFocus(frame);
        });
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != frame_ || event->type() != QEvent::WindowStateChange || acting_) return false;
        const bool wasMinimised = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized;
        const bool back = wasMinimised && !frame_->isMinimized();
        QPointer<QWidget> kept = QApplication::focusWidget();
        if (!kept || !frame_->isAncestorOf(kept)) {
            // Back from minimised, the focus goes where it was when the window was minimised:
            // the hiding moved the window's own on to its next control.
            if (!back || !minimisedFocus_) return false;
            kept = minimisedFocus_;
        }
        // The frame acts on the change here, and on any change the area makes while answering
        // it (it maximises a window that opens over a maximised one).
        acting_ = true;
        QCoreApplication::sendEvent(frame_, event);
        acting_ = false;
        if (frame_->isMinimized()) {
            if (!wasMinimised) minimisedFocus_ = kept;
            return true;
        }
        minimisedFocus_ = nullptr;
        // Only a focus moved on inside the window, or onto its frame, goes back: one that left
        // it (another one made active) is left where it went.
        QWidget* focus = QApplication::focusWidget();
        if (kept && focus && focus != kept && (focus == frame_ || frame_->isAncestorOf(focus)) && kept->isVisible()
            && kept->isEnabled())
            kept->setFocus(Qt::OtherFocusReason);
        return true;
    }

private:
    QMdiSubWindow* frame_;
    bool acting_ = false;
    QPointer<QWidget> minimisedFocus_;  // where the focus was when the window was minimised
};

} // namespace

void keepFocusThroughStates(QMdiSubWindow* frame) { new FocusKeeper(frame); }

void placeWindow(QWidget* window, int xTwips, int yTwips)
{
    QWidget* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    (frame ? frame : window)->move(px(xTwips), px(yTwips));
}

} // namespace core
