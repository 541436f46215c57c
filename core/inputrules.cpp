#include "platform/ui/ui.h"
#include "core/inputrules.h"

#include "core/pastedtext.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <optional>

namespace core {

namespace {

// The rules of one box, kept by a filter object the box owns.
class BoxRules : public QObject {
public:
    explicit BoxRules(QWidget* box) : QObject(box), box_(box) { box->installEventFilter(this); }

    static BoxRules* of(QWidget* box)
    {
        for (QObject* child : box->children())
            if (auto* r = dynamic_cast<BoxRules*>(child)) return r;
        return new BoxRules(box);
    }

    // Pasted, dropped and input-method text goes through the typing rule (a digits box).
    void judgeWholeTexts()
    {
        if (judged_) return;
        judged_ = true;
        judgeWholeText(box_, [this](LineState& state, QChar c) {
            const std::optional<QString> text = take(state, QString(c));
            if (text) state.insert(*text);
            return text.has_value();
        });
    }

    bool selectAll = false;
    bool upperTyped = false;
    bool upperLeave = false;
    bool dropBlanks = false;
    std::function<bool(QChar)> refused;
    bool noTyping = false;
    bool noChars = false;
    bool digits = false;
    QString alsoTyped;  // characters a digits box takes besides the digits
    bool emptySelection = false;
    int maxChars = 0;
    bool match = false;
    MatchPolicy policy = MatchPolicy::ExactOrFirst;
    std::function<void(int)> settled;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != box_) return false;
        switch (event->type()) {
        case QEvent::KeyPress: return keyPress(static_cast<QKeyEvent*>(event));
        case QEvent::InputMethod: return noTyping;  // the combo box hands it to its line edit
        case QEvent::FocusIn: focusIn(); return false;
        case QEvent::FocusOut:
            switch (static_cast<QFocusEvent*>(event)->reason()) {
            case Qt::PopupFocusReason:
            case Qt::ActiveWindowFocusReason: break;
            default: focusOut();
            }
            return false;
        default: return false;
        }
    }

private:
    QLineEdit* edit() const
    {
        if (auto* e = qobject_cast<QLineEdit*>(box_)) return e;
        if (auto* c = qobject_cast<QComboBox*>(box_)) return c->lineEdit();
        return nullptr;
    }

    // The rule of a typed text against the box's state: the text that goes in at the caret,
    // or nothing when it is refused. A box that empties on typing into a selection is
    // emptied in `state` as the key would empty it, refused or not (once it passes the
    // digits rule).
    std::optional<QString> take(LineState& state, const QString& typed) const
    {
        if (digits) {
            for (QChar ch : typed)
                if ((ch < u'0' || ch > u'9') && !alsoTyped.contains(ch)) return std::nullopt;
        }
        if (emptySelection && state.hasSelection()) state.clear();
        if (refused) {
            for (QChar ch : typed)
                if (refused(ch)) return std::nullopt;
        }
        const QString text = upperTyped ? typed.toUpper() : typed;
        if (maxChars > 0 && state.text.size() - state.selectionLength + text.size() > maxChars) return std::nullopt;
        return text;
    }

    // True when the event is swallowed.
    bool keyPress(QKeyEvent* key)
    {
        const bool backspace = key->key() == Qt::Key_Backspace;
        const QString typed = key->text();
        const bool control = !backspace && !typed.isEmpty() && (typed.at(0).unicode() < 32 || typed.at(0).unicode() == 127);
        const bool isChar = !backspace && !typed.isEmpty() && !control;
        const int k = key->key();
        const bool passKey = k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Escape || k == Qt::Key_Tab
            || k == Qt::Key_Backtab;
        // The box's line edit is read-only as well (noTyping), which refuses paste, cut,
        // drops and the input method; the keys are swallowed here so none reaches the box.
        if (noTyping) return (isChar || backspace || control) && !passKey;
        if (noChars) return (isChar || backspace || control) && !passKey && k != Qt::Key_Delete;
        QLineEdit* e = edit();
        if (!e || (!isChar)) {
            // A digits box refuses control characters, but judges a paste as typed (pastedtext.h).
            if (digits && control && !passKey && k != Qt::Key_Delete && !key->matches(QKeySequence::Paste)) return true;
            if (backspace && emptySelection && e && e->hasSelectedText()) {
                e->clear();
                return true;
            }
            return false;
        }
        LineState state = lineState(e);
        const std::optional<QString> text = take(state, typed);
        if (state.text != e->text()) e->clear();
        if (!text) return true;
        if (*text == typed) return false;
        e->insert(*text);
        return true;
    }

