#pragma once
// Typing into a date box as a user does: the ways of selecting its text, and a window's
// refresh of its own (its timer's tick) while a date is half typed in it, then the date
// completed: whatever was typed, the list ends up answering the date the box shows, at once.
#include "core/dates.h"
#include "support/keys.h"

#include <QtTest>
#include <functional>

namespace testenv {

// The ways the whole text of a date box is selected, by the keyboard and by the mouse.
inline QStringList wholeDateSelections()
{
    return {QStringLiteral("Ctrl+A"), QStringLiteral("Shift+End from the start"), QStringLiteral("Shift+Home from the end"),
            QStringLiteral("the mouse across it")};
}

// Ways a part of it is selected: the month alone by the mouse, the day and the month by the
// mouse, the month and the year by Shift+End.
inline QStringList partDateSelections()
{
    return {QStringLiteral("the mouse across the month"), QStringLiteral("the mouse across the day and the month"),
            QStringLiteral("Shift+End from the month")};
}

// Selects the text of a date box that has the focus by one of those ways, each key going
// where the focus is; false when the box does not show it selected so.
inline bool selectInDate(core::DatePicker* box, const QString& way)
{
    auto* edit = box->findChild<QLineEdit*>();
    if (!edit || !box->hasFocus()) return false;
    const auto key = [](Qt::Key k, Qt::KeyboardModifiers modifiers = {}) {
        QTest::keyClick(QApplication::focusWidget(), k, modifiers);
    };
    // The mouse pressed where the caret goes to `from` and released where it goes to `to`.
    const auto drag = [edit](int from, int to) {
        const std::optional<QPoint> start = caretPoint(edit, from), end = caretPoint(edit, to);
        if (!start || !end) return false;
        QTest::mousePress(edit, Qt::LeftButton, {}, *start);
        QTest::mouseMove(edit, *end);
        QTest::mouseRelease(edit, Qt::LeftButton, {}, *end);
        return true;
    };
    const int size = edit->text().size();
    QString expected = edit->text();
    if (way == QLatin1String("Ctrl+A")) {
        key(Qt::Key_A, Qt::ControlModifier);
    } else if (way == QLatin1String("Shift+End from the start")) {
        key(Qt::Key_Home);
        key(Qt::Key_End, Qt::ShiftModifier);
    } else if (way == QLatin1String("Shift+Home from the end")) {
        key(Qt::Key_End);
        key(Qt::Key_Home, Qt::ShiftModifier);
    } else if (way == QLatin1String("the mouse across it")) {
        if (!drag(0, size)) return false;
    } else if (way == QLatin1String("the mouse across the month")) {
        if (!drag(3, 5)) return false;
        expected = expected.mid(3, 2);
    } else if (way == QLatin1String("the mouse across the day and the month")) {
        if (!drag(0, 5)) return false;
        expected = expected.left(5);
    } else if (way == QLatin1String("Shift+End from the month")) {
        if (!clickAtCaret(box, 4)) return false;
        key(Qt::Key_End, Qt::ShiftModifier);
        expected = expected.mid(3);
    } else {
        qFatal("no way of selecting %s", qPrintable(way));
    }
    if (edit->selectedText() != expected) {
        qWarning("selectInDate: %s selected \"%s\", not \"%s\"", qPrintable(way), qPrintable(edit->selectedText()),
                 qPrintable(expected));
        return false;
    }
    return true;
}

// Rows from a box showing `shown`: "during" is typed after a click on the month, before the
// tick; "after" after the tick, following a click on the day when "clickDay"; the box then
// shows "result".
inline void addTickWhileTypingRows(const QDate& shown)
{
    QTest::addColumn<QString>("during");
    QTest::addColumn<bool>("clickDay");
    QTest::addColumn<QString>("after");
    QTest::addColumn<QDate>("result");
    const QDate otherMonth(shown.year(), shown.month() == 11 ? 10 : 11, shown.day());
    const QString month = otherMonth.toString(QStringLiteral("MM"));
    const QDate dayBefore = shown.addDays(-1);
    QTest::newRow("back to the date shown, the box left") << month << true << core::showDate(shown) + "\t" << shown;
    QTest::newRow("back to the date shown, the box kept") << month << true << core::showDate(shown) << shown;
    QTest::newRow("the day before, the box left") << month << true << core::showDate(dayBefore) + "\t" << dayBefore;
    QTest::newRow("the month typed, the box left") << month << false << QStringLiteral("\t") << otherMonth;
}

// Runs one of those rows on `box`, calling `tick` where the timer would; `answer` reads what
// the list shows and `reload` refreshes it on the date set from code. Fails the test when
// the list does not answer the box's date.
inline void typeAroundATick(core::DatePicker* box, const std::function<void()>& tick,
                            const std::function<QStringList()>& answer, const std::function<void()>& reload)
{
    QFETCH(QString, during);
    QFETCH(bool, clickDay);
    QFETCH(QString, after);
    QFETCH(QDate, result);
    const QDate before = box->date();
    QVERIFY(focusBox(box));
    QVERIFY(clickAtCaret(box, 4));
    QVERIFY(typeIntoFocus(during));
    QVERIFY(box->text() != core::showDate(before));  // half typed
    tick();
    if (clickDay) QVERIFY(clickAtCaret(box, 1));
    QVERIFY(typeIntoFocus(after));
    QCOMPARE(box->date(), result);
    QCOMPARE(box->text(), core::showDate(result));
    const QStringList shown = answer();
    box->setDateFromCode(result);
    reload();
    QCOMPARE(shown, answer());
}

} // namespace testenv
