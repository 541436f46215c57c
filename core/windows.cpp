#include "core/windows.h"

#include "core/look.h"
#include "core/mainwindow.h"

#include <QApplication>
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

void placeWindow(QWidget* window, int xTwips, int yTwips)
{
    QWidget* frame = qobject_cast<QMdiSubWindow*>(window->parentWidget());
    (frame ? frame : window)->move(px(xTwips), px(yTwips));
}

} // namespace core
