// The agency deposits list and its editor, and the reconciliation history, against the
// stand-in, opened from the reconciliation list as the user does.
#include "reconfixture.h"

#include "reconciliation/movclp.h"
#include "reconciliation/movdlp.h"
#include "reconciliation/movdlp_e.h"
#include "reconciliation/movhlp.h"
#include "reconciliation/movmlp.h"
#include "reconciliation/movmlp_e.h"

#include "core/globals.h"

#include <QComboBox>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QLineEdit>
#include <QPushButton>

using namespace recontest;
using reconciliation::movdlp;
using reconciliation::movdlp_e;
using reconciliation::movhlp;
using reconciliation::movlup;

namespace {
const QString kExists = QStringLiteral("Registro ya existe. No se pudo actualizar el registro.     ");
const QString kIncomplete = QStringLiteral("Datos incompletos. No se pudo actualizar el registro.     ");


// The agency's bank movements of the day as the stand-in holds them.
QString stored(server::Server& s, const QString& agency = QStringLiteral("001"))
{
    return scalar(s, "SELECT group_concat(codbco || '|' || tipmov || '|' || nummov || '|' || monto, ';') FROM "
                     "(SELECT * FROM bank_movements WHERE grp = 'B01' AND codven = ? AND fecha = ? "
                     "ORDER BY codbco, tipmov, nummov)",
                  {agency, iso(kDay)}).toString();
}

// The columns too narrow for their header's text or their widest cell's text, each with the
// room the style keeps around it (a header's text is cut 4 pixels short of its margins), as
// "header: width < needed".
QStringList cutColumns(const QTreeWidget* list)
{
    const QHeaderView* header = list->header();
    const int headerMargins = 2 * list->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 4;
    const int cellMargins = 2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    QStringList cut;
    for (int c = 0; c < list->columnCount(); ++c) {
        const QString title = list->headerItem()->text(c);
        int needed = header->fontMetrics().horizontalAdvance(title) + headerMargins;
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            needed = std::max(needed, list->fontMetrics().horizontalAdvance(list->topLevelItem(r)->text(c)) + cellMargins);
        if (list->columnWidth(c) < needed)
            cut << QStringLiteral("%1: %2 < %3").arg(title).arg(list->columnWidth(c)).arg(needed);
    }
    return cut;
}

// How many rows the list shows whole, as it is scrolled.
int wholeRowsShown(const QTreeWidget* list)
{
    int whole = 0;
    for (int r = 0; r < list->topLevelItemCount(); ++r)
        if (list->viewport()->rect().contains(list->visualItemRect(list->topLevelItem(r)))) ++whole;
    return whole;
}

// How many rows the list's height holds below its header.
int rowsHeld(const QTreeWidget* list)
{
    const int height = list->height() - 2 * list->frameWidth() - list->header()->height();
    return height / list->visualItemRect(list->topLevelItem(0)).height();
}

// Runs `inList` inside the deposits list opened from the reconciliation list's agency.
template <class F>
void inDeposits(movlup* w, F inList)
{
    ui::test::queueDialogAction([inList](QDialog* d) {
        auto* m = qobject_cast<movdlp*>(d);
        if (!m || !activate(m)) return d->reject();
        inList(m);
        if (m->isVisible()) m->reject();
    });
    w->b_depot_Click();
}
}

class TestMovdlp : public QObject {
    Q_OBJECT
    Fixture fx_;

private slots:
    void init() { fx_.start(); }
    void cleanup() { fx_.stop(); }

