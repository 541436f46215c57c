// Text that reaches a filtered box whole (pasted, dropped, committed by an input method):
// each kind of box takes it as its keys would have typed it, or not at all. The boxes are
// made by the installers the windows use.
#include "core/amounts.h"
#include "core/globals.h"
#include "core/inputfilters.h"
#include "core/inputrules.h"
#include "support/keys.h"

#include <QLineEdit>
#include <QRandomGenerator>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// One box of each kind a key filter makes, in one window.
struct Boxes : QWidget {
    Boxes()
    {
        auto* layout = new QVBoxLayout(this);
        const auto box = [&](const char* name) {
            auto* b = new QLineEdit(this);
            b->setObjectName(QString::fromLatin1(name));
            layout->addWidget(b);
            return b;
        };
        core::AmountBoxRules plain;  // a deposit's amount
        plain.maxLength = 15;
        core::installMontoFilter(box("amount"), plain);
        core::AmountBoxRules signedRules;  // a reconciliation movement's amount
        signedRules.allowMinus = true;
        signedRules.toggleSign = true;
        signedRules.swallowCaretKeys = true;
        signedRules.maxLength = 15;
        core::installMontoFilter(box("signed amount"), signedRules);
        core::installQuotaBox(box("quota"));
        QLineEdit* factor = box("factor");
        factor->setMaxLength(3);
        core::installFactorBox(factor);
        QLineEdit* digits = box("digits");  // a commission
        core::digitsOnly(digits);
        core::limitTyping(digits, 4);
        QLineEdit* emptying = box("emptying digits");  // the sales monitor's number
        core::digitsOnly(emptying);
        core::emptyOnTypedSelection(emptying);
        core::limitTyping(emptying, 8);
        auto* number = new QComboBox(this);  // a blocked number
        number->setObjectName(QStringLiteral("number"));
        core::makePickList(number);
        number->addItem(QStringLiteral("05-LEON"));
        number->setEditText(QString());
        core::digitsOnly(number, QStringLiteral("*"));
        core::limitTyping(number, 3);
        layout->addWidget(number);
    }

    QWidget* box(const QString& name) const { return findChild<QWidget*>(name); }
    // Shows the window and gives the named box the focus: the box, or none when it got none.
    QWidget* focused(const QString& name)
    {
        show();
        QWidget* b = box(name);
        return b && testenv::focusBox(b) ? b : nullptr;
    }
};

QLineEdit* editOf(QWidget* box)
{
    if (auto* combo = qobject_cast<QComboBox*>(box)) return combo->lineEdit();
    return qobject_cast<QLineEdit*>(box);
}

// Sets a box's text, caret and selection from a marked text: "12|34" puts the caret after
// "12", "1[23]4" selects "23"; with no mark the caret is at the end.
void setMarked(QLineEdit* edit, QString marked)
{
    const qsizetype open = marked.indexOf(u'['), close = marked.indexOf(u']'), caret = marked.indexOf(u'|');
    marked.remove(u'[').remove(u']').remove(u'|');
    edit->setText(marked);
    if (open >= 0) edit->setSelection(int(open), int(close - open - 1));
    else edit->setCursorPosition(int(caret >= 0 ? caret : marked.size()));
}

} // namespace

