#include "core/dates.h"

#include "core/startup.h"
#include "platform/db/types.h"

#include <QApplication>
#include <QCalendarWidget>
#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <algorithm>
#include <utility>

namespace core {

QString showDate(const QDate& date) { return date.isValid() ? date.toString(QStringLiteral("dd-MM-yyyy")) : QString(); }

QString sendDate(const QDate& date) { return date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QString(); }

std::optional<QDate> readDate(const QVariant& value)
{
    if (value.isNull()) return std::nullopt;
    if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime) {
        const QDate d = value.toDate();
        return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
    }
    // A time part after the date is ignored.
    const QString text = value.toString().trimmed().section(QLatin1Char(' '), 0, 0).section(QLatin1Char('T'), 0, 0);
    for (const char* format : {"yyyy-MM-dd", "yyyy/MM/dd", "dd-MM-yyyy", "dd/MM/yyyy", "yyyyMMdd"}) {
        const QDate d = QDate::fromString(text, QString::fromLatin1(format));
        if (d.isValid()) return d;
    }
    return std::nullopt;
}

QString showServerDate(const QVariant& value)
{
    if (value.isNull()) return QString();
    if (const auto d = readDate(value)) return showDate(*d);
    return value.toString();
}

// ---------------------------------------------------------------- DatePicker

DatePicker::DatePicker(QWidget* parent, const QString& displayFormat) : QDateEdit(parent)
{
    setDisplayFormat(displayFormat);
    setCalendarPopup(true);
    setDateRange(db::kFirstDateTimeDay, db::kLastDateTimeDay);
    // Only the calendar speaks Spanish (its month and day names, its week from Monday); the
    // box keeps the locale the program's numbers and dates are written in.
    calendarWidget()->setLocale(toolkitLocale());
    reported_ = date();
    // A change the user did not make (the program set the date) is the new date compared against.
    connect(this, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        const bool fromCalendar = calendarWidget() && calendarWidget()->isVisible();
        if (userInput_ == 0 && !fromCalendar) reported_ = d;
    });
    connect(calendarWidget(), &QCalendarWidget::clicked, this, [this] { report(); });
    connect(calendarWidget(), &QCalendarWidget::activated, this, [this] { report(); });
    connect(this, &QDateEdit::editingFinished, this, [this] {
        movedOnByDigit_ = false;
        if (!settleTyped()) report();
    });
    lineEdit()->installEventFilter(this);
}

void DatePicker::setDateFromCode(const QDate& d)
{
    typedDay_.clear();
    typedMonth_.clear();
    typedYear_.clear();
    refusedDigit_ = false;
    setDate(d);
    reported_ = date();
}

void DatePicker::stepBy(int steps)
{
    ++userInput_;
    QDateEdit::stepBy(steps);
    --userInput_;
    report();
}

void DatePicker::keyPressEvent(QKeyEvent* event)
{
    const QString text = event->text();
    const bool digit = text.size() == 1 && text.at(0) >= u'0' && text.at(0) <= u'9';
    const bool separator = text == QLatin1String("-") || text == QLatin1String("/") || text == QLatin1String(".");
    // Qt's date box hands a separator to focusNextPrevChild, which here leaves the box. A
    // separator ends the part being typed instead: after a part typed whole Qt has moved on
    // already, and the separator that follows it is the one between the parts.
    const bool afterWholePart = std::exchange(movedOnByDigit_, false);
    if (separator) {
        if (!afterWholePart && currentSectionIndex() < sectionCount() - 1) moveToPart(1);
        event->accept();
        return;
    }
    // A digit over the whole text selected (Ctrl+A, Shift+End from the start, the mouse across
    // it) starts a new date at its first part, as after Tab: Qt would put the digit in place
    // of the whole text, which no date reads, and refuse it.
    if (digit && wholeTextSelected()) {
        typedDay_.clear();
        typedMonth_.clear();
        typedYear_.clear();
        refusedDigit_ = false;
        selectPart(0);
    }
    // Qt's own parsing fits a day into its month as the parts are typed (31-02 becomes
    // 28-02): the digits are kept by part and judged together once the date is typed.
    QString* part = nullptr;
    if (digit) {
        if (typedDay_.isEmpty() && typedMonth_.isEmpty() && typedYear_.isEmpty()) beforeTyping_ = date();
        switch (currentSection()) {
        case QDateTimeEdit::DaySection: part = &typedDay_; break;
        case QDateTimeEdit::MonthSection: part = &typedMonth_; break;
        case QDateTimeEdit::YearSection: part = &typedYear_; break;
        default: break;
        }
    } else {
        const int k = event->key();
        // Enter and Tab end the typing: judge it before the box reports its date.
        if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Tab || k == Qt::Key_Backtab) settleTyped();
        typedDay_.clear();
        typedMonth_.clear();
        typedYear_.clear();
        refusedDigit_ = false;
        if (k == Qt::Key_Left || k == Qt::Key_Right) {
            moveToPart(k == Qt::Key_Right ? 1 : -1);
            event->accept();
            return;
        }
    }
    if (part) {
        if (part->size() >= (part == &typedYear_ ? 4 : 2)) part->clear();
        *part += text;
    }
    const QLineEdit* edit = lineEdit();
    const QString textBefore = edit ? edit->text() : QString();
    const int caretBefore = edit ? edit->cursorPosition() : 0;
    const int partBefore = currentSectionIndex();
    ++userInput_;
    QDateEdit::keyPressEvent(event);
    --userInput_;
    movedOnByDigit_ = digit && currentSectionIndex() != partBefore;
    if (part && edit && edit->text() == textBefore && edit->cursorPosition() == caretBefore) refusedDigit_ = true;
    // A typed date is complete once its last part is typed whole and the caret stands
    // after it.
    const bool lastPart = currentSectionIndex() == sectionCount() - 1;
    const QString* last = nullptr;
    switch (sectionAt(sectionCount() - 1)) {
    case QDateTimeEdit::DaySection: last = &typedDay_; break;
    case QDateTimeEdit::MonthSection: last = &typedMonth_; break;
    default: last = &typedYear_; break;
    }
    if (digit && edit && lastPart && last->size() == (last == &typedYear_ ? 4 : 2)
        && edit->cursorPosition() == edit->text().size())
        settleTyped();
}

