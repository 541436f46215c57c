#include "core/inputfilters.h"

#include "core/amounts.h"
#include "core/globals.h"
#include "core/inputrules.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace core {

AmountKeyFilter::AmountKeyFilter(QLineEdit* box, Kind kind, AmountBoxRules rules)
    : QObject(box), box_(box), kind_(kind), rules_(std::move(rules))
{
    box->installEventFilter(this);
}

bool AmountKeyFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != box_ || event->type() != QEvent::KeyPress) return false;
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
    if (!backspace) {
        if (typed.isEmpty()) return false;
        const QChar c = typed.at(0);
        if (c.unicode() < 32 || c.unicode() == 127) return false;  // control keys, shortcuts
        const bool allowed = (c >= u'0' && c <= u'9') || c == u'.' || (rules_.allowMinus && c == u'-');
        if (!allowed || typed.size() != 1) return true;
    }
    if (box_->hasSelectedText()) box_->clear();
    const QString text = box_->text();
    if (!backspace && rules_.toggleSign && typed.at(0) == u'-' && !text.isEmpty()) {
        const QString toggled = toggledSign(text);
        box_->setText(toggled);
        box_->setCursorPosition(int(toggled.size()));
        return true;
    }
    if (!backspace) {
        const QChar c = typed.at(0);
        if (rules_.maxLength > 0 && text.size() >= rules_.maxLength) return true;
        if (rules_.refuse && rules_.refuse(text, c)) return true;
    }
    const int ascii = backspace ? 8 : typed.at(0).unicode();
    const int answer = kind_ == Kind::Monto ? tecla_monto(text, ascii) : tecla_cupo(text, ascii);
    box_->setCursorPosition(int(text.size()));
    return answer == 0;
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
