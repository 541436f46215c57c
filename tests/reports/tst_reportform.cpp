// What the five report windows share, checked on each of them, opened from its menu item as
// the user opens it.
#include "reportfixture.h"

#include <QMdiArea>
#include <QMdiSubWindow>

using namespace reporttest;
using reports::ReportForm;

class TstReportForm : public QObject {
    Q_OBJECT
    Fixture f;

private slots:
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    // A window opens with the focus on the first criterion of its tab order, so a Space typed
    // at once lands there and presses no button: nothing is built, shown or printed. So it
    // does when it opens over a maximised work window, which maximises it as it opens, and
    // it keeps that focus when it is restored (the window in front kept its own when it was
    // maximised).
    void opensOnItsFirstCriterion_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("first");
        QTest::addColumn<bool>("overMaximised");
        const struct {
            const char* name;
            const char* item;
            const char* window;
            const char* first;
        } windows[] = {
            {"Ventas Agencias", "rep_vtq", "repvtq", "tx_vend"},
            {"Resultados Agencias", "rep_rve", "reprve", "lt_vend1"},
            {"Resultados Generales", "rep_rge", "reprge", "tx_desde"},
            {"Cuadre de Cuentas", "rep_lup", "replup", "lt_vend1"},
            {"Movimientos Bancarios", "rep_bco", "repbco", "lt_bco1"},
        };
        for (bool overMaximised : {false, true})
            for (const auto& w : windows)
                QTest::addRow("%s%s", w.name, overMaximised ? ", over a maximised window" : "")
                    << QString::fromLatin1(w.item) << QString::fromLatin1(w.window) << QString::fromLatin1(w.first)
                    << overMaximised;
    }
    void opensOnItsFirstCriterion()
    {
        QFETCH(QString, item);
        QFETCH(QString, window);
        QFETCH(QString, first);
        QFETCH(bool, overMaximised);
        // The main window is active, as when its menu is clicked.
        f.main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.main.get()));
        if (overMaximised) {
            // Another report window, maximised in front.
            const QString other = item == QLatin1String("rep_bco") ? QStringLiteral("rep_vtq") : QStringLiteral("rep_bco");
            QVERIFY(core::invokeMenuHandler(other));
            QMdiSubWindow* front = f.main->mdiArea()->activeSubWindow();
            QVERIFY(front);
            QTRY_VERIFY(front->isAncestorOf(QApplication::focusWidget()));
            QWidget* focused = QApplication::focusWidget();
            front->showMaximized();  // as its title bar's button does
            QTRY_VERIFY(front->isMaximized());
            QCOMPARE(QApplication::focusWidget(), focused);  // maximised, it keeps its focus
        }
        bankMovements(f.server());  // something to report, so a pressed button would show
        const QStringList header = core::reportHeader, body = core::reportBody;

        QVERIFY(core::invokeMenuHandler(item));
        auto* w = f.main->findChild<ReportForm*>(window);
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        if (overMaximised) {
            auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
            QVERIFY(frame->isMaximized());
            QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), first);
            testenv::grabTo(w, window + QStringLiteral("-maximised"));
            frame->showNormal();  // restored, it keeps its focus too
            QVERIFY(!frame->isMaximized());
        }
        QTRY_COMPARE(QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(), first);
        QCOMPARE(w->focusWidget(), QApplication::focusWidget());
        testenv::grabTo(w, window);

        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_Space);  // to the focus, as typed
        QApplication::processEvents();
        QVERIFY(printing::test::jobs().isEmpty());
        QVERIFY(!core::existing<core::ReportPreview>());
        QVERIFY(ui::test::messages().empty());
        QCOMPARE(core::reportHeader, header);
        QCOMPARE(core::reportBody, body);
        QVERIFY(w->isVisible());
    }

    // A window chosen again from its menu item while open is at once the active work window
    // again, in front, with the focus where the user left it, so what is typed next lands
    // there, not on the window itself: on a control the user moved it to, or on the first
    // criterion it opened with; over a window in front in the normal state or maximised, back
    // from minimised, and chosen while another window has the activation (the focus is there
    // once the main window has it again).
    void chosenAgainKeepsWhereItsFocusWas_data()
    {
        QTest::addColumn<QString>("control");  // where the user moved the focus; empty: left where it opened
        QTest::addColumn<bool>("frontMaximised");
        QTest::addColumn<bool>("minimised");
        QTest::addColumn<bool>("elsewhere");  // another window has the activation
        QTest::newRow("on a control the user moved it to") << QStringLiteral("tx_hasta") << false << false << false;
        QTest::newRow("on the first criterion") << QString() << false << false << false;
        QTest::newRow("on the first criterion, the window in front maximised") << QString() << true << false << false;
        QTest::newRow("on a control the user moved it to, minimised") << QStringLiteral("tx_hasta") << false << true << false;
        QTest::newRow("on a control the user moved it to, another window active")
            << QStringLiteral("tx_hasta") << false << false << true;
    }
    void chosenAgainKeepsWhereItsFocusWas()
    {
        QFETCH(QString, control);
        QFETCH(bool, frontMaximised);
        QFETCH(bool, minimised);
        QFETCH(bool, elsewhere);
        f.main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.main.get()));
        QVERIFY(core::invokeMenuHandler(QStringLiteral("rep_rge")));
        auto* w = f.main->findChild<ReportForm*>(QStringLiteral("reprge"));
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        QTRY_VERIFY(w->isAncestorOf(QApplication::focusWidget()));
        if (!control.isEmpty()) {
            auto* moved = w->findChild<QWidget*>(control);
            QVERIFY(moved);
            moved->setFocus(Qt::TabFocusReason);
            QTRY_COMPARE(QApplication::focusWidget(), moved);
        }
        QWidget* left = QApplication::focusWidget();
        auto* frame = qobject_cast<QMdiSubWindow*>(w->parentWidget());
        QVERIFY(frame);
        if (minimised) {
            frame->showMinimized();
            QTRY_VERIFY(frame->isMinimized());
        }

        QVERIFY(core::invokeMenuHandler(QStringLiteral("rep_bco")));  // another one in front
        QMdiSubWindow* front = f.main->mdiArea()->activeSubWindow();
        QVERIFY(front && front != frame);
        if (frontMaximised) {
            front->showMaximized();
            QTRY_VERIFY(front->isMaximized());
        }
        QTRY_VERIFY(QApplication::focusWidget() && front->isAncestorOf(QApplication::focusWidget()));

        QWidget other;  // another window, as of another program
        if (elsewhere) {
            other.show();
            other.activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(&other));
        }

        QVERIFY(core::invokeMenuHandler(QStringLiteral("rep_rge")));
        QCOMPARE(f.main->mdiArea()->activeSubWindow(), frame);
        QCOMPARE(core::activeWorkWindow(), w);
        QVERIFY(!frame->isMinimized());
        if (elsewhere) {
            f.main->activateWindow();
            QVERIFY(QTest::qWaitForWindowActive(f.main.get()));
        }
        QCOMPARE(QApplication::focusWidget(), left);
        QCOMPARE(f.main->findChildren<ReportForm*>(QStringLiteral("reprge")).size(), 1);
    }
};

QTEST_MAIN(TstReportForm)
#include "tst_reportform.moc"
