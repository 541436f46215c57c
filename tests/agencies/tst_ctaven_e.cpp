// The agency editor opened from the tree against the stand-in: insert, the server's
// refusals, a modification that changes nothing, the fields an individual account may not
// change, and the input rules of every kind of box.
#include "agencies/ctaven_e.h"
#include "core/look.h"
#include "treefixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using agencies::ctaven;
using agencies::ctaven_e;
using namespace agencytest;

namespace {
const QString kIncomplete = QStringLiteral("Datos incompletos. No se pudo actualizar el registro.     ");
const QString kExists = QStringLiteral("Código ya existe. No se pudo actualizar el registro.     ");

ctaven_e* editorOf(QDialog* d) { return qobject_cast<ctaven_e*>(d); }

// Types keys into the focused box: "\b" is Backspace, "<up>"/"<down>" arrows.
void type(QWidget* box, const QStringList& keys)
{
    for (const QString& k : keys) {
        if (k == "\b")
            QTest::keyClick(box, Qt::Key_Backspace);
        else if (k == "<up>")
            QTest::keyClick(box, Qt::Key_Up);
        else if (k == "<down>")
            QTest::keyClick(box, Qt::Key_Down);
        else
            typeText(box, k);
    }
}
} // namespace

class TestCtavenE : public QObject {
    Q_OBJECT
    Fixture fx_;

private slots:
    void init() { fx_.start(); }
    void cleanup() { fx_.stop(); }

    void insertsANewAgency()
    {
        exec(fx_.server(), "DELETE FROM agencies WHERE grp = 'B01' AND codven = '007'");
        ctaven* w = fx_.open();
        QVERIFY(w);
        QString caption;
        ui::test::queueDialogAction([&](QDialog* d) {
            ctaven_e* e = editorOf(d);
            caption = e->windowTitle();
            if (!focusBox(e->tx_codigo)) return d->reject();
            typeText(e->tx_codigo, QStringLiteral("7"));
            focusBox(e->tx_nombre);
            typeText(e->tx_nombre, QStringLiteral("nueva época"));
            focusBox(e->tx_comtpl);
            typeText(e->tx_comtpl, QStringLiteral("12"));
            focusBox(e->tx_cuptpl);
            typeText(e->tx_cuptpl, QStringLiteral("300"));
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
        });
        QTest::mouseClick(w->b_incluir, Qt::LeftButton);
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QCOMPARE(caption, QStringLiteral("Agencias - Incluir"));
        QCOMPARE(core::formMode, 1);
        QVERIFY(ui::test::messages().empty());
        const QVariantList row = storedRow(fx_.server(), "B01", "007");
        QVERIFY(!row.isEmpty());
        QCOMPARE(row.value(2).toString(), QStringLiteral("NUEVA ÉPOCA"));
        QCOMPARE(row.value(6).toDouble(), 12.0);
        QCOMPARE(row.value(10).toLongLong(), qint64(300) * 100000000);
        QCOMPARE(row.value(7).toDouble(), 0.0);
        // The tree reloaded and shows it.
        QVERIFY(node(w, "007"));
        QCOMPARE(node(w, "007")->text(0), QStringLiteral("007 - NUEVA ÉPOCA"));
        QCOMPARE(w->rowCount(), 1 + int(testenv::agencyCodes(fx_.server()).size()));
    }

