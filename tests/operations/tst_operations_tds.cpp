// The operations windows over the real data path: ODBC and FreeTDS to the stand-in's TDS
// front. The monitor's ticket total comes as the return value after the rows.
#include "core/mainwindow.h"
#include "core/windows.h"
#include "operations/movprm.h"
#include "operations/promnt.h"
#include "salesfixture.h"
#include "support/tdsfixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QTreeWidget>

using namespace salestest;

class TestOperationsOverTds : public QObject {
    Q_OBJECT
    testenv::TdsMainFixture fx_;

private slots:
    void init()
    {
        server::sales::setDemoDays(false);
        fx_.start();
        fx_.tds->logIn(QStringLiteral("B01"), QStringLiteral("BANCA DEMO"));
        core::workDate = QDate(2026, 3, 14);
        fx_.server().setClock(QDateTime(core::workDate, QTime(10, 0, 0)));
    }
    void cleanup()
    {
        fx_.stop();
        server::sales::setDemoDays(true);
    }

    void ticketListAndItsTotal()
    {
        addTicket(fx_.server(), "2026-03-14", "001", "09:00:00", "000001", {{"001", "TP", "123", 150}});
        addTicket(fx_.server(), "2026-03-14", "002", "09:30:00", "000001", {{"001", "TP", "123", 1000}});
        QVERIFY(core::invokeMenuHandler(QStringLiteral("pro_mnt")));
        auto* w = core::existing<operations::promnt>();
        QVERIFY(w && w->monitorReady());
        for (int i = 0; i < w->lt_lote->count(); ++i)
            if (w->lt_lote->itemText(i).startsWith(QLatin1String("001"))) w->lt_lote->setCurrentIndex(i);
        w->lt_lote_Click();
        w->tx_num->setText(QStringLiteral("123"));
        w->b_aceptar_Click();
        QCOMPARE(w->lista->item(1)->text(),
                 QStringLiteral("Número  : 123 (2 tickets)          ") + QString(18, u' ') + QStringLiteral("Total :     12.00"));
        QCOMPARE(w->lista->item(6)->text(), QStringLiteral("002 - EL TREBOL                       000001      09:30:00       10.00"));
        QCOMPARE(core::connectionLost, 0);
    }

    void winningNumbersLoad()
    {
        QVERIFY(core::invokeMenuHandler(QStringLiteral("mov_prm")));
        auto* w = core::existing<operations::movprm>();
        QVERIFY(w);
        QCOMPARE(w->lista->topLevelItemCount(), 17);
        QCOMPARE(w->lista->topLevelItem(0)->text(0), QStringLiteral("001"));
        QVERIFY(ui::test::messages().empty());
    }
};

QTEST_MAIN(TestOperationsOverTds)
#include "tst_operations_tds.moc"
