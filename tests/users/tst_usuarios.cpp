// The user list "Usuarios" and its editor against the stand-in's demo users: the rows,
// insert, password change, the server's answers, the checks, delete, the type-ahead search,
// the popup and the lost connection.
#include "users/usuarios.h"
#include "users/usuarios_e.h"
#include "core/look.h"
#include "usersfixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

using namespace userstest;
using users::usuarios;
using users::usuarios_e;

namespace {
const QString kInvalid = QStringLiteral("Datos incompletos o inválidos. No se pudo actualizar el registro.     ");
const QString kLoginExists = QStringLiteral("Usuario ya existe. No se pudo actualizar el registro.     ");
const QString kRegisterTaken = QStringLiteral("Caja ya existe. No se pudo actualizar el registro.     ");
const QString kAskDelete = QStringLiteral("¿Desea eliminar el registro seleccionado?     ");
enum { cUser, cPassword, cAgency, cRegister };

// The log-in's user check: true when the server accepts the login with this password.
bool logsIn(const QString& login, const QString& password)
{
    core::Call c(QStringLiteral("getuvd"));
    c.ret(QStringLiteral("u0"), db::DataType::BigInt)
        .in(QStringLiteral("u1"), db::DataType::VarChar, 10, login)
        .in(QStringLiteral("u2"), db::DataType::VarChar, 10, password)
        .in(QStringLiteral("u3"), db::DataType::VarChar, 8, QStringLiteral("3.8.2.4"))
        .in(QStringLiteral("u4"), db::DataType::VarChar, 15, QVariant());
    return c.runOnce() && c.returnValue().toInt() == 0 && !c.returnValue().isNull();
}

// What the editor test does inside the dialog: fill the boxes and press Aceptar.
struct EditorInput {
    QString user, password, agency, cashRegister;
};

void fill(usuarios_e* e, const EditorInput& in)
{
    if (e->tx_user->isEnabled() && focusBox(e->tx_user)) typeText(e->tx_user, in.user);
    if (focusBox(e->tx_clav)) typeText(e->tx_clav, in.password);
    if (e->tx_vend->isEnabled() && focusBox(e->tx_vend)) {
        e->tx_vend->lineEdit()->selectAll();
        if (in.agency.isEmpty())
            QTest::keyClick(e->tx_vend, Qt::Key_Delete);
        else
            typeText(e->tx_vend, in.agency);
    }
    if (e->tx_caja->isEnabled() && focusBox(e->tx_caja)) typeText(e->tx_caja, in.cashRegister);
}
} // namespace

class TestUsuarios : public QObject {
    Q_OBJECT
    Fixture fx_;

    usuarios* open() { return fx_.open<usuarios>(QStringLiteral("userx")); }
    int users() { return scalar(fx_.server(), "SELECT count(*) FROM users WHERE grp = 'B01'").toInt(); }

private slots:
    void init() { fx_.start(); }
    void cleanup() { fx_.stop(); }

    void listsTheGroupsUsersWithoutPasswords()
    {
        usuarios* w = open();
        QVERIFY(w);
        QCOMPARE(w->windowTitle(), QStringLiteral("Usuarios"));
        QCOMPARE(w->lista->topLevelItemCount(), users());
        QVERIFY(w->lista->topLevelItemCount() > 20);
        QCOMPARE(w->lista->headerItem()->text(cPassword), QStringLiteral("Clave"));
        for (const QString& cell : columnTexts(w->lista, cPassword)) QVERIFY(cell.isEmpty());
        QStringList logins = trimmed(columnTexts(w->lista, cUser));
        QStringList sorted = logins;
        sorted.sort();
        QCOMPARE(logins, sorted);
        QVERIFY(!logins.contains(QStringLiteral("NORTE")));  // another group's user
        QCOMPARE(currentText(w->lista, cUser), logins.first());
        QTreeWidgetItem* cash = rowWith(w->lista, cUser, QStringLiteral("FORTUNA2"));
        QVERIFY(cash);
        QCOMPARE(cash->text(cAgency).trimmed(), QStringLiteral("001 - LA FORTUNA"));
        QCOMPARE(cash->text(cRegister).trimmed(), QStringLiteral("2"));
        QCOMPARE(rowWith(w->lista, cUser, QStringLiteral("CONTADOR"))->text(cRegister), QString());
    }

