// The agency movements list, its editor and the new-movement window against the stand-in,
// opened from the reconciliation list as the user does; the signed amount box's keys.
#include "reconfixture.h"

#include "reconciliation/movlup_e.h"
#include "reconciliation/movmlp.h"
#include "reconciliation/movmlp_e.h"

#include "core/globals.h"
#include "core/look.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace recontest;
using reconciliation::movlup;
using reconciliation::movlup_e;
using reconciliation::movmlp;
using reconciliation::movmlp_e;

namespace {
const QString kInvalid = QStringLiteral("Monto no es válido.          ");
const QString kIncomplete = QStringLiteral("Datos incompletos. No se pudo actualizar el registro.     ");


QString storedMovements(server::Server& s, const QString& agency)
{
    return scalar(s, "SELECT group_concat(fecha || '|' || tipmov || '|' || concep || '|' || monto, ';') FROM "
                     "(SELECT * FROM account_movements WHERE grp = 'B01' AND codven = ? ORDER BY idmov)",
                  {agency}).toString();
}
}

class TestMovmlp : public QObject {
    Q_OBJECT
    Fixture fx_;

private slots:
    void init() { fx_.start(); }
    void cleanup() { fx_.stop(); }

    void aDifferenceOfMinusTheTotalSettlesTheDay()
    {
        fx_.sale("002", "001", "TP", 100);
        fx_.movement("002", 3, kDay.addDays(-1));
        movlup* w = fx_.open();
        QVERIFY(w);
        QVERIFY(selectAgency(w, "002"));
        const qint64 total = core::rawValue(w->lista->currentItem(), movlup::cTotal).toLongLong();
        QCOMPARE(w->lista->currentItem()->text(movlup::cTotal), QStringLiteral("90.75"));
        QString prefill, caption, vend, fech;
        QStringList rowsAfter;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* m = qobject_cast<movmlp*>(d);
            if (!m) return d->reject();
            vend = m->tx_vend->text();
            fech = m->tx_fech->text();
            ui::test::queueDialogAction([&](QDialog* e) {
                auto* ed = qobject_cast<movmlp_e*>(e);
                if (!ed) return e->reject();
                caption = ed->windowTitle();
                prefill = ed->tx_monto->text();
                testenv::grabTo(ed, QStringLiteral("movmlp_e"));
                ed->b_aceptar->click();
            });
            m->b_incluir->click();
            rowsAfter = rowCells(m->lista, 0);
            testenv::grabTo(m, QStringLiteral("movmlp"));
            m->b_salir->click();
        });
        w->b_movim->click();
        QCOMPARE(vend, QStringLiteral("002 - EL TREBOL           "));
        QCOMPARE(fech, QStringLiteral("10-03-2026"));
        QCOMPARE(caption, QStringLiteral("Movimientos - Incluir"));
        QCOMPARE(prefill, QStringLiteral("-90.75"));
        QCOMPARE(rowsAfter.mid(1), (QStringList{"DIFERENCIA", "", "-90.75"}));
        QCOMPARE(storedMovements(fx_.server(), "002"),
                 QStringLiteral("2026-03-09|1|X|300000000;2026-03-10|1||%1").arg(-total).replace("X", "AJUSTE"));
        QCOMPARE(w->lista->currentItem()->text(movlup::cTotal), QStringLiteral("0"));
        QVERIFY(ui::test::messages().empty());
    }

    void modifyingALoanKeepsItNegativeWithItsTypeLocked()
    {
        fx_.movement("001", -500, kDay, 2, "PRESTAMO VIEJO");
        fx_.movement("001", 20, kDay, 3, "CUOTA");
        movlup* w = fx_.open();
        QVERIFY(w);
        bool typeEnabled = true;
        QString typeText, concep, amount;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* m = qobject_cast<movmlp*>(d);
            if (!m || !activate(m)) return d->reject();
            ui::test::queueDialogAction([&](QDialog* e) {
                auto* ed = qobject_cast<movmlp_e*>(e);
                if (!ed || !activate(ed)) return e->reject();
                typeEnabled = ed->tx_tipo->isEnabled();
                typeText = ed->tx_tipo->currentText();
                concep = ed->tx_concep->text();
                amount = ed->tx_monto->text();
                // A positive amount typed for a loan is still sent negative.
                ed->tx_monto->setFocus();
                ed->tx_monto->selectAll();
                QTest::keyClicks(ed->tx_monto, "150");
                ed->b_aceptar->click();
                if (ed->isVisible()) ed->reject();
            });
            m->b_modificar->click();
            m->b_salir->click();
        });
        QVERIFY(selectAgency(w, "001"));
        w->b_movim_Click();
        QVERIFY(!typeEnabled);
        QCOMPARE(typeText, QStringLiteral("PRESTAMO"));
        QCOMPARE(concep, QStringLiteral("PRESTAMO VIEJO"));
        QCOMPARE(amount, QStringLiteral("-500.00"));
        QCOMPARE(storedMovements(fx_.server(), "001"),
                 QStringLiteral("2026-03-10|2|PRESTAMO VIEJO|-15000000000;2026-03-10|3|CUOTA|2000000000"));
    }

    void aZeroTotalPrefillsZeroAndIsRefused()
    {
        fx_.movement("001", 5, kDay.addDays(-1));
        fx_.deposit("001", "1", 5);
        movlup* w = fx_.open();
        QVERIFY(w);
        QString prefill;
        bool openAfter = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* m = qobject_cast<movmlp*>(d);
            if (!m) return d->reject();
            ui::test::queueDialogAction([&](QDialog* e) {
                auto* ed = qobject_cast<movmlp_e*>(e);
                if (!ed) return e->reject();
                prefill = ed->tx_monto->text();
                ed->b_aceptar->click();
                openAfter = ed->isVisible();
                ed->b_cancelar->click();
            });
            m->b_incluir_Click();
            m->b_salir_Click();
        });
        w->b_movim_Click();
        QCOMPARE(prefill, QStringLiteral("0"));
        QVERIFY(openAfter);
        EXPECT_ONE_MESSAGE(kInvalid, ui::Icon::Warning);
        QCOMPARE(fx_.server().executions("actmlp"), 0);
    }

    void deleteAsksAndReloads()
    {
        fx_.movement("001", 1, kDay, 1, "UNO");
        fx_.movement("001", 2, kDay, 1, "DOS");
        fx_.movement("001", 3, kDay, 4, "RARO");  // a type the window does not know
        movlup* w = fx_.open();
        QVERIFY(w);
        QStringList types, after;
        int selectedAfter = 0;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* m = qobject_cast<movmlp*>(d);
            if (!m) return d->reject();
            types = rowTexts(m->lista, movmlp::cTipo);
            clickRow(m->lista, 1);
            ui::test::queueAnswer(ui::Answer::Cancel);
            m->b_eliminar->click();
            ui::test::queueAnswer(ui::Answer::Ok);
            m->b_eliminar->click();
            after = rowTexts(m->lista, movmlp::cConcepto);
            selectedAfter = m->selectedPosition();
            m->b_salir->click();
        });
        w->b_movim_Click();
        QCOMPARE(types, (QStringList{"DIFERENCIA", "DIFERENCIA", ""}));
        QCOMPARE(int(ui::test::messages().size()), 2);
        QCOMPARE(ui::test::messages()[0].text, QStringLiteral("¿Desea eliminar el registro seleccionado?     "));
        QCOMPARE(after, (QStringList{"UNO", "RARO"}));
        QCOMPARE(selectedAfter, 1);
        QCOMPARE(fx_.server().executions("actmlp"), 1);
    }

    void emptyListNotices()
    {
        fx_.deposit("001", "1", 1);
        movlup* w = fx_.open();
        QVERIFY(w);
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* m = qobject_cast<movmlp*>(d);
            if (!m) return d->reject();
            m->b_modificar_Click();
            m->b_eliminar_Click();
            QTest::mouseDClick(m->lista->viewport(), Qt::LeftButton, {}, QPoint(20, 20));  // as "Modificar"
            m->b_salir_Click();
        });
        w->b_movim_Click();
        QCOMPARE(testenv::messageTexts(), (QStringList{"No hay registros para modificar.          ",
                                                       "No hay registros para eliminar.          ",
                                                       "No hay registros para modificar.          "}));
        QCOMPARE(ui::test::unansweredDialogs(), 0);
    }

    void conceptWidth_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("width");
        QTest::newRow("10 rows") << 10 << 3620 / 15;
        QTest::newRow("11 rows") << 11 << 3360 / 15;
    }
    void conceptWidth()
    {
        QFETCH(int, rows);
        QFETCH(int, width);
        for (int i = 0; i < rows; ++i) fx_.movement("001", i + 1);
        movlup* w = fx_.open();
        QVERIFY(w);
        int seen = 0, count = 0;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* m = qobject_cast<movmlp*>(d);
            if (!m) return d->reject();
            seen = m->lista->columnWidth(movmlp::cConcepto);
            count = m->rowCount();
            m->reject();
        });
        w->b_movim_Click();
        QCOMPARE(count, rows);
        QCOMPARE(seen, width);
    }

    void aLostLoadDisablesTheActionsForGood()
    {
        fx_.movement("001", 7, kDay, 3, "CUOTA");
        movlup* w = fx_.open();
        QVERIFY(w);
        bool disabled = false, stillDisabled = false, salir = false;
        QString editorCaption;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* m = qobject_cast<movmlp*>(d);
            if (!m || !activate(m)) return d->reject();
            fx_.server().failProcedure("dspmlp");
            m->cargar_movimientos();
            fx_.server().clearFaults();
            disabled = !m->b_incluir->isEnabled() && !m->b_modificar->isEnabled() && !m->b_eliminar->isEnabled();
            salir = m->b_salir->isEnabled();
            ui::test::queueDialogAction([&](QDialog* e) {
                editorCaption = e->windowTitle();
                e->reject();
            });
            const QRect row = m->lista->visualItemRect(m->lista->topLevelItem(0));
            QTest::mouseDClick(m->lista->viewport(), Qt::LeftButton, {}, row.center());
            stillDisabled = !m->b_incluir->isEnabled() && m->rowCount() == 1;  // the reload worked, the buttons stay off
            m->reject();
        });
        w->b_movim_Click();
        QVERIFY(disabled);
        QVERIFY(salir);
        QCOMPARE(editorCaption, QStringLiteral("Movimientos - Modificar"));
        QVERIFY(stillDisabled);
    }

    void signedAmountKeys_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("tabbedIn");  // reached with Tab: the whole text selected
        QTest::addColumn<QString>("keys");   // "-" "." "," digits; "D" Delete, "L" Left, "H" Home, "x" a letter, "b" Backspace
        QTest::addColumn<QString>("result");
        QTest::newRow("minus on 12") << "12" << false << "-" << "-12";
        QTest::newRow("minus twice") << "12" << false << "--" << "12";
        QTest::newRow("minus on an empty box is typed") << "" << false << "-5" << "-5";
        QTest::newRow("minus removes every minus") << "-1-2" << false << "-" << "12";
        QTest::newRow("minus on 1500.00") << "1500.00" << false << "-" << "-1500.00";
        QTest::newRow("Delete and arrows do nothing") << "12" << false << "DLH3" << "123";
        QTest::newRow("letters are refused") << "12" << false << "x" << "12";
        QTest::newRow("Backspace takes the last") << "123" << false << "LLb" << "12";
        QTest::newRow("the first key after Tab starts anew") << "1500.00" << true << "7" << "7";
        QTest::newRow("minus after Tab leaves a minus") << "1500.00" << true << "-" << "-";
        QTest::newRow("a point then three digits") << "1.2" << false << "34" << "1.234";
        QTest::newRow("a comma stays a comma") << "12" << false << ",5" << "12,5";
        QTest::newRow("the keypad's comma") << "12" << false << testenv::onKeypad(",5") << "12,5";
        QTest::newRow("a comma after a point is typed") << "1.2" << false << ",3" << "1.2,3";
        QTest::newRow("a comma after minus") << "" << false << "-,5" << "-,5";
        QTest::newRow("minus on a grouped amount") << "1.234,5" << false << "-" << "-1.234,5";
    }
    void signedAmountKeys()
    {
        QFETCH(QString, start);
        QFETCH(bool, tabbedIn);
        QFETCH(QString, keys);
        QFETCH(QString, result);
        fx_.movement("001", 1);
        movlup* w = fx_.open();
        QVERIFY(w);
        QString text;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* m = qobject_cast<movmlp*>(d);
            if (!m) return d->reject();
            ui::test::queueDialogAction([&](QDialog* e) {
                auto* ed = qobject_cast<movmlp_e*>(e);
                if (!ed || !activate(ed)) return e->reject();
                ed->tx_monto->setText(start);
                if (tabbedIn) {
                    ed->tx_monto->setFocus(Qt::TabFocusReason);
                    QApplication::processEvents();
                } else {
                    ed->tx_monto->setFocus();
                    ed->tx_monto->deselect();
                    ed->tx_monto->end(false);
                }
                for (QChar k : keys) {
                    if (k == 'D') QTest::keyClick(ed->tx_monto, Qt::Key_Delete);
                    else if (k == 'L') QTest::keyClick(ed->tx_monto, Qt::Key_Left);
                    else if (k == 'H') QTest::keyClick(ed->tx_monto, Qt::Key_Home);
                    else if (k == 'b') QTest::keyClick(ed->tx_monto, Qt::Key_Backspace);
                    else testenv::typeText(ed->tx_monto, QString(k));
                }
                text = ed->tx_monto->text();
                ed->reject();
            });
            m->b_incluir_Click();
            m->reject();
        });
        w->b_movim_Click();
        QCOMPARE(text, result);
    }

    void newMovementForAPickedAgency()
    {
        for (const char* code : {"001", "002", "004", "006", "007"}) fx_.movement(code, 1);
        movlup* w = fx_.open();
        QVERIFY(w);
        clickRow(w->lista, 4);
        QStringList items;
        QString caption, picked;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<movlup_e*>(d);
            if (!e || !activate(e)) return d->reject();
            caption = e->windowTitle();
            for (int i = 0; i < e->tx_codven->count(); ++i) items << e->tx_codven->itemText(i);
            if (!focusBox(e->tx_codven)) return e->reject();
            QTest::keyClicks(e->tx_codven, "003");
            focusBox(e->tx_tipmov);  // leaving the box matches it
            picked = e->tx_codven->currentText();
            e->tx_tipmov->setEditText(QStringLiteral("PRESTAMO"));
            e->tx_concep->setFocus();
            QTest::keyClicks(e->tx_concep, "para sencillo");
            e->tx_monto->setFocus();
            QTest::keyClicks(e->tx_monto, "150");
            testenv::grabTo(e, QStringLiteral("movlup_e"));
            e->b_aceptar->click();
        });
        w->b_incluir_Click();
        QCOMPARE(caption, QStringLiteral("Movimientos - Incluir"));
        QCOMPARE(items.first().trimmed(), QStringLiteral("001 - LA FORTUNA"));
        QVERIFY(!items.join('|').contains("B01"));
        QCOMPARE(picked.trimmed(), QStringLiteral("003 - LA SUERTE"));
        QCOMPARE(storedMovements(fx_.server(), "003"), QStringLiteral("2026-03-10|2|PARA SENCILLO|-15000000000"));
        // The whole day was reloaded; the previous position is selected again.
        QCOMPARE(w->rowCount(), 6);
        QCOMPARE(w->selectedPosition(), 5);
        QCOMPARE(w->lista->currentItem()->text(0).left(3), QStringLiteral("006"));
    }

    void anUnmatchedCodeGoesOutEmpty()
    {
        movlup* w = fx_.open();
        QVERIFY(w);
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<movlup_e*>(d);
            if (!e || !activate(e)) return d->reject();
            e->tx_monto->setFocus();
            QTest::keyClicks(e->tx_monto, "10");
            e->tx_codven->setFocus();
            QTest::keyClicks(e->tx_codven, "1");
            e->b_aceptar->click();  // the box was never left
            if (e->isVisible()) e->reject();
        });
        w->b_incluir_Click();
        EXPECT_ONE_MESSAGE(kIncomplete, ui::Icon::Warning);
        QCOMPARE(scalar(fx_.server(), "SELECT COUNT(*) FROM account_movements").toInt(), 0);
    }
};

QTEST_MAIN(TestMovmlp)
#include "tst_movmlp.moc"
