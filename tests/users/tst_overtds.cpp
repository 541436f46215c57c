// The user and message windows over the real data path: ODBC and FreeTDS to the stand-in's
// TDS front, the saves of several writes in one transaction included.
#include "users/mensajes.h"
#include "users/mensajes_e.h"
#include "users/mensajes_v.h"
#include "users/permisos.h"
#include "users/usuarios.h"
#include "users/usuarios_e.h"
#include "support/tdsfixture.h"
#include "usersfixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace userstest;

class TestOverTds : public QObject {
    Q_OBJECT
    testenv::TdsMainFixture fx_;

private slots:
    void init()
    {
        fx_.start();
        fx_.tds->connect();
        fx_.tds->bindSession(kGroup, QStringLiteral("ADMIN"));
        core::loginUser = QStringLiteral("ADMIN");
        core::menus_plx();
        core::menus_ven();
    }
    void cleanup() { fx_.stop(); }

    void usersAndPermissions()
    {
        QVERIFY(core::invokeMenuHandler(QStringLiteral("userx")));
        auto* w = core::existing<users::usuarios>();
        QVERIFY(w);
        QCOMPARE(w->lista->topLevelItemCount(), 22);
        QVERIFY(w->lista->topLevelItem(0)->text(1).isEmpty());
        ui::test::queueDialogAction([](QDialog* d) {
            auto* e = qobject_cast<users::usuarios_e*>(d);
            e->tx_user->setText(QStringLiteral("REMOTO"));
            e->tx_clav->setText(QStringLiteral("CLAVE7"));
            e->tx_vend->setEditText(QStringLiteral("020"));
            e->tx_caja->setText(QStringLiteral("4"));
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
        });
        QTest::mouseClick(w->b_incluir, Qt::LeftButton);
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QVERIFY(ui::test::messages().empty());
        QCOMPARE(column(fx_.server(), "SELECT agency || '/' || register FROM users WHERE login = 'REMOTO'"),
                 QStringList{QStringLiteral("020/4")});
        QVERIFY(rowWith(w->lista, 0, QStringLiteral("REMOTO")));

        // The permission set is replaced in one transaction over the link.
        QVERIFY(clickRow(w->lista, 0, QStringLiteral("REMOTO")));
        ui::test::queueDialogAction([](QDialog* d) {
            auto* p = qobject_cast<users::permisos*>(d);
            clickTick(p->lista, p->lista->topLevelItem(0));
            clickTick(p->lista, p->lista->topLevelItem(3));
            QTest::mouseClick(p->b_aceptar, Qt::LeftButton);
        });
        QTest::mouseClick(w->b_permiso, Qt::LeftButton);
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QCOMPARE(core::connectionLost, 0);
        QCOMPARE(column(fx_.server(), "SELECT code FROM user_menu_locks WHERE login = 'REMOTO' ORDER BY rowid"),
                 (QStringList{"202", "302"}));
    }

    // A message of two lines goes over the link with its CR LF, comes back as the newest
    // row with its line break, and its recipients go to it.
    void messageWithRecipients()
    {
        QVERIFY(core::invokeMenuHandler(QStringLiteral("men_sys")));
        auto* w = core::existing<users::mensajes>();
        QVERIFY(w);
        QCOMPARE(w->lista->topLevelItemCount(), 3);
        ui::test::queueDialogAction([](QDialog* d) {
            auto* e = qobject_cast<users::mensajes_e*>(d);
            e->tx_texm->setPlainText(QStringLiteral("POR TDS\nLINEA 2"));
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
        });
        ui::test::queueDialogAction([](QDialog* d) {
            auto* v = qobject_cast<users::mensajes_v*>(d);
            clickTick(v->lista, rowWith(v->lista, 1, QStringLiteral("003")));
            clickTick(v->lista, rowWith(v->lista, 1, QStringLiteral("007")));
            QTest::mouseClick(v->b_aceptar, Qt::LeftButton);
        });
        QTest::mouseClick(w->b_incluir, Qt::LeftButton);
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QCOMPARE(w->lista->topLevelItem(0)->text(3), QStringLiteral("POR TDS\nLINEA 2"));
        QCOMPARE(column(fx_.server(), "SELECT r.codven FROM group_message_recipients r JOIN group_messages m "
                                        "ON m.nummen = r.nummen WHERE m.texto = ? ORDER BY r.rowid",
                        {QStringLiteral("POR TDS\r\nLINEA 2")}),
                 (QStringList{"003", "007"}));
    }
};

QTEST_MAIN(TestOverTds)
#include "tst_overtds.moc"
