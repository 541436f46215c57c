#pragma once
// A window's refresh of its own (its timer's tick) while a date is half typed in its date
// box, then the date completed: whatever was typed, the list ends up answering the date the
// box shows, at once.
#include "core/dates.h"
#include "support/keys.h"

#include <QtTest>
#include <functional>

namespace testenv {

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
