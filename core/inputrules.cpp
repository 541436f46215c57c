#include "core/inputrules.h"

#include <QComboBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPointer>
#include <QTimer>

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

    bool selectAll = false;
    bool upperTyped = false;
    bool upperLeave = false;
    bool dropBlanks = false;
    std::function<bool(QChar)> refused;
    bool noTyping = false;
    bool noChars = false;
    bool digits = false;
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
            if (digits && control && !passKey && k != Qt::Key_Delete) return true;
            if (backspace && emptySelection && e && e->hasSelectedText()) {
                e->clear();
                return true;
            }
            return false;
        }
        if (digits) {
            for (QChar ch : typed)
                if (ch < u'0' || ch > u'9') return true;
        }
        if (emptySelection && e->hasSelectedText()) e->clear();
        if (refused) {
            for (QChar ch : typed)
                if (refused(ch)) return true;
        }
        QString text = typed;
        if (upperTyped) text = text.toUpper();
        if (maxChars > 0 && e->text().size() - e->selectedText().size() + text.size() > maxChars) return true;
        if (text == typed) return false;
        e->insert(text);
        return true;
    }

    void focusIn()
    {
        QLineEdit* e = edit();
        if (!selectAll || !e) return;
        e->selectAll();
        // A mouse click that gave the focus places the caret after this event: select again.
        QPointer<QLineEdit> guard(e);
        QTimer::singleShot(0, e, [guard] {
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
void digitsOnly(QWidget* box) { BoxRules::of(box)->digits = true; }
void emptyOnTypedSelection(QWidget* box) { BoxRules::of(box)->emptySelection = true; }
void limitTyping(QLineEdit* box, int maxChars) { BoxRules::of(box)->maxChars = maxChars; }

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
