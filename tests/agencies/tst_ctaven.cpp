// The agency tree window "Agencias" against the stand-in's demo register: loading, the
// detail boxes, the actions, the type-ahead search, the popup and the lost connection.
#include "treefixture.h"
#include "core/amounts.h"
#include "core/listwindow.h"
#include "core/look.h"
#include "core/mainwindow.h"
#include "core/report.h"
#include "platform/printing.h"
#include "core/windows.h"
#include "support/testenv.h"

#include <QAction>
#include <QDialog>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

using agencies::ctaven;

using namespace agencytest;

namespace {
const QString kNoConnection = QStringLiteral("No hay conexión con el servidor.          ");
} // namespace

class TestCtaven : public QObject {
    Q_OBJECT

    Fixture fx_;
    std::unique_ptr<testenv::Env>& env_ = fx_.env;
    std::unique_ptr<core::MainWindow>& main_ = fx_.main;
    QString opened_;  // what the stand-ins of the later windows saw

    ctaven* open(const QString& group = QString::fromLatin1(server::demo::kGroupCode),
                 const QString& name = QString::fromLatin1(server::demo::kGroupName))
    {
        return fx_.open(group, name);
    }
    void click(ctaven* w, const QString& code, Qt::MouseButton button = Qt::LeftButton)
    {
        QVERIFY2(agencytest::click(w, code, button), qPrintable(code));
    }

private slots:
    void initTestCase()
    {
        // The group account and agency limit windows come with a later subsystem; these
        // stand-ins record what they would read.
        core::registerMenuHandler(QStringLiteral("ctaplx"), [this] { opened_ = "plexa"; });
        core::registerMenuHandler(QStringLiteral("ctaage"), [this] {
            opened_ = "agencia " + core::existing<ctaven>()->selectedNodeText().trimmed().left(3);
        });
    }
    void init()
    {
        opened_.clear();
        fx_.start();
    }
    void cleanup() { fx_.stop(); }

    void treeShowsGroupFirstAndAgenciesWithStatusColours()
    {
        ctaven* w = open();
        QVERIFY(w);
        QCOMPARE(w->tlista->topLevelItemCount(), 1);
        QTreeWidgetItem* root = w->tlista->topLevelItem(0);
        QCOMPARE(root->text(0), QStringLiteral("B01 - BANCA DEMO"));
        QVERIFY(root->isExpanded());
        QCOMPARE(core::rowOf(root), 1);
        QStringList children;
        for (int i = 0; i < root->childCount(); ++i) {
            children << root->child(i)->text(0).left(3);
            QCOMPARE(core::rowOf(root->child(i)), i + 2);
        }
        QCOMPARE(children, testenv::agencyCodes(env_->server()));
        QCOMPARE(w->rowCount(), int(children.size()) + 1);
        QCOMPARE(node(w, "002")->text(0), QStringLiteral("002 - EL TREBOL"));
        QCOMPARE(node(w, "001")->foreground(0).color(), QColor(0, 0, 0));
        QCOMPARE(node(w, "003")->foreground(0).color(), QColor(128, 128, 128));
        QCOMPARE(node(w, "004")->foreground(0).color(), QColor(192, 64, 0));
        QCOMPARE(node(w, "005")->foreground(0).style(), Qt::NoBrush);  // status 3: no colour
        // After the reload the group's node is the selected one and the boxes show it.
        QCOMPARE(w->tlista->currentItem(), root);
        QCOMPARE(w->selectedRow(), 1);
        QCOMPARE(w->tx_plxx->text(), QStringLiteral("B01 - BANCA DEMO"));
        QVERIFY(w->b_plexa->isEnabled());
        QVERIFY(core::mainPopupItem(QStringLiteral("ven_plexa"))->isEnabled());
        QCOMPARE(core::groupAccountKind, 1);
        QVERIFY(w->b_incluir->isEnabled() && w->b_eliminar->isEnabled());
        // Only the session's group: the other group's agency 050 is not listed.
        QVERIFY(!node(w, "050"));
    }

