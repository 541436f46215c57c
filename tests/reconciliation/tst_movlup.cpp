// The reconciliation list against the stand-in: the rows of a day with the skip rule, colours
// and widths, the date change, the type-ahead search, the drill-down protocol, the status
// switch and the account of the day.
#include "reconfixture.h"

#include "reconciliation/movclp.h"
#include "reconciliation/movmlp.h"
#include "reconciliation/movmlp_e.h"

#include "core/dates.h"
#include "core/globals.h"
#include "core/look.h"
#include "support/tdsfixture.h"

#include <QCalendarWidget>
#include <QContextMenuEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QTableView>
#include <QToolButton>

using namespace recontest;
using reconciliation::movlup;

namespace {
const QColor kBlack(0, 0, 0), kOrange(192, 64, 0), kPurple(128, 0, 128), kRed(255, 0, 0);
QColor rowColour(QTreeWidget* list, int row, int column = 0) { return list->topLevelItem(row)->foreground(column).color(); }

// Buttons whose caption does not keep the style's margin from the button's frame, as
// "name: caption" lines.
QStringList crampedButtons(const QWidget* window)
{
    QStringList out;
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        QStyleOptionButton option;
        option.initFrom(b);
        option.text = b->text();
        if (b->autoDefault()) option.features |= QStyleOptionButton::AutoDefaultButton;
        const QRect content = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b);
        const int margin = b->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, b);
        if (b->fontMetrics().horizontalAdvance(b->text()) + margin > content.width())
            out << b->objectName() + QStringLiteral(": ") + b->text();
    }
    return out;
}

// The items of a box's right-click menu as the user gets it, without their shortcuts.
QStringList contextMenuItems(QLineEdit* box)
{
    QContextMenuEvent event(QContextMenuEvent::Mouse, box->rect().center(), box->mapToGlobal(box->rect().center()));
    QApplication::sendEvent(box, &event);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    QStringList out;
    if (!menu) return out;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator()) out << a->text().section(QLatin1Char('\t'), 0, 0);
    menu->close();
    return out;
}
}

class TestMovlup : public QObject {
    Q_OBJECT
    Fixture fx_;

private slots:
    void init() { fx_.start(); }
    void cleanup() { fx_.stop(); }

    void listsTheDayInServerOrderWithTheSkipRule()
    {
        fx_.movement("007", 12.5);                 // listed
        fx_.deposit("001", "1", 100);              // listed: a deposit only
        fx_.movement("002", 0.001);                // shows 0 in all four: skipped
        fx_.movement("003", 5, kDay.addDays(-1));  // a debt from the day before
        fx_.nullMovement("004");                   // four figures 0 but one Null: listed, empty cell
        fx_.movement("005", 30);
        fx_.deposit("005", "2", 30);               // listed: its total is 0
        movlup* w = fx_.open();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Cuadre de Cuentas"));
        QCOMPARE(w->tx_fech->date(), kDay);
        QCOMPARE(rowTexts(w->lista, 0), (QStringList{"001 - LA FORTUNA          ", "003 - LA SUERTE           ",
                                                     "004 - LA ESTRELLA         ", "005 - EL GALLO DE ORO     ",
                                                     "007 - SAN JOSE            "}));
        QCOMPARE(rowCells(w->lista, 0), (QStringList{"001 - LA FORTUNA          ", "0", "0", "0", "100.00", "-100.00", "1"}));
        QCOMPARE(rowCells(w->lista, 1), (QStringList{"003 - LA SUERTE           ", "5.00", "0", "0", "0", "5.00", "3"}));
        QCOMPARE(rowCells(w->lista, 2), (QStringList{"004 - LA ESTRELLA         ", "0", "0", "", "0", "", "2"}));
        QCOMPARE(rowCells(w->lista, 3), (QStringList{"005 - EL GALLO DE ORO     ", "0", "0", "30.00", "30.00", "0", "3"}));
        QCOMPARE(core::rawValue(w->lista->topLevelItem(0), movlup::cTotal).toLongLong(), -units(100));
        QVERIFY(core::rawValue(w->lista->topLevelItem(2), movlup::cMovimientos).isNull());
        QCOMPARE(w->selectedPosition(), 1);
        QVERIFY(w->lista->isColumnHidden(movlup::cStatus));

        // Colours of a full load: 1 black, 2 orange, 3 purple, for the text and the figures.
        QCOMPARE(rowColour(w->lista, 0), kBlack);
        QCOMPARE(rowColour(w->lista, 1), kPurple);   // 003 is inactive: 3
        QCOMPARE(rowColour(w->lista, 2), kOrange);   // 004 suspended
        QCOMPARE(rowColour(w->lista, 2, movlup::cTotal), kOrange);
        QCOMPARE(rowColour(w->lista, 3), kPurple);   // 005 stored 3
        for (QPushButton* b : {w->b_histor, w->b_cuenta, w->b_movim, w->b_depot, w->b_incluir, w->b_status, w->b_salir})
            QVERIFY(b->isEnabled());
    }

