// The group account window opened from the agency tree's "Plexa" against the stand-in, and
// the group's lottery parameter list and editor opened from its "Loterías".
#include "core/look.h"
#include "terms/ctaplx.h"

#include <QGroupBox>
#include "terms/parplx.h"
#include "termsfixture.h"

#include <QRegularExpression>

using namespace termstest;
using terms::ctaplx;
using terms::parplx;
using terms::parplx_e;

namespace {

const QString kLost = QStringLiteral("No hay conexión con el servidor.          ");

QStringList accountRow(server::Server& s, const QString& group)
{
    return storedRows(s, QStringLiteral("SELECT comtpl, comter, comzod, comtrz, cuptpl, cupter, cupzod, cuptrz, pretpl, pretpx, "
                                        "preter, preapx, prezod, pretrz, tipcta, limcre FROM agencies WHERE grp = ? AND codven = ?"),
                      {group, group})
        .join(QString())
        .split(QLatin1Char('|'));
}

QStringList groupParams(server::Server& s, const QString& group)
{
    return storedRows(s, QStringLiteral("SELECT * FROM group_lottery_params WHERE grp = ? ORDER BY codlot"), {group});
}

QStringList allCells(QTreeWidget* list)
{
    QStringList out;
    for (int r = 0; r < list->topLevelItemCount(); ++r) {
        QTreeWidgetItem* item = list->topLevelItem(r);
        QStringList cells;
        for (int c = 0; c < item->columnCount(); ++c) cells << item->text(c);
        cells << (core::CheckColumn::isChecked(item) ? "on" : "off");
        out << cells.join('|');
    }
    return out;
}

} // namespace

class TestCtaplx : public QObject {
    Q_OBJECT
    TermsFixture fx_;

    bool openAccount(const QString& group, const QString& name, const std::function<void(ctaplx*)>& inside)
    {
        if (!fx_.openTree(QString(), group, name)) return false;
        return withDialog<ctaplx>(fx_.tree->b_plexa, inside);
    }
    bool openGroupParams(const QString& group, const QString& name, const std::function<void(parplx*)>& inside)
    {
        bool ran = false;
        const bool opened = openAccount(group, name, [&](ctaplx* w) {
            ran = withDialog<parplx>(w->b_param, inside);
            w->reject();
        });
        return opened && ran;
    }

private slots:
    void init() { fx_.start(); }
    void cleanup() { fx_.stop(); }

    void globalAccountShowsEverythingLocked()
    {
        exec(fx_.server(), "UPDATE agencies SET limcre = -1 WHERE grp = 'B01' AND codven = 'B01'");
        const QStringList before = accountRow(fx_.server(), "B01");
        QStringList texts;
        QString focus;
        bool anyOpen = true, locked = false;
        QVERIFY(openAccount("B01", "BANCA DEMO", [&](ctaplx* w) {
            testenv::grabTo(w, "ctaplx");
            texts << w->windowTitle() << w->tx_vend->text() << w->tx_comt->text() << w->tx_cupt->text() << w->tx_prtz->text()
                  << w->tx_tipg->currentText() << w->tx_tcre->currentText() << w->tx_lcre->text();
            focus = w->focusWidget() ? w->focusWidget()->objectName() : QString();
            anyOpen = false;
            for (QLineEdit* b : w->findChildren<QLineEdit*>())
                if (b != w->tx_vend && b->parent() == static_cast<QObject*>(w->Framex) && b->isEnabled()) anyOpen = true;
            locked = core::boxColour(w->tx_cupt) == core::kLockedColour && !w->tx_tipg->isEnabled();
            QTest::mouseClick(w->b_aceptar, Qt::LeftButton);
        }));
        QCOMPARE(texts, (QStringList{"Parámetros Plexa", "B01 - BANCA DEMO", "14.5", "1000.00", "30000", "CUENTA GLOBAL",
                                     "PREPAGO", ""}));
        QCOMPARE(focus, QStringLiteral("b_aceptar"));
        QVERIFY(!anyOpen);
        QVERIFY(locked);
        QCOMPARE(fx_.server().executions("actcpl"), 1);
        QCOMPARE(accountRow(fx_.server(), "B01"), before);
    }

