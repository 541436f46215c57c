#include "platform/ui/internal.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMainWindow>
#include <QMessageBox>
#include <QScopeGuard>
#include <utility>

namespace ui {

namespace {
using detail::st;
int g_boxes = 0;

QMessageBox::Icon qtIcon(Icon i)
{
    switch (i) {
    case Icon::Information: return QMessageBox::Information;
    case Icon::Question: return QMessageBox::Question;
    case Icon::Warning: return QMessageBox::Warning;
    case Icon::Critical: return QMessageBox::Critical;
    case Icon::None: break;
    }
    return QMessageBox::NoIcon;
}
// The program's main window, when it is shown.
QWidget* shownMainWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow*>(w) && w->isVisible()) return w;
    return nullptr;
}

// After a box, the focus goes back where the user was, or to the window under that one should
// it have closed meanwhile (an editor whose save failed), or to the main window; not to
// whatever the window manager picks: one that sees the box and the window under it gone at
// once finds nothing to focus and keeps the focus itself. Asked once the step that showed the
// box has gone on, so that it names a window still there.
void giveFocusBack(const QPointer<QWidget>& userWindow)
{
    later(qApp, [userWindow] {
        QWidget* to = QApplication::activeModalWidget();
        for (QWidget* w = userWindow; !to && w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
            if (w->isVisible()) to = w;
        if (!to) to = shownMainWindow();
        if (to) to->activateWindow();
    });
}
} // namespace

Answer message(const QString& text, Icon icon, Buttons buttons, const QString& title)
{
    // A box waits for the user: no busy cursor over it, whatever a call made under it (a
    // timer's) asks for while it waits; the state before it comes back after it.
    const bool wasWaiting = waitCursor();
    ++g_boxes;
    setWaitCursor(false);
    const auto after = qScopeGuard([wasWaiting] {
        --g_boxes;
        setWaitCursor(wasWaiting);
    });
    if (st().enabled && !st().realBoxes) {
        Answer a = Answer::Ok;
        if (!st().answers.empty()) {
            a = st().answers.front();
            st().answers.pop_front();
        }
        if (buttons == Buttons::Ok) a = Answer::Ok;
        st().messages.push_back({title, icon, text, buttons, a});
        if (auto during = std::exchange(st().duringMessage, {})) during();
        return a;
    }
    QPointer<QWidget> userWindow = QApplication::activeWindow();
    if (!userWindow) userWindow = detail::widgetFor(detail::lastActiveWindow());
    if (userWindow && !userWindow->isVisible()) userWindow = nullptr;
    QMessageBox box(qtIcon(icon), title, text,
                    buttons == Buttons::Ok ? QMessageBox::Ok : (QMessageBox::Ok | QMessageBox::Cancel), userWindow);
    box.setTextFormat(Qt::PlainText);
    const int r = box.exec();
    giveFocusBack(userWindow);
    const Answer a = r == QMessageBox::Ok ? Answer::Ok : Answer::Cancel;
    if (st().enabled) st().messages.push_back({title, icon, text, buttons, a});
    return a;
}

int boxesWaiting() { return g_boxes; }

} // namespace ui
