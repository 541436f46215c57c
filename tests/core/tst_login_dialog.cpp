// The log-in dialog itself: what it shows on opening, where the focus goes, the input
// rules of its three boxes, the field check, and what closing it does.
#include "core/conexion.h"
#include "core/mainwindow.h"
#include "support/testenv.h"

#include "core/windows.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QWindow>
#include <QPushButton>

namespace {
// Types a text key by key; letters beyond ASCII go as key events carrying their text.
void type(QWidget* w, const QString& text)
{
    for (const QChar c : text) {
        if (c.unicode() < 128)
            QTest::keyClick(w, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

const QString kInvalid = QStringLiteral("Datos de conexión no son válidos.          ");
}

class TestLoginDialog : public QObject {
    Q_OBJECT
private slots:
    void init()
    {
        env_ = std::make_unique<testenv::Env>();
        main_ = std::make_unique<core::MainWindow>();
        core::groupCode = QStringLiteral("***");
    }
    void cleanup()
    {
        dlg_.reset();
        main_.reset();
        env_.reset();
    }

    void firstStartShowsEmptyBoxes()
    {
        open();
        QCOMPARE(dlg_->windowTitle(), QStringLiteral("Plexa v3.8.2.4 - Conexión"));
        QCOMPARE(dlg_->tx_user->text(), QString());
        QCOMPARE(dlg_->tx_clav->text(), QString());
        QCOMPARE(dlg_->tx_dtbs->count(), 0);
        QCOMPARE(dlg_->tx_dtbs->currentText(), QString());
        QCOMPARE(QApplication::focusWidget(), dlg_->tx_user);
        QCOMPARE(dlg_->tx_clav->echoMode(), QLineEdit::Password);
        QVERIFY(dlg_->b_conectar->isDefault());
        QCOMPARE(dlg_->b_conectar->text(), QStringLiteral("Conectar"));
        QCOMPARE(dlg_->b_cancelar->text(), QStringLiteral("Salir"));
        QCOMPARE(dlg_->b_actua->text(), QStringLiteral("Actualizar"));
        QCOMPARE(dlg_->Label2->text(), QStringLiteral("Usuario:"));
        QCOMPARE(dlg_->Label1->text(), QStringLiteral("Clave:"));
        QCOMPARE(dlg_->Label4->text(), QStringLiteral("Datos:"));
    }

    void savedValuesFillTheBoxes()
    {
        core::loginUser = QStringLiteral("  ANA ");
        core::cox_dtbs = QStringLiteral(" B ");
        core::cox_dtb1 = QStringLiteral("B");
        core::cox_dtb2 = QStringLiteral("  ");
        core::cox_dtb3 = QStringLiteral(" C");
        open();
        QCOMPARE(dlg_->tx_user->text(), QStringLiteral("ANA"));
        QCOMPARE(items(), (QStringList{"B", "C"}));
        QCOMPARE(dlg_->tx_dtbs->currentText(), QStringLiteral("B"));
        QCOMPARE(QApplication::focusWidget(), dlg_->tx_clav);
    }

    void onlyTheLastCodeSaved()
    {
        core::cox_dtbs = QStringLiteral("DEMO");
        open();
        QCOMPARE(dlg_->tx_dtbs->count(), 0);
        QCOMPARE(dlg_->tx_dtbs->currentText(), QStringLiteral("DEMO"));
    }

    // Of fixed size, as designed, once it runs as the program runs it: no maximise button and
    // no frame to resize; asked to maximise all the same, it keeps its size, and its boxes and
    // buttons their places.
    void keepsItsSize_data()
    {
        QTest::addColumn<bool>("fullScreen");
        QTest::newRow("maximised") << false;
        QTest::newRow("full screen") << true;
    }
    void keepsItsSize()
    {
        QFETCH(bool, fullScreen);
        bool checked = false;
        ui::test::queueDialogAction(testenv::closingAfter([&](QDialog* d) {
            QVERIFY(QTest::qWaitForWindowActive(d));
            QVERIFY(!(dlg_->windowFlags() & Qt::WindowMaximizeButtonHint));
            QVERIFY(!(dlg_->windowHandle()->flags() & Qt::WindowMaximizeButtonHint));
            const QSize size = dlg_->size();
            QCOMPARE(dlg_->minimumSize(), size);
            QCOMPARE(dlg_->maximumSize(), size);
            const QList<QWidget*> parts{dlg_->Label2, dlg_->tx_user, dlg_->b_conectar, dlg_->Label1, dlg_->tx_clav,
                                        dlg_->b_cancelar, dlg_->Label4, dlg_->tx_dtbs, dlg_->b_actua};
            const auto places = [&parts] {
                QList<QRect> out;
                for (const QWidget* w : parts) out << w->geometry();
                return out;
            };
            const QList<QRect> designed = places();
            const QPoint at = dlg_->pos();
            testenv::grabTo(dlg_.get(), QStringLiteral("login_normal"));

            if (fullScreen)
                dlg_->showFullScreen();
            else
                dlg_->showMaximized();
            QTRY_VERIFY(!(dlg_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)));
            QApplication::processEvents();
            QVERIFY(!(dlg_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen)));
            QCOMPARE(dlg_->size(), size);
            QCOMPARE(dlg_->windowHandle()->geometry().size(), size);
            QCOMPARE(dlg_->pos(), at);
            QCOMPARE(places(), designed);
            testenv::grabTo(dlg_.get(), fullScreen ? QStringLiteral("login_full_screen") : QStringLiteral("login_maximised"));

            dlg_->showNormal();
            QCOMPARE(dlg_->size(), size);
            QCOMPARE(places(), designed);
            checked = true;
        }));
        dlg_ = std::make_unique<core::conexion>(main_.get());
        ui::execDialog(dlg_.get());
        QVERIFY(checked);
    }

    void typing_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("user upper case") << "tx_user" << "ana maría" << "ANA MARÍA";
        QTest::newRow("user stops at 10") << "tx_user" << "abcdefghijk" << "ABCDEFGHIJ";
        QTest::newRow("password upper case") << "tx_clav" << "clave1" << "CLAVE1";
        QTest::newRow("password stops at 10") << "tx_clav" << "12345678901" << "1234567890";
        QTest::newRow("data code refuses blank - . #") << "tx_dtbs" << "de mo-.#x" << "DEMOX";
        QTest::newRow("data code takes $ digits : _ ñ") << "tx_dtbs" << "d$9:_ñ" << "D$9:_Ñ";
        QTest::newRow("data code has no length limit") << "tx_dtbs" << "abcdefghijklmnopq" << "ABCDEFGHIJKLMNOPQ";
    }
    void typing()
    {
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        open();
        QWidget* w = dlg_->findChild<QWidget*>(box);
        QVERIFY(w);
        w->setFocus();
        type(w, typed);
        QCOMPARE(textOf(w), shown);
        // Backspace still works in the data code box (its code is below "0").
        QTest::keyClick(w, Qt::Key_Backspace);
        QCOMPARE(textOf(w), shown.left(shown.size() - 1));
    }

