// What the five report windows share, checked on each of them, opened from its menu item as
// the user opens it.
#include "reportfixture.h"

using namespace reporttest;
using reports::ReportForm;

class TstReportForm : public QObject {
    Q_OBJECT
    Fixture f;

private slots:
    void init() { f.start(); }
    void cleanup() { f.stop(); }

    // A window opens with the focus on the first criterion of its tab order, so a Space typed
    // at once lands there and presses no button: nothing is built, shown or printed.
    void opensOnItsFirstCriterion_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("first");
        QTest::newRow("Ventas Agencias") << "rep_vtq" << "repvtq" << "tx_vend";
        QTest::newRow("Resultados Agencias") << "rep_rve" << "reprve" << "lt_vend1";
        QTest::newRow("Resultados Generales") << "rep_rge" << "reprge" << "tx_desde";
        QTest::newRow("Cuadre de Cuentas") << "rep_lup" << "replup" << "lt_vend1";
        QTest::newRow("Movimientos Bancarios") << "rep_bco" << "repbco" << "lt_bco1";
    }
    void opensOnItsFirstCriterion()
    {
        QFETCH(QString, item);
        QFETCH(QString, window);
        QFETCH(QString, first);
        bankMovements(f.server());  // something to report, so a pressed button would show
        const QStringList header = core::reportHeader, body = core::reportBody;

        QVERIFY(core::invokeMenuHandler(item));
        auto* w = f.main->findChild<ReportForm*>(window);
        QVERIFY(w);
        QVERIFY(QTest::qWaitForWindowActive(w));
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
};

QTEST_MAIN(TstReportForm)
#include "tst_reportform.moc"
