// The commercial terms windows over the real data path: the program's ODBC provider
// reaching the stand-in through its TDS front, saves in a transaction included.
#include "support/tdsfixture.h"
#include "termsfixture.h"

using namespace termstest;

class TestTermsOverTds : public QObject {
    Q_OBJECT
    TermsFixture fx_;
    std::unique_ptr<testenv::TdsFixture> tds_;

    bool openTreeAt(const QString& code)
    {
        tds_->logIn(QStringLiteral("B01"), QStringLiteral("BANCA DEMO"));
        if (!core::invokeMenuHandler(QStringLiteral("act_ven"))) return false;
        fx_.tree = core::existing<agencies::ctaven>();
        return fx_.tree && QTest::qWaitForWindowExposed(fx_.tree) && click(fx_.tree, code);
    }

private slots:
    void init()
    {
        fx_.startMain();
        tds_ = std::make_unique<testenv::TdsFixture>(*fx_.env);
        useDefaultScale();
    }
    void cleanup()
    {
        // The front leaves the server it serves before the server is closed.
        tds_.reset();
        fx_.stop();
    }

    void limitsAreReadAndStored()
    {
        QVERIFY(openTreeAt("001"));
        QString shown;
        QVERIFY(fx_.withLimits([&](terms::ctaage* w) {
            shown = w->tx_jmax->currentText();
            const int item = w->tx_jmiz->findText(QStringLiteral("0.02"));
            w->tx_jmiz->setCurrentIndex(item);
            QTest::mouseClick(w->b_aceptar, Qt::LeftButton);
        }));
        QCOMPARE(shown, QStringLiteral("3"));
        QVERIFY(ui::test::messages().empty());
        QVERIFY(agencyLimits(fx_.server(), "B01", "001").contains("JUGADA_MIZ|2000000"));
    }

    void lotteryParametersSaveAllOrNothing()
    {
        QVERIFY(openTreeAt("001"));
        const QStringList before = agencyParams(fx_.server(), "B01", "001");
        fx_.server().run([](server::Call& c) {
            c.exec(QStringLiteral("CREATE TRIGGER refuse_row BEFORE INSERT ON agency_lottery_params WHEN NEW.codlot = '020' "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        });
        QVERIFY(fx_.withAgencyParams([&](terms::parven* w) {
            QCOMPARE(w->lista->topLevelItemCount(), 17);
            QTreeWidgetItem* row = rowItem(w->lista, "004");
            w->lista->setCurrentItem(row);
            const QRect r = w->lista->visualItemRect(row);
            QTest::mouseClick(w->lista->viewport(), Qt::LeftButton, {}, QPoint(r.left() + 10, r.center().y()));
            QVERIFY(w->checksChanged);
            QTest::mouseClick(w->b_salir, Qt::LeftButton);
            QVERIFY(w->isVisible());  // refused: nothing stored, the list stays
            QCOMPARE(agencyParams(fx_.server(), "B01", "001"), before);
            exec(fx_.server(), "DROP TRIGGER refuse_row");
            QTest::mouseClick(w->b_salir, Qt::LeftButton);
            QVERIFY(!w->isVisible());
        }));
        QCOMPARE(scalar(fx_.server(), "SELECT stasrt FROM agency_lottery_params WHERE grp = 'B01' AND codven = '001' AND codlot = '004'")
                     .toInt(),
                 0);
    }
};

QTEST_MAIN(TestTermsOverTds)
#include "tst_termstds.moc"
