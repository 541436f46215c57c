#pragma once
// Driving boxes and lists as the user does: giving a box the focus in its active window,
// typing into a box or into whatever has the focus, clicking a list's header.
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QTreeWidget>
#include <QtTest>
#include <optional>

namespace testenv {

// Gives a box the focus as a click would, in its window made active.
inline bool focusBox(QWidget* box)
{
    QWidget* window = box->window();
    window->activateWindow();
    if (!QTest::qWaitForWindowActive(window)) {
        qWarning("focusBox: the window of %s never became active", qPrintable(box->objectName()));
        return false;
    }
    box->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    if (!box->hasFocus()) qWarning("focusBox: %s did not take the focus", qPrintable(box->objectName()));
    return box->hasFocus();
}

// The keypad's decimal key in the texts typeText types: a Spanish layout sends it as the
// "," key with the text "," and the keypad modifier.
inline constexpr char16_t kKeypadComma = u'\u2396';

// The text with each "," typed by the keypad's decimal key.
inline QString onKeypad(QString text) { return text.replace(u',', QChar(kKeypadComma)); }

// Types a text key by key, as the keyboard does (letters beyond ASCII too, kKeypadComma
// by the keypad).
inline void typeText(QWidget* widget, const QString& text)
{
    for (QChar ch : text) {
        if (ch == kKeypadComma) {
            QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_Comma, QStringLiteral(","), Qt::KeypadModifier);
            QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_Comma, QStringLiteral(","), Qt::KeypadModifier);
        } else if (ch.unicode() < 128) {
            QTest::keyClick(widget, char(ch.unicode()));
        } else {
            const auto key = Qt::Key(ch.toUpper().unicode());
            QTest::sendKeyEvent(QTest::Press, widget, key, QString(ch), Qt::NoModifier);
            QTest::sendKeyEvent(QTest::Release, widget, key, QString(ch), Qt::NoModifier);
        }
    }
}

// Shift+Tab in the keys typeIntoFocus types.
inline constexpr char16_t kBacktab = u'\u21e4';

// Types keys one by one, each into whatever has the focus when it is pressed, as a person
// does ("\t" is Tab, kBacktab Shift+Tab); false when nothing has the focus.
inline bool typeIntoFocus(const QString& keys)
{
    for (QChar ch : keys) {
        QWidget* focus = QApplication::focusWidget();
        if (!focus) {
            qWarning("typeIntoFocus: nothing has the focus for '%s'", qPrintable(QString(ch)));
            return false;
        }
        if (ch == u'\t')
            QTest::keyClick(focus, Qt::Key_Tab);
        else if (ch == kBacktab)
            QTest::keyClick(focus, Qt::Key_Backtab, Qt::ShiftModifier);
        else
            typeText(focus, QString(ch));
    }
    return true;
}

// The point of a line edit's text, at mid-height, among those that leave its caret at
// `position`, `along` that run of points (0 its first, 0.5 its middle, 1 its last); none
// when no point does.
inline std::optional<QPoint> caretPoint(QLineEdit* edit, int position, double along = 0.5)
{
    QList<int> xs;
    for (int x = 0; x < edit->width(); ++x)
        if (edit->cursorPositionAt(QPoint(x, edit->height() / 2)) == position) xs << x;
    if (xs.isEmpty()) return std::nullopt;
    return QPoint(xs.at(qRound((xs.size() - 1) * along)), edit->height() / 2);
}

// Clicks a box's text at caretPoint(); false when no point of the box leaves the caret there.
inline bool clickAtCaret(QWidget* box, int position, double along = 0.5)
{
    auto* edit = qobject_cast<QLineEdit*>(box) ? static_cast<QLineEdit*>(box) : box->findChild<QLineEdit*>();
    if (!edit) {
        qWarning("clickAtCaret: %s holds no line edit", qPrintable(box->objectName()));
        return false;
    }
    const std::optional<QPoint> at = caretPoint(edit, position, along);
    if (!at) {
        qWarning("clickAtCaret: no point of %s leaves its caret at %d", qPrintable(box->objectName()), position);
        return false;
    }
    QTest::mouseClick(edit, Qt::LeftButton, {}, *at);
    return true;
}

// An item of a line edit's standard context menu by its object name ("edit-paste",
// "edit-delete"), or by its caption where Qt gives the item no name.
inline QAction* standardMenuItem(const QMenu* menu, const QString& name)
{
    const char* caption = name == QLatin1String("edit-paste") ? "&Paste" : name == QLatin1String("edit-delete") ? "Delete" : "";
    for (QAction* a : menu->actions())
        if (a->objectName() == name || (*caption && a->text().section(QLatin1Char('\t'), 0, 0) == QLineEdit::tr(caption)))
            return a;
    return nullptr;
}

// The line edit's standard context menu as a right click opens it, or none.
inline QMenu* openContextMenu(QLineEdit* edit)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);  // menus closed before
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, QPoint(2, 2), edit->mapToGlobal(QPoint(2, 2)));
    QApplication::sendEvent(edit, &menuEvent);
    return edit->findChild<QMenu*>(QStringLiteral("qt_edit_menu"));
}

// The ways text reaches a box whole, not key by key.
inline QStringList pasteRoutes()
{
    return {QStringLiteral("Ctrl+V"), QStringLiteral("Shift+Insert"), QStringLiteral("context menu"),
            QStringLiteral("input method"), QStringLiteral("drop")};
}