class TestPastes : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        core::SYSTEM_MOD = 100000000;  // two decimals; a quota box takes 4 typed characters
        core::JUGADA_SYS = 100000000;
    }
    void cleanup() { core::resetGlobals(); }

    // Every row goes through each route; a drop lands at the end of the text, so only rows
    // with the caret there and nothing selected are dropped.
    void pasteIntoEachKindOfBox_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("expected");
        struct Case {
            const char* what;
            const char* box;
            const char* start;
            const char* pasted;
            const char* expected;
        };
        const Case cases[] = {
            {"an amount", "amount", "", "125.50", "125.50"},
            {"blanks and a line break around", "amount", "", " 125.50\r\n", "125.50"},
            {"letters", "amount", "7", "BAN", "7"},
            {"a decimal comma, as typed", "amount", "", "1234,50", "1234,50"},
            {"a thousands point", "amount", "", "1.234,50", "1.234,50"},
            {"no amount, in as typing leaves it for the box to say why", "amount", "", "1,250.00", "1,250.00"},
            {"a digit after a lone zero, which typing drops", "amount", "", "07.5", ""},
            {"a minus in an unsigned box", "amount", "", "-5", ""},
            {"a tab inside", "amount", "", "1\t2", ""},
            {"longer than typing goes", "amount", "", "1234567890123456", ""},
            {"added at the end whatever the caret", "amount", "|12", "3", "123"},
            {"a selection empties the box first", "amount", "9[8.7]6", "3", "3"},
            {"a negative amount", "signed amount", "[50]", "-12.5", "-12.5"},
            {"a minus turns the sign as typing does", "signed amount", "12", "-", "-12"},
            {"a negative amount with a decimal comma", "signed amount", "", "-12,5", "-12,5"},
            {"a quota", "quota", "", "5.5", "5.5"},
            {"a quota past its typed length", "quota", "", "12345", ""},
            {"a point after two digits, which typing drops", "quota", "", "15.5", ""},
            {"a quota with a decimal comma", "quota", "", "5,5", "5.5"},
            {"a comma after two digits, as a point", "quota", "", "15,5", ""},
            {"a factor", "factor", "", "2.5", "2.5"},
            {"BAN over the factor shown", "factor", "[1.5]", "BAN", "1.5"},
            {"a digit over the factor shown", "factor", "[1.5]", "7", "7"},
            {"a factor with a decimal comma", "factor", "", "2,5", "2.5"},
            {"a comma first, as a point", "factor", "", ",5", ""},
            {"a zero after the point", "factor", "", "1.0", ""},
            {"two digits", "factor", "", "15", ""},
            {"the digit after a typed point", "factor", "1.", "5", "1.5"},
            {"a fourth character", "factor", "1.5", "5", "1.5"},
            {"digits", "digits", "", "1234", "1234"},
            {"a point", "digits", "", "1.5", ""},
            {"a sign", "digits", "", "-12", ""},
            {"more digits than the box takes", "digits", "", "12345", ""},
            {"blanks around", "digits", "", " 42 ", "42"},
            {"inserted at the caret", "digits", "1|2", "3", "132"},
            {"over a part of the digits", "digits", "1[23]4", "5", "154"},
            {"a selection empties the box", "emptying digits", "1[23]4", "5", "5"},
            {"letters among the digits", "emptying digits", "12", "3a", "12"},
            {"a number with a star", "number", "", "1*3", "1*3"},
            {"a sign letter", "number", "", "12A", ""},
            {"longer than the number", "number", "", "1234", ""},
        };
        for (const QString& route : testenv::pasteRoutes()) {
            for (const Case& c : cases) {
                const QString start = QString::fromUtf8(c.start);
                if (route == QLatin1String("drop") && (start.contains(u'[') || (start.contains(u'|') && !start.endsWith(u'|'))))
                    continue;
                QTest::addRow("%s: %s: %s", qPrintable(route), c.box, c.what)
                    << route << QString::fromLatin1(c.box) << start << QString::fromUtf8(c.pasted) << QString::fromUtf8(c.expected);
            }
        }
    }
    void pasteIntoEachKindOfBox()
    {
        QFETCH(QString, route);
        QFETCH(QString, box);
        QFETCH(QString, start);
        QFETCH(QString, pasted);
        QFETCH(QString, expected);
        Boxes window;
        QWidget* target = window.focused(box);
        QVERIFY(target);
        QLineEdit* edit = editOf(target);
        setMarked(edit, start);
        const QString before = edit->text();
        const bool offered = testenv::pasteInto(target, route, pasted);
        QCOMPARE(edit->text(), expected);
        // The menu offers "Paste" only for text the box takes.
        if (route == QLatin1String("context menu")) QCOMPARE(offered, expected != before);
    }

    // Pasting a text into an empty box leaves what typing it leaves when every key is
    // taken, and nothing when a key would be refused (the blanks around it apart).
    void pasteTakesWhatTypingTakes_data()
    {
        QTest::addColumn<QString>("box");
        for (const char* box : {"amount", "signed amount", "quota", "factor", "digits", "emptying digits", "number"})
            QTest::newRow(box) << QString::fromLatin1(box);
    }
    void pasteTakesWhatTypingTakes()
    {
        QFETCH(QString, box);
        Boxes window;
        QWidget* target = window.focused(box);
        QVERIFY(target);
        QLineEdit* edit = editOf(target);
        // Each key taken changes the text (it adds a character or turns the sign).
        const auto typing = [&](const QString& text) -> std::optional<QString> {
            edit->clear();
            for (QChar c : text) {
                const QString before = edit->text();
                QTest::keyClick(target, c.toLatin1());
                if (edit->text() == before) return std::nullopt;
            }
            return edit->text();
        };
        QRandomGenerator random(20260311);
        const QString alphabet = QStringLiteral("0123456789.,-* a");
        int taken = 0;
        for (int i = 0; i < 300; ++i) {
            QString text;
            for (int n = int(random.bounded(1, 7)); n > 0; --n) text += alphabet.at(int(random.bounded(alphabet.size())));
            std::optional<QString> expected = typing(text);
            if (!expected && text.trimmed() != text && !text.trimmed().isEmpty()) expected = typing(text.trimmed());
            edit->clear();
            testenv::pasteInto(target, QStringLiteral("Ctrl+V"), text);
            QCOMPARE(edit->text(), expected.value_or(QString()));
            taken += expected.has_value();
        }
        QVERIFY(taken > 0);  // the draw has texts that go in
    }

    // A text set by the program is never judged; a paste after it is judged from it.
    void textFromCodeStays()
    {
        Boxes window;
        auto* factor = qobject_cast<QLineEdit*>(window.focused(QStringLiteral("factor")));
        QVERIFY(factor);
        factor->setText(QStringLiteral("BAN"));
        QCOMPARE(factor->text(), QStringLiteral("BAN"));
        testenv::pasteInto(factor, QStringLiteral("Ctrl+V"), QStringLiteral("2"));
        QCOMPARE(factor->text(), QStringLiteral("BAN"));
    }

    // A paste that is taken is one edit: undo takes it back whole.
    void undoTakesAPasteBack()
    {
        Boxes window;
        auto* amount = qobject_cast<QLineEdit*>(window.focused(QStringLiteral("amount")));
        QVERIFY(amount);
        QTest::keyClicks(amount, QStringLiteral("12"));
        amount->selectAll();
        testenv::pasteInto(amount, QStringLiteral("Ctrl+V"), QStringLiteral("7.5"));
        QCOMPARE(amount->text(), QStringLiteral("7.5"));
        amount->undo();  // the menu's "Undo"
        QCOMPARE(amount->text(), QStringLiteral("12"));
    }

    // Where the platform keeps a mouse selection, the middle button pastes it as judged.
    void middleButtonPaste()
    {
        if (!QGuiApplication::clipboard()->supportsSelection()) QSKIP("this platform keeps no mouse selection");
        Boxes window;
        auto* digits = qobject_cast<QLineEdit*>(window.focused(QStringLiteral("digits")));
        QVERIFY(digits);
        QGuiApplication::clipboard()->setText(QStringLiteral("BAN"), QClipboard::Selection);
        QTest::mouseClick(digits, Qt::MiddleButton);
        QCOMPARE(digits->text(), QString());
        QGuiApplication::clipboard()->setText(QStringLiteral("42"), QClipboard::Selection);
        QTest::mouseClick(digits, Qt::MiddleButton);
        QCOMPARE(digits->text(), QStringLiteral("42"));
    }

    // The factor a save may keep: what typing makes and what the box shows for a stored one.
    void factorTextValid_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("valid");
        QTest::newRow("empty") << "" << true;
        QTest::newRow("one digit") << "7" << true;
        QTest::newRow("digit and point") << "5." << true;
        QTest::newRow("digit, point, digit") << "1.5" << true;
        QTest::newRow("a stored ten shown") << "1.0" << true;
        QTest::newRow("letters") << "BAN" << false;
        QTest::newRow("zero first") << "0.5" << false;
        QTest::newRow("two digits") << "15" << false;
        QTest::newRow("a point first") << ".5" << false;
        QTest::newRow("four characters") << "1.55" << false;
        QTest::newRow("a letter after the point") << "1.x" << false;
        QTest::newRow("a sign") << "-1" << false;
    }
    void factorTextValid()
    {
        QFETCH(QString, text);
        QFETCH(bool, valid);
        QCOMPARE(core::factorTextValid(text), valid);
    }
};

QTEST_MAIN(TestPastes)
#include "tst_pastes.moc"