    void refreshChangesOnlyTheSelectedRow()
    {
        fx_.movement("003", 5);
        fx_.movement("004", 7);
        fx_.nullMovement("006");
        fx_.movement("006", 1, kDay.addDays(-1));
        movlup* w = fx_.open();
        QVERIFY(w);
        QCOMPARE(w->rowCount(), 3);
        // A status-3 row turns red on a refresh; its figures follow the server.
        fx_.movement("003", 2.5);
        clickRow(w->lista, 0);
        w->refrescar_lup();
        QCOMPARE(rowCells(w->lista, 0), (QStringList{"003 - LA SUERTE           ", "0", "0", "7.50", "0", "7.50", "3"}));
        QCOMPARE(rowColour(w->lista, 0), kRed);
        QCOMPARE(rowColour(w->lista, 1), kOrange);
        // A Null figure leaves its cell as it was.
        clickRow(w->lista, 2);
        const QStringList before = rowCells(w->lista, 2);
        QCOMPARE(before.at(movlup::cMovimientos), QString());
        fx_.movement("006", 4, kDay.addDays(-1));
        w->refrescar_lup();
        QCOMPARE(rowCells(w->lista, 2).at(movlup::cDeuda), QStringLiteral("5.00"));
        QCOMPARE(rowCells(w->lista, 2).at(movlup::cMovimientos), QString());
        QCOMPARE(rowCells(w->lista, 2).at(movlup::cTotal), QString());
    }

