#pragma once
// Driving boxes as the user does: giving one the focus in its active window, and typing.
#include <QApplication>
#include <QtTest>

namespace testenv {

// Gives a box the focus as a click would, in its window made active.
inline bool focusBox(QWidget* box)
{
    QWidget* window = box->window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) return false;
    box->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    return box->hasFocus();
}

// Types a text key by key, as the keyboard does (letters beyond ASCII too).
inline void typeText(QWidget* widget, const QString& text)
{
    for (QChar ch : text) {
        if (ch.unicode() < 128) {
            QTest::keyClick(widget, char(ch.unicode()));
        } else {
            const auto key = Qt::Key(ch.toUpper().unicode());
            QTest::sendKeyEvent(QTest::Press, widget, key, QString(ch), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, widget, key, QString(ch), Qt::NoModifier);
        }
    }
}

} // namespace testenv