// Brings `text` into a box that has the focus (a QLineEdit or an editable QComboBox) by one
// of those routes; a drop lands after the box's last character. False when the route offers
// no way in: the box has no context menu, or its "Paste" item is disabled.
inline bool pasteInto(QWidget* box, const QString& route, const QString& text)
{
    auto* combo = qobject_cast<QComboBox*>(box);
    QLineEdit* edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(box);
    if (!edit) return false;
    QGuiApplication::clipboard()->setText(text);
    bool offered = true;
    if (route == QLatin1String("Ctrl+V")) {
        // With the text a keyboard gives it (QTest would give it "v").
        const QString ctrlV(QChar(0x16));
        QTest::sendKeyEvent(QTest::Press, box, Qt::Key_V, ctrlV, Qt::ControlModifier);
        QTest::sendKeyEvent(QTest::Release, box, Qt::Key_V, ctrlV, Qt::ControlModifier);
    } else if (route == QLatin1String("Shift+Insert")) {
        QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
    } else if (route == QLatin1String("context menu")) {
        QMenu* menu = openContextMenu(edit);
        QAction* paste = menu ? standardMenuItem(menu, QStringLiteral("edit-paste")) : nullptr;
        offered = paste && paste->isEnabled();
        if (offered) paste->trigger();
        if (menu) menu->close();
    } else if (route == QLatin1String("input method")) {
        QInputMethodEvent typed;
        typed.setCommitString(text);
        QApplication::sendEvent(box, &typed);
    } else if (route == QLatin1String("drop")) {
        QMimeData data;
        data.setText(text);
        const QPoint at(edit->width() - 2, edit->height() / 2);
        QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(edit, &enter);
        QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(edit, &move);
        QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(edit, &drop);
    } else {
        qFatal("no paste route %s", qPrintable(route));
    }
    QApplication::processEvents();
    return offered;
}

// The ways a user may try to change a box's text, by the keyboard and by the mouse: one table
// row each (column "attempt"). Each brings the text "999" unless the box refuses it.
inline void addEditAttempts()
{
    QTest::addColumn<QString>("attempt");
    for (const char* attempt : {"digit", "letter", "Backspace", "Delete", "Ctrl+V", "Shift+Insert", "Ctrl+X", "Shift+Delete",
                                "context menu paste", "context menu delete", "drop", "input method"})
        QTest::newRow(attempt) << QString::fromLatin1(attempt);
}

// Makes one of those attempts on a box that has the focus (a QLineEdit or an editable
// QComboBox).
inline void attemptEdit(QWidget* box, const QString& attempt)
{
    auto* combo = qobject_cast<QComboBox*>(box);
    QLineEdit* edit = combo ? combo->lineEdit() : qobject_cast<QLineEdit*>(box);
    QVERIFY(edit);
    QGuiApplication::clipboard()->setText(QStringLiteral("999"));
    const auto menuItem = [&](const char* name) {
        QMenu* menu = openContextMenu(edit);
        if (!menu) return;  // no menu at all
        if (QAction* a = standardMenuItem(menu, QString::fromLatin1(name))) a->trigger();
        menu->close();
        menu->deleteLater();
    };
    if (attempt == QLatin1String("digit")) {
        QTest::keyClick(box, Qt::Key_9);
    } else if (attempt == QLatin1String("letter")) {
        QTest::keyClick(box, Qt::Key_A);
    } else if (attempt == QLatin1String("Backspace")) {
        QTest::keyClick(box, Qt::Key_Backspace);
    } else if (attempt == QLatin1String("Delete")) {
        QTest::keyClick(box, Qt::Key_Delete);
    } else if (attempt == QLatin1String("Ctrl+V")) {
        QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    } else if (attempt == QLatin1String("Shift+Insert")) {
        QTest::keyClick(box, Qt::Key_Insert, Qt::ShiftModifier);
    } else if (attempt == QLatin1String("Ctrl+X")) {
        QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
    } else if (attempt == QLatin1String("Shift+Delete")) {
        QTest::keyClick(box, Qt::Key_Delete, Qt::ShiftModifier);
    } else if (attempt == QLatin1String("context menu paste")) {
        edit->selectAll();
        menuItem("edit-paste");
    } else if (attempt == QLatin1String("context menu delete")) {
        edit->selectAll();
        menuItem("edit-delete");
    } else if (attempt == QLatin1String("drop")) {
        QMimeData data;
        data.setText(QStringLiteral("999"));
        const QPointF at(edit->width() / 2.0, edit->height() / 2.0);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(edit, &enter);
        QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, {});
        QApplication::sendEvent(edit, &drop);
    } else if (attempt == QLatin1String("input method")) {
        QInputMethodEvent typed;
        typed.setCommitString(QStringLiteral("999"));
        QApplication::sendEvent(box, &typed);
    } else {
        QFAIL(qPrintable(attempt));
    }
    QApplication::processEvents();
}

// Clicks the header of a list's column.
inline void clickHeader(QTreeWidget* list, int section)
{
    QHeaderView* h = list->header();
    QTest::mouseClick(h->viewport(), Qt::LeftButton, {}, QPoint(h->sectionViewportPosition(section) + 5, h->height() / 2));
}

} // namespace testenv
