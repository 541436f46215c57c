// The bank account list, its editor and the deposit-taking accounts, opened from the menu
// against the stand-in.
#include "banking/ctabco.h"
#include "banking/ctabco_e.h"
#include "banking/padbco.h"
#include "bankfixture.h"

#include <QAction>
#include <QMenu>

using banking::ctabco;
using banking::ctabco_e;
using banking::padbco;
using namespace banktest;

namespace {
const QString kIncomplete = QStringLiteral("Datos incompletos. No se pudo actualizar el registro.     ");
const QString kCodeExists = QStringLiteral("Código ya existe. No se pudo actualizar el registro.     ");
const QString kNoRowsModify = QStringLiteral("No hay registros para modificar.          ");
const QString kNoRowsDelete = QStringLiteral("No hay registros para eliminar.          ");
const QString kNoRowsConfigure = QStringLiteral("No hay registros para configurar.          ");
const QString kCannotDelete = QStringLiteral("Registro no puede ser eliminado.          ");
const QString kNoConnection = QStringLiteral("No hay conexión con el servidor.          ");

// The stored account: "name|account", "" when there is none.
QString stored(server::Server& s, const QString& code)
{
    const QVariant name = scalar(s, "SELECT nombco || '|' || ctabco FROM bank_accounts WHERE grp = 'B01' AND codbco = ?", {code});
    return name.toString();
}

QString flags(server::Server& s)
{
    return scalar(s, "SELECT group_concat(stabco, '') FROM (SELECT stabco FROM bank_accounts WHERE grp = 'B01' ORDER BY codbco)")
        .toString();
}

void addAccounts(server::Server& s, int from, int to)
{
    for (int i = from; i <= to; ++i)
        exec(s, "INSERT INTO bank_accounts (grp, codbco, nombco, ctabco) VALUES ('B01', ?, 'BANCO EXTRA', 'X')",
             {QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'))});
}
} // namespace

class TestCtabco : public QObject {
    Q_OBJECT
    Fixture fx_;

    ctabco* open() { return fx_.open<ctabco>(QStringLiteral("act_bco")); }

private slots:
    void init() { fx_.start(); }
    void cleanup() { fx_.stop(); }

    void listsTheAccounts()
    {
        ctabco* w = open();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Cuentas Bancarias"));
        QCOMPARE(w->lista->topLevelItemCount(), 12);
        QCOMPARE(w->lista->headerItem()->text(1), QStringLiteral("Nombre"));
        QCOMPARE(w->lista->topLevelItem(0)->text(0), QStringLiteral("001"));
        QCOMPARE(w->lista->topLevelItem(0)->text(2), QStringLiteral("0102-11-1234567890"));
        QCOMPARE(currentRow(w->lista), 0);
        QCOMPARE(widthTwips(w->lista, 0), 795);  // 800 twips in whole pixels
        grabTo(w, QStringLiteral("ctabco"));
    }

    // The list has no keyboard search: typed characters move no row; the arrow keys still do.
    void typingOnTheListMovesNoRow()
    {
        ctabco* w = open();
        QVERIFY(w);
        QVERIFY(focusBox(w->lista));
        typeText(w->lista, QStringLiteral("010"));
        QCOMPARE(currentRow(w->lista), 0);
        typeText(w->lista, QStringLiteral("BANCO"));
        QCOMPARE(currentRow(w->lista), 0);
        QTest::keyClick(w->lista, Qt::Key_Down);
        QCOMPARE(currentRow(w->lista), 1);
    }

    void nameColumnNarrowsAboveTenRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("twips");
        QTest::newRow("10 rows") << 10 << 3810;
        QTest::newRow("11 rows") << 11 << 3570;
    }
    void nameColumnNarrowsAboveTenRows()
    {
        QFETCH(int, rows);
        QFETCH(int, twips);
        exec(fx_.server(), "DELETE FROM bank_accounts WHERE grp = 'B01' AND codbco > ? AND codbco NOT IN "
                           "(SELECT codbco FROM bank_movements UNION SELECT codbco FROM deposits)",
             {QStringLiteral("%1").arg(rows, 3, 10, QLatin1Char('0'))});
        ctabco* w = open();
        QVERIFY(w);
        QCOMPARE(w->lista->topLevelItemCount(), rows);
        QCOMPARE(widthTwips(w->lista, 1), twips / 15 * 15);
    }

    void insert_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("storedCode");
        QTest::addColumn<QString>("storedRow");
        QTest::addColumn<QString>("message");
        const QString fifty = QString(48, QLatin1Char('x')) + QStringLiteral("yz");
        QTest::newRow("empty code") << "" << "banco cero" << "000" << "BANCO CERO|CTA" << "";
        QTest::newRow("fifty characters") << "20" << fifty << "020" << fifty.toUpper() + "|CTA" << "";
        QTest::newRow("duplicate") << "1" << "otro" << "001" << "BANCO UNO|0102-11-1234567890" << kCodeExists;
        QTest::newRow("empty name") << "30" << "" << "030" << "" << kIncomplete;
    }
    void insert()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, storedCode);
        QFETCH(QString, storedRow);
        QFETCH(QString, message);
        ctabco* w = open();
        QVERIFY(w);
        QString caption;
        bool closed = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<ctabco_e*>(d);
            caption = e->windowTitle();
            retype(e->tx_codigo, code);
            retype(e->tx_nombre, name);
            retype(e->tx_cuenta, QStringLiteral("cta"));
            if (code == "20") grabTo(e, QStringLiteral("ctabco_e"));
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
            closed = !e->isVisible();
            if (!closed) d->reject();
        });
        QTest::mouseClick(w->b_incluir, Qt::LeftButton);
        QCOMPARE(caption, QStringLiteral("Cuentas Bancarias - Incluir"));
        QVERIFY(closed);  // after a refusal too
        QCOMPARE(stored(fx_.server(), storedCode), storedRow);
        if (message.isEmpty()) {
            QVERIFY(ui::test::messages().empty());
        } else {
            EXPECT_ONE_MESSAGE(message, ui::Icon::Warning);
        }
        QCOMPARE(currentRow(w->lista), 0);
        QCOMPARE(w->lista->topLevelItemCount(), message.isEmpty() ? 13 : 12);
    }

    void sevenIsSentAsZeroZeroSeven()
    {
        exec(fx_.server(), "DELETE FROM bank_accounts WHERE grp = 'B01' AND codbco = '007'");
        ctabco* w = open();
        QVERIFY(w);
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<ctabco_e*>(d);
            retype(e->tx_codigo, QStringLiteral(" 7"));
            retype(e->tx_nombre, QStringLiteral("nuevo"));
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
        });
        w->b_incluir_Click();
        QCOMPARE(stored(fx_.server(), "007"), QStringLiteral("NUEVO|"));
    }

    void modifyKeepsTheCodeAndThePosition_data()
    {
        QTest::addColumn<int>("dropAfterOpen");  // accounts another user deletes meanwhile
        QTest::addColumn<int>("expectedRow");
        QTest::newRow("same length") << 0 << 2;
        QTest::newRow("list got shorter") << 10 << 1;
    }
    void modifyKeepsTheCodeAndThePosition()
    {
        QFETCH(int, dropAfterOpen);
        QFETCH(int, expectedRow);
        exec(fx_.server(), "UPDATE bank_accounts SET nombco = '  BANCO TRES  ', ctabco = ' C3 ' WHERE codbco = '003'");
        ctabco* w = open();
        QVERIFY(w);
        w->lista->setCurrentItem(w->lista->topLevelItem(2));
        QString code, name, account, caption;
        bool codeEnabled = true;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<ctabco_e*>(d);
            caption = e->windowTitle();
            code = e->tx_codigo->text();
            name = e->tx_nombre->text();
            account = e->tx_cuenta->text();
            codeEnabled = e->tx_codigo->isEnabled();
            retype(e->tx_nombre, QStringLiteral("banco tres nuevo"));
            if (dropAfterOpen)
                exec(fx_.server(), "DELETE FROM bank_accounts WHERE grp = 'B01' AND codbco IN "
                                   "('005','006','008','009','010','011','012','004','007','002')");
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
        });
        QTest::mouseClick(w->b_modificar, Qt::LeftButton);
        QCOMPARE(caption, QStringLiteral("Cuentas Bancarias - Modificar"));
        QCOMPARE(code, QStringLiteral("003"));
        QCOMPARE(name, QStringLiteral("BANCO TRES"));
        QCOMPARE(account, QStringLiteral("C3"));
        QVERIFY(!codeEnabled);
        QCOMPARE(stored(fx_.server(), "003"), QStringLiteral("BANCO TRES NUEVO|C3"));
        QCOMPARE(currentRow(w->lista), expectedRow);
    }

    void doubleClickAndEnterOpenModificar()
    {
        ctabco* w = open();
        QVERIFY(w);
        int opened = 0;
        const auto count = [&](QDialog* d) {
            if (qobject_cast<ctabco_e*>(d)->windowTitle().endsWith(QLatin1String("Modificar"))) ++opened;
            d->reject();
        };
        ui::test::queueDialogAction(count);
        QTreeWidgetItem* item = w->lista->topLevelItem(1);
        const QPoint at = w->lista->visualItemRect(item).center();
        QTest::mouseClick(w->lista->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(w->lista->viewport(), Qt::LeftButton, {}, at);
        ui::test::queueDialogAction(count);
        QVERIFY(focusBox(w->lista));
        QTest::keyClick(w->lista, Qt::Key_Return);
        QCOMPARE(opened, 2);
        QCOMPARE(ui::test::unansweredDialogs(), 0);
    }

    void deleteRow_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("calls");
        QTest::addColumn<int>("rowsAfter");
        QTest::addColumn<QString>("message");
        QTest::newRow("cancel") << "012" << false << 0 << 12 << "";
        QTest::newRow("ok") << "012" << true << 1 << 11 << "";
        QTest::newRow("named by movements") << "001" << true << 1 << 12 << kCannotDelete;
    }
    void deleteRow()
    {
        QFETCH(QString, code);
        QFETCH(bool, ok);
        QFETCH(int, calls);
        QFETCH(int, rowsAfter);
        QFETCH(QString, message);
        ctabco* w = open();
        QVERIFY(w);
        const int row = columnTexts(w->lista, 0).indexOf(code);
        w->lista->setCurrentItem(w->lista->topLevelItem(row));
        fx_.server().clearCounters();
        ui::test::queueAnswer(ok ? ui::Answer::Ok : ui::Answer::Cancel);
        QTest::mouseClick(w->b_eliminar, Qt::LeftButton);
        QCOMPARE(fx_.server().executions("actbco"), calls);
        QCOMPARE(w->lista->topLevelItemCount(), rowsAfter);
        QCOMPARE(columnTexts(w->lista, 0).contains(code), rowsAfter == 12);
        QStringList texts = testenv::messageTexts();
        QCOMPARE(texts.first(), QStringLiteral("¿Desea eliminar el registro seleccionado?     "));
        QCOMPARE(texts.size(), message.isEmpty() ? 1 : 2);
        if (!message.isEmpty()) QCOMPARE(texts.last(), message);
        if (ok && message.isEmpty()) QCOMPARE(currentRow(w->lista), 0);
    }

    void emptyListNotices_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::newRow("Modificar") << "b_modificar" << kNoRowsModify;
        QTest::newRow("Eliminar") << "b_eliminar" << kNoRowsDelete;
        QTest::newRow("Depósitos") << "b_depot" << kNoRowsConfigure;
    }
    void emptyListNotices()
    {
        QFETCH(QString, button);
        QFETCH(QString, message);
        exec(fx_.server(), "DELETE FROM bank_accounts WHERE grp = 'B01'");
        ctabco* w = open();
        QVERIFY(w);
        QTest::mouseClick(w->findChild<QPushButton*>(button), Qt::LeftButton);
        EXPECT_ONE_MESSAGE(message, ui::Icon::Information);
        QCOMPARE(ui::test::unansweredDialogs(), 0);
    }

    void lostConnectionKeepsTheRows()
    {
        ctabco* w = open();
        QVERIFY(w);
        fx_.server().failNext(2, server::FailMode::BeforeServer);
        ui::test::queueDialogAction([](QDialog* d) { d->reject(); });
        w->b_incluir_Click();
        EXPECT_ONE_MESSAGE(kNoConnection, ui::Icon::Critical);
        QCOMPARE(w->lista->topLevelItemCount(), 12);
        QVERIFY(!w->b_incluir->isEnabled());
        QVERIFY(!w->b_modificar->isEnabled());
        QVERIFY(!w->b_eliminar->isEnabled());
        QVERIFY(w->b_depot->isEnabled());
        QVERIFY(w->b_salir->isEnabled());
        // The popup's items still run the operations.
        bool opened = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            opened = qobject_cast<ctabco_e*>(d) != nullptr;
            d->reject();
        });
        QAction* item = core::mainPopupItem(QStringLiteral("bco_modificar"));
        QVERIFY(item && item->isEnabled());
        item->trigger();
        QVERIFY(opened);
    }

    void depositFlags_data()
    {
        QTest::addColumn<bool>("accept");
        QTest::addColumn<int>("calls");
        QTest::addColumn<QString>("flagsAfter");
        QTest::newRow("Aceptar") << true << 12 << "011100100000";
        QTest::newRow("Cancelar") << false << 0 << "110100100000";
    }
    void depositFlags()
    {
        QFETCH(bool, accept);
        QFETCH(int, calls);
        QFETCH(QString, flagsAfter);
        ctabco* w = open();
        QVERIFY(w);
        QCOMPARE(flags(fx_.server()), QStringLiteral("110100100000"));
        fx_.server().clearCounters();
        QStringList rows;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* p = qobject_cast<padbco*>(d);
            rows = columnTexts(p->lista, 1);
            grabTo(p, QStringLiteral("padbco"));
            // Untick the first account, tick the third.
            for (int i : {0, 2}) {
                QTreeWidgetItem* item = p->lista->topLevelItem(i);
                QRect box = p->lista->visualItemRect(item);
                box.setWidth(p->lista->columnWidth(0));
                QTest::mouseClick(p->lista->viewport(), Qt::LeftButton, {}, QPoint(box.left() + 8, box.center().y()));
            }
            QTest::mouseClick(accept ? p->b_aceptar : p->b_cancelar, Qt::LeftButton);
        });
        QTest::mouseClick(w->b_depot, Qt::LeftButton);
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QCOMPARE(rows.size(), 12);
        QCOMPARE(rows.first(), QStringLiteral("001 - BANCO UNO - 0102-11-1234567890"));
        QCOMPARE(fx_.server().executions("actpdb"), calls);
        QCOMPARE(flags(fx_.server()), flagsAfter);
    }

    void depositFlagsAreOneSave()
    {
        ctabco* w = open();
        QVERIFY(w);
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* p = qobject_cast<padbco*>(d);
            for (int i = 0; i < p->lista->topLevelItemCount(); ++i)
                p->lista->topLevelItem(i)->setCheckState(0, Qt::Unchecked);
            // The first row's call goes through; the second row's never reaches the server.
            QObject::connect(p->lista, &QTreeWidget::currentItemChanged, p, [&, p](QTreeWidgetItem* item) {
                if (p->lista->indexOfTopLevelItem(item) == 1) fx_.server().failNext(2, server::FailMode::BeforeServer);
            });
            fx_.server().clearCounters();
            QTest::mouseClick(p->b_aceptar, Qt::LeftButton);
        });
        w->b_depot_Click();
        QCOMPARE(fx_.server().executions("actpdb"), 1);  // the first row's call ran, then was undone
        QCOMPARE(flags(fx_.server()), QStringLiteral("110100100000"));
        QVERIFY(testenv::messageTexts().contains(kNoConnection));
    }

    void checkListNarrowsAboveFifteenRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("twips");
        QTest::newRow("15 rows") << 15 << 4130;
        QTest::newRow("16 rows") << 16 << 3870;
    }
    void checkListNarrowsAboveFifteenRows()
    {
        QFETCH(int, rows);
        QFETCH(int, twips);
        addAccounts(fx_.server(), 13, rows);
        ctabco* w = open();
        QVERIFY(w);
        int width = 0, count = 0;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* p = qobject_cast<padbco*>(d);
            width = widthTwips(p->lista, 1);
            count = p->lista->topLevelItemCount();
            d->reject();
        });
        w->b_depot_Click();
        QCOMPARE(count, rows);
        QCOMPARE(width, twips / 15 * 15);
    }
};

QTEST_MAIN(TestCtabco)
#include "tst_ctabco.moc"
