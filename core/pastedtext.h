#pragma once
// Text that reaches a box whole instead of key by key: pasted (Ctrl+V, Shift+Insert, the
// context menu's "Paste", the middle mouse button), dropped, or committed by an input
// method. The amount, quota and factor boxes (inputfilters.h) and the digits boxes
// (inputrules.h) judge such text as its characters typed one by one where the text goes, by
// their key rule: when every character would be taken, the box gets what typing them leaves;
// when any would be refused, the box stays as it was. A text refused whole is tried once more
// without the blanks and line breaks around it, which a copy from a list or a sheet often
// brings along. A control character (a tab or a line break inside the text) is never typed.
// A drop is typed as with the caret where it lands; text dragged within the box is copied
// there, judged like any other. Text that the program sets is never judged.

#include <QString>
#include <functional>
#include <optional>

class QLineEdit;
class QWidget;

namespace core {

// A line edit as a key filter sees it: its text, the caret and the selection.
struct LineState {
    QString text;
    int caret = 0;
    int selectionStart = 0;
    int selectionLength = 0;  // 0: nothing selected

    bool hasSelection() const { return selectionLength > 0; }
    void clear() { *this = LineState{}; }
    // Replaces the selection by `typed`, or inserts it at the caret; the caret goes after it.
    void insert(const QString& typed);
};

LineState lineState(const QLineEdit* edit);

// One character typed into the state as the box's key filter takes it: false when the key
// is refused (the state may then be changed; it is thrown away).
using TypeOne = std::function<bool(LineState& state, QChar c)>;

// What typing `text` into `state` leaves, character by character, or nothing when a
// character is refused; without the surrounding blanks when the text as it is would be.
std::optional<LineState> typedWhole(const LineState& state, const QString& text, const TypeOne& typeOne);

// Makes the pasted, dropped and input-method text of `box` (a QLineEdit or an editable
// QComboBox) go through `typeOne`. The judge is owned by the box.
void judgeWholeText(QWidget* box, TypeOne typeOne);

} // namespace core