    void agencyColumnWidth_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("width");
        QTest::newRow("20 rows") << 20 << 2910 / 15;
        QTest::newRow("21 rows") << 21 << 2670 / 15;
    }
    void agencyColumnWidth()
    {
        QFETCH(int, rows);
        QFETCH(int, width);
        for (int i = 100; i < 125; ++i)
            exec(fx_.server(), "INSERT INTO agencies (grp, codven, nomven) VALUES ('B01', ?, 'EXTRA')", {QString::number(i)});
        for (int i = 0; i < rows; ++i) fx_.movement(QString::number(100 + i), 1);
        fx_.movement("124", 0.001);  // skipped rows do not count
        movlup* w = fx_.open();
        QVERIFY(w);
        QCOMPARE(w->rowCount(), rows);
        QCOMPARE(w->lista->columnWidth(movlup::cAgencia), width);
    }

    void buttonCaptionsFit()
    {
        movlup* w = fx_.open();
        QVERIFY(w);
        QCOMPARE(crampedButtons(w), QStringList());
        // The buttons keep the windows' height and stay in their order.
        QCOMPARE(w->b_movim->height(), core::px(380));
        QVERIFY(w->b_cuenta->geometry().right() < w->b_movim->x());
        QVERIFY(w->b_movim->geometry().right() < w->b_depot->x());
        testenv::grabTo(w, QStringLiteral("movlup-buttons"));
    }

    // The toolkit's own texts are Spanish (a box's right-click menu, the calendar's month and
    // day names); the window's figures and its date are written as they always are.
    void toolkitTextsSpanishFiguresUnchanged()
    {
        fx_.movement("007", 1234.5);
        movlup* w = fx_.open();
        QVERIFY(w);
        QCOMPARE(rowCells(w->lista, 0).at(movlup::cMovimientos), QStringLiteral("1234.50"));
        QCOMPARE(w->tx_fech->text(), QStringLiteral("10-03-2026"));

        QVERIFY(activate(w->window()));
        QCOMPARE(contextMenuItems(w->tx_busc), (QStringList{"&Deshacer", "&Rehacer", "Cor&tar", "&Copiar", "&Pegar", "Borrar",
                                                             "Seleccionar todo"}));

        QTest::mouseClick(w->tx_fech, Qt::LeftButton, {}, QPoint(w->tx_fech->width() - 6, w->tx_fech->height() / 2));
        QCalendarWidget* calendar = w->tx_fech->calendarWidget();
        QTRY_VERIFY(calendar->isVisible());
        auto* month = calendar->findChild<QToolButton*>(QStringLiteral("qt_calendar_monthbutton"));
        QVERIFY(month);
        QCOMPARE(month->text(), QStringLiteral("marzo"));
        auto* days = calendar->findChild<QTableView*>(QStringLiteral("qt_calendar_calendarview"));
        QVERIFY(days);
        QStringList dayNames;
        for (int c = 0; c < days->model()->columnCount(); ++c) dayNames << days->model()->index(0, c).data().toString();
        QCOMPARE(dayNames, (QStringList{"lun", "mar", "mié", "jue", "vie", "sáb", "dom"}));
        testenv::grabTo(calendar->window(), QStringLiteral("movlup-calendar"));
        calendar->window()->close();
    }

    void dateChangeReloadsAndEmptiesTheSearch()
    {
        fx_.movement("001", 1);
        fx_.movement("002", 1, kDay.addDays(1));
        fx_.movement("007", 1, kDay.addDays(1));
        movlup* w = fx_.open();
        QVERIFY(w);
        w->lista->setFocus();
        QTest::keyClicks(w->lista, "00");
        QCOMPARE(w->tx_busc->text(), QStringLiteral("00"));
        const int loads = fx_.server().executions("dspluv");
        w->tx_fech->setFocus();
        w->tx_fech->setCurrentSection(QDateTimeEdit::DaySection);
        QTest::keyClick(w->tx_fech, Qt::Key_Up);
        QCOMPARE(fx_.server().executions("dspluv"), loads + 1);
        QCOMPARE(w->tx_busc->text(), QString());
        QCOMPARE(rowTexts(w->lista).join('|'), QStringLiteral("001 - LA FORTUNA          |002 - EL TREBOL           |007 - SAN JOSE            "));
        QCOMPARE(w->shownDate(), kDay.addDays(1));
        QCOMPARE(w->selectedPosition(), 1);
        // A date set from code reloads nothing.
        w->tx_fech->setDateFromCode(kDay);
        QCOMPARE(fx_.server().executions("dspluv"), loads + 1);
    }

    void failedDateChangeKeepsTheRowsAndTheirDay()
    {
        fx_.movement("001", 1);
        movlup* w = fx_.open();
        QVERIFY(w);
        fx_.server().failNext(2, server::FailMode::BeforeServer);
        fx_.server().failProcedure("dspluv");
        w->tx_fech->setFocus();
        w->tx_fech->setCurrentSection(QDateTimeEdit::DaySection);
        QTest::keyClick(w->tx_fech, Qt::Key_Up);
        fx_.server().clearFaults();
        QCOMPARE(core::connectionLost, 1);
        QCOMPARE(w->rowCount(), 1);
        QCOMPARE(w->shownDate(), kDay);
        // The drill-downs work on the day of the rows, not the picker's.
        ui::test::queueDialogAction([](QDialog* d) { d->reject(); });
        w->b_cuenta_Click();
        QCOMPARE(reconciliation::reconciliationDate, kDay);
    }

    void typeAhead()
    {
        for (const char* code : {"001", "002", "010", "011", "012", "020"}) fx_.movement(code, 1);
        movlup* w = fx_.open();
        QVERIFY(w);
        w->lista->setFocus();
        auto selectedCode = [&] { return w->lista->currentItem()->text(0).left(3); };
        QTest::keyClick(w->lista, '0');
        QCOMPARE(w->tx_busc->text(), QStringLiteral("0"));
        QCOMPARE(selectedCode(), QStringLiteral("001"));
        QTest::keyClick(w->lista, '1');
        QCOMPARE(selectedCode(), QStringLiteral("010"));
        QTest::keyClick(w->lista, '2');
        QCOMPARE(w->tx_busc->text(), QStringLiteral("012"));
        QCOMPARE(selectedCode(), QStringLiteral("012"));
        QTest::keyClick(w->lista, Qt::Key_Backspace);
        QCOMPARE(w->tx_busc->text(), QStringLiteral("01"));
        QCOMPARE(selectedCode(), QStringLiteral("010"));
        QVERIFY(ui::test::messages().empty());
        // A fourth key starts again; an unknown code keeps the row and says so.
        QTest::keyClick(w->lista, '1');
        QTest::keyClick(w->lista, '9');
        QCOMPARE(w->tx_busc->text(), QStringLiteral("9"));
        QCOMPARE(selectedCode(), QStringLiteral("011"));
        EXPECT_ONE_MESSAGE(QStringLiteral("Código no existe.          "), ui::Icon::Warning);
        // A click on a row empties the box.
        clickRow(w->lista, 0);
        QCOMPARE(w->tx_busc->text(), QString());
    }

    void drillDownReselects_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<int>("loadsAfter");     // dspluv calls after the child closed
        QTest::addColumn<bool>("setsDate");
        QTest::newRow("Cuenta: nothing") << "cuenta" << 0 << true;
        QTest::newRow("Histórico: refresh") << "histor" << 1 << false;
        QTest::newRow("Movimientos: refresh") << "movim" << 1 << true;
        QTest::newRow("Depósitos: refresh") << "depot" << 1 << true;
        QTest::newRow("Incluir: reload") << "incluir" << 1 << true;
    }
    void drillDownReselects()
    {
        QFETCH(QString, operation);
        QFETCH(int, loadsAfter);
        QFETCH(bool, setsDate);
        for (const char* code : {"001", "002", "004", "006", "007"}) fx_.movement(code, 1);
        movlup* w = fx_.open();
        QVERIFY(w);
        clickRow(w->lista, 3);
        const int loads = fx_.server().executions("dspluv");
        ui::test::queueDialogAction([](QDialog* d) { d->reject(); });
        QVERIFY(core::invokeMenuHandler("lup_" + operation));
        QCOMPARE(fx_.server().executions("dspluv"), loads + loadsAfter);
        QCOMPARE(w->selectedPosition(), 4);
        QCOMPARE(reconciliation::reconciliationDate.isValid(), setsDate);
        QCOMPARE(reconciliation::selectedAgency.code, QStringLiteral("006"));
        QCOMPARE(reconciliation::selectedAgency.rowText, QStringLiteral("006 - MI NEGOCIO          "));
        QCOMPARE(reconciliation::selectedAgency.total.toLongLong(), units(1));
        QCOMPARE(w->focusWidget(), w->lista);
    }

    void incluirSelectsMinOfPositionAndRows()
    {
        for (const char* code : {"001", "002", "004", "006", "007"}) fx_.movement(code, 1);
        movlup* w = fx_.open();
        QVERIFY(w);
        clickRow(w->lista, 4);
        exec(fx_.server(), "DELETE FROM account_movements WHERE codven IN ('006', '007')");
        ui::test::queueDialogAction([](QDialog* d) { d->reject(); });
        w->b_incluir_Click();
        QCOMPARE(w->rowCount(), 3);
        QCOMPARE(w->selectedPosition(), 3);
    }

    void emptyListDrillDowns()
    {
        movlup* w = fx_.open();
        QVERIFY(w);
        QCOMPARE(w->rowCount(), 0);
        for (QPushButton* b : {w->b_histor, w->b_cuenta, w->b_movim, w->b_depot}) QVERIFY(!b->isEnabled());
        QVERIFY(w->b_incluir->isEnabled() && w->b_status->isEnabled());
        const int loads = fx_.server().executions("dspluv");
        for (const char* item : {"lup_histor", "lup_cuenta", "lup_movim", "lup_depot"}) QVERIFY(core::invokeMenuHandler(item));
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QCOMPARE(fx_.server().executions("dspluv"), loads);
        // Incluir from an empty list selects the last row of the new list.
        fx_.movement("001", 1);
        fx_.movement("002", 1);
        ui::test::queueDialogAction([](QDialog* d) { d->reject(); });
        w->b_incluir_Click();
        QCOMPARE(w->selectedPosition(), 2);
        QCOMPARE(reconciliation::reconciliationDate, kDay);
    }

    void statusSwitch()
    {
        fx_.movement("004", 1);  // suspended
        fx_.movement("005", 1);  // 3
        fx_.movement("007", 1);  // active
        movlup* w = fx_.open();
        QVERIFY(w);
        // 3 is refused and nothing is sent.
        clickRow(w->lista, 1);
        w->b_status_Click();
        EXPECT_ONE_MESSAGE(QStringLiteral("Agencia no puede ser activada.          "), ui::Icon::Information);
        QCOMPARE(fx_.server().executions("actsta"), 0);
        // Suspended asks to activate; Cancel sends nothing.
        ui::test::clearMessages();
        clickRow(w->lista, 0);
        ui::test::queueAnswer(ui::Answer::Cancel);
        w->b_status_Click();
        EXPECT_ONE_MESSAGE(QStringLiteral("¿Desea activar la agencia seleccionada?     "), ui::Icon::Question);
        QCOMPARE(fx_.server().executions("actsta"), 0);
        QCOMPARE(w->focusWidget(), w->lista);
        // OK flips the cell, the colour and the stored state.
        ui::test::clearMessages();
        ui::test::queueAnswer(ui::Answer::Ok);
        QVERIFY(core::invokeMenuHandler("lup_status"));
        QCOMPARE(w->lista->topLevelItem(0)->text(movlup::cStatus), QStringLiteral("1"));
        QCOMPARE(rowColour(w->lista, 0), kBlack);
        QCOMPARE(rowColour(w->lista, 0, movlup::cTotal), kBlack);
        QCOMPARE(scalar(fx_.server(), "SELECT staven FROM agencies WHERE grp = 'B01' AND codven = '004'").toInt(), 1);
        // The next use asks to suspend.
        ui::test::clearMessages();
        ui::test::queueAnswer(ui::Answer::Ok);
        w->b_status_Click();
        EXPECT_ONE_MESSAGE(QStringLiteral("¿Desea suspender la agencia seleccionada?     "), ui::Icon::Question);
        QCOMPARE(rowColour(w->lista, 0), kOrange);
        QCOMPARE(rowColour(w->lista, 1), kPurple);  // other rows untouched
    }

    void statusOfAnEmptyList()
    {
        movlup* w = fx_.open();
        QVERIFY(w);
        w->b_status_Click();
        EXPECT_ONE_MESSAGE(QStringLiteral("No hay registros para actualizar.          "), ui::Icon::Information);
    }

    void accountOfTheDay()
    {
        fx_.sale("001", "001", "TP", 100);
        fx_.sale("001", "001", "TR", 20);
        movlup* w = fx_.open();
        QVERIFY(w);
        QStringList lines;
        QString date, agency;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* c = qobject_cast<reconciliation::movclp*>(d);
            if (!c) return d->reject();
            for (int i = 0; i < c->lista->count(); ++i) lines << c->lista->item(i)->text();
            date = c->tx_fech->text();
            agency = c->tx_vend->text();
            testenv::grabTo(c, QStringLiteral("movclp"));
            QVERIFY(c->b_salir->isDefault());
            c->b_salir->click();
        });
        w->b_cuenta_Click();
        QCOMPARE(agency, QStringLiteral("001 - LA FORTUNA          "));
        QCOMPARE(date, QStringLiteral("10-03-2026"));
        QCOMPARE(lines.size(), 6);
        QCOMPARE(lines[2], QStringLiteral("ORIENTE 1 PM           TP           100.00       12.50           0       87.50"));
        QCOMPARE(lines[5], QStringLiteral("TOTAL AGENCIA =                     120.00       14.50           0      105.50"));
        QCOMPARE(rowCells(w->lista, 0).at(movlup::cCuenta), QStringLiteral("105.50"));
    }

    void overTheOdbcProvider()
    {
        // The same list, status switch and movement save through unixODBC and FreeTDS.
        fx_.sale("002", "001", "TP", 100);
        fx_.movement("004", 3);
        testenv::TdsFixture tds(*fx_.env);
        tds.logIn(QStringLiteral("B01"), QStringLiteral("BANCA DEMO"));
        movlup* w = fx_.open();
        QVERIFY(w);
        QCOMPARE(rowCells(w->lista, 0), (QStringList{"002 - EL TREBOL           ", "0", "87.75", "0", "0", "87.75", "1"}));
        QCOMPARE(rowCells(w->lista, 1).at(movlup::cStatus), QStringLiteral("2"));
        clickRow(w->lista, 1);
        ui::test::queueAnswer(ui::Answer::Ok);
        w->b_status_Click();
        QCOMPARE(w->lista->currentItem()->text(movlup::cStatus), QStringLiteral("1"));
        QCOMPARE(scalar(fx_.server(), "SELECT staven FROM agencies WHERE grp = 'B01' AND codven = '004'").toInt(), 1);
        clickRow(w->lista, 0);
        ui::test::queueDialogAction([](QDialog* d) {
            auto* m = qobject_cast<reconciliation::movmlp*>(d);
            if (!m) return d->reject();
            ui::test::queueDialogAction([](QDialog* e) {
                auto* ed = qobject_cast<reconciliation::movmlp_e*>(e);
                if (!ed) return e->reject();
                ed->b_aceptar->click();
                if (ed->isVisible()) ed->reject();
            });
            m->b_incluir_Click();
            m->b_salir_Click();
        });
        w->b_movim_Click();
        QCOMPARE(rowCells(w->lista, 0).at(movlup::cTotal), QStringLiteral("0"));
        QCOMPARE(core::connectionLost, 0);
    }

    void aMovementOfMinusTheTotalSettlesTheRow()
    {
        fx_.sale("002", "001", "TP", 100);
        fx_.movement("002", 3, kDay.addDays(-2));
        movlup* w = fx_.open();
        QVERIFY(w);
        const qint64 total = core::rawValue(w->lista->topLevelItem(0), movlup::cTotal).toLongLong();
        QVERIFY(total != 0);
        exec(fx_.server(), "INSERT INTO account_movements (grp, codven, fecha, tipmov, concep, monto) VALUES ('B01', '002', ?, 1, '', ?)",
             {iso(kDay), -total});
        w->refrescar_lup();
        QCOMPARE(rowCells(w->lista, 0).at(movlup::cTotal), QStringLiteral("0"));
        testenv::grabTo(w, QStringLiteral("movlup"));
    }
};

QTEST_MAIN(TestMovlup)
#include "tst_movlup.moc"