    void agencyColumnNarrowsAboveTwentyRows_data()
    {
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("twips");
        QTest::newRow("20 rows") << 20 << 3630;
        QTest::newRow("21 rows") << 21 << 3370;
    }
    void agencyColumnNarrowsAboveTwentyRows()
    {
        QFETCH(int, rows);
        QFETCH(int, twips);
        usuarios* w = open();
        QVERIFY(w);
        QCOMPARE(w->lista->columnWidth(cAgency), core::px(3370));
        exec(fx_.server(), "DELETE FROM users WHERE grp = 'B01' AND login IN (SELECT login FROM users WHERE grp = 'B01' "
                           "AND login <> 'ADMIN' ORDER BY login LIMIT ?)",
             {users() - rows});
        w->cargar_usuarios();
        QCOMPARE(w->lista->topLevelItemCount(), rows);
        QCOMPARE(w->lista->columnWidth(cAgency), core::px(twips));
    }

    void insertedUserLogsIn()
    {
        usuarios* w = open();
        QVERIFY(w);
        QVERIFY(clickRow(w->lista, cUser, QStringLiteral("TREBOL1")));  // a user of agency 002
        QString caption, startAgency;
        bool allOpen = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<usuarios_e*>(d);
            caption = e->windowTitle();
            startAgency = e->tx_vend->currentText();
            allOpen = e->tx_user->isEnabled() && e->tx_clav->isEnabled() && e->tx_vend->isEnabled() && e->tx_caja->isEnabled();
            QCOMPARE(e->tx_clav->echoMode(), QLineEdit::Password);
            fill(e, {QStringLiteral("nuevo"), QStringLiteral("clave9"), QStringLiteral("010"), QString()});
            QCOMPARE(e->tx_vend->currentText(), QStringLiteral("010 - LA BENDICION"));
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
        });
        QTest::mouseClick(w->b_incluir, Qt::LeftButton);
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QCOMPARE(caption, QStringLiteral("Usuarios - Incluir"));
        QCOMPARE(startAgency, QStringLiteral("002 - EL TREBOL"));
        QVERIFY(allOpen);
        QVERIFY(ui::test::messages().empty());
        QTreeWidgetItem* row = rowWith(w->lista, cUser, QStringLiteral("NUEVO"));
        QVERIFY(row);
        QCOMPARE(row->text(cAgency).trimmed(), QStringLiteral("010 - LA BENDICION"));
        QCOMPARE(row->text(cRegister), QString());
        QCOMPARE(row->text(cPassword), QString());
        const QString hash = scalar(fx_.server(), "SELECT password_hash FROM users WHERE login = 'NUEVO'").toString();
        QVERIFY(!hash.contains(QStringLiteral("CLAVE9")));
        QVERIFY(logsIn(QStringLiteral("NUEVO"), QStringLiteral("CLAVE9")));
    }

    void passwordChangeReplacesTheOldOne()
    {
        usuarios* w = open();
        QVERIFY(w);
        QVERIFY(clickRow(w->lista, cUser, QStringLiteral("CONTADOR")));
        const int row = core::rowOf(w->lista->currentItem());
        QString caption, user, agency, cash;
        bool onlyPassword = false, focusOnPassword = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<usuarios_e*>(d);
            caption = e->windowTitle();
            user = e->tx_user->text();
            agency = e->tx_vend->currentText();
            cash = e->tx_caja->text();
            focusOnPassword = e->tx_clav->text().isEmpty();
            onlyPassword = e->tx_clav->isEnabled() && !e->tx_user->isEnabled() && !e->tx_vend->isEnabled()
                           && !e->tx_caja->isEnabled();
            fill(e, {QString(), QStringLiteral("otra2026"), QString(), QString()});
            QTest::keyClick(e->tx_clav, Qt::Key_Return);
        });
        QTest::mouseClick(w->b_modificar, Qt::LeftButton);
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QCOMPARE(caption, QStringLiteral("Usuarios - Modificar"));
        QCOMPARE(user, QStringLiteral("CONTADOR"));
        QCOMPARE(agency, QStringLiteral("001 - LA FORTUNA"));
        QCOMPARE(cash, QString());
        QVERIFY(onlyPassword);
        QVERIFY(focusOnPassword);
        QVERIFY(ui::test::messages().empty());
        QCOMPARE(core::rowOf(w->lista->currentItem()), row);  // the row is selected again
        QVERIFY(!logsIn(QStringLiteral("CONTADOR"), QStringLiteral("CUENTAS1")));
        QVERIFY(logsIn(QStringLiteral("CONTADOR"), QStringLiteral("OTRA2026")));
    }

    // The editor's save: each answer of the server and its message; the editor closes after all.
    void saveAnswers_data()
    {
        QTest::addColumn<QString>("selected");  // empty: insert, else modify this user
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("agency");
        QTest::addColumn<QString>("cashRegister");
        QTest::addColumn<QVariant>("forced");  // a return value the server is made to give
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("usersAfter");    // change of the group's user count
        QTest::newRow("0 saved") << "" << "CAJA3" << "001" << "3" << QVariant() << "" << 1;
        QTest::newRow("2 login of this group") << "" << "fortuna1" << "002" << "" << QVariant() << kLoginExists << 0;
        QTest::newRow("2 login of another group") << "" << "NORTE" << "002" << "" << QVariant() << kLoginExists << 0;
        QTest::newRow("3 register taken") << "" << "CAJA3" << "001" << "2" << QVariant() << kRegisterTaken << 0;
        QTest::newRow("password of a cash register") << "FORTUNA2" << "" << "" << "" << QVariant() << "" << 0;
        QTest::newRow("1 refused") << "" << "CAJA3" << "001" << "" << QVariant(1) << kInvalid << 0;
        QTest::newRow("unknown answer") << "" << "CAJA3" << "001" << "" << QVariant(9) << "" << 0;
    }
    void saveAnswers()
    {
        QFETCH(QString, selected);
        QFETCH(QString, user);
        QFETCH(QString, agency);
        QFETCH(QString, cashRegister);
        QFETCH(QVariant, forced);
        QFETCH(QString, message);
        QFETCH(int, usersAfter);
        if (forced.isValid()) fx_.server().overrideReturn(QStringLiteral("actusr"), forced);
        usuarios* w = open();
        QVERIFY(w);
        const int before = users();
        if (!selected.isEmpty()) QVERIFY(clickRow(w->lista, cUser, selected));
        bool closed = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<usuarios_e*>(d);
            fill(e, {user, QStringLiteral("secreta"), agency, cashRegister});
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
            closed = !e->isVisible();
        });
        QTest::mouseClick(selected.isEmpty() ? w->b_incluir : w->b_modificar, Qt::LeftButton);
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QVERIFY(closed);
        QCOMPARE(fx_.server().executions(QStringLiteral("actusr")), 1);
        if (message.isEmpty()) {
            QCOMPARE(testenv::messageTexts(), QStringList());
        } else {
            EXPECT_ONE_MESSAGE(message, ui::Icon::Warning);
        }
        if (!forced.isValid()) QCOMPARE(users() - before, usersAfter);
        if (!selected.isEmpty())  // the new password is stored
            QVERIFY(server::Server::checkPassword(
                QStringLiteral("SECRETA"), scalar(fx_.server(), "SELECT password_hash FROM users WHERE login = ?", {selected}).toString()));
    }

    // Blank boxes are refused before anything is sent, and the editor closes.
    void incompleteIsRefusedBeforeSending_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("agency");
        QTest::newRow("blank login") << "   " << "CLAVE" << "001";
        QTest::newRow("blank password") << "NUEVO" << "  " << "001";
        QTest::newRow("no agency") << "NUEVO" << "CLAVE" << "";
        QTest::newRow("one character of a code") << "NUEVO" << "CLAVE" << "1";
        QTest::newRow("no code of the list") << "NUEVO" << "CLAVE" << "999";
    }
    void incompleteIsRefusedBeforeSending()
    {
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, agency);
        usuarios* w = open();
        QVERIFY(w);
        const int before = users();
        QString agencyAfterLeaving = QStringLiteral("?");
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<usuarios_e*>(d);
            fill(e, {user, password, agency, QString()});
            agencyAfterLeaving = e->tx_vend->currentText();
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
        });
        QTest::mouseClick(w->b_incluir, Qt::LeftButton);
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        EXPECT_ONE_MESSAGE(kInvalid, ui::Icon::Warning);
        QCOMPARE(fx_.server().executions(QStringLiteral("actusr")), 0);
        QCOMPARE(users(), before);
        if (agency.size() < 3 || agency == QLatin1String("999")) QCOMPARE(agencyAfterLeaving, QString());  // no match empties the box
    }

    void modifyWithEmptyPasswordSendsNothing()
    {
        usuarios* w = open();
        QVERIFY(w);
        QVERIFY(clickRow(w->lista, cUser, QStringLiteral("CONTADOR")));
        ui::test::queueDialogAction([](QDialog* d) { QTest::mouseClick(qobject_cast<usuarios_e*>(d)->b_aceptar, Qt::LeftButton); });
        QTest::keyClick(w->lista, Qt::Key_Return);  // Enter is "Modificar"
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        EXPECT_ONE_MESSAGE(kInvalid, ui::Icon::Warning);
        QCOMPARE(fx_.server().executions(QStringLiteral("actusr")), 0);
        QVERIFY(logsIn(QStringLiteral("CONTADOR"), QStringLiteral("CUENTAS1")));
    }

    void editorInputRules()
    {
        usuarios* w = open();
        QVERIFY(w);
        QString user, password, cash;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* e = qobject_cast<usuarios_e*>(d);
            focusBox(e->tx_user);
            typeText(e->tx_user, QStringLiteral("abcdefghijkl"));
            focusBox(e->tx_clav);
            typeText(e->tx_clav, QStringLiteral("ñandú"));
            focusBox(e->tx_caja);
            typeText(e->tx_caja, QStringLiteral("a1-b23"));
            user = e->tx_user->text();
            password = e->tx_clav->text();
            cash = e->tx_caja->text();
            d->reject();
        });
        QTest::mouseClick(w->b_incluir, Qt::LeftButton);
        QCOMPARE(user, QStringLiteral("ABCDEFGHIJ"));
        QCOMPARE(password, QStringLiteral("ÑANDÚ"));
        QCOMPARE(cash, QStringLiteral("12"));
        QCOMPARE(fx_.server().executions(QStringLiteral("actusr")), 0);
    }

    void deleteAsksFirst()
    {
        usuarios* w = open();
        QVERIFY(w);
        QVERIFY(clickRow(w->lista, cUser, QStringLiteral("AUDITOR")));
        ui::test::queueAnswer(ui::Answer::Cancel);
        QTest::mouseClick(w->b_eliminar, Qt::LeftButton);
        EXPECT_ONE_MESSAGE(kAskDelete, ui::Icon::Question);
        QCOMPARE(fx_.server().executions(QStringLiteral("actusr")), 0);
        QVERIFY(rowWith(w->lista, cUser, QStringLiteral("AUDITOR")));

        ui::test::clearMessages();
        ui::test::queueAnswer(ui::Answer::Ok);
        QTest::mouseClick(w->b_eliminar, Qt::LeftButton);
        EXPECT_ONE_MESSAGE(kAskDelete, ui::Icon::Question);
        QVERIFY(!rowWith(w->lista, cUser, QStringLiteral("AUDITOR")));
        QCOMPARE(scalar(fx_.server(), "SELECT count(*) FROM users WHERE login = 'AUDITOR'").toInt(), 0);
        QCOMPARE(scalar(fx_.server(), "SELECT count(*) FROM user_menu_locks WHERE login = 'AUDITOR'").toInt(), 0);

        // Deleting oneself is refused by the server: no message, the row stays.
        ui::test::clearMessages();
        QVERIFY(clickRow(w->lista, cUser, QStringLiteral("ADMIN")));
        ui::test::queueAnswer(ui::Answer::Ok);
        QTest::mouseClick(w->b_eliminar, Qt::LeftButton);
        EXPECT_ONE_MESSAGE(kAskDelete, ui::Icon::Question);
        QVERIFY(rowWith(w->lista, cUser, QStringLiteral("ADMIN")));
    }

    void emptyListNotices()
    {
        exec(fx_.server(), "DELETE FROM users WHERE grp = 'B01'");
        usuarios* w = open();
        QVERIFY(w);
        QCOMPARE(w->lista->topLevelItemCount(), 0);
        const std::pair<QPushButton*, QString> cases[] = {
            {w->b_modificar, QStringLiteral("No hay registros para modificar.          ")},
            {w->b_eliminar, QStringLiteral("No hay registros para eliminar.          ")},
            {w->b_permiso, QStringLiteral("No hay registros para configurar.          ")},
        };
        for (const auto& [button, text] : cases) {
            ui::test::clearMessages();
            QTest::mouseClick(button, Qt::LeftButton);
            EXPECT_ONE_MESSAGE(text, ui::Icon::Information);
        }
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        // A double click on the empty list is "Modificar" too.
        ui::test::clearMessages();
        QTest::mouseDClick(w->lista->viewport(), Qt::LeftButton, {}, QPoint(20, 20));
        EXPECT_ONE_MESSAGE(QStringLiteral("No hay registros para modificar.          "), ui::Icon::Information);
    }

    // Keys typed on the list: what the search box holds, the row selected, the message.
    void typeAhead_data()
    {
        QTest::addColumn<QString>("start");  // the row selected first
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("row");
        QTest::addColumn<bool>("notFound");
        QTest::newRow("first of two with one letter") << "SUPERVISOR" << QStringList{"s"} << "S" << "SANJOSE1" << false;
        QTest::newRow("more letters narrow") << "ADMIN" << QStringList{"s", "u"} << "SU" << "SUERTE1" << false;
        QTest::newRow("digits count") << "ADMIN" << QStringList{"a", "n", "d", "e", "s", "2"} << "ANDES2" << "ANDES2" << false;
        QTest::newRow("seventh key starts afresh")
            << "ADMIN" << QStringList{"f", "o", "r", "t", "u", "n", "m"} << "M" << "MOVIL1" << false;
        QTest::newRow("no match keeps the row") << "CONTADOR" << QStringList{"x"} << "X" << "CONTADOR" << true;
        QTest::newRow("backspace searches again") << "ADMIN" << QStringList{"n", "x", "\b"} << "N" << "NEGOCIO1" << true;
        QTest::newRow("other keys swallowed") << "ADMIN" << QStringList{"-", "g", " "} << "G" << "GALLO1" << false;
    }
    void typeAhead()
    {
        QFETCH(QString, start);
        QFETCH(QStringList, keys);
        QFETCH(QString, box);
        QFETCH(QString, row);
        QFETCH(bool, notFound);
        usuarios* w = open();
        QVERIFY(w);
        QVERIFY(clickRow(w->lista, cUser, start));
        for (const QString& k : keys) {
            if (k == QLatin1String("\b"))
                QTest::keyClick(w->lista, Qt::Key_Backspace);
            else
                QTest::keyClick(w->lista, k.at(0).toLatin1());
        }
        QCOMPARE(w->tx_busc->text(), box);
        QCOMPARE(currentText(w->lista, cUser), row);
        QCOMPARE(testenv::messageTexts().contains(QStringLiteral("Usuario no existe.          ")), notFound);
        // A click on a row empties the box.
        QVERIFY(clickRow(w->lista, cUser, QStringLiteral("ADMIN")));
        QCOMPARE(w->tx_busc->text(), QString());
    }

    void lostLoadKeepsRowsAndDisablesButtons()
    {
        usuarios* w = open();
        QVERIFY(w);
        const int rows = w->lista->topLevelItemCount();
        fx_.server().failProcedure(QStringLiteral("dspusr"));
        w->cargar_usuarios();
        QCOMPARE(core::connectionLost, 1);
        QCOMPARE(w->lista->topLevelItemCount(), rows);
        for (QPushButton* b : {w->b_incluir, w->b_modificar, w->b_eliminar, w->b_permiso}) QVERIFY(!b->isEnabled());
        QVERIFY(w->b_salir->isEnabled());
        // A later load that works, once the server answers again, leaves them disabled.
        fx_.server().clearFaults();
        fx_.env->connect();
        fx_.env->bindSession(kGroup, QStringLiteral("ADMIN"));
        core::connectionLost = 0;
        w->cargar_usuarios();
        QCOMPARE(core::connectionLost, 0);
        QVERIFY(!w->b_incluir->isEnabled());
        // The popup still reaches the operations.
        ui::test::clearMessages();
        bool opened = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            opened = d->objectName() == QLatin1String("permisos");
            d->reject();
        });
        QAction* item = fx_.main->item(QStringLiteral("usr_permisos"));
        QVERIFY(item && item->isEnabled());
        item->trigger();
        QVERIFY(opened);
    }

    void popupOnRightButtonRelease()
    {
        usuarios* w = open();
        QVERIFY(w);
        QVERIFY(clickRow(w->lista, cUser, QStringLiteral("CONTADOR")));
        QMenu* menu = fx_.main->popup(QStringLiteral("menuusr"));
        QVERIFY(menu);
        QTreeWidgetItem* other = rowWith(w->lista, cUser, QStringLiteral("GALLO1"));
        const QPoint at = w->lista->visualItemRect(other).center();
        QTest::mousePress(w->lista->viewport(), Qt::RightButton, {}, at);
        QVERIFY(!menu->isVisible());
        QTest::mouseRelease(w->lista->viewport(), Qt::RightButton, {}, at);
        QVERIFY(menu->isVisible());
        menu->close();
        QCOMPARE(currentText(w->lista, cUser), QStringLiteral("CONTADOR"));  // the right button selects nothing
    }
};

QTEST_MAIN(TestUsuarios)
#include "tst_usuarios.moc"