    void individualAccountChangesItsQuotas()
    {
        const QStringList before = accountRow(fx_.server(), "B02");
        QStringList texts;
        QString focus;
        QVERIFY(openAccount("B02", "BANCA NORTE", [&](ctaplx* w) {
            texts << w->tx_comt->text() << w->tx_prtp->text() << w->tx_cupt->text() << w->tx_tipg->currentText()
                  << w->tx_tcre->currentText() << w->tx_lcre->text();
            focus = w->focusWidget() ? w->focusWidget()->objectName() : QString();
            QVERIFY(w->tx_cupt->isEnabled() && w->tx_cupy->isEnabled() && !w->tx_comt->isEnabled());
            retype(w->tx_cupr, QStringLiteral("1600"));
            QTest::mouseClick(w->b_aceptar, Qt::LeftButton);
        }));
        QCOMPARE(texts, (QStringList{"", "", "800.00", "CUENTA INDIVIDUAL", "POSTPAGO", "0"}));
        QCOMPARE(focus, QStringLiteral("tx_cupt"));
        QStringList expected = before;
        expected[5] = QStringLiteral("160000000000");
        QCOMPARE(accountRow(fx_.server(), "B02"), expected);
    }

    void accountValues_data()
    {
        QTest::addColumn<QVariant>("kind");
        QTest::addColumn<QVariant>("credit");
        QTest::addColumn<qint64>("quota");
        QTest::addColumn<QStringList>("shown");  // kind, sale mode, credit, triple quota
        QTest::newRow("kind 0") << QVariant(0) << QVariant(-1) << qint64(100000000000)
                                << QStringList{"CUENTA GLOBAL", "PREPAGO", "", "1000.00"};
        QTest::newRow("kind 3") << QVariant(3) << QVariant(150000000000LL) << qint64(100000000000)
                                << QStringList{"CUENTA GLOBAL", "POSTPAGO", "1500.00", "1000.00"};
        QTest::newRow("credit -5") << QVariant(2) << QVariant(-5) << qint64(100000000000)
                                   << QStringList{"CUENTA INDIVIDUAL", "PREPAGO", "", "1000.00"};
        QTest::newRow("quota of 1.235 units") << QVariant(2) << QVariant(0) << qint64(123500000)
                                              << QStringList{"CUENTA INDIVIDUAL", "POSTPAGO", "0", "1.24"};
    }
    void accountValues()
    {
        QFETCH(QVariant, kind);
        QFETCH(QVariant, credit);
        QFETCH(qint64, quota);
        QFETCH(QStringList, shown);
        exec(fx_.server(), "UPDATE agencies SET tipcta = ?, limcre = ?, cuptpl = ? WHERE grp = 'B02' AND codven = 'B02'",
             {kind, credit, quota});
        const QStringList before = accountRow(fx_.server(), "B02");
        QStringList texts;
        QVERIFY(openAccount("B02", "BANCA NORTE", [&](ctaplx* w) {
            texts << w->tx_tipg->currentText() << w->tx_tcre->currentText() << w->tx_lcre->text() << w->tx_cupt->text();
            QTest::mouseClick(w->b_aceptar, Qt::LeftButton);
        }));
        QCOMPARE(texts, shown);
        QCOMPARE(accountRow(fx_.server(), "B02"), before);  // an untouched "Aceptar" changes nothing
    }

