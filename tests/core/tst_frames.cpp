// The frames of the windows in the main window's client area: a maximised work window keeps
// its controls where they stand at its normal size while its list takes the room gained; the
// report preview opens in its own normal frame whatever the window in front; the deposits
// windows have fixed frames.
#include "banking/movdpb_e.h"
#include "core/look.h"
#include "core/report.h"
#include "core/signos.h"
#include "reconciliation/movdlp.h"
#include "reconciliation/movdlp_e.h"
#include "reports/repbco.h"
#include "support/mainfixture.h"
#include "support/workframes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>

using core::px;

namespace {

// The direct children a window lays out (its controls and frames), by their place in it.
QList<QPair<QWidget*, QRect>> controlPlaces(QWidget* window)
{
    QList<QPair<QWidget*, QRect>> out;
    for (QWidget* child : window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
        if (!child->isWindow() && !child->isHidden()) out.append({child, child->geometry()});
    return out;
}

QString nameOf(const QWidget* w)
{
    return w->objectName().isEmpty() ? QString::fromLatin1(w->metaObject()->className()) : w->objectName();
}

} // namespace

class TestFrames : public QObject {
    Q_OBJECT
    testenv::MainFixture fx_;

    QMdiSubWindow* openFromMenu(const QString& item)
    {
        if (!core::invokeMenuHandler(item)) return nullptr;
        QMdiSubWindow* sub = fx_.main->mdiArea()->activeSubWindow();
        if (!sub || !QTest::qWaitForWindowExposed(sub)) return nullptr;
        return sub;
    }

private slots:
    void initTestCase() { core::cargar_signos(); }
    void init()
    {
        fx_.startMain(1280, 800);
        fx_.env->logIn(QStringLiteral("B01"), QStringLiteral("BANCA DEMO"));
        fx_.main->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(fx_.main.get()));
    }
    void cleanup() { fx_.stop(); }

