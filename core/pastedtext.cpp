#include "core/pastedtext.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>

namespace core {

void LineState::insert(const QString& typed)
{
    if (hasSelection()) {
        text.remove(selectionStart, selectionLength);
        caret = selectionStart;
        selectionLength = 0;
    }
    text.insert(caret, typed);
    caret += int(typed.size());
}

LineState lineState(const QLineEdit* edit)
{
    LineState state;
    state.text = edit->text();
    state.caret = edit->cursorPosition();
    if (edit->hasSelectedText()) {
        state.selectionStart = edit->selectionStart();
        state.selectionLength = edit->selectionLength();
    }
    return state;
}

namespace {

std::optional<LineState> typedAsIs(LineState state, const QString& text, const TypeOne& typeOne)
{
    for (QChar c : text)
        if (c.category() == QChar::Other_Control || !typeOne(state, c)) return std::nullopt;
    return state;
}

// The "Paste" item of a line edit's standard menu.
QAction* pasteItem(const QMenu* menu)
{
    const QString caption = QLineEdit::tr("&Paste");
    for (QAction* action : menu->actions())
        if (action->objectName() == QLatin1String("edit-paste") || action->text().section(QLatin1Char('\t'), 0, 0) == caption)
            return action;
    return nullptr;
}

// Watches a box and its line edit for text that arrives whole.
class WholeTextJudge : public QObject {
public:
    WholeTextJudge(QWidget* box, QLineEdit* edit, TypeOne typeOne)
        : QObject(box), box_(box), edit_(edit), typeOne_(std::move(typeOne))
    {
        box->installEventFilter(this);
        if (edit != box) edit->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if ((watched != box_ && watched != edit_) || edit_->isReadOnly()) return false;
        switch (event->type()) {
        case QEvent::KeyPress:
            if (!static_cast<QKeyEvent*>(event)->matches(QKeySequence::Paste)) return false;
            paste(QClipboard::Clipboard);
            return true;
        case QEvent::ContextMenu:
            // A combo box's line edit leaves its menu to the combo box, which opens the line
            // edit's own.
            if (static_cast<QWidget*>(watched)->contextMenuPolicy() != Qt::DefaultContextMenu) return false;
            contextMenu(static_cast<QContextMenuEvent*>(event));
            return true;
        case QEvent::Drop: return watched == edit_ && drop(static_cast<QDropEvent*>(event));
        case QEvent::InputMethod: inputMethod(static_cast<QInputMethodEvent*>(event)); return false;
        case QEvent::MouseButtonRelease:
            // The middle button pastes the mouse selection where the platform keeps one.
            if (watched != edit_ || static_cast<QMouseEvent*>(event)->button() != Qt::MiddleButton
                || !QGuiApplication::clipboard()->supportsSelection())
                return false;
            edit_->deselect();
            paste(QClipboard::Selection);
            return true;
        default: return false;
        }
    }

private:
    // Typing as the box's filter does, never past the box's own length.
    std::optional<LineState> typed(const LineState& state, const QString& text) const
    {
        const int maxLength = edit_->maxLength();
        return typedWhole(state, text, [this, maxLength](LineState& s, QChar c) {
            return typeOne_(s, c) && s.text.size() <= maxLength;
        });
    }

    // Puts what typing `text` leaves into the box: false when the text is refused.
    bool put(const LineState& state, const QString& text)
    {
        const std::optional<LineState> after = typed(state, text);
        if (!after) return false;
        if (after->text != edit_->text()) {
            // One edit, as a paste is: the user's undo takes it back whole.
            edit_->selectAll();
            edit_->insert(after->text);
        }
        edit_->setCursorPosition(after->caret);
        return true;
    }

    void paste(QClipboard::Mode mode) { put(lineState(edit_), QGuiApplication::clipboard()->text(mode)); }

    void contextMenu(QContextMenuEvent* event)
    {
        QMenu* menu = edit_->createStandardContextMenu();
        if (QAction* item = pasteItem(menu)) {
            disconnect(item, nullptr, edit_, nullptr);
            const QString text = QGuiApplication::clipboard()->text();
            item->setEnabled(!text.isEmpty() && typed(lineState(edit_), text).has_value());
            connect(item, &QAction::triggered, this, [this] { paste(QClipboard::Clipboard); });
        }
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
    }

    bool drop(QDropEvent* event)
    {
        const QMimeData* data = event->mimeData();
        if (!data || !data->hasText()) return false;  // the line edit takes nothing else anyway
        LineState state = lineState(edit_);
        state.caret = edit_->cursorPositionAt(event->position().toPoint());
        state.selectionLength = 0;
        if (put(state, data->text())) event->acceptProposedAction();
        else event->ignore();
        // The line edit drew a drop caret while the text was dragged over it.
        QDragLeaveEvent leave;
        QCoreApplication::sendEvent(edit_, &leave);
        return true;
    }

    void inputMethod(QInputMethodEvent* event)
    {
        if (event->commitString().isEmpty()) return;  // still composing: nothing is in the box yet
        put(lineState(edit_), event->commitString());
        // The box still gets the event, without its text, so that the composition it showed goes.
        event->setCommitString(QString());
    }

    QWidget* box_;
    QLineEdit* edit_;
    TypeOne typeOne_;
};

} // namespace

std::optional<LineState> typedWhole(const LineState& state, const QString& text, const TypeOne& typeOne)
{
    if (auto asIs = typedAsIs(state, text, typeOne)) return asIs;
    const QString trimmed = text.trimmed();
    if (trimmed.size() == text.size()) return std::nullopt;
    return typedAsIs(state, trimmed, typeOne);
}

void judgeWholeText(QWidget* box, TypeOne typeOne)
{
    QLineEdit* edit = qobject_cast<QLineEdit*>(box);
    if (auto* combo = qobject_cast<QComboBox*>(box)) edit = combo->lineEdit();
    if (!edit) return;
    new WholeTextJudge(box, edit, std::move(typeOne));
}

} // namespace core