    void selectingANodeFillsTheBoxes_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<double>("jugada");
        QTest::addColumn<QStringList>("expected");  // dire tele stat comt comr comz comy cupt cupr cupz cupy
                                                    // pret prtx prer prrx prtz prrz tcre lcre bcox ctax pago plxx
        const double mod = 100000000.0;
        QTest::newRow("active, credit, two decimals")
            << "001" << mod
            << QStringList{"CALLE 1 LOCAL 3", "0212-5551001", "ACTIVO", "12.5", "10", "12.5", "10", "500", "1000", "250",
                           "400", "600", "100", "70", "7", "30000", "5000", "POSTPAGO", "1500000", "BANCO UNO",
                           "0102-0000-11-0000000001", "ARRIBA Y ABAJO", "B01 - BANCA DEMO"};
        QTest::newRow("credit, grouped mode")
            << "001" << mod * 1000000
            << QStringList{"CALLE 1 LOCAL 3", "0212-5551001", "ACTIVO", "12.5", "10", "12.5", "10", "500", "1000", "250",
                           "400", "600", "100", "70", "7", "30000", "5000", "POSTPAGO", "1.500.000", "BANCO UNO",
                           "0102-0000-11-0000000001", "ARRIBA Y ABAJO", "B01 - BANCA DEMO"};
        QTest::newRow("prepaid, quota with decimals")
            << "002" << mod
            << QStringList{"CALLE 2 LOCAL 1", "0212-5551002", "ACTIVO", "12.25", "10.5", "12", "10", "12.5", "800", "250",
                           "400", "600", "100", "70", "7", "30000", "5000", "PREPAGO", "", "BANCO DOS",
                           "0134-0000-22-0000000002", "PUNTA Y COLA", "B01 - BANCA DEMO"};
        QTest::newRow("inactive, limit 0")
            << "003" << mod
            << QStringList{"AV. BOLIVAR 12", "0212-5551003", "INACTIVO", "10", "8", "10", "8", "300", "600", "150", "300",
                           "550", "90", "65", "6", "28000", "4500", "POSTPAGO", "0", "", "", "SECO", "B01 - BANCA DEMO"};
        QTest::newRow("status 3")
            << "005" << mod
            << QStringList{"CALLE REAL 7", "0212-5551005", "", "12", "10", "12", "10", "500", "1000", "250", "400", "600",
                           "100", "70", "7", "30000", "5000", "PREPAGO", "", "", "", "PUNTA PERMUTA", "B01 - BANCA DEMO"};
        QTest::newRow("the group's own row")
            << "B01" << mod
            << QStringList{"AV. PRINCIPAL 100, CENTRO", "0212-5550100", "ACTIVO", "14.5", "12", "14.5", "12", "1000",
                           "2000", "500", "800", "600", "100", "70", "7", "30000", "5000", "POSTPAGO", "5000000",
                           "BANCO UNO", "0102-0000-11-1234567890", "ARRIBA Y ABAJO", "B01 - BANCA DEMO"};
    }
    void selectingANodeFillsTheBoxes()
    {
        QFETCH(QString, code);
        QFETCH(double, jugada);
        QFETCH(QStringList, expected);
        core::JUGADA_SYS = jugada;
        ctaven* w = open();
        QVERIFY(w);
        w->tx_busc->setText(QStringLiteral("A"));  // a click empties the search box
        ui::test::clearMessages();
        click(w, code == "B01" ? "001" : "B01");
        click(w, code);
        QCOMPARE(selectedCode(w), code);
        QCOMPARE(w->tx_busc->text(), QString());
        const QList<QLineEdit*> boxes = {w->tx_dire, w->tx_tele, w->tx_stat, w->tx_comt, w->tx_comr, w->tx_comz,
                                         w->tx_comy, w->tx_cupt, w->tx_cupr, w->tx_cupz, w->tx_cupy, w->tx_pret,
                                         w->tx_prtx, w->tx_prer, w->tx_prrx, w->tx_prtz, w->tx_prrz, w->tx_tcre,
                                         w->tx_lcre, w->tx_bcox, w->tx_ctax, w->tx_pago, w->tx_plxx};
        QCOMPARE(boxes.size(), expected.size());
        for (int i = 0; i < boxes.size(); ++i) {
            const QString want = (code == "B01" && boxes[i] == w->tx_plxx) ? QStringLiteral("B01 - BANCA DEMO") : expected[i];
            QVERIFY2(boxes[i]->text() == want,
                     qPrintable(boxes[i]->objectName() + ": " + boxes[i]->text() + " != " + want));
            QVERIFY(boxes[i]->isReadOnly());
        }
        const bool prepaid = expected[17] == "PREPAGO";
        QCOMPARE(core::boxColour(w->tx_lcre), prepaid ? core::kLockedColour : core::kOpenColour);
        const bool own = code == "B01";
        QCOMPARE(w->b_plexa->isEnabled(), own);
        QCOMPARE(core::mainPopupItem(QStringLiteral("ven_plexa"))->isEnabled(), own);
        QCOMPARE(ui::test::messages().size(), size_t(0));
    }

    void statusColourOfTheStatusBox()
    {
        ctaven* w = open();
        QVERIFY(w);
        click(w, "004");
        QCOMPARE(core::textColour(w->tx_stat), QColor(192, 64, 0));
        click(w, "005");  // status 3 sets no colour: the previous one stays
        QCOMPARE(core::textColour(w->tx_stat), QColor(192, 64, 0));
        click(w, "003");
        QCOMPARE(core::textColour(w->tx_stat), QColor(128, 128, 128));
    }

    void collapsingTheGroupSelectsIt()
    {
        ctaven* w = open();
        QVERIFY(w);
        click(w, "006");
        QCOMPARE(w->selectedRow(), 7);
        w->tlista->collapseItem(w->tlista->topLevelItem(0));
        QCOMPARE(w->selectedRow(), 1);
        QCOMPARE(selectedCode(w), QStringLiteral("B01"));
        QCOMPARE(w->tx_dire->text(), QStringLiteral("AV. PRINCIPAL 100, CENTRO"));
    }

    void theSelectedNodeStaysMarked()
    {
        ctaven* w = open();
        QVERIFY(w);
        click(w, "003");
        QTreeWidgetItem* selected = node(w, "003");
        const QList<QTreeWidgetItem*> marked = {selected};
        // A click below the last node and a Ctrl+click on the node leave it marked, as the
        // row the operations act on.
        const QRect last = w->tlista->visualItemRect(node(w, "A01"));
        const QPoint below(5, w->tlista->viewport()->height() - 5);
        QVERIFY(below.y() > last.bottom());
        QTest::mouseClick(w->tlista->viewport(), Qt::LeftButton, {}, below);
        QCOMPARE(w->tlista->selectedItems(), marked);
        QTest::mouseClick(w->tlista->viewport(), Qt::LeftButton, Qt::ControlModifier,
                          w->tlista->visualItemRect(selected).center());
        QCOMPARE(w->tlista->selectedItems(), marked);
        QCOMPARE(selectedCode(w), QStringLiteral("003"));
        QCOMPARE(w->selectedRow(), 4);
        QCOMPARE(w->tx_dire->text(), QStringLiteral("AV. BOLIVAR 12"));
    }

    void individualAccountLocksInsertAndDelete()
    {
        ctaven* w = open(QStringLiteral("B02"), QStringLiteral("BANCA NORTE"));
        QVERIFY(w);
        QCOMPARE(core::groupAccountKind, 2);
        QCOMPARE(w->rowCount(), 5);
        QVERIFY(!w->b_incluir->isEnabled());
        QVERIFY(!w->b_eliminar->isEnabled());
        QVERIFY(w->b_modificar->isEnabled());
        QVERIFY(!core::mainPopupItem(QStringLiteral("ven_incluir"))->isEnabled());
        QVERIFY(!core::mainPopupItem(QStringLiteral("ven_eliminar"))->isEnabled());
        // The operations check the right themselves: a call from elsewhere does nothing.
        click(w, "002");
        env_->server().clearCounters();
        ui::test::queueAnswer(ui::Answer::Ok);
        core::invokeMenuHandler(QStringLiteral("ven_eliminar"));
        w->b_incluir_Click();
        QCOMPARE(env_->server().executions(QStringLiteral("actven")), 0);
        QCOMPARE(ui::test::messages().size(), size_t(0));
        QCOMPARE(scalar(env_->server(), "SELECT count(*) FROM agencies WHERE grp = 'B02' AND codven = '002'").toInt(), 1);
        // A later reload that reads kind 1 does not open them again.
        exec(env_->server(), "UPDATE agencies SET tipcta = 1 WHERE grp = 'B02' AND codven = 'B02'");
        w->cargar_ven();
        QCOMPARE(core::groupAccountKind, 1);
        QVERIFY(!w->b_incluir->isEnabled());
        QVERIFY(!w->b_eliminar->isEnabled());
    }

    void deleteAsksFirst_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addRow("cancel") << int(ui::Answer::Cancel);
        QTest::addRow("ok") << int(ui::Answer::Ok);
    }
    void deleteAsksFirst()
    {
        QFETCH(int, answer);
        ctaven* w = open();
        QVERIFY(w);
        const int rows = 1 + int(testenv::agencyCodes(env_->server()).size());
        click(w, "004");
        env_->server().clearCounters();
        ui::test::clearMessages();
        ui::test::queueAnswer(ui::Answer(answer));
        QTest::mouseClick(w->b_eliminar, Qt::LeftButton);
        const auto msg = testenv::onlyMessage();
        QCOMPARE(msg.text, QStringLiteral("¿Desea eliminar el registro seleccionado?     "));
        QCOMPARE(msg.icon, ui::Icon::Question);
        QCOMPARE(msg.buttons, ui::Buttons::OkCancel);
        const bool ok = answer == int(ui::Answer::Ok);
        QCOMPARE(env_->server().executions(QStringLiteral("actven")), ok ? 1 : 0);
        QCOMPARE(scalar(env_->server(), "SELECT count(*) FROM agencies WHERE grp = 'B01' AND codven = '004'").toInt(),
                 ok ? 0 : 1);
        QCOMPARE(bool(node(w, "004")), !ok);
        QCOMPARE(w->rowCount(), ok ? rows - 1 : rows);
        QCOMPARE(w->selectedRow(), ok ? 1 : 5);
        QCOMPARE(selectedCode(w), ok ? QStringLiteral("B01") : QStringLiteral("004"));
    }

    void deleteRefusedByTheServer()
    {
        ctaven* w = open();
        QVERIFY(w);
        const int rows = 1 + int(testenv::agencyCodes(env_->server()).size());
        click(w, "B01");  // the group's own record cannot be deleted
        ui::test::queueAnswer(ui::Answer::Ok);
        w->b_eliminar_Click();
        QCOMPARE(testenv::messageTexts(),
                 (QStringList{"¿Desea eliminar el registro seleccionado?     ", "Registro no puede ser eliminado.          "}));
        QCOMPARE(ui::test::messages().back().icon, ui::Icon::Warning);
        QCOMPARE(w->rowCount(), rows);
        QCOMPARE(selectedCode(w), QStringLiteral("B01"));
        QCOMPARE(scalar(env_->server(), "SELECT count(*) FROM agencies WHERE grp = 'B01'").toInt(), rows);
    }

    void deleteActsOnlyOnTheSessionsGroup()
    {
        env_->bindSession(QStringLiteral("B01"));
        core::Call del(QStringLiteral("actven"));
        del.ret(QStringLiteral("p0"))
            .in(QStringLiteral("p1"), db::DataType::Char, 1, QStringLiteral("3"))
            .in(QStringLiteral("p2"), db::DataType::Char, 3, QStringLiteral("050"));
        QVERIFY(del.run());
        QVERIFY(del.returnValue().toInt() != 0);
        QCOMPARE(scalar(env_->server(), "SELECT count(*) FROM agencies WHERE grp = 'B02' AND codven = '050'").toInt(), 1);
    }

    void rightClickShowsThePopupWithoutSelecting()
    {
        ctaven* w = open();
        QVERIFY(w);
        click(w, "003");
        click(w, "007", Qt::RightButton);
        QCOMPARE(selectedCode(w), QStringLiteral("003"));
        QCOMPARE(w->selectedRow(), 4);
        QMenu* menu = core::mainPopup(QStringLiteral("menuven"));
        QVERIFY(menu->isVisible());
        menu->hide();
        // Delete from the popup deletes the row that was selected.
        ui::test::queueAnswer(ui::Answer::Ok);
        core::mainPopupItem(QStringLiteral("ven_eliminar"))->trigger();
        QCOMPARE(scalar(env_->server(), "SELECT count(*) FROM agencies WHERE grp = 'B01' AND codven = '003'").toInt(), 0);
        QCOMPARE(scalar(env_->server(), "SELECT count(*) FROM agencies WHERE grp = 'B01' AND codven = '007'").toInt(), 1);
    }

    void typeAheadByCode_data()
    {
        QTest::addColumn<QString>("start");     // code selected first
        QTest::addColumn<QStringList>("keys");  // one key each; "\b" is Backspace
        QTest::addColumn<QStringList>("boxes"); // the search box after each key
        QTest::addColumn<QStringList>("codes"); // the selected code after each key
        QTest::addColumn<int>("notFound");      // "Código no existe." messages
        QTest::newRow("0 0 1 then 2 alone")
            << "B01" << QStringList{"0", "0", "1", "2"} << QStringList{"0", "00", "001", "2"}
            << QStringList{"001", "001", "001", "001"} << 1;
        QTest::newRow("narrowing") << "B01" << QStringList{"0", "1"} << QStringList{"0", "01"} << QStringList{"001", "010"} << 0;
        QTest::newRow("lower case searched in capitals")
            << "001" << QStringList{"a"} << QStringList{"A"} << QStringList{"A01"} << 0;
        QTest::newRow("group row first") << "006" << QStringList{"b"} << QStringList{"B"} << QStringList{"B01"} << 0;
        QTest::newRow("backspace searches again")
            << "B01" << QStringList{"0", "2", "\b"} << QStringList{"0", "02", "0"} << QStringList{"001", "020", "001"} << 0;
        QTest::newRow("backspace on an empty box")
            << "004" << QStringList{"\b"} << QStringList{""} << QStringList{"004"} << 0;
        QTest::newRow("blanks and punctuation swallowed")
            << "004" << QStringList{" ", "-", "."} << QStringList{"", "", ""} << QStringList{"004", "004", "004"} << 0;
        QTest::newRow("no match keeps the row")
            << "006" << QStringList{"9"} << QStringList{"9"} << QStringList{"006"} << 1;
    }
    void typeAheadByCode()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, keys);
        QFETCH(QStringList, boxes);
        QFETCH(QStringList, codes);
        QFETCH(int, notFound);
        ctaven* w = open();
        QVERIFY(w);
        click(w, start);
        ui::test::clearMessages();
        for (int i = 0; i < keys.size(); ++i) {
            if (keys[i] == "\b")
                QTest::keyClick(w->tlista, Qt::Key_Backspace);
            else
                QTest::keyClick(w->tlista, keys[i].at(0).toLatin1());
            QCOMPARE(w->tx_busc->text(), boxes[i]);
            QCOMPARE(selectedCode(w), codes[i]);
            QCOMPARE(w->agencyRows()[size_t(w->selectedRow())].text(agencies::AgencyRow::Code), codes[i]);
        }
        QCOMPARE(int(ui::test::messages().size()), notFound);
        for (const auto& m : ui::test::messages()) {
            QCOMPARE(m.text, QStringLiteral("Código no existe.          "));
            QCOMPARE(m.icon, ui::Icon::Warning);
        }
        // The boxes follow the selection.
        QCOMPARE(w->tx_tele->text(), w->agencyRows()[size_t(w->selectedRow())].text(agencies::AgencyRow::Phone));
    }

    void typingInTheSearchBox()
    {
        ctaven* w = open();
        QVERIFY(w);
        w->tx_busc->setFocus();
        QTest::keyClicks(w->tx_busc, QStringLiteral("a"));
        QCOMPARE(w->tx_busc->text(), QStringLiteral("A"));
        QCOMPARE(selectedCode(w), QStringLiteral("A01"));
    }

    void enterModifiesAndEscapeCloses()
    {
        ctaven* w = open();
        QVERIFY(w);
        main_->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(main_.get()));
        click(w, "006");
        w->tlista->setFocus();
        exec(env_->server(), "UPDATE agencies SET nomven = 'NUEVO NOMBRE' WHERE grp = 'B01' AND codven = '006'");
        core::formMode = 0;
        ui::test::queueDialogAction([](QDialog* d) { d->reject(); });
        QTest::keyClick(w->tlista, Qt::Key_Return);
        QCOMPARE(core::formMode, 2);
        // The modification re-reads the selected row only: the node keeps its place.
        QCOMPARE(node(w, "006")->text(0), QStringLiteral("006 - NUEVO NOMBRE"));
        QCOMPARE(core::rowOf(node(w, "006")), 7);
        QPointer<ctaven> guard(w);
        main_->activateWindow();  // the window system gives the activation back after a modal dialog
        QVERIFY(QTest::qWaitForWindowActive(main_.get()));
        w->tlista->setFocus();
        QTest::keyClick(w->tlista, Qt::Key_Escape);
        QTRY_VERIFY(!guard);
    }

    void emptyTreeNotices_data()
    {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QString>("text");
        QTest::newRow("modificar") << "ven_modificar" << "No hay registros para modificar.          ";
        QTest::newRow("plexa") << "ven_plexa" << "No hay registros para actualizar.          ";
        QTest::newRow("agencia") << "ven_agencia" << "No hay registros para actualizar.          ";
        QTest::newRow("copiar") << "ven_copiar" << "No hay registros para copiar.          ";
    }
    void emptyTreeNotices()
    {
        QFETCH(QString, operation);
        QFETCH(QString, text);
        ctaven* w = open(QStringLiteral("B09"), QStringLiteral("VACIA"));
        QVERIFY(w);
        QCOMPARE(w->rowCount(), 0);
        QCOMPARE(w->selectedRow(), 0);
        QCOMPARE(w->tlista->topLevelItemCount(), 0);
        ui::test::clearMessages();
        env_->server().clearCounters();
        QVERIFY(core::invokeMenuHandler(operation));
        EXPECT_ONE_MESSAGE(text, ui::Icon::Information);
        QVERIFY(opened_.isEmpty());
        QCOMPARE(env_->server().executions(QStringLiteral("dspvev")), 0);
        QCOMPARE(ui::test::unansweredDialogs(), 0);
    }

    void groupWithoutAgencies()
    {
        exec(env_->server(), "DELETE FROM agencies WHERE grp = 'B01' AND codven <> 'B01'");
        ctaven* w = open();
        QVERIFY(w);
        QCOMPARE(w->rowCount(), 1);
        QCOMPARE(w->tlista->topLevelItem(0)->childCount(), 0);
        QVERIFY(w->tlista->topLevelItem(0)->isExpanded());
        QVERIFY(w->b_plexa->isEnabled());
    }

    void plexaAndAgenciaOpenTheLaterWindows()
    {
        ctaven* w = open();
        QVERIFY(w);
        QTest::mouseClick(w->b_plexa, Qt::LeftButton);
        QCOMPARE(opened_, QStringLiteral("plexa"));
        click(w, "011");
        QVERIFY(!w->b_plexa->isEnabled());
        QTest::mouseClick(w->b_agencia, Qt::LeftButton);
        QCOMPARE(opened_, QStringLiteral("agencia 011"));
    }

    void lostConnectionDisablesTheActions()
    {
        ctaven* w = open();
        QVERIFY(w);
        const int rows = w->rowCount();
        click(w, "006");
        env_->server().setEndpoint(QString::fromLatin1(server::demo::kAddress), QString::fromLatin1(server::demo::kPort), false);
        ui::test::clearMessages();
        w->cargar_ven();
        EXPECT_ONE_MESSAGE(kNoConnection, ui::Icon::Critical);
        QCOMPARE(core::groupAccountKind, 0);
        for (QPushButton* b : {w->b_incluir, w->b_modificar, w->b_eliminar}) QVERIFY(!b->isEnabled());
        QVERIFY(w->b_salir->isEnabled());
        // The tree, the rows and the boxes stay as they were.
        QCOMPARE(w->rowCount(), rows);
        QCOMPARE(selectedCode(w), QStringLiteral("006"));
        QCOMPARE(w->tx_dire->text(), QStringLiteral("CENTRO COMERCIAL SOL, LOCAL 22"));
        // Back on line, a reload refills the tree but the buttons stay disabled.
        env_->server().setEndpoint(QString::fromLatin1(server::demo::kAddress), QString::fromLatin1(server::demo::kPort), true);
        core::abrir_cox();  // as the heartbeat reconnects
        w->cargar_ven();
        QCOMPARE(core::connectionLost, 0);
        QCOMPARE(selectedCode(w), QStringLiteral("B01"));
        QVERIFY(!w->b_modificar->isEnabled());
    }

    void lostConnectionOnTheFirstLoad()
    {
        core::connectionLost = 1;
        env_->server().setEndpoint(QString::fromLatin1(server::demo::kAddress), QString::fromLatin1(server::demo::kPort), false);
        ctaven* w = open();
        QVERIFY(w);
        QCOMPARE(w->rowCount(), 0);
        QCOMPARE(w->tlista->topLevelItemCount(), 0);
        QCOMPARE(w->tx_dire->text(), QString());
        for (QPushButton* b : {w->b_incluir, w->b_modificar, w->b_eliminar}) QVERIFY(!b->isEnabled());
    }

    void agencyListReport()
    {
        printing::test::setPrinters(QStringList{QStringLiteral("Laser")});
        core::printerIndex = 0;
        core::printMode = QStringLiteral("NORMAL");
        core::workDate = QDate(2025, 3, 9);
        core::setReportClock([] { return QTime(9, 30); });
        // A telephone longer than its column, a name with leading blanks kept, a short name.
        exec(env_->server(), "UPDATE agencies SET telven = ? WHERE grp = 'B01' AND codven = '002'",
             {QString(60, QLatin1Char('7'))});
        exec(env_->server(), "UPDATE agencies SET nomven = '  CON BLANCOS' WHERE grp = 'B01' AND codven = '003'");
        exec(env_->server(), "DELETE FROM agencies WHERE grp = 'B01' AND codven > '004' AND codven <> 'B01'");
        ctaven* w = open();
        QVERIFY(w);
        click(w, "003");
        QVERIFY(core::invokeMenuHandler(QStringLiteral("ven_imprimir")));
        QCOMPARE(printing::test::jobs().size(), 1);
        const printing::test::Job job = printing::test::jobs().first();
        QCOMPARE(job.printer, QStringLiteral("Laser"));
        QCOMPARE(job.pages.size(), 1);
        const QString dashes(90, QLatin1Char('-'));
        const QStringList golden = {
            "",
            "",
            core::titleLine(QStringLiteral("REPORTE AGENCIAS"), QDate(2025, 3, 9), QTime(9, 30), 1),
            dashes,
            "COD  NOMBRE                          TELEFONO",
            dashes,
            "B01  BANCA DEMO                      0212-5550100",
            "001  LA FORTUNA                      0212-5551001",
            "002  EL TREBOL                       " + QString(53, QLatin1Char('7')),
            "003    CON BLANCOS                   0212-5551003",
            "004  LA ESTRELLA                     0212-5551004",
            "",
            "",
        };
        QCOMPARE(job.pages.first(), golden);
        QVERIFY(ui::test::messages().empty());
        QVERIFY(!ui::waitCursor());
        // The report reads the rows as loaded and leaves the selection alone.
        QCOMPARE(selectedCode(w), QStringLiteral("003"));
        core::setReportClock(nullptr);
        printing::test::reset();
    }

    void agencyListReportOfAnEmptyTree()
    {
        printing::test::setPrinters(QStringList{QStringLiteral("Laser")});
        core::printerIndex = 0;
        ctaven* w = open(QStringLiteral("B09"), QStringLiteral("VACIA"));
        QVERIFY(w);
        ui::test::clearMessages();
        w->imprimir_ven();
        EXPECT_ONE_MESSAGE(QStringLiteral("No hay información.          "), ui::Icon::Information);
        QVERIFY(printing::test::jobs().isEmpty());
        QCOMPARE(core::reportHeader.size(), 4);
        QCOMPARE(core::reportBody, QStringList{QString()});
        QCOMPARE(core::reportFooter, QStringList{QString()});
        printing::test::reset();
    }

    void openingTwiceKeepsOneWindow()
    {
        ctaven* w = open();
        QVERIFY(w);
        QVERIFY(core::invokeMenuHandler(QStringLiteral("act_ven")));
        QCOMPARE(core::existing<ctaven>(), w);
        int frames = 0;
        for (QWidget* child : main_->findChildren<QWidget*>())
            if (child->inherits("QMdiSubWindow")) ++frames;
        QCOMPARE(frames, 1);
    }

    // The frame of "Agencias" stands at Left 300, Top 500 twips in the main window.
    void opensAtItsPlaceInTheMainWindow()
    {
        ctaven* w = open();
        QVERIFY(w);
        QWidget* frame = w->parentWidget();
        QVERIFY(frame && frame->inherits("QMdiSubWindow"));
        QCOMPARE(frame->pos(), QPoint(core::px(300), core::px(500)));
    }

    // A credit limit with a fraction: grouped mode keeps "," before it, and the shown text
    // reads back as the stored value.
    void creditLimitWithAFraction_data()
    {
        QTest::addColumn<double>("jugada");
        QTest::addColumn<QString>("shown");
        const double mod = 100000000.0;
        QTest::newRow("grouped") << mod * 1000000 << "1.234,5";
        QTest::newRow("two decimals") << mod << "1234.5";
    }
    void creditLimitWithAFraction()
    {
        QFETCH(double, jugada);
        QFETCH(QString, shown);
        core::JUGADA_SYS = jugada;
        const qint64 stored = qint64(12345) * 10000000;  // 1234.5 units
        exec(fx_.server(), "UPDATE agencies SET limcre = ? WHERE grp = 'B01' AND codven = '001'", {stored});
        ctaven* w = open();
        QVERIFY(w);
        click(w, QStringLiteral("001"));
        QCOMPARE(w->tx_lcre->text(), shown);
        bool ok = false;
        QCOMPARE(core::leer_valor(w->tx_lcre->text(), &ok), QString::number(stored));
        QVERIFY(ok);
    }
};

QTEST_MAIN(TestCtaven)
#include "tst_ctaven.moc"