    void aDepositOfTheTotalSettlesTheDay()
    {
        fx_.sale("001", "001", "TP", 100);
        movlup* w = fx_.open();
        QVERIFY(w);
        QVERIFY(selectAgency(w, "001"));
        QString type, concep, amount, account, caption;
        QStringList rows;
        inDeposits(w, [&](movdlp* m) {
            ui::test::queueDialogAction([&](QDialog* d) {
                auto* e = qobject_cast<movdlp_e*>(d);
                if (!e || !activate(e)) return d->reject();
                caption = e->windowTitle();
                type = e->tx_tipmov->currentText();
                concep = e->tx_concep->text();
                amount = e->tx_monto->text();
                account = e->tx_codbco->currentText();
                e->tx_codbco->setFocus();
                QTest::keyClicks(e->tx_codbco, "002");
                e->tx_nummov->setFocus();  // leaving the account box picks its item
                QApplication::processEvents();
                QTest::keyClicks(e->tx_nummov, "dp-1");
                testenv::grabTo(e, QStringLiteral("movdlp_e"));
                e->b_aceptar->click();
                if (e->isVisible()) e->reject();
            });
            m->b_incluir->click();
            rows = rowCells(m->lista, 0);
            testenv::grabTo(m, QStringLiteral("movdlp"));
            m->b_salir->click();
        });
        QCOMPARE(caption, QStringLiteral("Depósitos - Incluir"));
        QCOMPARE(type, QStringLiteral("DP"));
        QCOMPARE(concep, QStringLiteral("AGENCIA #001"));
        QCOMPARE(amount, QStringLiteral("87.50"));
        QCOMPARE(account, QString());
        QCOMPARE(rows, (QStringList{"002 - BANCO DOS", "DP", "DP-1      ", "AGENCIA #001", "87.50"}));
        QCOMPARE(stored(fx_.server()), QStringLiteral("002|DP|DP-1|8750000000"));
        // The bank's own list of the day shows it too.
        core::Call all(QStringLiteral("dspmbc"));
        all.in("p1", db::DataType::Char, 10, iso(kDay)).in("p2", db::DataType::Char, 3, "   ").in("p3", db::DataType::Char, 3, "B01");
        QVERIFY(all.run());
        QVERIFY(all.next());
        QCOMPARE(all.text("codven"), QStringLiteral("001"));
        QCOMPARE(w->lista->currentItem()->text(movlup::cTotal), QStringLiteral("0"));
    }

