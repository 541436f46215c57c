// The look of the agency windows rendered offscreen: every label shows its whole caption in
// the font really used, the boxes' texts are not bold, each editor label stands clear of the
// box above it, and the windows carry the program's icon.
#include "agencies/ctaven_e.h"
#include "core/icon.h"
#include "core/look.h"
#include "platform/shell.h"
#include "treefixture.h"

#include <QComboBox>
#include <QFile>
#include <QFontInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>

using agencies::ctaven;
using agencies::ctaven_e;
using namespace agencytest;

namespace {

// Labels whose caption does not fit, as "name: caption" lines.
QStringList clippedLabels(const QWidget* window)
{
    QStringList out;
    for (const QLabel* l : window->findChildren<QLabel*>()) {
        if (!l->isVisibleTo(window)) continue;
        const int needed = l->fontMetrics().horizontalAdvance(l->text());
        if (needed > l->contentsRect().width()) out << l->objectName() + QStringLiteral(": ") + l->text();
    }
    return out;
}

// Boxes (a combo box's own text box too) whose text is bold, or drawn in another font than
// the combo box around it.
QStringList boldBoxes(const QWidget* window)
{
    QStringList out;
    for (const QWidget* w : window->findChildren<QWidget*>()) {
        if (!qobject_cast<const QLineEdit*>(w) && !qobject_cast<const QComboBox*>(w)) continue;
        const auto* combo = qobject_cast<const QComboBox*>(w->parentWidget());
        const QString name = combo ? combo->objectName() + QStringLiteral("/edit") : w->objectName();
        if (QFontInfo(w->font()).bold() || (combo && QFontInfo(w->font()).family() != QFontInfo(combo->font()).family()))
            out << name;
    }
    return out;
}

// Labels that touch the box above them in the same column, as "label" names.
QStringList crampedLabels(const QWidget* frame)
{
    QStringList out;
    const auto boxes = frame->findChildren<QWidget*>();
    for (const QLabel* l : frame->findChildren<QLabel*>()) {
        const QRect lr = l->geometry();
        for (const QWidget* b : boxes) {
            if (!qobject_cast<const QLineEdit*>(b) && !qobject_cast<const QComboBox*>(b)) continue;
            if (b->parentWidget() != frame) continue;
            const QRect br = b->geometry();
            const bool above = br.bottom() < lr.top() + 1 && br.left() < lr.right() && lr.left() < br.right();
            if (above && lr.top() - br.bottom() < 4) out << l->objectName();
        }
    }
    return out;
}

bool tahomaInstalled() { return QFontInfo(core::labelFont()).family() == QLatin1String("Tahoma"); }

} // namespace

class TestLook : public QObject {
    Q_OBJECT
    Fixture fx_;

private slots:
    void init() { fx_.start(); }
    void cleanup() { fx_.stop(); }

    void agencyWindow()
    {
        ctaven* w = fx_.open();
        QVERIFY(w);
        QVERIFY(click(w, QStringLiteral("001")));
        testenv::grabTo(w->window(), QStringLiteral("look-ctaven"));
        QCOMPARE(clippedLabels(w), QStringList());
        QCOMPARE(boldBoxes(w), QStringList());
        for (const QLabel* l : w->findChildren<QLabel*>()) QVERIFY(QFontInfo(l->font()).bold());
        QVERIFY(!w->windowIcon().isNull());
        QCOMPARE(w->windowIcon().cacheKey(), QApplication::windowIcon().cacheKey());
    }

    void agencyEditor_data()
    {
        QTest::addColumn<int>("mode");
        QTest::newRow("Incluir") << 1;
        QTest::newRow("Modificar") << 2;
    }
    void agencyEditor()
    {
        QFETCH(int, mode);
        ctaven* w = fx_.open();
        QVERIFY(w);
        QVERIFY(click(w, QStringLiteral("001")));
        QStringList clipped, bold, cramped;
        bool captionAbove = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            QVERIFY(QTest::qWaitForWindowExposed(d));
            testenv::grabTo(d, QStringLiteral("look-ctaven_e-%1").arg(mode));
            clipped = clippedLabels(d);
            bold = boldBoxes(d);
            auto* frame = d->findChild<QGroupBox*>(QStringLiteral("Framex"));
            cramped = crampedLabels(frame);
            // The frame's caption stands clear above the first row of labels.
            const int captionBottom = frame->fontMetrics().height();
            captionAbove = true;
            for (const QLabel* l : frame->findChildren<QLabel*>())
                if (l->geometry().top() < captionBottom) captionAbove = false;
            d->reject();
        });
        if (mode == 1)
            w->b_incluir_Click();
        else
            w->b_modificar_Click();
        QCOMPARE(clipped, QStringList());
        QCOMPARE(bold, QStringList());
        QCOMPARE(cramped, QStringList());
        QVERIFY(captionAbove);
    }

    // The icon written for the desktop shortcut is the program's own SVG, and the shortcut
    // names it.
    void shortcutCarriesTheIcon()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString icon = dir.filePath(QStringLiteral("plexa.svg"));
        QVERIFY(core::writeProgramIcon(icon));
        QVERIFY(!QIcon(icon).pixmap(32, 32).isNull());
        QVERIFY(shell::createShortcut(dir.path(), QStringLiteral("PLEXA"), QStringLiteral("/opt/plexa/plexa"), icon));
        QFile link(shell::shortcutPath(dir.path(), QStringLiteral("PLEXA")));
        QVERIFY(link.open(QIODevice::ReadOnly));
        QVERIFY(QString::fromUtf8(link.readAll()).contains(QStringLiteral("\nIcon=") + icon + QStringLiteral("\n")));
    }

    // With the program's fonts installed the labels are drawn in Tahoma, as laid out.
    void labelsUseTahomaWhenInstalled()
    {
        if (!tahomaInstalled()) QSKIP("Tahoma is not installed on this machine");
        ctaven* w = fx_.open();
        QVERIFY(w);
        const auto labels = w->findChildren<QLabel*>();
        QVERIFY(!labels.isEmpty());
        for (const QLabel* l : labels) QCOMPARE(QFontInfo(l->font()).family(), QStringLiteral("Tahoma"));
    }
};

QTEST_MAIN(TestLook)
#include "tst_look.moc"