    void focusIn()
    {
        QLineEdit* e = edit();
        if (!selectAll || !e) return;
        e->selectAll();
        // A mouse click that gave the focus places the caret after this event: select again.
        QPointer<QLineEdit> guard(e);
        ui::later(e, [guard] {
            if (guard && guard->hasFocus()) guard->selectAll();
        });
    }

    void focusOut()
    {
        if (QLineEdit* e = edit(); e && (upperLeave || dropBlanks)) {
            QString text = e->text();
            if (upperLeave) text = text.toUpper();
            if (dropBlanks) text.remove(QLatin1Char(' '));
            if (text != e->text()) e->setText(text);
        }
        if (match) {
            if (auto* c = qobject_cast<QComboBox*>(box_)) {
                const int i = matchItem(c, policy);
                if (settled) settled(i);
            }
        }
    }

    QWidget* box_;
    bool judged_ = false;
};

} // namespace

void makePickList(QComboBox* box)
{
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    box->setDuplicatesEnabled(true);
}

void selectAllOnFocus(QWidget* box) { BoxRules::of(box)->selectAll = true; }
void upperAsTyped(QWidget* box) { BoxRules::of(box)->upperTyped = true; }
void upperOnLeave(QWidget* box) { BoxRules::of(box)->upperLeave = true; }
void dropBlanksOnLeave(QWidget* box) { BoxRules::of(box)->dropBlanks = true; }
void refuseTyped(QWidget* box, std::function<bool(QChar)> refused) { BoxRules::of(box)->refused = std::move(refused); }
void noTyping(QComboBox* box)
{
    if (!box->isEditable()) makePickList(box);
    box->lineEdit()->setReadOnly(true);
    box->lineEdit()->setAcceptDrops(false);
    BoxRules::of(box)->noTyping = true;
}
void noTypedCharacters(QComboBox* box) { BoxRules::of(box)->noChars = true; }
void digitsOnly(QWidget* box, const QString& alsoTyped)
{
    BoxRules* r = BoxRules::of(box);
    r->digits = true;
    r->alsoTyped = alsoTyped;
    r->judgeWholeTexts();
}
void emptyOnTypedSelection(QWidget* box) { BoxRules::of(box)->emptySelection = true; }
void limitTyping(QWidget* box, int maxChars) { BoxRules::of(box)->maxChars = maxChars; }

void matchOnLeave(QComboBox* box, MatchPolicy policy, std::function<void(int)> settled)
{
    BoxRules* r = BoxRules::of(box);
    r->match = true;
    r->policy = policy;
    r->settled = std::move(settled);
}

void matchOnLeave(QComboBox* box, std::function<void(int)> settled)
{
    matchOnLeave(box, MatchPolicy::ExactOrFirst, std::move(settled));
}

int matchIndex(const QStringList& items, const QString& text, MatchPolicy policy)
{
    switch (policy) {
    case MatchPolicy::ExactOrFirst:
    case MatchPolicy::ExactOrEmpty: {
        const QString key = text.trimmed();
        for (int i = 0; i < items.size(); ++i)
            if (items[i].trimmed() == key) return i;
        return policy == MatchPolicy::ExactOrFirst && !items.isEmpty() ? 0 : -1;
    }
    case MatchPolicy::FirstThreeOrEmpty: {
        if (text.size() < 3) return -1;
        const QString key = text.left(3);
        for (int i = 0; i < items.size(); ++i)
            if (items[i].left(3) == key) return i;
        return -1;
    }
    }
    return -1;
}

int matchItem(QComboBox* box, MatchPolicy policy)
{
    QStringList items;
    for (int i = 0; i < box->count(); ++i) items << box->itemText(i);
    const int found = matchIndex(items, box->currentText(), policy);
    if (found >= 0) {
        box->setCurrentIndex(found);
        box->setEditText(box->itemText(found));
        return found;
    }
    box->setCurrentIndex(policy == MatchPolicy::ExactOrEmpty ? int(box->count()) - 1 : -1);
    box->setEditText(QString());
    return -1;
}

int matchItem(QComboBox* box)
{
    MatchPolicy policy = MatchPolicy::ExactOrFirst;
    for (QObject* child : box->children())
        if (auto* r = dynamic_cast<BoxRules*>(child)) policy = r->policy;
    return matchItem(box, policy);
}

QString matchedText(QComboBox* box)
{
    const int i = matchItem(box);
    return i >= 0 ? box->itemText(i) : QString();
}

} // namespace core
