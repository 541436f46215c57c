#pragma once
// Dates as the system shows and sends them, read back from whatever the server or a box
// holds, and the date picker of the windows that choose a day.
//
//   showDate   "dd-mm-yyyy", what every window shows
//   sendDate   "yyyy-mm-dd", what every stored-procedure parameter gets
//   readDate   a date from a QDate/QDateTime value or from a text in the forms the server and
//              the windows use ("yyyy-mm-dd" with or without a time, "yyyy/mm/dd",
//              "dd-mm-yyyy", "dd/mm/yyyy", "yyyymmdd"); nothing for anything else
//   showServerDate  a value the server sent, shown "dd-mm-yyyy"; a text that is no date is
//              shown as sent, Null as ""

#include <QDate>
#include <QDateEdit>
#include <QString>
#include <QVariant>
#include <optional>

namespace core {

QString showDate(const QDate& date);
QString sendDate(const QDate& date);
std::optional<QDate> readDate(const QVariant& value);
QString showServerDate(const QVariant& value);

// A date box with a calendar popup, showing "dd-mm-yyyy" unless told another format, whose
// days are those the server's date type holds; the calendar names its months and days in
// Spanish. `changedByUser` is emitted once for each completed change the user makes: a day
// chosen in the calendar, or a typed date once its last digit is in (or when the box is left
// or Enter is pressed with a date not reported yet). A typed date is the digits typed into
// each part over the date shown before; when it does not exist or lies out of the range
// (31-02, month 13, year 0000) it is not taken: the box goes back to the date it showed and
// reports nothing. Setting the date from code
// (setDate) reports nothing, and neither does a change back to the date last reported.
// Tab and Shift+Tab move to the next and the previous control, as from any box; the Left
// and Right arrow keys move between the day, the month and the year, each part selected
// whole, and stop at the first and the last. A separator ("-", "/" or ".") moves to the
// next part, never out of the box; it does nothing at the year and right after a part typed
// whole (the box has moved on by itself then), so "13-12-2026", "13/12/2026", "13.12.2026"
// and "13122026" all type the same date. However the box is entered (Tab, Shift+Tab, a click
// beside the text, the calendar closed) the day is selected, for a whole date typed to
// replace the whole date; a click on a part selects that part whole instead, and the digits
// typed next replace it. Digits typed over the whole text selected (Ctrl+A, Shift+End from
// the start, the mouse across it) are a new date typed from the day, as after Tab.
class DatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit DatePicker(QWidget* parent = nullptr, const QString& displayFormat = QStringLiteral("dd-MM-yyyy"));

    // Sets the date without reporting it; it becomes the date compared against.
    void setDateFromCode(const QDate& date);
    // The date last completed: the one last reported or set from code. A window's refresh
    // reads this one, never a date half typed, as its timer may tick during the typing; the
    // date then completed is reported whenever it differs from this one.
    QDate completedDate() const { return reported_; }

signals:
    void changedByUser(const QDate& date);

public:
    // Up and Down keys and the mouse wheel: a completed change at once.
    void stepBy(int steps) override;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Selects the part `by` parts after the current one (before it when negative).
    void moveToPart(int by);
    void selectPart(int index);
    bool wholeTextSelected() const;
    void report();
    // Takes the typed digits over the date shown before typing: true when there were any.
    bool settleTyped();

    QDate reported_;
    int userInput_ = 0;
    QDate beforeTyping_;
    QString typedDay_, typedMonth_, typedYear_;
    bool refusedDigit_ = false;  // Qt refused a digit of the typing (month 13, day 00)
    bool movedOnByDigit_ = false;  // the last key, a digit, filled its part and Qt moved on
    bool leftForCalendar_ = false;  // the focus went to the calendar popup
};

} // namespace core
