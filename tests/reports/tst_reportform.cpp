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

    // A window chosen again from its menu item while open comes to the front with the focus
    // where the user left it, so what is typed next lands there, not on the window itself.
    void chosenAgainKeepsWhereItsFocusWas()
    {
        f.main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.main.get()));
        QVERIFY(core::invokeMenuHandler(QStringLiteral("rep_rge")));
        auto* w = f.main->findChild<ReportForm*>(QStringLiteral("reprge"));
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
        auto* hasta = w->findChild<QWidget*>(QStringLiteral("tx_hasta"));
        QVERIFY(hasta);
        hasta->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), hasta);

        QVERIFY(core::invokeMenuHandler(QStringLiteral("rep_bco")));  // another one in front
        QTRY_VERIFY(QApplication::focusWidget() && !w->isAncestorOf(QApplication::focusWidget()));

        QVERIFY(core::invokeMenuHandler(QStringLiteral("rep_rge")));
        QTRY_COMPARE(f.main->mdiArea()->activeSubWindow(), w->parentWidget());
        QTRY_COMPARE(QApplication::focusWidget(), hasta);
        QCOMPARE(f.main->findChildren<ReportForm*>(QStringLiteral("reprge")).size(), 1);
    }
};

QTEST_MAIN(TstReportForm)
#include "tst_reportform.moc"
