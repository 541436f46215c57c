#include "platform/ui/internal.h"

#include <QDialog>
#include <QEvent>
#include <QLayout>
#include <QPointer>
#include <QTimer>

namespace ui {

namespace {
using detail::st;
constexpr char kKeepsSize[] = "plexaKeepsSize";
constexpr char kGrows[] = "plexaGrows";

// Holds a dialog at the size it opens with: its minimum and maximum size are both that size,
// so a window manager offers neither to resize nor to maximise it. Contents that come to need
// more room make it larger, never smaller.
class SizeKeeper : public QObject {
public:
    explicit SizeKeeper(QDialog* dialog) : QObject(dialog), dialog_(dialog) { dialog->installEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != dialog_) return false;
        switch (event->type()) {
        case QEvent::Show:
            // Its layout is in place and its size final (its own, or the one its layout asks).
            fit();
            break;
        case QEvent::LayoutRequest:
            if (dialog_->isVisible()) fit();
            break;
        case QEvent::WindowStateChange: {
            // Put in a larger state all the same (by a window system that ignores the size, or
            // by a caller), it stays at its own size and place.
            constexpr Qt::WindowStates grown = Qt::WindowMaximized | Qt::WindowFullScreen;
            if (dialog_->windowState() & grown) dialog_->setWindowState(dialog_->windowState() & ~grown);
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    void fit()
    {
        QSize size = dialog_->size();
        if (const QLayout* layout = dialog_->layout()) size = size.expandedTo(layout->totalMinimumSize());
        if (dialog_->minimumSize() != size || dialog_->maximumSize() != size) dialog_->setFixedSize(size);
    }

    QDialog* dialog_;
};

} // namespace

void detail::keepSize(QDialog* dialog)
{
    if (dialog->property(kKeepsSize).toBool()) return;
    dialog->setProperty(kKeepsSize, true);
    new SizeKeeper(dialog);
    // A utility window to the window manager, not a dialog: a window manager may offer a dialog
    // the full-screen state whatever its size, a utility window only what its size allows.
    constexpr Qt::WindowFlags buttons = Qt::WindowMinMaxButtonsHint | Qt::WindowFullscreenButtonHint;
    const Qt::WindowFlags flags = (dialog->windowFlags() & ~(Qt::WindowType_Mask | buttons)) | Qt::Tool
        | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (flags != dialog->windowFlags()) dialog->setWindowFlags(flags);
}

void letGrow(QDialog* dialog) { dialog->setProperty(kGrows, true); }

int execDialog(QDialog* dialog)
{
    if (!dialog) return QDialog::Rejected;
    if (!dialog->property(kGrows).toBool()) detail::keepSize(dialog);
    if (st().enabled) {
        if (st().dialogActions.empty()) {
            ++st().unanswered;
            return QDialog::Rejected;
        }
        auto action = std::move(st().dialogActions.front());
        st().dialogActions.pop_front();
        QPointer<QDialog> guard(dialog);
        QTimer::singleShot(0, dialog, [guard, action]() {
            if (guard) action(guard.data());
        });
    }
    return dialog->exec();
}

} // namespace ui
