// The agency's lottery parameter list and its editor, opened from the agency tree's
// "Agencia" and the limits window's "Loterías" against the stand-in: the cells as loaded,
// the editor's boxes and what they write into the selected rows, and the save on "Salir".
#include "core/look.h"
#include "termsfixture.h"

#include <QRegularExpression>
#include <QStyle>

using namespace termstest;
using terms::ParamRow;
using terms::parven;
using terms::parven_e;

namespace {

const QString kLost = QStringLiteral("No hay conexión con el servidor.          ");
const QString kNoRows = QStringLiteral("No hay registros para modificar.          ");

QStringList cells(QTreeWidgetItem* item)
{
    QStringList out;
    for (int c = 0; c < item->columnCount(); ++c) out << item->text(c);
    return out;
}

void clickCheck(QTreeWidget* list, const QString& code)
{
    QTreeWidgetItem* item = rowItem(list, code);
    QVERIFY2(item, qPrintable(code));
    const QRect r = list->visualItemRect(item);
    const int indicator = list->style()->pixelMetric(QStyle::PM_IndicatorWidth) / 2 + 4;
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(r.left() + indicator, r.center().y()));
}

// Runs `inside` on the editor that "Modificar" opens.
bool withEditor(parven* list, const std::function<void(parven_e*)>& inside)
{
    return withDialog<parven_e>(list->b_modificar, inside);
}

ParamRow row(const QStringList& cells, const QVariantList& raw, bool ticked)
{
    ParamRow r;
    r.code = QStringLiteral("001");
    r.cells = cells;
    r.raw = raw;
    r.loaded = QStringList(cells.size(), QStringLiteral("<loaded>"));  // every cell counts as edited
    r.ticked = ticked;
    return r;
}

QStringList empties(int n = 15) { return QStringList(n, QString()); }

} // namespace

class TestParven : public QObject {
    Q_OBJECT
    TermsFixture fx_;

private slots:
    void init() { fx_.start(); }
    void cleanup() { fx_.stop(); }

    // ---- the list

    void showsTheAgencysRows()
    {
        gappedParams(fx_.server(), "B01", "001");  // Null values and lotteries without a row
        QVERIFY(fx_.openTree("001"));
        QMap<QString, QStringList> shown;
        QMap<QString, bool> ticked;
        QStringList headers;
        int nameWidth = 0;
        QString agency;
        bool flags = true;
        QVERIFY(fx_.withAgencyParams([&](parven* w) {
            testenv::grabTo(w, "parven");
            agency = w->tx_vend->text();
            for (int c = 0; c < w->lista->columnCount(); ++c) headers << w->lista->headerItem()->text(c);
            for (int r = 0; r < w->lista->topLevelItemCount(); ++r) {
                QTreeWidgetItem* item = w->lista->topLevelItem(r);
                shown[item->text(0)] = cells(item);
                ticked[item->text(0)] = item->checkState(0) == Qt::Checked;
            }
            nameWidth = w->lista->columnWidth(1);
            flags = w->paramsEdited || w->checksChanged;
        }));
        QCOMPARE(agency, QStringLiteral("001 - LA FORTUNA"));
        QCOMPARE(headers.size(), 17);
        QCOMPARE(headers.last(), QStringLiteral("Forma de Pago"));
        QCOMPARE(shown.size(), 17);
        QCOMPARE(nameWidth, core::px(1950));
        QCOMPARE(shown["001"], (QStringList{"001", "ORIENTE 1 PM", "12.5", "10", "12.5", "10", "500", "1000", "250", "400",
                                            "600", "100", "70", "7", "30000", "5000", "ARRIBA Y ABAJO"}));
        QCOMPARE(shown["002"].mid(6, 1), QStringList{"2.5"});
        QCOMPARE(shown["002"].last(), QStringLiteral("PUNTA PERMUTA"));
        QCOMPARE(shown["003"].last(), QStringLiteral("COLA PERMUTA"));
        QCOMPARE(shown["004"].last(), QStringLiteral("ARRIBA Y ABAJO"));
        QCOMPARE(shown["005"].last(), QStringLiteral("ARRIBA Y ABAJO"));
        QCOMPARE(shown["010"], (QStringList{"010", "ZODIACAL TARDE", "", "10", "", "10", "500", "", "250", "400", "600", "",
                                            "70", "7", "", "5000", ""}));
        QCOMPARE(shown["011"].mid(2), empties(15));
        QVERIFY(ticked["001"] && ticked["003"] && ticked["005"]);
        QVERIFY(!ticked["004"] && !ticked["010"] && !ticked["011"]);
        QVERIFY(!flags);  // the load's own ticks change nothing
    }

