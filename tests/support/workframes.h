#pragma once
// The frames of the work windows in the main window's client area, as the user meets them:
// where a title bar button is drawn, to click it, and which control a key reaches.
#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QMdiSubWindow>
#include <QPointer>
#include <QStyle>
#include <QStyleOptionTitleBar>
#include <QWidget>

namespace testenv {

// The middle of a title bar button of a work window's frame (SC_TitleBarMinButton,
// SC_TitleBarNormalButton …), in the frame's coordinates, where its style draws it: the title
// bar across the frame's top inside its border.
inline QPoint titleBarButton(const QMdiSubWindow* frame, QStyle::SubControl button)
{
    QStyleOptionTitleBar option;
    option.initFrom(frame);
    option.subControls = QStyle::SC_All;
    option.titleBarFlags = frame->windowFlags();
    option.titleBarState = frame->windowState();
    option.text = frame->windowTitle();
    const int border = frame->style()->pixelMetric(QStyle::PM_MdiSubWindowFrameWidth, nullptr, frame);
    const int height = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, &option, frame);
    option.rect = QRect(border, border, frame->width() - 2 * border, height);
    return frame->style()->subControlRect(QStyle::CC_TitleBar, &option, button, frame).center();
}

// The key presses made meanwhile, each with the widget it reached first (the one with the
// focus; a key it leaves goes on to its parents, unrecorded).
class KeysReached : public QObject {
public:
    struct Key {
        QString text;
        QPointer<QWidget> widget;
    };
    KeysReached() { QCoreApplication::instance()->installEventFilter(this); }
    ~KeysReached() override { QCoreApplication::instance()->removeEventFilter(this); }
    QList<Key> keys;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The same press handed on to a parent.
        if (event == last_ && key->timestamp() == lastTime_) return false;
        last_ = event;
        lastTime_ = key->timestamp();
        keys << Key{key->text(), static_cast<QWidget*>(watched)};
        return false;
    }

private:
    const QEvent* last_ = nullptr;
    quint64 lastTime_ = 0;
};

} // namespace testenv