    // Maximised, a work window keeps each control at its place of the normal size: only the
    // controls below its list move down, and those right of it move right, by what the window
    // gained; the list grows by as much. Restored, every control is back at its place.
    void maximisedKeepsPlaces_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("list");  // the view that grows; none for a window without one
        QTest::newRow("Agencias") << "act_ven" << "tlista";
        QTest::newRow("Cuentas Bancarias") << "act_bco" << "lista";
        QTest::newRow("Bloqueos") << "mov_blo" << "lista";
        QTest::newRow("Números Premiados") << "mov_prm" << "lista";
        QTest::newRow("Cuadre de Cuentas") << "mov_lup" << "lista";
        QTest::newRow("Movimientos Bancarios") << "mov_bco" << "lista";
        QTest::newRow("Ventas en Línea") << "pro_mnt" << "lista";
        QTest::newRow("Reporte Ventas Agencias") << "rep_vtq" << "";
        QTest::newRow("Reporte Resultados Agencias") << "rep_rve" << "";
        QTest::newRow("Reporte Resultados Generales") << "rep_rge" << "";
        QTest::newRow("Reporte Cuadre de Cuentas") << "rep_lup" << "";
        QTest::newRow("Reporte Movimientos Bancarios") << "rep_bco" << "";
        QTest::newRow("Usuarios") << "userx" << "lista";
        QTest::newRow("Mensajes") << "men_sys" << "lista";
    }
    void maximisedKeepsPlaces()
    {
        QFETCH(QString, item);
        QFETCH(QString, list);
        QMdiSubWindow* sub = openFromMenu(item);
        QVERIFY(sub);
        QWidget* window = sub->widget();
        QVERIFY(!sub->isMaximized());
        const QString name = window->objectName();
        testenv::grabTo(fx_.main.get(), name + QStringLiteral("_normal"));

        const QSize normal = window->size();
        const auto places = controlPlaces(window);
        QWidget* view = list.isEmpty() ? nullptr : window->findChild<QAbstractItemView*>(list, Qt::FindDirectChildrenOnly);
        QVERIFY(list.isEmpty() || view);
        QRect listPlace;
        for (const auto& [w, rect] : places)
            if (w == view) listPlace = rect;
        QVERIFY(!view || listPlace.isValid());

        sub->showMaximized();
        QTRY_VERIFY(sub->isMaximized());
        QTRY_COMPARE(window->size(), fx_.main->mdiArea()->viewport()->size());
        const QSize gained = window->size() - normal;
        QVERIFY2(gained.width() > 0 && gained.height() > 0, qPrintable(QStringLiteral("%1x%2").arg(gained.width()).arg(gained.height())));
        for (const auto& [w, rect] : places) {
            QRect expected = rect;
            if (w == view)
                expected.setSize(rect.size() + gained);
            else if (view)
                expected.translate(rect.left() > listPlace.right() ? gained.width() : 0,
                                   rect.top() > listPlace.bottom() ? gained.height() : 0);
            // The layout settles from the event loop: wait for it, then compare.
            QTRY_COMPARE_WITH_TIMEOUT(w->geometry(), expected, 2000);
            QVERIFY2(window->rect().contains(w->geometry()), qPrintable(nameOf(w)));
        }
        testenv::grabTo(fx_.main.get(), name + QStringLiteral("_maximised"));

        sub->showNormal();
        QTRY_VERIFY(!sub->isMaximized());
        QTRY_COMPARE(window->size(), normal);
        for (const auto& [w, rect] : places) QTRY_COMPARE_WITH_TIMEOUT(w->geometry(), rect, 2000);
    }

    // A work window minimised with the focus on one of its controls and brought back by its
    // frame (its title bar's buttons), restored or maximised, while another window is in
    // front, has the focus on that control again: not on its frame alone, nor on the control
    // after it, where the hiding moved the window's own.
    void backFromMinimisedKeepsItsFocus_data()
    {
        QTest::addColumn<bool>("maximise");
        QTest::newRow("restored") << false;
        QTest::newRow("maximised") << true;
    }
    void backFromMinimisedKeepsItsFocus()
    {
        QFETCH(bool, maximise);
        QMdiSubWindow* sub = openFromMenu(QStringLiteral("rep_rge"));
        QVERIFY(sub);
        auto* hasta = sub->widget()->findChild<QWidget*>(QStringLiteral("tx_hasta"));
        QVERIFY(hasta);
        hasta->setFocus(Qt::TabFocusReason);
        QTRY_COMPARE(QApplication::focusWidget(), hasta);
        sub->showMinimized();
        QTRY_VERIFY(sub->isMinimized());
        QMdiSubWindow* front = openFromMenu(QStringLiteral("mov_blo"));
        QVERIFY(front);
        QTRY_VERIFY(QApplication::focusWidget() && front->isAncestorOf(QApplication::focusWidget()));

        if (maximise)
            sub->showMaximized();
        else
            sub->showNormal();
        QCOMPARE(fx_.main->mdiArea()->activeSubWindow(), sub);
        QCOMPARE(QApplication::focusWidget(), hasta);
    }

    // The active work window minimised by its title bar's button, the one used last before
    // it that is not minimised takes over, whatever the order they opened in: it is active,
    // the focus on the control it had, and keys typed in the main window reach that control.
    // Restored by its button, the minimised one is active again with its focus back.
    void minimisedHandsOnTheFocus_data()
    {
        QTest::addColumn<bool>("lastUsedMinimised");  // the one used last before it is minimised too
        QTest::newRow("to the one used last before it") << false;
        QTest::newRow("past one minimised") << true;
    }
    void minimisedHandsOnTheFocus()
    {
        QFETCH(bool, lastUsedMinimised);
        QMdiArea* area = fx_.main->mdiArea();
        const auto openWith = [&](const QString& item, const QString& control) -> QPair<QMdiSubWindow*, QWidget*> {
            QMdiSubWindow* sub = openFromMenu(item);
            QWidget* box = sub ? sub->widget()->findChild<QWidget*>(control) : nullptr;
            if (box) box->setFocus(Qt::TabFocusReason);
            return {sub, box};
        };
        const auto [ventas, ticket] = openWith(QStringLiteral("rep_vtq"), QStringLiteral("tx_ntik"));
        const auto [general, hasta] = openWith(QStringLiteral("rep_rge"), QStringLiteral("tx_hasta"));
        const auto [results, desde] = openWith(QStringLiteral("rep_rve"), QStringLiteral("tx_desde"));
        QVERIFY(ticket && hasta && desde);
        QTRY_COMPARE(QApplication::focusWidget(), desde);
        // Used in the order "Resultados Generales", "Ventas", "Resultados Agencias".
        area->setActiveSubWindow(ventas);
        area->setActiveSubWindow(results);
        // The mouse goes over the button first: the frame acts on a button the mouse is over.
        const auto clickButton = [](QMdiSubWindow* frame, QStyle::SubControl button) {
            const QPoint at = testenv::titleBarButton(frame, button);
            QMouseEvent over(QEvent::MouseMove, at, frame->mapToGlobal(at), Qt::NoButton, {}, {});
            QApplication::sendEvent(frame, &over);
            QTest::mouseClick(frame, Qt::LeftButton, {}, at);
        };
        if (lastUsedMinimised) {
            area->setActiveSubWindow(ventas);  // in front, its buttons uncovered
            clickButton(ventas, QStyle::SC_TitleBarMinButton);
            QTRY_VERIFY(ventas->isMinimized());
            QCOMPARE(area->activeSubWindow(), results);
        }

        clickButton(results, QStyle::SC_TitleBarMinButton);
        QTRY_VERIFY(results->isMinimized());
        QMdiSubWindow* next = lastUsedMinimised ? general : ventas;
        QWidget* focus = lastUsedMinimised ? hasta : ticket;
        QCOMPARE(area->activeSubWindow(), next);
        QCOMPARE(QApplication::focusWidget(), focus);
        const testenv::KeysReached reached;
        QTest::keyClick(fx_.main->windowHandle(), Qt::Key_4, {}, -1);
        QCOMPARE(reached.keys.size(), 1);
        QCOMPARE(reached.keys.first().widget.data(), focus);
        if (!lastUsedMinimised) QCOMPARE(qobject_cast<QLineEdit*>(ticket)->text(), QStringLiteral("4"));
        testenv::grabTo(fx_.main.get(), QStringLiteral("minimised_") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));

        clickButton(results, QStyle::SC_TitleBarNormalButton);
        QTRY_VERIFY(!results->isMinimized());
        QCOMPARE(area->activeSubWindow(), results);
        QCOMPARE(QApplication::focusWidget(), desde);
    }

    // "Reporte" opens in the normal state at the client area's corner, as wide as the main
    // window less 300 twips and as high as it less 950, its list filling it, whatever the
    // state of the window in front; a restore brings it back to that frame, and maximised
    // its list fills the client area.
    void previewFrame_data()
    {
        QTest::addColumn<bool>("maximisedInFront");
        QTest::addColumn<bool>("shownAgainMaximised");  // the user maximised it before the next report
        QTest::newRow("maximised in front") << true << false;
        QTest::newRow("normal in front") << false << false;
        QTest::newRow("maximised in front, shown again maximised") << true << true;
    }
    void previewFrame()
    {
        QFETCH(bool, maximisedInFront);
        QFETCH(bool, shownAgainMaximised);
        // "Movimientos Bancarios" of every bank account on the work date, as the user asks it.
        QMdiSubWindow* opener = openFromMenu(QStringLiteral("rep_bco"));
        QVERIFY(opener);
        auto* criteria = qobject_cast<reports::repbco*>(opener->widget());
        QVERIFY(criteria);
        if (maximisedInFront) {
            opener->showMaximized();
            QTRY_VERIFY(opener->isMaximized());
        }
        QVERIFY(criteria->lt_bco1->count() > 0);
        criteria->lt_bco1->setCurrentIndex(0);
        criteria->lt_bco2->setCurrentIndex(criteria->lt_bco2->count() - 1);
        QTest::mouseClick(criteria->bt_emitir, Qt::LeftButton);
        QVERIFY2(ui::test::messages().empty(), qPrintable(testenv::messageTexts().join(u'|')));

        QMdiArea* area = fx_.main->mdiArea();
        const QRect frameRect(0, 0, fx_.main->width() - px(300), fx_.main->height() - px(950));
        const auto expectNormalFrame = [&](core::ReportPreview* preview) {
            auto* frame = qobject_cast<QMdiSubWindow*>(preview->parentWidget());
            QVERIFY(frame);
            QTRY_VERIFY(!frame->isMaximized());
            QVERIFY(!frame->isMinimized());
            QTRY_COMPARE(frame->geometry(), frameRect);
            QCOMPARE(area->activeSubWindow(), frame);
            QTRY_COMPARE(preview->lista->geometry(), preview->rect());
        };

        core::ReportPreview* preview = core::existing<core::ReportPreview>();
        QVERIFY(preview);
        QVERIFY(QTest::qWaitForWindowExposed(preview));
        QVERIFY(preview->lista->count() > 3);
        expectNormalFrame(preview);
        if (QTest::currentTestFailed()) return;
        testenv::grabTo(fx_.main.get(), QStringLiteral("reporte_") + QString::fromLatin1(QTest::currentDataTag()).replace(u' ', u'_'));
        auto* frame = qobject_cast<QMdiSubWindow*>(preview->parentWidget());

        frame->showMaximized();
        QTRY_VERIFY(frame->isMaximized());
        QTRY_COMPARE(preview->size(), area->viewport()->size());
        QTRY_COMPARE(preview->lista->geometry(), preview->rect());
        testenv::grabTo(fx_.main.get(), QStringLiteral("reporte_maximised"));
        if (shownAgainMaximised) {
            QTest::mouseClick(criteria->bt_emitir, Qt::LeftButton);  // the next report: the same window, in its normal frame
            QCOMPARE(core::existing<core::ReportPreview>(), preview);
        } else {
            frame->showNormal();
        }
        expectNormalFrame(preview);
    }

    // The deposits windows have fixed frames: minimum size equal to maximum size, no maximise
    // button, and an agency's deposits list and editor no minimise button either.
    void fixedFrames_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<bool>("minimiseButton");
        QTest::newRow("Depósitos Banca") << "movdpb" << true;
        QTest::newRow("Depósitos Banca, editor") << "movdpb_e" << false;
        QTest::newRow("Depósitos") << "movdlp" << false;
        QTest::newRow("Depósitos, editor") << "movdlp_e" << false;
    }
    void fixedFrames()
    {
        QFETCH(QString, window);
        QFETCH(bool, minimiseButton);
        if (window == QLatin1String("movdpb")) {
            // Opened while a maximised window is in front, it stays in its fixed normal frame.
            QMdiSubWindow* front = openFromMenu(QStringLiteral("mov_prm"));
            QVERIFY(front);
            front->showMaximized();
            QTRY_VERIFY(front->isMaximized());
            QMdiSubWindow* sub = openFromMenu(QStringLiteral("mov_dpb"));
            QVERIFY(sub);
            QCOMPARE(sub->widget()->objectName(), window);
            QTRY_VERIFY(!sub->isMaximized());
            QCOMPARE(sub->minimumSize(), sub->maximumSize());
            QCOMPARE(sub->widget()->minimumSize(), sub->widget()->maximumSize());
            QVERIFY(!(sub->windowFlags() & Qt::WindowMaximizeButtonHint));
            QCOMPARE(bool(sub->windowFlags() & Qt::WindowMinimizeButtonHint), minimiseButton);
            // Every control whole inside it.
            for (const auto& [w, rect] : controlPlaces(sub->widget())) QVERIFY(sub->widget()->rect().contains(rect));
            testenv::grabTo(fx_.main.get(), window);
            return;
        }
        std::unique_ptr<QDialog> dialog;
        if (window == QLatin1String("movdpb_e"))
            dialog = std::make_unique<banking::movdpb_e>(fx_.main.get());
        else if (window == QLatin1String("movdlp"))
            dialog = std::make_unique<reconciliation::movdlp>(fx_.main.get());
        else
            dialog = std::make_unique<reconciliation::movdlp_e>(nullptr, fx_.main.get());
        // Run as its opener runs it.
        bool checked = false;
        ui::test::queueDialogAction(testenv::closingAfter([&](QDialog* d) {
            QVERIFY(QTest::qWaitForWindowExposed(d));
            QCOMPARE(d->objectName(), window);
            QCOMPARE(d->minimumSize(), d->maximumSize());
            QCOMPARE(d->size(), d->minimumSize());
            QVERIFY(!(d->windowFlags() & Qt::WindowMaximizeButtonHint));
            QCOMPARE(bool(d->windowFlags() & Qt::WindowMinimizeButtonHint), minimiseButton);
            QVERIFY(d->windowFlags() & Qt::WindowCloseButtonHint);
            for (const auto& [w, rect] : controlPlaces(d)) QVERIFY(d->rect().contains(rect));
            testenv::grabTo(d, window);
            checked = true;
        }));
        ui::execDialog(dialog.get());
        QVERIFY(checked);
    }
};

QTEST_MAIN(TestFrames)
#include "tst_frames.moc"
