// The general settings dialog against the stand-in (actprv, group_params) and the printer
// settings dialog against the settings store, both opened from their menu items.
#include "core/conexion.h"
#include "core/mainwindow.h"
#include "core/parprn.h"
#include "core/parsys.h"
#include "core/windows.h"
#include "platform/printing.h"
#include "platform/settings.h"
#include "support/keys.h"
#include "support/testenv.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using db::DataType;

namespace {
const QString kNoConnection = QStringLiteral("No hay conexión con el servidor.          ");
const QString kNoPrinter = QStringLiteral("No hay impresoras disponibles.          ");

// A group's stored parameter, or a null value when there is none.
QVariant storedParam(server::Server& s, const QString& group, const QString& name)
{
    QVariant v;
    s.run([&](server::Call& c) {
        QSqlQuery q = c.exec(QStringLiteral("SELECT value FROM group_params WHERE grp = ? AND name = ?"), {group, name});
        if (q.next()) v = q.value(0);
    });
    return v;
}

void storeParam(server::Server& s, const QString& group, const QString& name, const QString& value)
{
    s.run([&](server::Call& c) {
        c.exec(QStringLiteral("INSERT OR REPLACE INTO group_params (grp, name, value) VALUES (?, ?, ?)"),
               {group, name, value});
    });
}

QString setting(const QString& key) { return settings::get(QStringLiteral("vbplx"), QStringLiteral("parsys"), key, QStringLiteral("<none>")); }

// Types any text, accented letters included, as key presses.
void typeText(QWidget* w, const QString& text)
{
    for (QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

// Waits until the dialog is the active window, so focus moves as with a user. Used inside
// dialog actions, which must close their dialog whatever happens: the checks after the
// dialog fail when the focus never moved.
void activate(QDialog* d)
{
    d->activateWindow();
    if (!QTest::qWaitForWindowActive(d)) qWarning("the dialog did not become active");
}
} // namespace

class TestSettingsDialogs : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        env_ = std::make_unique<testenv::Env>();
        main_ = std::make_unique<core::MainWindow>();
        env_->logIn(QStringLiteral("G01"), QStringLiteral("GRUPO UNO"));
        core::FACTOR_VEN = QStringLiteral("15");
        storeParam(env_->server(), QStringLiteral("G01"), QStringLiteral("NOMBRE_VEN"), QStringLiteral("GRUPO UNO"));
        storeParam(env_->server(), QStringLiteral("G02"), QStringLiteral("NOMBRE_VEN"), QStringLiteral("GRUPO DOS"));
        storeParam(env_->server(), QStringLiteral("G02"), QStringLiteral("FACTOR_VEN"), QStringLiteral("20"));
        ui::test::clearMessages();
    }
    void cleanup()
    {
        main_.reset();
        env_.reset();
    }

    // ------------------------------------------------------------------ parsys

    void parsysShowsTheFactor_data()
    {
        QTest::addColumn<QString>("factor");
        QTest::addColumn<QString>("shown");
        QTest::newRow("none") << "0" << "";
        QTest::newRow("one digit") << "5" << "5.0";
        QTest::newRow("ten") << "10" << "1.0";
        QTest::newRow("one and a half") << "15" << "1.5";
        QTest::newRow("largest") << "99" << "9.9";
        QTest::newRow("empty") << "" << "";
        QTest::newRow("not a number") << "x1" << "";
        QTest::newRow("negative") << "-5" << "";
    }
    void parsysShowsTheFactor()
    {
        QFETCH(QString, factor);
        QFETCH(QString, shown);
        core::FACTOR_VEN = factor;
        core::parsys d;
        d.Form_Load();
        QCOMPARE(d.windowTitle(), QStringLiteral("Parámetros Generales"));
        QCOMPARE(d.tx_vend->text(), QStringLiteral("GRUPO UNO"));
        QCOMPARE(d.tx_facx->text(), shown);
    }

