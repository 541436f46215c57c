#include "core/inputfilters.h"

#include "core/amounts.h"
#include "core/globals.h"
#include "core/inputrules.h"
#include "core/pastedtext.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>

#include <algorithm>

namespace core {

namespace {

// Users write a decimal comma, and the keypad's decimal key of a Spanish layout types one:
// quota and factor boxes take it as their ".", so it is judged, and lands in the box, as "."
// would.
QChar commaAsPoint(QChar c) { return c == u',' ? QChar(u'.') : c; }

// The colour of an amount box's text that cannot be one amount.
const QColor kRefusedColour(192, 0, 0);

} // namespace

AmountKeyFilter::AmountKeyFilter(QLineEdit* box, Kind kind, AmountBoxRules rules)
    : QObject(box), box_(box), kind_(kind), rules_(std::move(rules))
{
    box->installEventFilter(this);
    judgeWholeText(box, [this](LineState& state, QChar typed) {
        const QChar c = asTaken(typed);
        if (!typable(c)) return false;
        if (state.hasSelection()) state.clear();
        switch (outcome(state.text, c)) {
        case Outcome::Taken: state.text += c; break;
        case Outcome::Toggled: state.text = toggledSign(state.text); break;
        default: return false;
        }
        state.caret = int(state.text.size());
        return true;
    });
    if (kind_ == Kind::Monto) {
        // Whoever changes the text (typing, a paste, the program), the box says what it reads.
        connect(box, &QLineEdit::textChanged, this, &AmountKeyFilter::judgeAmount);
    }
}

bool AmountKeyFilter::typable(QChar c) const
{
    return (c >= u'0' && c <= u'9') || c == u'.' || (kind_ == Kind::Monto && c == u',')
        || (rules_.allowMinus && c == u'-');
}

QChar AmountKeyFilter::asTaken(QChar c) const { return kind_ == Kind::Monto ? c : commaAsPoint(c); }

AmountKeyFilter::Outcome AmountKeyFilter::outcome(const QString& text, QChar c) const
{
    if (rules_.toggleSign && c == u'-' && !text.isEmpty()) return Outcome::Toggled;
    if (kind_ == Kind::Factor) {
        if (c >= u'0' && c <= u'9' && text.size() >= 3) return Outcome::Stopped;
        return factorKeyAccepted(text, c) ? Outcome::Taken : Outcome::Refused;
    }
    if (rules_.maxLength > 0 && text.size() >= rules_.maxLength) return Outcome::Stopped;
    if (rules_.refuse && rules_.refuse(text, c)) return Outcome::Stopped;
    if (kind_ == Kind::Monto) return amountKeyTaken(text, c) ? Outcome::Taken : Outcome::Refused;
    return tecla_cupo(text, c.unicode()) == 0 ? Outcome::Refused : Outcome::Taken;
}

bool AmountKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != box_) return false;
    switch (event->type()) {
    case QEvent::KeyPress: break;
    case QEvent::FocusIn:
    case QEvent::FocusOut:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Hide:
        if (kind_ == Kind::Monto) judgeAmount();
        return false;
    default: return false;
    }
    auto* key = static_cast<QKeyEvent*>(event);
    if (rules_.swallowCaretKeys) {
        switch (key->key()) {
        case Qt::Key_PageUp: case Qt::Key_PageDown: case Qt::Key_End: case Qt::Key_Home: case Qt::Key_Left:
        case Qt::Key_Right: case Qt::Key_Up: case Qt::Key_Down: case Qt::Key_Insert: case Qt::Key_Delete:
            return true;
        default: break;
        }
    }
    const bool backspace = key->key() == Qt::Key_Backspace;
    const QString typed = key->text();
    QChar c;
    if (!backspace) {
        if (typed.isEmpty()) return false;
        if (typed.at(0).unicode() < 32 || typed.at(0).unicode() == 127) return false;  // control keys, shortcuts
        c = asTaken(typed.at(0));
        if (!typable(c) || typed.size() != 1) return true;
    }
    if (box_->hasSelectedText()) box_->clear();
    const QString text = box_->text();
    // Backspace always goes on, and works at the end.
    const Outcome result = backspace ? Outcome::Taken : outcome(text, c);
    switch (result) {
    case Outcome::Toggled: {
        const QString toggled = toggledSign(text);
        box_->setText(toggled);
        box_->setCursorPosition(int(toggled.size()));
        return true;
    }
    case Outcome::Stopped: return true;
    case Outcome::Taken:
    case Outcome::Refused: break;
    }
    box_->setCursorPosition(int(text.size()));
    if (result == Outcome::Taken && !backspace && c != typed.at(0)) {
        // The box would type the key's own text: it gets the character taken instead.
        box_->insert(QString(c));
        return true;
    }
    return result == Outcome::Refused;
}

