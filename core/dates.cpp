#include "core/dates.h"

#include <QCalendarWidget>
#include <QDateTime>
#include <QKeyEvent>
#include <QLineEdit>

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
    reported_ = date();
    // A change the user did not make (the program set the date) is the new date compared against.
    connect(this, &QDateEdit::dateChanged, this, [this](const QDate& d) {
        const bool fromCalendar = calendarWidget() && calendarWidget()->isVisible();
        if (userInput_ == 0 && !fromCalendar) reported_ = d;
    });
    connect(calendarWidget(), &QCalendarWidget::clicked, this, [this] { report(); });
    connect(calendarWidget(), &QCalendarWidget::activated, this, [this] { report(); });
    connect(this, &QDateEdit::editingFinished, this, [this] { report(); });
}

void DatePicker::setDateFromCode(const QDate& d)
{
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
    ++userInput_;
    QDateEdit::keyPressEvent(event);
    --userInput_;
    // A typed date is complete once its text is as long as the format and the caret
    // stands after the last digit.
    const bool digit = !event->text().isEmpty() && event->text().at(0).isDigit();
    const QLineEdit* edit = lineEdit();
    if (digit && edit && edit->text().size() == displayFormat().size() && edit->cursorPosition() == edit->text().size())
        report();
}

void DatePicker::report()
{
    const QDate d = date();
    if (d == reported_) return;
    reported_ = d;
    emit changedByUser(d);
}

} // namespace core