    // Quota cells write their fraction with "." whatever the user's locale.
    void quotaCellsUseAPoint_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shown");
        QTest::newRow("12.5 units") << QVariant(qint64(1250000000)) << "12.5";
        QTest::newRow("1500 units") << QVariant(qint64(150000000000)) << "1500";
        QTest::newRow("Null") << QVariant() << "";
    }
    void quotaCellsUseAPoint()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        const QString text = terms::quotaText(stored);
        QLocale::setDefault(before);
        QCOMPARE(text, shown);
    }

    void nameColumnNarrowsAbove15Rows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("width");
        QTest::newRow("16 rows") << 16 << 1950;
        QTest::newRow("15 rows") << 15 << 2200;
        QTest::newRow("no rows") << 0 << 2200;
    }
    void nameColumnNarrowsAbove15Rows()
    {
        QFETCH(int, rows);
        QFETCH(int, width);
        exec(fx_.server(), "DELETE FROM group_lotteries WHERE grp = 'B01' AND codlot NOT IN "
                           "(SELECT codlot FROM group_lotteries WHERE grp = 'B01' ORDER BY codlot LIMIT ?)",
             {rows});
        QVERIFY(fx_.openTree("001"));
        int shownRows = -1, shownWidth = 0;
        QVERIFY(fx_.withAgencyParams([&](parven* w) {
            shownRows = w->lista->topLevelItemCount();
            shownWidth = w->lista->columnWidth(1);
            if (rows == 0) {
                pressKey(w->lista, Qt::Key_Return);
                QTest::mouseDClick(w->lista->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
            }
        }));
        QCOMPARE(shownRows, rows);
        QCOMPARE(shownWidth, core::px(width));
        if (rows == 0) QCOMPARE(testenv::messageTexts(), (QStringList{kNoRows, kNoRows}));
    }

    void leavingUnchangedMakesNoCall()
    {
        QVERIFY(fx_.openTree("001"));
        QVERIFY(fx_.withAgencyParams([&](parven* w) {
            pressKey(w->lista, Qt::Key_Escape);
            QVERIFY(!w->isVisible());
        }));
        QCOMPARE(fx_.server().executions("dsppve"), 1);
        QCOMPARE(fx_.server().executions("actpve"), 0);
    }

    void userTickIsSavedOnLeaving()
    {
        QVERIFY(fx_.openTree("001"));
        bool flagged = false;
        QVERIFY(fx_.withAgencyParams([&](parven* w) {
            clickCheck(w->lista, "004");
            flagged = w->checksChanged;
            QTest::mouseClick(w->b_salir, Qt::LeftButton);
        }));
        QVERIFY(flagged);
        QCOMPARE(scalar(fx_.server(), "SELECT stasrt FROM agency_lottery_params WHERE grp = 'B01' AND codven = '001' AND codlot = '004'")
                     .toInt(),
                 0);
    }

    // The header of the check column has no action here: a click on it ticks nothing, and
    // leaving afterwards saves nothing.
    void headerClickTicksNothing()
    {
        const QStringList before = agencyParams(fx_.server(), "B01", "001");
        QVERIFY(fx_.openTree("001"));
        QList<bool> loaded, afterClicks;
        bool flagged = true;
        QVERIFY(fx_.withAgencyParams([&](parven* w) {
            for (int r = 0; r < w->lista->topLevelItemCount(); ++r) loaded << core::CheckColumn::isChecked(w->lista->topLevelItem(r));
            clickHeader(w->lista, 0);
            clickHeader(w->lista, 0);
            clickHeader(w->lista, 0);
            for (int r = 0; r < w->lista->topLevelItemCount(); ++r)
                afterClicks << core::CheckColumn::isChecked(w->lista->topLevelItem(r));
            flagged = w->checksChanged || w->paramsEdited;
            QTest::mouseClick(w->b_salir, Qt::LeftButton);
        }));
        QCOMPARE(afterClicks, loaded);
        QVERIFY(loaded.contains(false));
        QVERIFY(!flagged);
        QCOMPARE(fx_.server().executions("actpve"), 0);
        QCOMPARE(agencyParams(fx_.server(), "B01", "001"), before);
    }

    void closeBoxDiscards()
    {
        const QStringList before = agencyParams(fx_.server(), "B01", "001");
        QVERIFY(fx_.openTree("001"));
        QVERIFY(fx_.withAgencyParams([&](parven* w) {
            clickCheck(w->lista, "001");
            QVERIFY(w->checksChanged);
            w->close();
        }));
        QCOMPARE(fx_.server().executions("actpve"), 0);
        QCOMPARE(agencyParams(fx_.server(), "B01", "001"), before);
    }

    void lostLoadCanOnlyBeLeft()
    {
        QVERIFY(fx_.openTree("001"));
        QVERIFY(fx_.withLimits([&](terms::ctaage* limits) {
            ui::test::clearMessages();
            fx_.server().failNext(2, server::FailMode::BeforeServer);
            ui::test::queueDialogAction([&](QDialog* d) {
                auto* w = qobject_cast<parven*>(d);
                if (!w) return d->reject();
                auto closeAnyway = qScopeGuard([w] { if (w->isVisible()) w->reject(); });
                QCOMPARE(w->lista->topLevelItemCount(), 0);
                QVERIFY(!w->b_modificar->isEnabled());
                pressKey(w->lista, Qt::Key_Return);
                pressKey(w->lista, Qt::Key_Escape);
                QVERIFY(!w->isVisible());
            });
            QTest::mouseClick(limits->b_param, Qt::LeftButton);
            limits->reject();
        }));
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        EXPECT_ONE_MESSAGE(kLost, ui::Icon::Critical);
        QCOMPARE(fx_.server().executions("actpve"), 0);
    }

    // ---- the editor

    void editorOpening_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QStringList>("selected");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("focus");
        QTest::newRow("global, current row only") << 1 << QStringList{} << "003 - ORIENTE 7 PM" << "tx_comt";
        QTest::newRow("global, one selected") << 1 << QStringList{"003"} << "<1 seleccionados>" << "tx_comt";
        QTest::newRow("individual, three selected") << 2 << QStringList{"001", "002", "003"} << "<3 seleccionados>"
                                                   << "tx_cupt";
    }
    void editorOpening()
    {
        QFETCH(int, kind);
        QFETCH(QStringList, selected);
        QFETCH(QString, caption);
        QFETCH(QString, focus);
        exec(fx_.server(), "UPDATE agencies SET tipcta = ? WHERE grp = 'B01' AND codven = 'B01'", {kind});
        QVERIFY(fx_.openTree("001"));
        QString shownCaption, title, focused, commission, quota, mode;
        QList<bool> enabled;
        QVERIFY(fx_.withAgencyParams([&](parven* w) {
            for (const QString& code : selected) clickRow(w->lista, code, Qt::ControlModifier);
            if (selected.isEmpty()) {
                w->lista->setCurrentItem(rowItem(w->lista, "003"), 0, QItemSelectionModel::NoUpdate);
                w->lista->clearSelection();
            }
            QVERIFY(withEditor(w, [&](parven_e* e) {
                if (selected.size() == 3) testenv::grabTo(e, "parven_e");
                shownCaption = e->tx_loteria->text();
                title = e->windowTitle();
                focused = e->focusWidget() ? e->focusWidget()->objectName() : QString();
                commission = e->tx_comt->text();
                quota = e->tx_cupt->text();
                mode = e->tx_pago->currentText();
                enabled = {e->tx_comt->isEnabled(), e->tx_cupt->isEnabled(), e->tx_prtr->isEnabled(), e->tx_pago->isEnabled()};
            }));
        }));
        QCOMPARE(title, QStringLiteral("Parámetros Loterías - Modificar"));
        QCOMPARE(shownCaption, caption);
        QCOMPARE(focused, focus);
        // The boxes show the current row: the last one clicked, or 003.
        QCOMPARE(commission, QStringLiteral("13.75"));
        QCOMPARE(quota, QStringLiteral("750"));
        QCOMPARE(mode, QStringLiteral("COLA PERMUTA"));
        const bool global = kind == 1;
        QCOMPARE(enabled, (QList<bool>{global, true, global, global}));
    }

    void editedQuotaReachesTheSelectedRows()
    {
        QVERIFY(fx_.openTree("001"));
        const QStringList before = agencyParams(fx_.server(), "B01", "001");
        QStringList selectedAfter;
        QVERIFY(fx_.withAgencyParams([&](parven* w) {
            clickRow(w->lista, "001");
            clickRow(w->lista, "003", Qt::ControlModifier);
            // The current row moves to an unselected row.
            w->lista->setCurrentItem(rowItem(w->lista, "002"), 0, QItemSelectionModel::NoUpdate);
            QVERIFY(withEditor(w, [&](parven_e* e) {
                QCOMPARE(e->tx_cupt->text(), QStringLiteral("2.5"));
                retype(e->tx_cupr, QStringLiteral("1500"));
                QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
            }));
            for (QTreeWidgetItem* item : w->lista->selectedItems()) selectedAfter << item->text(0);
            QVERIFY(w->paramsEdited);
            QTest::mouseClick(w->b_salir, Qt::LeftButton);
        }));
        QCOMPARE(selectedAfter, (QStringList{"001", "003"}));
        QStringList reloaded001, reloaded002, reloaded003;
        QVERIFY(fx_.withAgencyParams([&](parven* w) {
            reloaded001 = cells(rowItem(w->lista, "001"));
            reloaded002 = cells(rowItem(w->lista, "002"));
            reloaded003 = cells(rowItem(w->lista, "003"));
        }));
        // Both selected rows take every enabled box of the current row, 002.
        QCOMPARE(reloaded001.mid(2), (QStringList{"12", "10", "12", "10", "2.5", "1500", "250", "400", "600", "100", "70", "7",
                                                  "30000", "5000", "PUNTA PERMUTA"}));
        QCOMPARE(reloaded003.mid(2), reloaded001.mid(2));
        QCOMPARE(reloaded002.mid(2), (QStringList{"12", "10", "12", "10", "2.5", "800", "250", "400", "600", "100", "70", "7",
                                                  "30000", "5000", "PUNTA PERMUTA"}));
        // Rows that were neither selected nor edited are stored as they were.
        const QStringList after = agencyParams(fx_.server(), "B01", "001");
        QCOMPARE(after.filter(QRegularExpression("^B01\\|001\\|0(04|05|20|40)\\|")),
                 before.filter(QRegularExpression("^B01\\|001\\|0(04|05|20|40)\\|")));
    }

    void individualAccountMovesOnlyQuotas()
    {
        exec(fx_.server(), "UPDATE agencies SET tipcta = 2 WHERE grp = 'B01' AND codven = 'B01'");
        QVERIFY(fx_.openTree("001"));
        QVERIFY(fx_.withAgencyParams([&](parven* w) {
            clickRow(w->lista, "001");
            clickRow(w->lista, "003", Qt::ControlModifier);
            clickRow(w->lista, "002", Qt::ControlModifier);
            QVERIFY(withEditor(w, [&](parven_e* e) {
                retype(e->tx_cupt, QStringLiteral("900"));
                QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
            }));
            QCOMPARE(rowItem(w->lista, "001")->text(2), QStringLiteral("12.5"));
            QTest::mouseClick(w->b_salir, Qt::LeftButton);
        }));
        const QStringList after = agencyParams(fx_.server(), "B01", "001");
        // Every quota box is written, with the current row's (002) values where untouched.
        QVERIFY(after[0].startsWith("B01|001|001|12.5|10|12.5|10|90000000000|80000000000|25000000000|40000000000|"));
        QVERIFY(after[0].endsWith("|600|100|70|7|30000|5000|1|0"));
        QVERIFY(after[2].startsWith("B01|001|003|13.75|11.25|13|11|90000000000|"));
        QVERIFY(after[2].endsWith("|550|90|65|6|28000|4500| 7 |0"));
    }

    void payModeBox_data()
    {
        QTest::addColumn<QString>("typed");   // "<pick>" chooses "PUNTA PERMUTA" from the list
        QTest::addColumn<QString>("kept");
        QTest::newRow("chosen") << "<pick>" << "PUNTA PERMUTA";
        QTest::newRow("typed whole") << "seco" << "SECO";
        QTest::newRow("typed in part") << "sec" << "";
        QTest::newRow("empty") << "" << "";
    }
    void payModeBox()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QVERIFY(fx_.openTree("001"));
        QString cell;
        QVERIFY(fx_.withAgencyParams([&](parven* w) {
            clickRow(w->lista, "001");
            QVERIFY(withEditor(w, [&](parven_e* e) {
                focusBox(e->tx_pago);
                e->tx_pago->lineEdit()->selectAll();
                if (typed == "<pick>") {
                    e->tx_pago->setCurrentIndex(e->tx_pago->findText("PUNTA PERMUTA"));
                } else if (typed.isEmpty()) {
                    QTest::keyClick(e->tx_pago, Qt::Key_Backspace);
                } else {
                    typeText(e->tx_pago, typed);
                }
                focusBox(e->tx_cupt);
                QCOMPARE(e->tx_pago->currentText(), kept);
                QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
            }));
            cell = rowItem(w->lista, "001")->text(16);
        }));
        QCOMPARE(cell, kept);
    }

    void numberBoxes()
    {
        exec(fx_.server(), "UPDATE agency_lottery_params SET comtpl = 12.25 WHERE grp = 'B01' AND codven = '001' AND codlot = '001'");
        QVERIFY(fx_.openTree("001"));
        QVERIFY(fx_.withAgencyParams([&](parven* w) {
            clickRow(w->lista, "001");
            QVERIFY(withEditor(w, [&](parven_e* e) {
                QCOMPARE(e->tx_comt->text(), QStringLiteral("12.25"));  // longer than four typed characters
                focusBox(e->tx_comt);
                QCOMPARE(e->tx_comt->selectedText(), QStringLiteral("12.25"));
                typeText(e->tx_comt, QStringLiteral("1a.5-"));
                QCOMPARE(e->tx_comt->text(), QStringLiteral("15"));
                typeText(e->tx_comt, QStringLiteral("999"));
                QCOMPARE(e->tx_comt->text(), QStringLiteral("1599"));
                focusBox(e->tx_prtr);
                typeText(e->tx_prtr, QStringLiteral("1234"));
                QCOMPARE(e->tx_prtr->text(), QStringLiteral("123"));
                QTest::mouseClick(e->b_cancelar, Qt::LeftButton);
            }));
            QCOMPARE(rowItem(w->lista, "001")->text(2), QStringLiteral("12.25"));
            QVERIFY(!w->paramsEdited);
        }));
    }

    void escapeClosesOnlyTheEditor()
    {
        QVERIFY(fx_.openTree("001"));
        bool listOpen = false, editorClosed = false;
        QVERIFY(fx_.withAgencyParams([&](parven* w) {
            clickRow(w->lista, "001");
            QVERIFY(withEditor(w, [&](parven_e* e) {
                retype(e->tx_cupt, QStringLiteral("1"));
                pressKey(e->tx_cupt, Qt::Key_Escape);
                editorClosed = !e->isVisible();
            }));
            listOpen = w->isVisible();
            QCOMPARE(rowItem(w->lista, "001")->text(6), QStringLiteral("500"));
            QVERIFY(!w->paramsEdited);
        }));
        QVERIFY(editorClosed);
        QVERIFY(listOpen);
        QVERIFY(fx_.tree->isVisible());
        QCOMPARE(fx_.server().executions("actpve"), 0);
    }

    // ---- the save

    void rowCalls_data()
    {
        QTest::addColumn<QStringList>("cellTexts");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<bool>("sent");
        QTest::addColumn<QString>("call");  // commissions|quotas|prizes|mode|status
        auto with = [](int cell, const QString& text) {
            QStringList c = empties();
            c[cell] = text;
            return c;
        };
        QTest::newRow("commission 12.5") << with(0, "12.5") << true << true << "12.5,0,0,0|0,0,0,0|0,0,0,0,0,0|1|0";
        QTest::newRow("commission 12,5") << with(0, "12,5") << true << true << "12,0,0,0|0,0,0,0|0,0,0,0,0,0|1|0";
        QTest::newRow("commission letters") << with(1, "abc") << true << true << "0,0,0,0|0,0,0,0|0,0,0,0,0,0|1|0";
        QTest::newRow("quota 1500") << with(4, "1500") << true << true
                                    << "0,0,0,0|150000000000,0,0,0|0,0,0,0,0,0|1|0";
        QTest::newRow("quota with three decimals") << with(5, "1.235") << true << true
                                                   << "0,0,0,0|0,123000000,0,0|0,0,0,0,0,0|1|0";
        QTest::newRow("ticked, empty") << empties() << true << false << "";
        QTest::newRow("unticked, empty") << empties() << false << true << "0,0,0,0|0,0,0,0|0,0,0,0,0,0|1|1";
        QTest::newRow("ticked, one 0") << with(10, "0") << true << true << "0,0,0,0|0,0,0,0|0,0,0,0,0,0|1|0";
        QTest::newRow("second prize only") << with(9, "90") << true << true << "0,0,0,0|0,0,0,0|0,90,0,0,0,0|1|0";
        QTest::newRow("mode") << with(14, "LINEAL") << true << true << "0,0,0,0|0,0,0,0|0,0,0,0,0,0|6|0";
        QTest::newRow("mode not exact") << with(14, "lineal") << true << true << "0,0,0,0|0,0,0,0|0,0,0,0,0,0|1|0";
    }
    void rowCalls()
    {
        QFETCH(QStringList, cellTexts);
        QFETCH(bool, ticked);
        QFETCH(bool, sent);
        QFETCH(QString, call);
        const ParamRow r = row(cellTexts, QVariantList(15), ticked);
        QCOMPARE(terms::rowToBeSent(r), sent);
        if (!sent) return;
        const terms::ParamRowCall c = terms::paramRowCall(r);
        QStringList com, quo, pri;
        for (double v : c.commissions) com << QString::number(v);
        for (qint64 v : c.quotas) quo << QString::number(v);
        for (qint64 v : c.prizes) pri << QString::number(v);
        QCOMPARE(QStringList({com.join(','), quo.join(','), pri.join(','), c.payMode, QString::number(c.status)}).join('|'), call);
        QCOMPARE(c.code, QStringLiteral("001"));
    }

    void untouchedCellsSaveWhatWasStored()
    {
        // A quota of 1.235 units and a mode code the list cannot show survive a save; so do
        // Null values and lotteries without a row, saved as the list shows them.
        gappedParams(fx_.server(), "B01", "001");
        exec(fx_.server(), "UPDATE agency_lottery_params SET cuptpl = 123500000 WHERE grp = 'B01' AND codven = '001' AND codlot = '001'");
        QVERIFY(fx_.openTree("001"));
        const QStringList before = agencyParams(fx_.server(), "B01", "001");
        QVERIFY(fx_.withAgencyParams([&](parven* w) {
            clickRow(w->lista, "001");
            QVERIFY(withEditor(w, [&](parven_e* e) { QTest::mouseClick(e->b_aceptar, Qt::LeftButton); }));
            QTest::mouseClick(w->b_salir, Qt::LeftButton);
        }));
        // The clearing call, then every row: those without stored values are off, and an
        // off row is always sent.
        QCOMPARE(fx_.server().executions("actpve"), 1 + 17);
        QStringList after = agencyParams(fx_.server(), "B01", "001");
        QCOMPARE(after.size(), 17);
        QVERIFY(after.contains("B01|001|011|0|0|0|0|0|0|0|0|0|0|0|0|0|0|1|1"));
        after = after.filter(QRegularExpression("^B01\\|001\\|0(0[1-5]|10|20|40)\\|"));
        QCOMPARE(after.size(), before.size());
        // Null cells are stored as 0 and a Null mode as "1"; every other value as it was.
        QStringList expected = before;
        // A mode code stored with blanks around it goes out as its one character.
        for (QString& line : expected) {
            if (line.startsWith("B01|001|010|")) line = "B01|001|010|0|10|0|10|50000000000|0|25000000000|40000000000|600|0|70|7|0|5000|1|1";
            line.replace("| 7 |", "|7|");
        }
        QCOMPARE(after, expected);
    }

    void failedSaveKeepsStoredRowsAndEdits()
    {
        QVERIFY(fx_.openTree("001"));
        const QStringList before = agencyParams(fx_.server(), "B01", "001");
        exec(fx_.server(), "CREATE TRIGGER refuse_third BEFORE INSERT ON agency_lottery_params WHEN NEW.codlot = '003' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        QVERIFY(fx_.withAgencyParams([&](parven* w) {
            clickRow(w->lista, "002");
            QVERIFY(withEditor(w, [&](parven_e* e) {
                retype(e->tx_cupt, QStringLiteral("321"));
                QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
            }));
            ui::test::clearMessages();
            QTest::mouseClick(w->b_salir, Qt::LeftButton);
            QVERIFY(w->isVisible());
            EXPECT_ONE_MESSAGE(kLost, ui::Icon::Critical);
            QCOMPARE(agencyParams(fx_.server(), "B01", "001"), before);
            QCOMPARE(rowItem(w->lista, "002")->text(6), QStringLiteral("321"));
            QVERIFY(w->paramsEdited);
            QVERIFY(!w->b_modificar->isEnabled());
            // The server answers again: "Salir" stores the edits.
            exec(fx_.server(), "DROP TRIGGER refuse_third");
            QTest::mouseClick(w->b_salir, Qt::LeftButton);
            QVERIFY(!w->isVisible());
        }));
        QCOMPARE(scalar(fx_.server(), "SELECT cuptpl FROM agency_lottery_params WHERE grp = 'B01' AND codven = '001' AND codlot = '002'")
                     .toLongLong(),
                 qint64(32100000000));
    }
};

QTEST_MAIN(TestParven)
#include "tst_parven.moc"