    // The decimal comma users write, from the keyboard or the keypad, stays as typed and is
    // the amount's decimal separator.
    void aDecimalCommaIsThePoint_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("keyboard") << "1234,50";
        QTest::newRow("keypad") << testenv::onKeypad("1234,50");
    }
    void aDecimalCommaIsThePoint()
    {
        QFETCH(QString, typed);
        fx_.sale("001", "001", "TP", 100);
        movlup* w = fx_.open();
        QVERIFY(w);
        QVERIFY(selectAgency(w, "001"));
        QString shown;
        QStringList rows;
        inDeposits(w, [&](movdlp* m) {
            ui::test::queueDialogAction([&](QDialog* d) {
                auto* e = qobject_cast<movdlp_e*>(d);
                if (!e || !activate(e)) return d->reject();
                e->tx_codbco->setFocus();
                QTest::keyClicks(e->tx_codbco, "002");
                e->tx_nummov->setFocus();  // leaving the account box picks its item
                QApplication::processEvents();
                QTest::keyClicks(e->tx_nummov, "dp-1");
                if (!testenv::focusBox(e->tx_monto)) return d->reject();  // the total shown, selected
                testenv::typeText(e->tx_monto, typed);
                shown = e->tx_monto->text();
                e->b_aceptar->click();
                if (e->isVisible()) e->reject();
            });
            m->b_incluir->click();
            rows = rowCells(m->lista, 0);
            m->b_salir->click();
        });
        QCOMPARE(shown, QStringLiteral("1234,50"));
        QCOMPARE(rows.value(4), QStringLiteral("1234.50"));
        QCOMPARE(stored(fx_.server()), QStringLiteral("002|DP|DP-1|123450000000"));
    }

    void aTotalOfZeroOrLessProposesACheque()
    {
        fx_.movement("001", -250);
        movlup* w = fx_.open();
        QVERIFY(w);
        QString type, amount;
        inDeposits(w, [&](movdlp* m) {
            ui::test::queueDialogAction([&](QDialog* d) {
                auto* e = qobject_cast<movdlp_e*>(d);
                type = e->tx_tipmov->currentText();
                amount = e->tx_monto->text();
                e->reject();
            });
            m->b_incluir_Click();
        });
        QCOMPARE(type, QStringLiteral("CH"));
        QCOMPARE(amount, QStringLiteral("-250.00"));
    }

    void savePlan_data()
    {
        QTest::addColumn<QString>("change");    // what the user changes: "" none, "number", "account", "type"
        QTest::addColumn<QString>("script");    // "", "dup" (the new key exists), "gone" (the old key vanished), "lost", "null"
        QTest::addColumn<QString>("after");     // the agency's movements afterwards
        QTest::addColumn<bool>("open");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("calls");         // actmbc executions
        const QString before = QStringLiteral("001|DP|100|1000000000;002|DP|200|500000000");
        QTest::newRow("unchanged key: one update") << "" << "" << "001|DP|100|1234000000;002|DP|200|500000000" << false << "" << 1;
        QTest::newRow("new number: one movement under it")
            << "number" << "" << "001|DP|101|1234000000;002|DP|200|500000000" << false << "" << 2;
        QTest::newRow("new type") << "type" << "" << "001|NC|100|1234000000;002|DP|200|500000000" << false << "" << 2;
        QTest::newRow("the new key exists") << "account" << "dup" << before << true << kExists << 1;
        QTest::newRow("the old key's delete refused: both rolled back") << "number" << "gone"
                                                                       << "002|DP|200|500000000" << true << kIncomplete << 2;
        QTest::newRow("answers without a value: rolled back") << "number" << "null" << before << true << kIncomplete << 2;
        QTest::newRow("a failure inside: nothing changed") << "number" << "lost" << before << false
                                                           << "No hay conexión con el servidor.          " << 1;
    }
    void savePlan()
    {
        QFETCH(QString, change);
        QFETCH(QString, script);
        QFETCH(QString, after);
        QFETCH(bool, open);
        QFETCH(QString, message);
        QFETCH(int, calls);
        fx_.deposit("001", "100", 10, kDay, "DP", "001");
        fx_.deposit("001", "200", 5, kDay, "DP", "002");
        movlup* w = fx_.open();
        QVERIFY(w);
        bool stillOpen = false;
        QString typed;
        inDeposits(w, [&](movdlp* m) {
            ui::test::queueDialogAction([&](QDialog* d) {
                auto* e = qobject_cast<movdlp_e*>(d);
                if (!e || !activate(e)) return d->reject();
                e->tx_monto->setFocus();
                QApplication::processEvents();
                QTest::keyClicks(e->tx_monto, "12.34");
                if (change == "number") {
                    e->tx_nummov->setFocus();
                    QApplication::processEvents();
                    QTest::keyClicks(e->tx_nummov, "101");
                } else if (change == "account") {
                    e->tx_codbco->setFocus();
                    e->tx_codbco->setEditText(QString());
                    QTest::keyClicks(e->tx_codbco, "002");
                    e->tx_nummov->setFocus();
                    QApplication::processEvents();
                    e->tx_nummov->setText(QStringLiteral("200"));
                } else if (change == "type") {
                    e->tx_tipmov->setEditText(QStringLiteral("NC"));
                }
                if (script == "dup") {
                } else if (script == "gone") {
                    exec(fx_.server(), "DELETE FROM bank_movements WHERE nummov = '100'");
                } else if (script == "null") {
                    fx_.server().overrideReturn("actmbc", QVariant());
                } else if (script == "lost") {
                    fx_.server().failNext(1, server::FailMode::AfterServer);
                }
                fx_.server().clearCounters();
                e->b_aceptar->click();
                stillOpen = e->isVisible();
                typed = e->tx_monto->text();
                fx_.server().clearFaults();
                fx_.server().clearReturnOverride("actmbc");
                if (e->isVisible()) e->reject();
            });
            m->b_modificar->click();  // on the first row
        });
        QCOMPARE(stored(fx_.server()), after);
        QCOMPARE(stillOpen, open);
        if (open) QCOMPARE(typed, QStringLiteral("12.34"));
        QCOMPARE(testenv::messageTexts(), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(fx_.server().executions("actmbc"), calls);
    }

    void deleteSendsTheKeyAsDelivered()
    {
        fx_.deposit("001", "7001", 10, kDay, "CH");
        fx_.deposit("001", "7002", 20, kDay, "CH");
        movlup* w = fx_.open();
        QVERIFY(w);
        QString number;
        QStringList after;
        inDeposits(w, [&](movdlp* m) {
            number = m->selectedDeposit().nummov.toString();
            ui::test::queueAnswer(ui::Answer::Cancel);
            m->b_eliminar_Click();
            QCOMPARE(m->rowCount(), 2);
            ui::test::queueAnswer(ui::Answer::Ok);
            m->b_eliminar_Click();
            after = rowTexts(m->lista, movdlp::cNumero);
        });
        QCOMPARE(number, QStringLiteral("7001      "));
        QCOMPARE(after, QStringList{"7002      "});
        QCOMPARE(fx_.server().executions("actmbc"), 1);
        QCOMPARE(stored(fx_.server()), QStringLiteral("001|CH|7002|2000000000"));
    }

    void conceptWidth_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("width");
        QTest::newRow("13 rows") << 13 << 2400 / 15;
        QTest::newRow("14 rows") << 14 << 2140 / 15;
    }
    void conceptWidth()
    {
        QFETCH(int, rows);
        QFETCH(int, width);
        for (int i = 0; i < rows; ++i) fx_.deposit("001", QString::number(1000 + i), 1);
        movlup* w = fx_.open();
        QVERIFY(w);
        int seen = 0;
        inDeposits(w, [&](movdlp* m) { seen = m->lista->columnWidth(movdlp::cConcepto); });
        QCOMPARE(seen, width);
    }

    // "Fecha" keeps its width (narrower above 11 rows, leaving room for the scroll bar) or
    // more when its date needs more; the list and the window grow by that, so every column
    // shows whole and nothing scrolls sideways.
    void historyShowsEveryColumnWhole_data()
    {
        QTest::addColumn<int>("day");
        QTest::addColumn<int>("width");
        QTest::newRow("11 days") << 11 << 1300 / 15;
        QTest::newRow("12 days") << 12 << 1040 / 15;
        QTest::newRow("31 days") << 31 << 1040 / 15;
    }
    void historyShowsEveryColumnWhole()
    {
        QFETCH(int, day);
        QFETCH(int, width);
        core::workDate = QDate(2026, 3, day);
        fx_.movement("001", -1234567.89, core::workDate);  // figures as wide as a month's get
        movlup* w = fx_.open();
        QVERIFY(w);
        int rows = 0, seen = 0, whole = 0, held = 0, columns = 0, room = 0;
        bool sideways = true, inWindow = false;
        QStringList cut, days;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* h = qobject_cast<movhlp*>(d);
            if (!h || !activate(h)) return d->reject();
            rows = h->rowCount();
            seen = h->lista->columnWidth(movhlp::cFecha);
            cut = cutColumns(h->lista);
            days = rowTexts(h->lista, movhlp::cFecha);
            columns = h->lista->header()->length();
            room = h->lista->viewport()->width();
            sideways = h->lista->horizontalScrollBar()->isVisible();
            inWindow = h->rect().contains(h->lista->geometry());
            whole = wholeRowsShown(h->lista);
            held = rowsHeld(h->lista);
            testenv::grabTo(h, QStringLiteral("movhlp_%1").arg(day));
            h->reject();
        });
        w->b_histor_Click();
        QCOMPARE(rows, day);
        QVERIFY2(seen >= width, qPrintable(QStringLiteral("%1 < %2").arg(seen).arg(width)));
        QCOMPARE(cut, QStringList());
        QVERIFY2(columns <= room, qPrintable(QStringLiteral("%1 > %2").arg(columns).arg(room)));
        QVERIFY(!sideways);
        QVERIFY(inWindow);
        QCOMPARE(whole, std::min(day, held));  // no row hidden under a scroll bar
        QCOMPARE(days.size(), day);
        for (const QString& text : days)
            QVERIFY2(QDate::fromString(text, QStringLiteral("dd-MM-yyyy")).isValid(), qPrintable(text));
    }

    void historyOpensItsDays()
    {
        fx_.movement("001", 10, kDay.addDays(-3));
        fx_.movement("001", 1);
        movlup* w = fx_.open();
        QVERIFY(w);
        QStringList days, firstDay, movFech;
        QString accountDate;
        int selectedAfter = 0, loads = 0;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* h = qobject_cast<movhlp*>(d);
            if (!h || !activate(h)) return d->reject();
            days = rowTexts(h->lista, movhlp::cFecha);
            firstDay = rowCells(h->lista, 0);
            testenv::grabTo(h, QStringLiteral("movhlp"));
            // Movimientos on the 7th: a movement saved there lands on that day.
            clickRow(h->lista, 6);
            loads = fx_.server().executions("dsphlv");
            ui::test::queueDialogAction([&](QDialog* d2) {
                auto* m = qobject_cast<reconciliation::movmlp*>(d2);
                if (!m) return d2->reject();
                movFech << m->tx_fech->text() << m->tx_vend->text();
                ui::test::queueDialogAction([&](QDialog* d3) {
                    auto* e = qobject_cast<reconciliation::movmlp_e*>(d3);
                    if (!e || !activate(e)) return d3->reject();
                    e->tx_monto->setFocus();
                    QApplication::processEvents();
                    QTest::keyClicks(e->tx_monto, "5");
                    e->b_aceptar->click();
                    if (e->isVisible()) e->reject();
                });
                m->b_incluir_Click();
                m->b_salir_Click();
            });
            h->b_movim->click();
            loads = fx_.server().executions("dsphlv") - loads;
            selectedAfter = h->selectedPosition();
            // Cuenta shows the 10th's account and reads nothing again.
            clickRow(h->lista, 9);
            ui::test::queueDialogAction([&](QDialog* d2) {
                auto* c = qobject_cast<reconciliation::movclp*>(d2);
                if (c) accountDate = c->tx_vend->text();
                d2->reject();
            });
            h->b_cuenta_Click();
            h->b_salir_Click();
        });
        const int refreshes = fx_.server().executions("dspluv");
        w->b_histor_Click();
        QCOMPARE(days.size(), 10);
        QCOMPARE(days.first(), QStringLiteral("01-03-2026"));
        QCOMPARE(days.last(), QStringLiteral("10-03-2026"));
        QCOMPARE(firstDay, (QStringList{"01-03-2026", "0", "0", "0", "0", "0"}));
        QCOMPARE(movFech, (QStringList{"07-03-2026", "001 - LA FORTUNA          "}));
        QCOMPARE(scalar(fx_.server(), "SELECT fecha FROM account_movements WHERE monto = ?", {units(5)}).toString(),
                 QStringLiteral("2026-03-07"));
        QCOMPARE(loads, 1);
        QCOMPARE(selectedAfter, 7);
        QCOMPARE(accountDate, QStringLiteral("001 - LA FORTUNA          "));
        QCOMPARE(reconciliation::reconciliationDate, QDate(2026, 3, 10));
        QCOMPARE(fx_.server().executions("dspluv"), refreshes + 1);  // the list refreshed its row
        QCOMPARE(w->lista->currentItem()->text(movlup::cDeuda), QStringLiteral("15.00"));
    }
};

QTEST_MAIN(TestMovdlp)
#include "tst_movdlp.moc"