    void accountOfNullValues()
    {
        // A group without an account record of its own: every value Null.
        fx_.env->bindSession(QStringLiteral("B09"));
        core::groupName = QStringLiteral("SIN CUENTA");
        QStringList texts;
        bool quotasOpen = false;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* w = qobject_cast<ctaplx*>(d);
            if (!w) return d->reject();
            texts << w->tx_comt->text() << w->tx_cupt->text() << w->tx_prtp->text() << w->tx_tipg->currentText()
                  << w->tx_tcre->currentText() << w->tx_lcre->text();
            quotasOpen = w->tx_cupt->isEnabled();
            QTest::mouseClick(w->b_aceptar, Qt::LeftButton);
        });
        QVERIFY(core::invokeMenuHandler(QStringLiteral("ctaplx")));
        QCOMPARE(texts, (QStringList{"", "", "", "CUENTA INDIVIDUAL", "POSTPAGO", ""}));
        QVERIFY(quotasOpen);
        QCOMPARE(fx_.server().executions("actcpl"), 1);
        QVERIFY(ui::test::messages().empty());
    }

    void lostLoadCanOnlyBeClosed()
    {
        QVERIFY(fx_.openTree(QString(), "B02", "BANCA NORTE"));
        const QStringList before = accountRow(fx_.server(), "B02");
        fx_.server().failNext(2, server::FailMode::BeforeServer);
        QVERIFY(withDialog<ctaplx>(fx_.tree->b_plexa, [&](ctaplx* w) {
            QVERIFY(!w->b_aceptar->isEnabled());
            QVERIFY(!w->b_param->isEnabled());
            QTest::mouseClick(w->b_cancelar, Qt::LeftButton);
        }));
        EXPECT_ONE_MESSAGE(kLost, ui::Icon::Critical);
        QCOMPARE(fx_.server().executions("actcpl"), 0);
        QCOMPARE(accountRow(fx_.server(), "B02"), before);
    }

    void quotaKeys_data()
    {
        QTest::addColumn<double>("ratio");
        QTest::addColumn<QString>("start");
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QString>("shown");
        QTest::newRow("two decimals: four characters") << 1.0 << "" << QStringList{"12345"} << "1234";
        QTest::newRow("two decimals: backspace at the limit") << 1.0 << "" << QStringList{"1234", "\b", "9"} << "1239";
        QTest::newRow("grouped: ten characters") << 1e6 << "" << QStringList{"12345678901"} << "1234567890";
        QTest::newRow("grouped: no point") << 1e6 << "" << QStringList{"1.5"} << "15";
        QTest::newRow("selection replaced") << 1.0 << "<all>" << QStringList{"7"} << "7";
    }
    void quotaKeys()
    {
        QFETCH(double, ratio);
        QFETCH(QString, start);
        QFETCH(QStringList, keys);
        QFETCH(QString, shown);
        core::JUGADA_SYS = core::SYSTEM_MOD * ratio;
        QString text;
        QVERIFY(openAccount("B02", "BANCA NORTE", [&](ctaplx* w) {
            focusBox(w->tx_cupz);
            if (start != "<all>") w->tx_cupz->clear();
            for (const QString& k : keys) {
                if (k == "\b")
                    QTest::keyClick(w->tx_cupz, Qt::Key_Backspace);
                else
                    typeText(w->tx_cupz, k);
            }
            text = w->tx_cupz->text();
            QTest::mouseClick(w->b_cancelar, Qt::LeftButton);
        }));
        QCOMPARE(text, shown);
    }

    // ---- the group's lottery parameters

    void individualGroupEditsQuotasOfSelectedRows()
    {
        gappedParams(fx_.server(), "B02", "B02");
        const QStringList before = groupParams(fx_.server(), "B02");
        QStringList headers;
        QVERIFY(openGroupParams("B02", "BANCA NORTE", [&](parplx* w) {
            testenv::grabTo(w, "parplx");
            for (int c = 0; c < w->lista->columnCount(); ++c) headers << w->lista->headerItem()->text(c);
            QCOMPARE(w->tx_vend->text(), QStringLiteral("B02 - BANCA NORTE"));
            clickRow(w->lista, "001");
            clickRow(w->lista, "002", Qt::ControlModifier);
            QVERIFY(withDialog<parplx_e>(w->b_modificar, [&](parplx_e* e) {
                testenv::grabTo(e, "parplx_e");
                QCOMPARE(e->focusWidget(), static_cast<QWidget*>(e->tx_cupt));
                QVERIFY(!e->tx_comt->isEnabled() && !e->tx_prtp->isEnabled() && e->tx_cupt->isEnabled());
                QCOMPARE(core::boxColour(e->tx_comt), core::kLockedColour);
                retype(e->tx_cupt, QStringLiteral("950"));
                QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
            }));
            QTest::mouseClick(w->b_salir, Qt::LeftButton);
        }));
        QCOMPARE(headers.size(), 16);
        QCOMPARE(headers.last(), QStringLiteral("Pre/Trz"));
        QStringList after = groupParams(fx_.server(), "B02");
        QVERIFY(after[0].startsWith("B02|001|13|11|13|11|95000000000|150000000000|40000000000|60000000000|600|"));
        QVERIFY(after[1].startsWith("B02|002|13|11|13|11|95000000000|150000000000|40000000000|60000000000|600|"));
        QCOMPARE(after.filter(QRegularExpression("^B02\\|020\\|")), before.filter(QRegularExpression("^B02\\|020\\|")));
        // An untouched row keeps what the group may not change; its empty quota is stored as
        // 0 and its missing status as off.
        QVERIFY(after.contains("B02|010|<null>|11|<null>|11|80000000000|0|40000000000|60000000000|600|<null>|70|7|<null>|5000|1"));
    }

    void headerClickTicksNothing()
    {
        const QStringList before = groupParams(fx_.server(), "B02");
        QStringList loaded, afterClicks;
        bool flagged = true;
        QVERIFY(openGroupParams("B02", "BANCA NORTE", [&](parplx* w) {
            loaded = allCells(w->lista);
            clickHeader(w->lista, 0);
            afterClicks = allCells(w->lista);
            flagged = w->checksChanged || w->paramsEdited;
            QTest::mouseClick(w->b_salir, Qt::LeftButton);
        }));
        QCOMPARE(afterClicks, loaded);
        QVERIFY(!loaded.filter(QRegularExpression("\\|off$")).isEmpty());
        QVERIFY(!flagged);
        QCOMPARE(fx_.server().executions("actppl"), 0);
        QCOMPARE(groupParams(fx_.server(), "B02"), before);
    }

    void globalGroupChangesNothing()
    {
        QStringList shownBefore, shownAfter;
        QVERIFY(openGroupParams("B01", "BANCA DEMO", [&](parplx* w) {
            shownBefore = allCells(w->lista);
            clickRow(w->lista, "001");
            clickRow(w->lista, "010", Qt::ControlModifier);
            QVERIFY(withDialog<parplx_e>(w->b_modificar, [&](parplx_e* e) {
                QCOMPARE(e->focusWidget(), static_cast<QWidget*>(e->b_aceptar));
                QVERIFY(!e->tx_cupt->isEnabled());
                QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
            }));
            QCOMPARE(allCells(w->lista), shownBefore);
            QVERIFY(w->paramsEdited);
            QTest::mouseClick(w->b_salir, Qt::LeftButton);
        }));
        QVERIFY(fx_.server().executions("actppl") > 1);
        QVERIFY(openGroupParams("B01", "BANCA DEMO", [&](parplx* w) { shownAfter = allCells(w->lista); }));
        QCOMPARE(shownAfter, shownBefore);
    }

    void failedRowCallKeepsStoredRows()
    {
        const QStringList before = groupParams(fx_.server(), "B02");
        exec(fx_.server(), "CREATE TRIGGER refuse_row BEFORE INSERT ON group_lottery_params WHEN NEW.codlot = '010' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        QVERIFY(openGroupParams("B02", "BANCA NORTE", [&](parplx* w) {
            clickRow(w->lista, "001");
            QVERIFY(withDialog<parplx_e>(w->b_modificar, [&](parplx_e* e) {
                retype(e->tx_cupr, QStringLiteral("5"));
                QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
            }));
            ui::test::clearMessages();
            QTest::mouseClick(w->b_salir, Qt::LeftButton);
            QVERIFY(w->isVisible());
            EXPECT_ONE_MESSAGE(kLost, ui::Icon::Critical);
        }));
        QCOMPARE(groupParams(fx_.server(), "B02"), before);
    }
};

QTEST_MAIN(TestCtaplx)
#include "tst_ctaplx.moc"