// Qt's date box walks its parts with Tab; here Tab leaves the box.
bool DatePicker::focusNextPrevChild(bool next) { return QWidget::focusNextPrevChild(next); }

// Qt selects the year on Shift+Tab and leaves the caret where it was when the calendar
// closes: a whole date typed then would fill the year alone.
void DatePicker::focusInEvent(QFocusEvent* event)
{
    QDateEdit::focusInEvent(event);
    const bool fromCalendar = std::exchange(leftForCalendar_, false) && event->reason() == Qt::PopupFocusReason;
    if (event->reason() == Qt::BacktabFocusReason || fromCalendar) {
        movedOnByDigit_ = false;
        selectPart(0);
    }
}

void DatePicker::focusOutEvent(QFocusEvent* event)
{
    leftForCalendar_ = event->reason() == Qt::PopupFocusReason && QApplication::activePopupWidget() == calendarWidget()->window();
    QDateEdit::focusOutEvent(event);
}

// A click leaves the caret inside a part, where typed digits would not fit: the part
// clicked is selected whole, for the digits to replace it. A click beside the text
// selects the day, as the box's other ways in do.
bool DatePicker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == lineEdit() && event->type() == QEvent::MouseButtonRelease
        && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && !lineEdit()->hasSelectedText()) {
        movedOnByDigit_ = false;
        const QLineEdit* edit = lineEdit();
        const int textEnd = edit->inputMethodQuery(Qt::ImCursorRectangle).toRect().center().x();
        const bool beside = edit->cursorPosition() == edit->text().size()
                            && static_cast<QMouseEvent*>(event)->position().x() > textEnd;
        if (beside)
            selectPart(0);
        else
            moveToPart(0);
    }
    return QDateEdit::eventFilter(watched, event);
}

bool DatePicker::wholeTextSelected() const
{
    const QLineEdit* edit = lineEdit();
    return edit && !edit->text().isEmpty() && edit->selectionStart() == 0 && edit->selectedText().size() == edit->text().size();
}

void DatePicker::moveToPart(int by) { selectPart(currentSectionIndex() + by); }

void DatePicker::selectPart(int index)
{
    index = std::clamp(index, 0, sectionCount() - 1);
    setCurrentSectionIndex(index);
    setSelectedSection(sectionAt(index));
}

bool DatePicker::settleTyped()
{
    if (typedDay_.isEmpty() && typedMonth_.isEmpty() && typedYear_.isEmpty()) return false;
    const int day = typedDay_.isEmpty() ? beforeTyping_.day() : typedDay_.toInt();
    const int month = typedMonth_.isEmpty() ? beforeTyping_.month() : typedMonth_.toInt();
    const int year = typedYear_.isEmpty() ? beforeTyping_.year() : typedYear_.toInt();
    const bool refused = refusedDigit_;
    typedDay_.clear();
    typedMonth_.clear();
    typedYear_.clear();
    refusedDigit_ = false;
    const QDate typed(year, month, day);
    const bool real = !refused && QDate::isValid(year, month, day) && typed >= minimumDate() && typed <= maximumDate();
    ++userInput_;
    setDate(real ? typed : beforeTyping_);
    --userInput_;
    if (real) report();
    return true;
}

void DatePicker::report()
{
    const QDate d = date();
    if (d == reported_) return;
    reported_ = d;
    emit changedByUser(d);
}

} // namespace core
