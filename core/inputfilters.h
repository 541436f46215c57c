#pragma once
// The key rule of amount, quota and factor boxes, installed with one call on any box:
// only Backspace, the digits, "." and "," get through (signed amount boxes also "-");
// typing into a selection empties the box first; the box's rule decides whether the key is
// taken; the caret then goes to the end of the box. Keys that type nothing (arrows, Enter,
// Escape, Tab, shortcuts) pass untouched, unless the box swallows the caret keys
// (AmountBoxRules::swallowCaretKeys). Pasted, dropped and input-method text is judged by the
// same rule, as typed (pastedtext.h).
//
// An amount box (installMontoFilter) takes at most two decimals and reads its text by
// readTypedAmount (amounts.h): "," and "." are typed as they come, "1.234,56" is 1234.56,
// and only amountKeyTaken's zero rules refuse a digit. A text that cannot be one amount stays
// as typed: the box shows it in red and, while it has the focus, a note under it says why
// (its tooltip says it too); the editors' save reads the box with typedAmountUnits and
// refuses such a text as it refuses an amount of zero.
//
// Quota and factor boxes take a "," (the decimal comma users write, and what the keypad's
// decimal key of a Spanish layout types) as "." and judge it as "." is: a "," never lands
// in them; tecla_cupo or the factor rule decides.

#include <QColor>
#include <QObject>
#include <QPair>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;

namespace core {

struct AmountBoxRules {
    bool allowMinus = false;  // boxes for signed amounts
    // Boxes that must keep the caret at the end swallow the keys that move it or delete at
    // it: Page Up, Page Down, End, Home, the arrow keys, Insert and Delete.
    bool swallowCaretKeys = false;
    // "-" in a box that holds text toggles the amount's sign instead of being typed (every
    // "-" goes from a text with one, a text without one gets one in front); in an empty box
    // it is typed. Needs allowMinus.
    bool toggleSign = false;
    int maxLength = 0;        // typing stops at this many characters; 0 for no limit
    // A box's own extra refusal, asked after the selection is emptied and before the
    // filter: true refuses the key (Backspace is never offered to it).
    std::function<bool(const QString& text, QChar key)> refuse;
};

class AmountKeyFilter : public QObject {
    Q_OBJECT
public:
    enum class Kind { Monto, Cupo, Factor };
    AmountKeyFilter(QLineEdit* box, Kind kind, AmountBoxRules rules);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend QLabel* amountNote(const QLineEdit* box);
    // What a typed character does to the box's text (after a selection has emptied it).
    enum class Outcome {
        Taken,    // added at the end
        Toggled,  // the "-" of AmountBoxRules::toggleSign
        Refused,  // the caret goes to the end all the same
        Stopped,  // refused by a length, the caret stays where it is
    };
    bool typable(QChar c) const;
    // The character a typed one is judged and lands as: "," is "." but in amount boxes.
    QChar asTaken(QChar c) const;
    Outcome outcome(const QString& text, QChar c) const;
    // An amount box: marks a text that cannot be one amount and shows why under the box.
    void judgeAmount();
    void placeNote();

    QLineEdit* box_;
    Kind kind_;
    AmountBoxRules rules_;
    bool marked_ = false;
    QPair<QColor, QColor> unmarkedText_;  // the text's colours, active and inactive, before the mark
    QLabel* note_ = nullptr;
};

// The note an amount box shows under it while it has the focus and its text cannot be one
// amount (object name "amountNote", a child of the box's window); null when it has none yet.
QLabel* amountNote(const QLineEdit* box);

// The sign toggle of those boxes: "12" -> "-12", "-12" -> "12", "-1-2" -> "12".
QString toggledSign(const QString& text);

// The factor box's rule: the text as it stands (with no selection) and the typed character;
// true when the key is taken. Digits and "." only: a digit at most as the third character,
// never a second digit straight after the first, "." only after one character, "0" never
// first nor after ".". So typing makes "d", "d." and "d.d" with digits 1 to 9.
bool factorKeyAccepted(const QString& text, QChar key);
// Whether a factor box may hold the text: empty, or a digit 1 to 9, then perhaps "." and
// perhaps one digit: what typing makes, and what the box shows for a stored factor ("1.0").
bool factorTextValid(const QString& text);

// Installs the filter on the box (owned by the box) and returns it.
AmountKeyFilter* installMontoFilter(QLineEdit* box, AmountBoxRules rules = {});
AmountKeyFilter* installCupoFilter(QLineEdit* box, AmountBoxRules rules = {});

// A factor box: its whole text selected on entry and the factor key rule.
AmountKeyFilter* installFactorBox(QLineEdit* box);

// A quota box: its whole text selected on entry, the quota key filter, and typing stopped
// at 10 characters and at quotaKeyLimit().
AmountKeyFilter* installQuotaBox(QLineEdit* box);
// The typed length a quota box takes in the current display mode: the length of
// JUGADA_SYS / SYSTEM_MOD in plain decimals, plus 3 (0: no limit).
int quotaKeyLimit();

} // namespace core