    void insertResults_data()
    {
        QTest::addColumn<QString>("code");     // typed
        QTest::addColumn<QString>("name");     // typed
        QTest::addColumn<QString>("stored");   // code expected in the table, "" for none
        QTest::addColumn<QString>("message");
        QTest::newRow("padded code") << "8" << "nueva época" << "008" << "";
        QTest::newRow("blank and digit") << " 9" << "otra" << "009" << "";
        QTest::newRow("two digits") << "12" << "doce" << "" << kExists;   // 012 exists
        QTest::newRow("existing code") << "001" << "repetida" << "" << kExists;
        QTest::newRow("the group's code") << "b01" << "grupo" << "" << kExists;
        QTest::newRow("no name") << "30" << "" << "" << kIncomplete;
    }
    void insertResults()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QFETCH(QString, stored);
        QFETCH(QString, message);
        ctaven* w = fx_.open();
        QVERIFY(w);
        const int before = scalar(fx_.server(), "SELECT count(*) FROM agencies").toInt();
        ui::test::queueDialogAction([&](QDialog* d) {
            ctaven_e* e = editorOf(d);
            if (!focusBox(e->tx_codigo)) return d->reject();
            typeText(e->tx_codigo, code);
            focusBox(e->tx_nombre);
            typeText(e->tx_nombre, name);
            QTest::keyClick(e->tx_nombre, Qt::Key_Return);  // Enter presses Aceptar
        });
        w->b_incluir_Click();
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        if (message.isEmpty()) {
            QVERIFY(ui::test::messages().empty());
            const QVariantList row = storedRow(fx_.server(), "B01", stored);
            QCOMPARE(row.value(2).toString(), name.toUpper());
            QCOMPARE(row.value(5).toInt(), 1);                  // ACTIVO
            QCOMPARE(row.value(22).toString(), QStringLiteral("1"));  // ARRIBA Y ABAJO
            QCOMPARE(row.value(23).toLongLong(), 0LL);          // POSTPAGO with an empty limit
            // The tree was reloaded and shows the new agency.
            QTreeWidgetItem* item = node(w, stored);
            QVERIFY(item);
            QCOMPARE(item->text(0), stored + " - " + name.toUpper());
            QCOMPARE(scalar(fx_.server(), "SELECT count(*) FROM agencies").toInt(), before + 1);
        } else {
            EXPECT_ONE_MESSAGE(message, ui::Icon::Warning);
            QCOMPARE(scalar(fx_.server(), "SELECT count(*) FROM agencies").toInt(), before);
        }
    }

    void modifyWithoutChangeKeepsTheStoredValues_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<double>("jugada");
        QTest::addColumn<QString>("limitShown");
        const double mod = 100000000.0;
        QTest::newRow("13-character limit, grouped") << "006" << mod * 1000000 << "1.234.567.890";
        QTest::newRow("same, two decimals") << "006" << mod << "1234567890";
        QTest::newRow("prepaid, 12.25") << "002" << mod << "";
        QTest::newRow("the group's own row") << "B01" << mod << "5000000";
        QTest::newRow("status 3, shown with no status text") << "005" << mod << "";
    }
    void modifyWithoutChangeKeepsTheStoredValues()
    {
        QFETCH(QString, code);
        QFETCH(double, jugada);
        QFETCH(QString, limitShown);
        core::JUGADA_SYS = jugada;
        exec(fx_.server(), "UPDATE agencies SET comtpl = 12.5, comter = 12.25, limcre = ? WHERE grp = 'B01' AND codven = '006'",
             {qint64(1234567890) * 100000000});
        const QVariantList before = storedRow(fx_.server(), "B01", code);
        ctaven* w = fx_.open();
        QVERIFY(w);
        QVERIFY(click(w, code));
        QString limit, commission, caption;
        bool limitOpen = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            ctaven_e* e = editorOf(d);
            caption = e->windowTitle();
            limit = e->tx_limcre->text();
            limitOpen = e->tx_limcre->isEnabled();
            commission = e->tx_comter->text();
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
        });
        fx_.server().clearCounters();
        QTest::mouseClick(w->b_modificar, Qt::LeftButton);
        QCOMPARE(caption, QStringLiteral("Agencias - Modificar"));
        QCOMPARE(fx_.server().executions(QStringLiteral("actven")), 1);
        QCOMPARE(limit, limitShown);
        QCOMPARE(limitOpen, !limitShown.isEmpty());
        if (code == "006") QCOMPARE(commission, QStringLiteral("12.25"));
        QVERIFY(ui::test::messages().empty());
        QCOMPARE(storedRow(fx_.server(), "B01", code), before);
        // The row refresh re-read the agency: the selection and the boxes are unchanged.
        QCOMPARE(selectedCode(w), code);
    }

    void modifySavesWhatWasChanged()
    {
        ctaven* w = fx_.open();
        QVERIFY(w);
        QVERIFY(click(w, "003"));
        ui::test::queueDialogAction([&](QDialog* d) {
            ctaven_e* e = editorOf(d);
            if (!focusBox(e->tx_nombre)) return d->reject();
            typeText(e->tx_nombre, QStringLiteral("la nueva suerte"));
            focusBox(e->tx_cupter);
            typeText(e->tx_cupter, QStringLiteral("750"));
            focusBox(e->tx_staven);
            e->tx_staven->lineEdit()->selectAll();
            typeText(e->tx_staven, QStringLiteral("suspendido"));
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);  // the typed status is matched first
        });
        w->b_modificar_Click();
        const QVariantList row = storedRow(fx_.server(), "B01", "003");
        QCOMPARE(row.value(2).toString(), QStringLiteral("LA NUEVA SUERTE"));
        QCOMPARE(row.value(5).toInt(), 2);
        QCOMPARE(row.value(11).toLongLong(), qint64(750) * 100000000);
        QCOMPARE(node(w, "003")->text(0), QStringLiteral("003 - LA NUEVA SUERTE"));
        QCOMPARE(node(w, "003")->foreground(0).color(), QColor(192, 64, 0));
        QCOMPARE(w->tx_stat->text(), QStringLiteral("SUSPENDIDO"));
    }

    void individualAccountChangesOnlyWhatIsOpen()
    {
        const QVariantList before = storedRow(fx_.server(), "B02", "002");
        ctaven* w = fx_.open(QStringLiteral("B02"), QStringLiteral("BANCA NORTE"));
        QVERIFY(w);
        QVERIFY(click(w, "002"));
        QStringList lockedNames;
        ui::test::queueDialogAction([&](QDialog* d) {
            ctaven_e* e = editorOf(d);
            for (QWidget* box : e->findChildren<QWidget*>())
                if (box->objectName().startsWith("tx_") && !box->isEnabled()) {
                    lockedNames << box->objectName();
                    if (core::boxColour(box) != core::kLockedColour) lockedNames << "not grey";
                }
            // Locked boxes whose text changed anyway are still sent; the server keeps them.
            e->tx_nombre->setText(QStringLiteral("CAMBIADO"));
            e->tx_staven->setEditText(QStringLiteral("INACTIVO"));
            e->tx_comtpl->setText(QStringLiteral("99"));
            e->tx_tipcre->setCurrentIndex(1);
            e->tx_limcre->setText(QStringLiteral("999"));
            if (!focusBox(e->tx_dirven)) return d->reject();
            typeText(e->tx_dirven, QStringLiteral("nueva direccion"));
            focusBox(e->tx_cuptpl);
            typeText(e->tx_cuptpl, QStringLiteral("450"));
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
        });
        w->b_modificar_Click();
        lockedNames.sort();
        QStringList expectedLocked = {"tx_codigo", "tx_nombre", "tx_staven", "tx_plxven", "tx_pagven", "tx_comtpl",
                                      "tx_comter", "tx_comzod", "tx_comtrz", "tx_pretpl", "tx_pretpx", "tx_preter",
                                      "tx_pretrx", "tx_pretpz", "tx_pretrz", "tx_tipcre", "tx_limcre", "tx_bcoven",
                                      "tx_bctven"};
        expectedLocked.sort();
        QCOMPARE(lockedNames, expectedLocked);
        QVariantList after = storedRow(fx_.server(), "B02", "002");
        QCOMPARE(after.value(3).toString(), QStringLiteral("NUEVA DIRECCION"));
        QCOMPARE(after.value(10).toLongLong(), qint64(450) * 100000000);
        after[3] = before[3];
        after[10] = before[10];
        QCOMPARE(after, before);
    }

    void individualAccountCannotInsert()
    {
        fx_.env->bindSession(QStringLiteral("B02"));
        core::Call c(QStringLiteral("actven"));
        c.ret(QStringLiteral("p01")).in(QStringLiteral("p02"), db::DataType::Char, 1, QStringLiteral("1"))
            .in(QStringLiteral("p03"), db::DataType::Char, 3, QStringLiteral("077"))
            .in(QStringLiteral("p04"), db::DataType::Char, 30, QStringLiteral("NUEVA"));
        for (int i = 5; i <= 6; ++i) c.in(QStringLiteral("p0%1").arg(i), db::DataType::Char, 100, QString());
        c.in(QStringLiteral("p07"), db::DataType::Integer, 1);
        for (int i = 8; i <= 11; ++i) c.in(QStringLiteral("p%1").arg(i, 2, 10, QLatin1Char('0')), db::DataType::Single, 10.0f);
        for (int i = 12; i <= 21; ++i) c.in(QStringLiteral("p%1").arg(i), db::DataType::BigInt, qlonglong(1));
        c.in(QStringLiteral("p22"), db::DataType::Char, 10, QString()).in(QStringLiteral("p23"), db::DataType::Char, 50, QString())
            .in(QStringLiteral("p24"), db::DataType::Char, 1, QStringLiteral("1"))
            .in(QStringLiteral("p25"), db::DataType::Char, 3, QStringLiteral("B02"))
            .in(QStringLiteral("p26"), db::DataType::BigInt, qlonglong(0));
        QVERIFY(c.run());
        QVERIFY(c.returnValue().toInt() != 0);
        QCOMPARE(scalar(fx_.server(), "SELECT count(*) FROM agencies WHERE grp = 'B02' AND codven = '077'").toInt(), 0);
    }

    void cancelAndEscapeSaveNothing_data()
    {
        QTest::addColumn<bool>("escape");
        QTest::newRow("Cancelar") << false;
        QTest::newRow("Escape") << true;
    }
    void cancelAndEscapeSaveNothing()
    {
        QFETCH(bool, escape);
        ctaven* w = fx_.open();
        QVERIFY(w);
        QVERIFY(click(w, "004"));
        const QVariantList before = storedRow(fx_.server(), "B01", "004");
        bool closed = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            ctaven_e* e = editorOf(d);
            if (!focusBox(e->tx_nombre)) return d->reject();
            typeText(e->tx_nombre, QStringLiteral("otro nombre"));
            if (escape)
                QTest::keyClick(e->tx_nombre, Qt::Key_Escape);
            else
                QTest::mouseClick(e->b_cancelar, Qt::LeftButton);
            closed = !d->isVisible();
        });
        fx_.server().clearCounters();
        w->b_modificar_Click();
        QVERIFY(closed);
        QCOMPARE(fx_.server().executions(QStringLiteral("actven")), 0);
        QCOMPARE(storedRow(fx_.server(), "B01", "004"), before);
        QCOMPARE(fx_.server().executions(QStringLiteral("dspvev")), 1);  // the row refresh still runs
    }

    // Keys typed into each kind of box and the text that results.
    void inputRules_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("start");      // text set before typing ("" keeps the opening text)
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<bool>("leave");         // the box loses the focus afterwards
        QTest::addColumn<double>("ratio");       // JUGADA_SYS / SYSTEM_MOD
        QTest::addColumn<QString>("expected");
        QTest::newRow("capitals as typed, ñ and accents") << "tx_nombre" << "" << QStringList{"ñandú é x"} << false << 1.0
                                                          << "ÑANDÚ É X";
        QTest::newRow("code takes three") << "tx_codigo" << "" << QStringList{"abcd"} << false << 1.0 << "ABC";
        QTest::newRow("capitals on leaving keep blanks") << "tx_bcoven" << " banco x " << QStringList{} << true << 1.0
                                                         << " BANCO X ";
        QTest::newRow("typing replaces the selection") << "tx_telven" << "0212" << QStringList{"9"} << false << 1.0 << "9";
        QTest::newRow("commission digits only") << "tx_comtpl" << "" << QStringList{"1.5-a 2"} << false << 1.0 << "152";
        QTest::newRow("commission takes four") << "tx_comter" << "" << QStringList{"123456"} << false << 1.0 << "1234";
        QTest::newRow("second triple takes six") << "tx_pretpx" << "" << QStringList{"12345678"} << false << 1.0 << "123456";
        QTest::newRow("limit digits only") << "tx_limcre" << "" << QStringList{"12.345"} << false << 1.0 << "12345";
        QTest::newRow("limit backspace") << "tx_limcre" << "" << QStringList{"123", "\b"} << false << 1.0 << "12";
        QTest::newRow("quota, ratio 1: four") << "tx_cuptpl" << "" << QStringList{"12345"} << false << 1.0 << "1234";
        QTest::newRow("quota, ratio 1: one point") << "tx_cuptpl" << "" << QStringList{"1.5"} << false << 1.0 << "1.5";
        QTest::newRow("quota, ratio 1: a comma is the point") << "tx_cuptpl" << "" << QStringList{"1,5"} << false << 1.0
                                                             << "1.5";
        QTest::newRow("quota, ratio 1: the keypad's comma") << "tx_cuptpl" << "" << QStringList{testenv::onKeypad("1,5")}
                                                            << false << 1.0 << "1.5";
        QTest::newRow("quota, ratio 1: no comma after two digits") << "tx_cuptpl" << "" << QStringList{"15,5"} << false
                                                                   << 1.0 << "155";
        QTest::newRow("quota, grouped: ten") << "tx_cupter" << "" << QStringList{"12345678901"} << false << 1e6
                                             << "1234567890";
        QTest::newRow("quota, grouped: no point") << "tx_cupter" << "" << QStringList{"12.5"} << false << 1e6 << "125";
        QTest::newRow("quota, grouped: no comma") << "tx_cupter" << "" << QStringList{"1,5"} << false << 1e6 << "15";
        QTest::newRow("quota, grouped: no keypad comma") << "tx_cupter" << "" << QStringList{testenv::onKeypad("1,5")}
                                                         << false << 1e6 << "15";
        QTest::newRow("quota, ratio 1e8: still ten") << "tx_cupzod" << "" << QStringList{"123456789012"} << false << 1e8
                                                     << "1234567890";
        QTest::newRow("quota, selection emptied") << "tx_cuptrz" << "500" << QStringList{"7"} << false << 1.0 << "7";
        QTest::newRow("quota backspace at the limit") << "tx_cuptrz" << "" << QStringList{"1234", "5", "\b"} << false
                                                      << 1.0 << "123";
        QTest::newRow("status typed in lower case") << "tx_staven" << "" << QStringList{"\b\b\b\b\b\b", "inactivo"} << true
                                                    << 1.0 << "INACTIVO";
        QTest::newRow("status, part of a word") << "tx_staven" << "INAC" << QStringList{} << true << 1.0 << "ACTIVO";
        QTest::newRow("status, a letter more") << "tx_staven" << "ACTIVOS" << QStringList{} << true << 1.0 << "ACTIVO";
        QTest::newRow("status between blanks") << "tx_staven" << "  SUSPENDIDO  " << QStringList{} << true << 1.0
                                               << "SUSPENDIDO";
        QTest::newRow("status empty") << "tx_staven" << " " << QStringList{} << true << 1.0 << "ACTIVO";
        QTest::newRow("payment mode takes no typing") << "tx_pagven" << "" << QStringList{"abc1", "\b"} << false << 1.0
                                                      << "ARRIBA Y ABAJO";
        QTest::newRow("payment mode damaged") << "tx_pagven" << "SECOX" << QStringList{} << true << 1.0
                                              << "ARRIBA Y ABAJO";
        QTest::newRow("payment mode by arrow") << "tx_pagven" << "" << QStringList{"<down>", "<down>"} << true << 1.0
                                               << "SECO";
        QTest::newRow("sale mode takes no typing") << "tx_tipcre" << "" << QStringList{"pre"} << false << 1.0
                                                   << "POSTPAGO";
    }
    void inputRules()
    {
        QFETCH(QString, box);
        QFETCH(QString, start);
        QFETCH(QStringList, keys);
        QFETCH(bool, leave);
        QFETCH(double, ratio);
        QFETCH(QString, expected);
        core::JUGADA_SYS = core::SYSTEM_MOD * ratio;
        core::formMode = 1;
        fx_.env->bindSession(QStringLiteral("B01"));
        ctaven_e e;
        e.Form_Load();
        e.show();
        QWidget* w = e.findChild<QWidget*>(box);
        QVERIFY(w);
        auto* edit = qobject_cast<QLineEdit*>(w);
        auto* combo = qobject_cast<QComboBox*>(w);
        if (!start.isEmpty()) {
            if (edit) edit->setText(start);
            if (combo) combo->setEditText(start);
        }
        QVERIFY(focusBox(w));
        type(w, keys);
        if (leave) QVERIFY(focusBox(w == e.tx_dirven ? e.tx_telven : e.tx_dirven));
        QCOMPARE(edit ? edit->text() : combo->currentText(), expected);
        if (combo && leave) QCOMPARE(combo->itemText(combo->currentIndex()), expected);
        e.reject();
    }

    void saleModeOpensAndShutsTheLimit()
    {
        core::formMode = 1;
        fx_.env->bindSession(QStringLiteral("B01"));
        ctaven_e e;
        e.Form_Load();
        e.show();
        QVERIFY(focusBox(e.tx_limcre));
        typeText(e.tx_limcre, QStringLiteral("500"));
        // Leaving the sale mode with "POSTPAGO" keeps the limit and moves into it.
        QVERIFY(focusBox(e.tx_tipcre));
        focusBox(e.tx_bcoven);
        QCOMPARE(e.tx_limcre->text(), QStringLiteral("500"));
        QVERIFY(e.tx_limcre->hasFocus());
        // Choosing "PREPAGO" shuts the limit.
        QVERIFY(focusBox(e.tx_tipcre));
        QTest::keyClick(e.tx_tipcre, Qt::Key_Up);
        QCOMPARE(e.tx_tipcre->currentText(), QStringLiteral("PREPAGO"));
        QCOMPARE(e.tx_limcre->text(), QString());
        QVERIFY(!e.tx_limcre->isEnabled());
        QCOMPARE(core::boxColour(e.tx_limcre), core::kLockedColour);
        // Choosing "POSTPAGO" opens it again, empty, with the focus.
        QTest::keyClick(e.tx_tipcre, Qt::Key_Down);
        QVERIFY(e.tx_limcre->isEnabled());
        QCOMPARE(core::boxColour(e.tx_limcre), core::kOpenColour);
        QCOMPARE(e.tx_limcre->text(), QString());
        QVERIFY(e.tx_limcre->hasFocus());
        e.reject();
    }

    void insertDefaults()
    {
        core::formMode = 1;
        core::groupCode = QStringLiteral("B01");
        core::groupName = QStringLiteral("BANCA DEMO");
        ctaven_e e;
        e.Form_Load();
        QCOMPARE(e.windowTitle(), QStringLiteral("Agencias - Incluir"));
        QCOMPARE(e.tx_staven->currentText(), QStringLiteral("ACTIVO"));
        QCOMPARE(e.tx_pagven->currentText(), QStringLiteral("ARRIBA Y ABAJO"));
        QCOMPARE(e.tx_tipcre->currentText(), QStringLiteral("POSTPAGO"));
        QCOMPARE(e.tx_plxven->currentText(), QStringLiteral("B01 - BANCA DEMO"));
        QVERIFY(!e.tx_plxven->isEnabled());
        QVERIFY(e.tx_codigo->isEnabled() && e.tx_limcre->isEnabled());
        QCOMPARE(e.tx_nombre->text(), QString());
        QVERIFY(e.b_aceptar->isDefault());
    }

    // Untouched boxes save exactly what was stored: a name's leading blanks, a grouped-mode
    // credit limit with a fraction; a changed limit in that mode is read with its ",".
    void untouchedBoxesSaveTheStoredValues_data()
    {
        QTest::addColumn<QString>("typedLimit");
        QTest::addColumn<qlonglong>("savedLimit");
        QTest::newRow("untouched") << QString() << qlonglong(123450000000);
        QTest::newRow("limit typed again") << QStringLiteral("2000") << qlonglong(200000000000);
    }
    void untouchedBoxesSaveTheStoredValues()
    {
        QFETCH(QString, typedLimit);
        QFETCH(qlonglong, savedLimit);
        core::JUGADA_SYS = 100000000.0 * 1000000;  // grouped mode
        exec(fx_.server(), "UPDATE agencies SET nomven = '  LA FORTUNA', dirven = ' CALLE 1', limcre = 123450000000 "
                           "WHERE grp = 'B01' AND codven = '001'");
        const QVariantList before = storedRow(fx_.server(), "B01", "001");
        ctaven* w = fx_.open();
        QVERIFY(w);
        QVERIFY(click(w, QStringLiteral("001")));
        QString name, limit;
        ui::test::queueDialogAction([&](QDialog* d) {
            ctaven_e* e = editorOf(d);
            name = e->tx_nombre->text();
            limit = e->tx_limcre->text();
            if (!typedLimit.isEmpty()) {
                if (!focusBox(e->tx_limcre)) return d->reject();
                e->tx_limcre->selectAll();
                typeText(e->tx_limcre, typedLimit);
            }
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
        });
        QTest::mouseClick(w->b_modificar, Qt::LeftButton);
        QCOMPARE(name, QStringLiteral("LA FORTUNA"));  // shown as the tree shows it
        QCOMPARE(limit, QStringLiteral("1.234,5"));
        QVERIFY(ui::test::messages().empty());
        QCOMPARE(scalar(fx_.server(), "SELECT nomven FROM agencies WHERE grp = 'B01' AND codven = '001'").toString(),
                 QStringLiteral("  LA FORTUNA"));
        QCOMPARE(scalar(fx_.server(), "SELECT limcre FROM agencies WHERE grp = 'B01' AND codven = '001'").toLongLong(),
                 savedLimit);
        if (typedLimit.isEmpty()) QCOMPARE(storedRow(fx_.server(), "B01", "001"), before);
    }
};

QTEST_MAIN(TestCtavenE)
#include "tst_ctaven_e.moc"