    void parsysFactorKeys_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("one digit") << "" << false << "7" << "7";
        QTest::newRow("digit, point, digit") << "" << false << "1.5" << "1.5";
        QTest::newRow("no second digit after one") << "" << false << "15" << "1";
        QTest::newRow("no point in an empty box") << "" << false << ".5" << "5";
        QTest::newRow("no zero first") << "" << false << "05" << "5";
        QTest::newRow("no zero after the point") << "" << false << "1.0" << "1.";
        QTest::newRow("no fourth character") << "" << false << "1.55" << "1.5";
        QTest::newRow("no second point") << "" << false << "1.." << "1.";
        QTest::newRow("letters refused") << "" << false << "a2b" << "2";
        QTest::newRow("typing replaces a selection") << "1.5" << true << "3" << "3";
        QTest::newRow("typed at the end") << "1." << false << "2" << "1.2";
        QTest::newRow("a comma is the point") << "" << false << "1,5" << "1.5";
        QTest::newRow("the keypad's comma is the point") << "" << false << testenv::onKeypad("1,5") << "1.5";
        QTest::newRow("no comma in an empty box") << "" << false << ",5" << "5";
        QTest::newRow("no comma after a point") << "" << false << "1.,5" << "1.5";
    }
    void parsysFactorKeys()
    {
        QFETCH(QString, start);
        QFETCH(bool, selectAll);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        core::parsys d;
        d.Form_Load();
        d.tx_facx->setText(start);
        d.tx_facx->setCursorPosition(0);
        if (selectAll) d.tx_facx->selectAll();
        testenv::typeText(d.tx_facx, typed);
        QCOMPARE(d.tx_facx->text(), expected);
    }
    void parsysFactorBackspace()
    {
        core::parsys d;
        d.Form_Load();
        d.tx_facx->setText(QStringLiteral("1.5"));
        d.tx_facx->selectAll();
        QTest::keyClick(d.tx_facx, Qt::Key_Backspace);  // with a selection: the box empties
        QCOMPARE(d.tx_facx->text(), QString());
        QTest::keyClicks(d.tx_facx, QStringLiteral("2."));
        d.tx_facx->setCursorPosition(0);
        QTest::keyClick(d.tx_facx, Qt::Key_Backspace);  // works at the end
        QCOMPARE(d.tx_facx->text(), QStringLiteral("2"));
    }

    // Typed through the menu item's dialog, kept on the server for the session's group and
    // in the log-in values.
    void parsysSaves_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("factor");
        QTest::addColumn<QString>("savedName");
        QTest::addColumn<QString>("savedFactor");
        QTest::newRow("digit, point, digit") << "  nuevo grupo " << "1.5" << "NUEVO GRUPO" << "15";
        QTest::newRow("one digit") << "Agencias del sur" << "7" << "AGENCIAS DEL SUR" << "70";
        QTest::newRow("digit and point") << "x" << "5." << "X" << "50";
        QTest::newRow("no factor") << "ñandú" << "" << "ÑANDÚ" << "0";
        QTest::newRow("the keypad's decimal comma") << "sur" << testenv::onKeypad("2,5") << "SUR" << "25";
    }
    void parsysSaves()
    {
        QFETCH(QString, name);
        QFETCH(QString, factor);
        QFETCH(QString, savedName);
        QFETCH(QString, savedFactor);
        QString opened;
        ui::test::queueDialogAction([&](QDialog* d) {
            opened = d->objectName();
            auto* vend = d->findChild<QLineEdit*>(QStringLiteral("tx_vend"));
            auto* facx = d->findChild<QLineEdit*>(QStringLiteral("tx_facx"));
            activate(d);
            vend->setFocus();
            typeText(vend, name);
            facx->setFocus();  // selects the factor shown: the first key replaces it
            if (factor.isEmpty()) QTest::keyClick(facx, Qt::Key_Backspace);
            testenv::typeText(facx, factor);
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("b_aceptar")), Qt::LeftButton);
        });
        QVERIFY(core::invokeMenuHandler(QStringLiteral("par_sys")));
        QCOMPARE(opened, QStringLiteral("parsys"));
        QVERIFY(ui::test::messages().empty());
        QCOMPARE(storedParam(env_->server(), QStringLiteral("G01"), QStringLiteral("NOMBRE_VEN")).toString(), savedName);
        QCOMPARE(storedParam(env_->server(), QStringLiteral("G01"), QStringLiteral("FACTOR_VEN")).toString(), savedFactor);
        QVERIFY(storedParam(env_->server(), QStringLiteral("G01"), QStringLiteral("FACTOR_CUP")).isNull());
        QCOMPARE(core::groupName, savedName);
        QCOMPARE(core::FACTOR_VEN, savedFactor);
        // Another group's values are untouched.
        QCOMPARE(storedParam(env_->server(), QStringLiteral("G02"), QStringLiteral("NOMBRE_VEN")).toString(),
                 QStringLiteral("GRUPO DOS"));
        QCOMPARE(storedParam(env_->server(), QStringLiteral("G02"), QStringLiteral("FACTOR_VEN")).toString(),
                 QStringLiteral("20"));
        QVERIFY(!ui::waitCursor());

        // Opened again, the dialog shows what was saved.
        core::parsys again;
        again.Form_Load();
        QCOMPARE(again.tx_vend->text(), savedName);
        QCOMPARE(again.tx_facx->text(), core::parsys::factorShown(savedFactor));
    }

    // Text pasted or dropped into the factor box goes in only as typing would have put it;
    // the save keeps what the box then holds. "BAN" leaves the factor shown, 1.5.
    void parsysPastedFactor_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("savedFactor");
        for (const QString& route : testenv::pasteRoutes())
            QTest::addRow("%s: BAN", qPrintable(route)) << route << "BAN" << "1.5" << "15";
        QTest::newRow("a factor") << "Ctrl+V" << "2.5" << "2.5" << "25";
        QTest::newRow("a digit in blanks") << "Ctrl+V" << " 7\r\n" << "7" << "70";
        QTest::newRow("four characters") << "Ctrl+V" << "1.55" << "1.5" << "15";
        QTest::newRow("a zero first") << "Ctrl+V" << "0.5" << "1.5" << "15";
    }
    void parsysPastedFactor()
    {
        QFETCH(QString, route);
        QFETCH(QString, pasted);
        QFETCH(QString, shown);
        QFETCH(QString, savedFactor);
        QString selected, inBox;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* p = static_cast<core::parsys*>(d);
            activate(d);
            p->tx_facx->setFocus();  // selects the factor shown
            selected = p->tx_facx->selectedText();
            if (route == QLatin1String("drop")) p->tx_facx->deselect();  // a drop lands after the text
            testenv::pasteInto(p->tx_facx, route, pasted);
            inBox = p->tx_facx->text();
            p->b_aceptar->click();
            if (p->isVisible()) p->reject();
        });
        QVERIFY(core::invokeMenuHandler(QStringLiteral("par_sys")));
        QCOMPARE(selected, QStringLiteral("1.5"));
        QCOMPARE(inBox, shown);
        QVERIFY(ui::test::messages().empty());
        QCOMPARE(storedParam(env_->server(), QStringLiteral("G01"), QStringLiteral("FACTOR_VEN")).toString(), savedFactor);
        QCOMPARE(core::FACTOR_VEN, savedFactor);
    }

    // Whatever the box holds (a text set by the program, which no key rule judges), the save
    // keeps only a factor the box could hold: anything else is refused with a message, and
    // nothing is sent.
    void parsysSavesOnlyAFactorTheBoxHolds_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("savedFactor");  // "" when refused
        QTest::newRow("letters") << "BAN" << "";
        QTest::newRow("two digits") << "15" << "";
        QTest::newRow("a zero first") << "0.5" << "";
        QTest::newRow("a second point") << "1.." << "";
        QTest::newRow("a stored ten as shown") << "1.0" << "10";
        QTest::newRow("a digit and a point") << "4." << "40";
    }
    void parsysSavesOnlyAFactorTheBoxHolds()
    {
        QFETCH(QString, text);
        QFETCH(QString, savedFactor);
        const bool refused = savedFactor.isEmpty();
        bool stayedOpen = false, factorFocused = false;
        env_->server().clearCounters();
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* p = static_cast<core::parsys*>(d);
            activate(d);
            p->tx_vend->setText(QStringLiteral("OTRO NOMBRE"));
            p->tx_facx->setText(text);
            p->b_aceptar->click();
            stayedOpen = p->isVisible();
            factorFocused = p->tx_facx->hasFocus();
            if (stayedOpen) p->reject();
        });
        core::showParsys();
        QCOMPARE(stayedOpen, refused);
        if (refused) {
            EXPECT_ONE_MESSAGE(QStringLiteral("Factor no es válido.          "), ui::Icon::Warning);
            QVERIFY(factorFocused);
            QCOMPARE(env_->server().executions(QStringLiteral("actprv")), 0);
            QCOMPARE(core::groupName, QStringLiteral("GRUPO UNO"));
            QCOMPARE(core::FACTOR_VEN, QStringLiteral("15"));
            QVERIFY(storedParam(env_->server(), QStringLiteral("G01"), QStringLiteral("FACTOR_VEN")).isNull());
        } else {
            QVERIFY(ui::test::messages().empty());
            QCOMPARE(storedParam(env_->server(), QStringLiteral("G01"), QStringLiteral("FACTOR_VEN")).toString(), savedFactor);
        }
        QCOMPARE(storedParam(env_->server(), QStringLiteral("G01"), QStringLiteral("NOMBRE_VEN")).toString(),
                 refused ? QStringLiteral("GRUPO UNO") : QStringLiteral("OTRO NOMBRE"));
    }

    void parsysEnterSavesEscapeCancels()
    {
        ui::test::queueDialogAction([](QDialog* d) {
            auto* vend = d->findChild<QLineEdit*>(QStringLiteral("tx_vend"));
            activate(d);
            vend->setFocus();
            QTest::keyClicks(vend, QStringLiteral("otro"));
            QTest::keyClick(vend, Qt::Key_Escape);
        });
        core::showParsys();
        QCOMPARE(core::groupName, QStringLiteral("GRUPO UNO"));
        QCOMPARE(storedParam(env_->server(), QStringLiteral("G01"), QStringLiteral("NOMBRE_VEN")).toString(),
                 QStringLiteral("GRUPO UNO"));
        QVERIFY(storedParam(env_->server(), QStringLiteral("G01"), QStringLiteral("FACTOR_VEN")).isNull());

        ui::test::queueDialogAction([](QDialog* d) {
            auto* vend = d->findChild<QLineEdit*>(QStringLiteral("tx_vend"));
            activate(d);
            vend->setFocus();
            QTest::keyClicks(vend, QStringLiteral("enter"));
            QTest::keyClick(vend, Qt::Key_Return);
        });
        core::showParsys();
        QCOMPARE(core::groupName, QStringLiteral("ENTER"));
        QCOMPARE(storedParam(env_->server(), QStringLiteral("G01"), QStringLiteral("FACTOR_VEN")).toString(),
                 QStringLiteral("15"));
    }

    // A save that does not reach the server in full changes nothing, on the server or in
    // memory: the name and the factor are one save.
    void parsysSaveFails_data()
    {
        QTest::addColumn<bool>("failFactorOnly");
        QTest::newRow("server gone") << false;
        QTest::newRow("the factor fails after the name") << true;
    }
    void parsysSaveFails()
    {
        QFETCH(bool, failFactorOnly);
        if (failFactorOnly) {
            env_->server().run([](server::Call& c) {
                c.exec(QStringLiteral("CREATE TRIGGER refuse_factor BEFORE INSERT ON group_params "
                                      "WHEN NEW.name = 'FACTOR_VEN' BEGIN SELECT RAISE(ABORT, 'disk full'); END"));
            });
        } else {
            env_->server().failProcedure(QStringLiteral("actprv"));
        }
        ui::test::queueDialogAction([](QDialog* d) {
            auto* d2 = static_cast<core::parsys*>(d);
            d2->tx_vend->setText(QStringLiteral("NO LLEGA"));
            d2->tx_facx->setText(QStringLiteral("3.5"));
            d2->b_aceptar->click();
        });
        core::showParsys();
        QCOMPARE(testenv::messageTexts(), QStringList{kNoConnection});
        QCOMPARE(core::groupName, QStringLiteral("GRUPO UNO"));
        QCOMPARE(core::FACTOR_VEN, QStringLiteral("15"));
        QCOMPARE(storedParam(env_->server(), QStringLiteral("G01"), QStringLiteral("NOMBRE_VEN")).toString(),
                 QStringLiteral("GRUPO UNO"));
        QVERIFY(storedParam(env_->server(), QStringLiteral("G01"), QStringLiteral("FACTOR_VEN")).isNull());
        QCOMPARE(core::connectionLost, 1);
        QVERIFY(!ui::waitCursor());
    }

    // The saved values are what the next log-in loads.
    void nextLogInShowsTheSavedName()
    {
        main_.reset();
        env_.reset();
        env_ = std::make_unique<testenv::Env>();
        settings::setDeployment(QStringLiteral("bootstrap_password"), QString::fromLatin1(server::demo::kPassword));
        main_ = std::make_unique<core::MainWindow>();
        core::cox_serv = QStringLiteral("127.1.1.1");  // the demo installation's server
        core::cox_port = QString::fromLatin1(server::demo::kPort);
        core::groupCode = QStringLiteral("***");
        const auto logIn = [this] { QVERIFY(testenv::logInByDialog(main_.get())); };
        logIn();
        QCOMPARE(core::groupCode, QString::fromLatin1(server::demo::kGroupCode));
        QCOMPARE(core::groupName, QString::fromLatin1(server::demo::kGroupName));

        ui::test::queueDialogAction([](QDialog* d) {
            auto* p = static_cast<core::parsys*>(d);
            p->tx_vend->setText(QStringLiteral("BANCA RENOVADA"));
            p->tx_facx->setText(QStringLiteral("2.5"));
            p->b_aceptar->click();
        });
        QVERIFY(core::invokeMenuHandler(QStringLiteral("par_sys")));
        QCOMPARE(core::groupName, QStringLiteral("BANCA RENOVADA"));

        core::groupName.clear();
        core::FACTOR_VEN.clear();
        logIn();
        QCOMPARE(testenv::messageTexts(), QStringList());
        QCOMPARE(core::groupName, QStringLiteral("BANCA RENOVADA"));
        QCOMPARE(core::FACTOR_VEN, QStringLiteral("25"));
        QVERIFY(main_->windowTitle().contains(QStringLiteral("BANCA RENOVADA")));
    }

    // The stand-in keeps only the two names the dialog sends, for the session's group.
    void actprvRules_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("returned");
        QTest::addColumn<QString>("storedAs");
        QTest::newRow("name") << "NOMBRE_VEN" << "G01" << 0 << "NOMBRE_VEN";
        QTest::newRow("factor") << "FACTOR_CUP" << "G01" << 0 << "FACTOR_VEN";
        QTest::newRow("factor under its own name") << "FACTOR_VEN" << "G01" << 1 << "";
        QTest::newRow("other parameter") << "SYSTEM_MOD" << "G01" << 1 << "";
        QTest::newRow("lower case") << "nombre_ven" << "G01" << 1 << "";
        QTest::newRow("another group") << "NOMBRE_VEN" << "G02" << 2 << "";
    }
    void actprvRules()
    {
        QFETCH(QString, name);
        QFETCH(QString, group);
        QFETCH(int, returned);
        QFETCH(QString, storedAs);
        const QString value = QStringLiteral("VALOR ") + QString(40, u'X');
        core::Call c(QStringLiteral("actprv"));
        c.ret().in(QStringLiteral("x1"), DataType::Char, 10, name).in(QStringLiteral("x2"), DataType::Char, 35, value)
            .in(QStringLiteral("x3"), DataType::Char, 3, group);
        QVERIFY(c.run());
        QCOMPARE(c.returnValue().toInt(), returned);
        int rows = 0;
        env_->server().run([&](server::Call& sc) {
            QSqlQuery q = sc.exec(QStringLiteral("SELECT count(*) FROM group_params WHERE value LIKE 'VALOR %'"));
            q.next();
            rows = q.value(0).toInt();
        });
        QCOMPARE(rows, storedAs.isEmpty() ? 0 : 1);
        if (!storedAs.isEmpty())
            QCOMPARE(storedParam(env_->server(), QStringLiteral("G01"), storedAs).toString(), value.left(35));
        QCOMPARE(storedParam(env_->server(), QStringLiteral("G02"), QStringLiteral("NOMBRE_VEN")).toString(),
                 QStringLiteral("GRUPO DOS"));
    }
    void actprvNeedsALogIn()
    {
        core::dbConnection.close();
        core::forgetUser();
        env_->connect();  // a fresh session, bound to no group
        core::Call c(QStringLiteral("actprv"));
        c.in(QStringLiteral("x1"), DataType::Char, 10, QStringLiteral("NOMBRE_VEN"))
            .in(QStringLiteral("x2"), DataType::Char, 35, QStringLiteral("INTRUSO"))
            .in(QStringLiteral("x3"), DataType::Char, 3, QStringLiteral("G01"));
        QVERIFY(!c.run());
        QCOMPARE(storedParam(env_->server(), QStringLiteral("G01"), QStringLiteral("NOMBRE_VEN")).toString(),
                 QStringLiteral("GRUPO UNO"));
    }

    // ------------------------------------------------------------------ parprn

    void parprnCorrectsAndSaves()
    {
        printing::test::setPrinters(QStringList{QStringLiteral("Laser"), QStringLiteral("Matricial"), QStringLiteral("Oficina")});
        core::printerIndex = 5;
        core::printMode = QStringLiteral("CONTINUO");
        QString shownPrinter, shownMode, title;
        QStringList modes;
        ui::test::queueDialogAction([&](QDialog* d) {
            title = d->windowTitle();
            auto* impr = d->findChild<QComboBox*>(QStringLiteral("tx_impr"));
            auto* modp = d->findChild<QComboBox*>(QStringLiteral("tx_modp"));
            shownPrinter = impr->currentText();
            shownMode = modp->currentText();
            for (int i = 0; i < modp->count(); ++i) modes << modp->itemText(i);
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("b_aceptar")), Qt::LeftButton);
        });
        QVERIFY(core::invokeMenuHandler(QStringLiteral("par_prn")));
        QCOMPARE(title, QStringLiteral("Parámetros Impresoras"));
        QCOMPARE(shownPrinter, QStringLiteral("Laser"));
        QCOMPARE(shownMode, QStringLiteral("CONTINUO"));
        QCOMPARE(modes, (QStringList{QStringLiteral("NORMAL"), QStringLiteral("CONTINUO")}));
        QCOMPARE(core::printerIndex, 0);
        QCOMPARE(setting(QStringLiteral("rep_nprn")), QStringLiteral("0"));
        QCOMPARE(setting(QStringLiteral("rep_modp")), QStringLiteral("CONTINUO"));
        QVERIFY(ui::test::messages().empty());
    }

    void parprnChoosesPrinterAndMode()
    {
        printing::test::setPrinters(QStringList{QStringLiteral("Laser"), QStringLiteral("Matricial"), QStringLiteral("Oficina")});
        core::printerIndex = 0;
        core::printMode = QStringLiteral("NORMAL");
        QString typedIgnored;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* impr = d->findChild<QComboBox*>(QStringLiteral("tx_impr"));
            auto* modp = d->findChild<QComboBox*>(QStringLiteral("tx_modp"));
            activate(d);
            impr->setFocus();
            QTest::keyClicks(impr, QStringLiteral("Zeta"));  // typing is refused
            typedIgnored = impr->currentText();
            impr->setCurrentIndex(2);
            modp->setCurrentIndex(1);
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("b_aceptar")), Qt::LeftButton);
        });
        core::showParprn();
        QCOMPARE(typedIgnored, QStringLiteral("Laser"));
        QCOMPARE(core::printerIndex, 2);
        QCOMPARE(core::printMode, QStringLiteral("CONTINUO"));
        QCOMPARE(setting(QStringLiteral("rep_nprn")), QStringLiteral("2"));
        QCOMPARE(setting(QStringLiteral("rep_modp")), QStringLiteral("CONTINUO"));
    }

    // Leaving a combo box: its trimmed text picks the first equal item; no match empties it.
    void parprnLeavingABox_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<int>("index");
        QTest::newRow("blanks around an item") << "  CONTINUO " << "CONTINUO" << 1;
        QTest::newRow("exact item") << "NORMAL" << "NORMAL" << 0;
        QTest::newRow("case differs") << "normal" << "" << 1;
        QTest::newRow("emptied") << "" << "" << 1;
    }
    void parprnLeavingABox()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(int, index);
        printing::test::setPrinters(QStringList{QStringLiteral("Laser")});
        core::printerIndex = 0;
        core::printMode = QStringLiteral("NORMAL");
        QString text;
        int current = -2;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* modp = d->findChild<QComboBox*>(QStringLiteral("tx_modp"));
            activate(d);
            modp->setFocus();
            modp->setEditText(typed);
            d->findChild<QComboBox*>(QStringLiteral("tx_impr"))->setFocus();  // leaves the mode box
            text = modp->currentText();
            current = modp->currentIndex();
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("b_aceptar")), Qt::LeftButton);
        });
        core::showParprn();
        QCOMPARE(text, shown);
        QCOMPARE(current, index);
        QCOMPARE(core::printMode, shown);
        QCOMPARE(setting(QStringLiteral("rep_modp")), shown);
    }

    void parprnEmptyModePrintsContinuous()
    {
        printing::test::setPrinters(QStringList{QStringLiteral("Laser")});
        core::printerIndex = 0;
        core::printMode = QStringLiteral("NORMAL");
        ui::test::queueDialogAction([](QDialog* d) {
            auto* modp = d->findChild<QComboBox*>(QStringLiteral("tx_modp"));
            activate(d);
            modp->setFocus();
            modp->lineEdit()->selectAll();
            QTest::keyClick(modp, Qt::Key_Delete);  // deleting is not typing
            d->findChild<QPushButton*>(QStringLiteral("b_aceptar"))->setFocus();
            QTest::mouseClick(d->findChild<QPushButton*>(QStringLiteral("b_aceptar")), Qt::LeftButton);
        });
        core::showParprn();
        QCOMPARE(core::printMode, QString());
        QCOMPARE(setting(QStringLiteral("rep_modp")), QString());
    }

    void parprnDuplicateNames()
    {
        printing::test::setPrinters(QStringList{QStringLiteral("Laser"), QStringLiteral("Red"), QStringLiteral("Red")});
        core::printerIndex = 0;
        ui::test::queueDialogAction([](QDialog* d) {
            d->findChild<QComboBox*>(QStringLiteral("tx_impr"))->setCurrentIndex(2);
            d->findChild<QPushButton*>(QStringLiteral("b_aceptar"))->click();
        });
        core::showParprn();
        QCOMPARE(core::printerIndex, 1);
        QCOMPARE(setting(QStringLiteral("rep_nprn")), QStringLiteral("1"));
    }

    void parprnPrinterGoneBeforeAccept()
    {
        printing::test::setPrinters(QStringList{QStringLiteral("Laser"), QStringLiteral("Red")});
        core::printerIndex = 0;
        core::printMode = QStringLiteral("NORMAL");
        ui::test::queueDialogAction([](QDialog* d) {
            d->findChild<QComboBox*>(QStringLiteral("tx_impr"))->setCurrentIndex(1);
            d->findChild<QComboBox*>(QStringLiteral("tx_modp"))->setCurrentIndex(1);
            printing::test::setPrinters(QStringList{QStringLiteral("Laser")});
            d->findChild<QPushButton*>(QStringLiteral("b_aceptar"))->click();
        });
        core::showParprn();
        QCOMPARE(core::printerIndex, 0);
        QCOMPARE(setting(QStringLiteral("rep_nprn")), QStringLiteral("0"));
        QCOMPARE(setting(QStringLiteral("rep_modp")), QStringLiteral("CONTINUO"));
    }

    void parprnCancelKeepsTheStore()
    {
        printing::test::setPrinters(QStringList{QStringLiteral("Laser"), QStringLiteral("Red")});
        QVERIFY(settings::set(QStringLiteral("vbplx"), QStringLiteral("parsys"), QStringLiteral("rep_nprn"), QStringLiteral("7")));
        core::printerIndex = 7;
        core::printMode = QStringLiteral("NORMAL");
        ui::test::queueDialogAction([](QDialog* d) {
            auto* modp = d->findChild<QComboBox*>(QStringLiteral("tx_modp"));
            modp->setCurrentIndex(1);
            activate(d);
            modp->setFocus();
            QTest::keyClick(modp, Qt::Key_Escape);
        });
        core::showParprn();
        QCOMPARE(core::printerIndex, 0);  // corrected in memory only
        QCOMPARE(core::printMode, QStringLiteral("NORMAL"));
        QCOMPARE(setting(QStringLiteral("rep_nprn")), QStringLiteral("7"));
        QCOMPARE(setting(QStringLiteral("rep_modp")), QStringLiteral("<none>"));
    }

    void parprnWithoutPrinters_data()
    {
        QTest::addColumn<bool>("listReadable");
        QTest::newRow("none installed") << true;
        QTest::newRow("list cannot be read") << false;
    }
    void parprnWithoutPrinters()
    {
        QFETCH(bool, listReadable);
        printing::test::setPrinters(listReadable ? std::optional<QStringList>(QStringList()) : std::nullopt);
        core::printerIndex = 1;
        bool opened = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            opened = true;
            d->reject();
        });
        core::showParprn();
        QVERIFY(!opened);
        EXPECT_ONE_MESSAGE(kNoPrinter, ui::Icon::Warning);
        QCOMPARE(core::printerIndex, -1);
        QCOMPARE(setting(QStringLiteral("rep_nprn")), QStringLiteral("<none>"));
    }

private:
    std::unique_ptr<testenv::Env> env_;
    std::unique_ptr<core::MainWindow> main_;
};

QTEST_MAIN(TestSettingsDialogs)
#include "tst_settingsdialogs.moc"