void AmountKeyFilter::judgeAmount()
{
    const TypedAmount read = readTypedAmount(box_->text());
    if (marked_ == read.isAmount) {
        marked_ = !read.isAmount;
        // Only the text's colour while the box is enabled: the rest of its look is left alone.
        QPalette p = box_->palette();
        if (marked_) unmarkedText_ = {p.color(QPalette::Active, QPalette::Text), p.color(QPalette::Inactive, QPalette::Text)};
        p.setColor(QPalette::Active, QPalette::Text, marked_ ? kRefusedColour : unmarkedText_.first);
        p.setColor(QPalette::Inactive, QPalette::Text, marked_ ? kRefusedColour : unmarkedText_.second);
        box_->setPalette(p);
    }
    box_->setToolTip(read.why);
    const bool shown = marked_ && box_->hasFocus() && box_->isVisible();
    if (!shown) {
        if (note_) note_->hide();
        return;
    }
    if (!note_) {
        // A child of the window, over its other controls: the box's own place stays as laid out.
        note_ = new QLabel(box_->window());
        note_->setObjectName(QStringLiteral("amountNote"));
        note_->setAttribute(Qt::WA_TransparentForMouseEvents);  // a click goes to what it covers
        note_->setWordWrap(true);
        note_->setFrameStyle(QFrame::Box | QFrame::Plain);
        note_->setMargin(2);
        note_->setAutoFillBackground(true);
        QPalette p = note_->palette();
        p.setColor(QPalette::Window, p.color(QPalette::ToolTipBase));
        p.setColor(QPalette::WindowText, p.color(QPalette::ToolTipText));
        note_->setPalette(p);
        note_->setFont(box_->font());
        connect(box_, &QObject::destroyed, note_, &QObject::deleteLater);
    }
    note_->setText(read.why);
    placeNote();
    note_->show();
    note_->raise();
}

void AmountKeyFilter::placeNote()
{
    QWidget* window = note_->parentWidget();
    const int margin = 2;
    // Its text on one line when the window is wide enough, else on as few as fit; as high as
    // its lines then need.
    const int oneLine = note_->fontMetrics().horizontalAdvance(note_->text()) + 2 * (note_->margin() + note_->frameWidth()) + 2;
    const int width = std::min(oneLine, window->width() - 2 * margin);
    const int height = note_->heightForWidth(width);
    const QRect box(box_->mapTo(window, QPoint(0, 0)), box_->size());
    // Under the box, or over it when the window's edge is nearer.
    int y = box.bottom() + 1 + margin;
    if (y + height > window->height() - margin) y = std::max(margin, box.top() - margin - height);
    const int x = std::clamp(box.left(), margin, std::max(margin, window->width() - margin - width));
    note_->setGeometry(x, y, width, height);
}

QLabel* amountNote(const QLineEdit* box)
{
    for (QObject* child : box->children())
        if (auto* filter = qobject_cast<AmountKeyFilter*>(child)) return filter->note_;
    return nullptr;
}

QString toggledSign(const QString& text)
{
    if (text.contains(QLatin1Char('-'))) return QString(text).remove(QLatin1Char('-'));
    return QLatin1Char('-') + text;
}

AmountKeyFilter* installMontoFilter(QLineEdit* box, AmountBoxRules rules)
{
    return new AmountKeyFilter(box, AmountKeyFilter::Kind::Monto, std::move(rules));
}

AmountKeyFilter* installCupoFilter(QLineEdit* box, AmountBoxRules rules)
{
    return new AmountKeyFilter(box, AmountKeyFilter::Kind::Cupo, std::move(rules));
}

bool factorKeyAccepted(const QString& text, QChar key)
{
    const bool digit = key >= u'0' && key <= u'9';
    if (!digit && key != u'.') return false;
    if (digit && text.size() >= 3) return false;
    if (digit && text.size() == 1 && !text.contains(u'.')) return false;
    if (key == u'.' && text.size() != 1) return false;
    if (key == u'0' && (text.isEmpty() || text.contains(u'.'))) return false;
    return true;
}

bool factorTextValid(const QString& text)
{
    if (text.isEmpty()) return true;
    if (text.size() > 3 || text.at(0) < u'1' || text.at(0) > u'9') return false;
    if (text.size() >= 2 && text.at(1) != u'.') return false;
    return text.size() < 3 || (text.at(2) >= u'0' && text.at(2) <= u'9');
}

AmountKeyFilter* installFactorBox(QLineEdit* box)
{
    selectAllOnFocus(box);
    return new AmountKeyFilter(box, AmountKeyFilter::Kind::Factor, {});
}

int quotaKeyLimit()
{
    if (SYSTEM_MOD == 0) return 0;
    return int(decimalText(JUGADA_SYS / SYSTEM_MOD).size()) + 3;
}

AmountKeyFilter* installQuotaBox(QLineEdit* box)
{
    selectAllOnFocus(box);
    AmountBoxRules rules;
    rules.maxLength = 10;
    rules.refuse = [](const QString& text, QChar) {
        const int limit = quotaKeyLimit();
        return limit > 0 && text.size() >= limit;
    };
    return installCupoFilter(box, rules);
}

} // namespace core