    void leavingCleansPastedText_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QString>("left");
        QTest::newRow("user") << "tx_user" << "an a b" << "ANAB";
        QTest::newRow("password") << "tx_clav" << " cl av " << "CLAV";
        QTest::newRow("data code keeps - and .") << "tx_dtbs" << "de-m o.1" << "DE-MO.1";
    }
    void leavingCleansPastedText()
    {
        QFETCH(QString, box);
        QFETCH(QString, pasted);
        QFETCH(QString, left);
        open();
        QWidget* w = dlg_->findChild<QWidget*>(box);
        w->setFocus();
        if (auto* e = qobject_cast<QLineEdit*>(w)) e->setText(pasted);
        else qobject_cast<QComboBox*>(w)->setEditText(pasted);
        QTest::keyClick(w, Qt::Key_Tab);
        QVERIFY(!w->hasFocus());
        QCOMPARE(textOf(w), left);
    }

    void focusSelectsWholeText()
    {
        core::loginUser = QStringLiteral("ANA");
        core::cox_dtbs = QStringLiteral("DEMO");
        open();
        dlg_->tx_clav->setText(QStringLiteral("X"));
        dlg_->tx_user->setFocus(Qt::TabFocusReason);
        QCOMPARE(dlg_->tx_user->selectedText(), QStringLiteral("ANA"));
        dlg_->tx_dtbs->setFocus(Qt::TabFocusReason);
        QCOMPARE(dlg_->tx_dtbs->lineEdit()->selectedText(), QStringLiteral("DEMO"));
        // Typing over the selection replaces it.
        type(dlg_->tx_dtbs, QStringLiteral("x1"));
        QCOMPARE(dlg_->tx_dtbs->currentText(), QStringLiteral("X1"));
    }

    // A mouse click into a box gives it the focus with its whole text selected, the data
    // code box too.
    void clickSelectsWholeText()
    {
        core::loginUser = QStringLiteral("ANA");
        core::cox_dtbs = QStringLiteral("DEMO");
        open();
        QVERIFY(QTest::qWaitForWindowActive(dlg_.get()));
        QLineEdit* code = dlg_->tx_dtbs->lineEdit();
        QTest::mouseClick(code, Qt::LeftButton, {}, QPoint(3, code->height() / 2));
        QApplication::processEvents();  // the click places the caret after the focus event
        QCOMPARE(code->selectedText(), QStringLiteral("DEMO"));
        QTest::mouseClick(dlg_->tx_user, Qt::LeftButton, {}, QPoint(dlg_->tx_user->width() - 3, dlg_->tx_user->height() / 2));
        QApplication::processEvents();
        QCOMPARE(dlg_->tx_user->selectedText(), QStringLiteral("ANA"));
    }

    void blankField_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("focus");
        QTest::newRow("all blank") << "" << "" << "" << "tx_dtbs";
        QTest::newRow("user blank") << "  " << "X" << "DEMO" << "tx_user";
        QTest::newRow("password blank") << "ANA" << " " << "DEMO" << "tx_clav";
        QTest::newRow("code blank") << "ANA" << "X" << "   " << "tx_dtbs";
        QTest::newRow("user and password blank") << "" << "" << "DEMO" << "tx_clav";
        QTest::newRow("user and code blank") << "" << "X" << "" << "tx_dtbs";
        QTest::newRow("code longer than 15") << "ANA" << "X" << "ABCDEFGHIJKLMNOP" << "tx_dtbs";
    }
    void blankField()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, code);
        QFETCH(QString, focus);
        core::groupCode = QStringLiteral("B01");  // a new log-in from the menu
        env_->connect();
        auto* work = new QWidget;
        QPointer<QWidget> guard(work);
        work->setAttribute(Qt::WA_DeleteOnClose);
        main_->showChild(work);
        const int executions = env_->server().executions(QStringLiteral("getcox"));
        const QString workstation = core::workstationId;
        open();
        dlg_->tx_user->setText(user);
        dlg_->tx_clav->setText(password);
        dlg_->tx_dtbs->setEditText(code);
        dlg_->b_conectar_Click();
        EXPECT_ONE_MESSAGE(kInvalid, ui::Icon::Warning);
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        QCOMPARE(core::groupCode, QStringLiteral("***"));
        QTRY_VERIFY(guard.isNull());  // the work windows were closed first
        QVERIFY(dlg_->isVisible());
        QVERIFY(core::dbConnection.isOpen());  // nothing else changed
        QCOMPARE(core::workstationId, workstation);
        QCOMPARE(env_->server().executions(QStringLiteral("getcox")), executions);
        QCOMPARE(dlg_->tx_user->text(), user);
    }

    void enterPressesConectar()
    {
        open();
        QTest::keyClick(dlg_->tx_user, Qt::Key_Return);
        EXPECT_ONE_MESSAGE(kInvalid, ui::Icon::Warning);
        ui::test::clearMessages();
        dlg_->tx_dtbs->setFocus();
        QTest::keyClick(dlg_->tx_dtbs, Qt::Key_Return);
        EXPECT_ONE_MESSAGE(kInvalid, ui::Icon::Warning);
        QCOMPARE(dlg_->tx_dtbs->count(), 0);  // Enter adds nothing to the list
    }

    void closing_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("ends");
        QTest::newRow("Salir at the first showing") << "***" << "salir" << 1;
        QTest::newRow("Escape at the first showing") << "***" << "escape" << 1;
        QTest::newRow("close box at the first showing") << "***" << "close" << 1;
        QTest::newRow("Salir from the menu while logged in") << "B01" << "salir" << 0;
        QTest::newRow("close box from the menu while logged in") << "B01" << "close" << 0;
    }
    void closing()
    {
        QFETCH(QString, group);
        QFETCH(QString, how);
        QFETCH(int, ends);
        core::groupCode = group;
        open();
        ui::setWaitCursor(true);
        if (how == QLatin1String("salir")) QTest::mouseClick(dlg_->b_cancelar, Qt::LeftButton);
        else if (how == QLatin1String("escape")) QTest::keyClick(dlg_->tx_user, Qt::Key_Escape);
        else dlg_->close();
        QVERIFY(!dlg_->isVisible());
        QCOMPARE(ui::test::endCount(), ends);
        QVERIFY(!ui::waitCursor());
        QCOMPARE(core::groupCode, group);
    }

    void closingAfterAClickEnds()
    {
        core::groupCode = QStringLiteral("B01");
        open();
        dlg_->b_conectar_Click();  // blank boxes: refused, but nobody is logged in any more
        QTest::mouseClick(dlg_->b_cancelar, Qt::LeftButton);
        QCOMPARE(ui::test::endCount(), 1);
    }

    void actualizarCallsTheUpdate()
    {
        int calls = 0;
        core::registerMenuHandler(QStringLiteral("b_actua"), [&calls] { ++calls; });
        core::loginUser = QStringLiteral("ANA");
        open();
        dlg_->tx_user->setFocus();
        QTest::mouseClick(dlg_->b_actua, Qt::LeftButton);
        QCOMPARE(calls, 1);
        QVERIFY(dlg_->isVisible());
        QCOMPARE(QApplication::focusWidget(), dlg_->tx_clav);
    }

private:
    void open()
    {
        dlg_ = std::make_unique<core::conexion>(main_.get());
        dlg_->show();
        QVERIFY(QTest::qWaitForWindowActive(dlg_.get()));
    }
    QStringList items() const
    {
        QStringList out;
        for (int i = 0; i < dlg_->tx_dtbs->count(); ++i) out << dlg_->tx_dtbs->itemText(i);
        return out;
    }
    static QString textOf(QWidget* w)
    {
        if (auto* e = qobject_cast<QLineEdit*>(w)) return e->text();
        return qobject_cast<QComboBox*>(w)->currentText();
    }

    std::unique_ptr<testenv::Env> env_;
    std::unique_ptr<core::MainWindow> main_;
    std::unique_ptr<core::conexion> dlg_;
};

QTEST_MAIN(TestLoginDialog)
#include "tst_login_dialog.moc"
