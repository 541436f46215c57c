// Banking over the real data path: the windows reach the stand-in through the ODBC provider
// and the TDS front, as they reach an operator's SQL Server.
#include "banking/movbco.h"
#include "banking/movbco_e.h"
#include "banking/movdpo.h"
#include "core/windows.h"
#include "support/tdsfixture.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

using banking::movbco;
using banking::movbco_e;
using banking::movdpo;

namespace {
QVariant scalar(server::Server& s, const QString& sql)
{
    QVariant out;
    s.run([&](server::Call& c) {
        QSqlQuery q = c.exec(sql);
        if (q.next()) out = q.value(0);
    });
    return out;
}
} // namespace

class TestBankingOverTds : public QObject {
    Q_OBJECT
    std::unique_ptr<testenv::Env> env_;
    std::unique_ptr<testenv::TdsFixture> tds_;

private slots:
    void init()
    {
        env_ = std::make_unique<testenv::Env>();
        tds_ = std::make_unique<testenv::TdsFixture>(*env_);
        tds_->logIn(QString::fromLatin1(server::demo::kGroupCode), QString::fromLatin1(server::demo::kGroupName));
        core::workDate = QDate::currentDate();
    }
    void cleanup()
    {
        delete core::existing<movbco>();
        tds_.reset();
        env_.reset();
    }

    void movementsAndDeposits()
    {
        QVERIFY(core::invokeMenuHandler(QStringLiteral("mov_bco")));
        movbco* w = core::existing<movbco>();
        QVERIFY(w);
        QCOMPARE(w->lista->topLevelItemCount(), 22);
        QCOMPARE(w->lista->topLevelItem(2)->text(4), QStringLiteral("1500.50"));

        // A changed key: the insert and the old key's delete in one transaction.
        w->lista->setCurrentItem(w->lista->topLevelItem(2));
        ui::test::queueDialogAction([](QDialog* d) {
            auto* e = qobject_cast<movbco_e*>(d);
            e->tx_nummov->setText(QStringLiteral("N-TDS"));
            QTest::mouseClick(e->b_aceptar, Qt::LeftButton);
            if (e->isVisible()) d->reject();
        });
        w->b_modificar_Click();
        QVERIFY2(ui::test::messages().empty(), qPrintable(testenv::messageTexts().join('|')));
        QCOMPARE(scalar(env_->server(), "SELECT count(*) FROM bank_movements WHERE nummov IN ('100001', 'N-TDS')").toInt(), 1);
        QCOMPARE(scalar(env_->server(), "SELECT monto FROM bank_movements WHERE nummov = 'N-TDS'").toLongLong(),
                 qint64(150050000000));

        // Processing a reported deposit: the date, the big-integer amount, the tiny return.
        ui::test::queueDialogAction([](QDialog* d) {
            auto* p = qobject_cast<movdpo*>(d);
            p->lista->topLevelItem(0)->setCheckState(0, Qt::Checked);
            ui::test::queueAnswer(ui::Answer::Ok);
            p->b_procesar_Click();
            QTest::mouseClick(p->b_salir, Qt::LeftButton);
        });
        w->b_depositos_Click();
        QCOMPARE(scalar(env_->server(), "SELECT procesado FROM deposits WHERE numero = '099101'").toInt(), 1);
        QCOMPARE(scalar(env_->server(), "SELECT monto FROM bank_movements WHERE nummov = '099101'").toLongLong(),
                 qint64(125000000000));
        QVERIFY(ui::test::messages().size() == 1);  // the question only
    }
};

QTEST_MAIN(TestBankingOverTds)
#include "tst_overtds.moc"
