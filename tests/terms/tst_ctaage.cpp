// The agency limits window opened from the agency tree against the stand-in: the pick lists
// built from the ranges in both display modes, what "Aceptar" and "Cancelar" store, and a
// failed or lost connection.
#include "terms/limits.h"
#include "termsfixture.h"

using namespace termstest;
using terms::ctaage;

namespace {

const double kScale = 100000000;

QStringList texts(const std::vector<terms::LimitItem>& items)
{
    QStringList out;
    for (const auto& i : items) out << i.text;
    return out;
}

QStringList listTexts(QComboBox* box)
{
    QStringList out;
    for (int i = 0; i < box->count(); ++i) out << box->itemText(i);
    return out;
}

int itemOf(QComboBox* box, const QString& text) { return box->findText(text, Qt::MatchExactly); }

// Picks an item as the user does: the list takes the focus and the arrow keys move to it.
void pick(QComboBox* box, const QString& text)
{
    const int target = itemOf(box, text);
    QVERIFY2(target >= 0, qPrintable(text));
    focusBox(box);
    for (int guard = 0; box->currentIndex() < target && guard < 100; ++guard) QTest::keyClick(box, Qt::Key_Down);
    for (int guard = 0; box->currentIndex() > target && guard < 100; ++guard) QTest::keyClick(box, Qt::Key_Up);
    QCOMPARE(box->currentText(), text);
}

} // namespace

class TestCtaage : public QObject {
    Q_OBJECT
    TermsFixture fx_;

private slots:
    void init() { fx_.start(); }
    void cleanup() { fx_.stop(); }

    void items_data()
    {
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<QString>("range");
        QTest::addColumn<int>("subUnits");
        QTest::addColumn<QStringList>("expected");
        const int play = int(terms::SubUnits::Play), ticket = int(terms::SubUnits::Ticket), none = int(terms::SubUnits::None);
        QTest::newRow("lower bound 0") << false << "0/1000000000" << play
                                       << QStringList{"0.01", "0.02", "0.05", "0.10", "0.20", "0.50", "1", "2", "5", "10"};
        QTest::newRow("lower bound 0.10") << false << "10000000/200000000" << play
                                          << QStringList{"0.10", "0.20", "0.50", "1", "2"};
        QTest::newRow("lower bound 0.15") << false << "15000000/100000000" << play << QStringList{"0.20", "0.50", "1"};
        QTest::newRow("lower bound 0.70") << false << "70000000/100000000" << play << QStringList{"0.50", "1"};
        QTest::newRow("lower bound one unit") << false << "100000000/500000000" << play << QStringList{"1", "2", "5"};
        QTest::newRow("upper below lower") << false << "500000000/100000000" << play << QStringList{};
        QTest::newRow("upper above the last item") << false << "20000000000000000/900000000000000000" << none
                                                   << QStringList{"200000000", "500000000"};
        QTest::newRow("maximum list below one unit") << false << "50000000/500000000" << none << QStringList{"1", "2", "5"};
        QTest::newRow("ticket from 0") << false << "0/100000000" << ticket << QStringList{"0.10", "0.20", "0.50", "1"};
        QTest::newRow("no range") << false << "" << play << QStringList{"0.01", "0.02", "0.05", "0.10", "0.20", "0.50"};
        QTest::newRow("no slash: upper only") << false << "200000000" << none << QStringList{"1", "2"};
        QTest::newRow("grouped, thousands") << true << "100000000/500000000000" << none
                                            << QStringList{"1", "2", "5", "10", "20", "50", "100", "200", "500", "1.000",
                                                           "2.000", "5.000"};
        QTest::newRow("grouped, sub-unit items") << true << "0/200000000" << play
                                                 << QStringList{"0,01", "0,02", "0,05", "0,1", "0,2", "0.50", "1", "2"};
    }
    void items()
    {
        QFETCH(bool, grouped);
        QFETCH(QString, range);
        QFETCH(int, subUnits);
        QFETCH(QStringList, expected);
        core::JUGADA_SYS = grouped ? kScale * 1000000 : kScale;
        const auto items = terms::limitItems(terms::parseLimitRange(range), terms::SubUnits(subUnits));
        QCOMPARE(texts(items), expected);
        // Each item stands for its own amount, whatever its text.
        for (const auto& item : items) {
            const double units = item.text.contains(QLatin1Char(',')) || item.text.startsWith(QLatin1String("0."))
                ? QString(item.text).replace(QLatin1Char(','), QLatin1Char('.')).toDouble()
                : QString(item.text).remove(QLatin1Char('.')).toDouble();
            QCOMPARE(item.stored, qint64(std::llround(units * kScale)));
        }
    }

    // A stored limit's text, under a locale whose decimal point is ",": grouped mode keeps
    // the fraction after ",", two-decimals mode after ".".
    void limitTexts_data()
    {
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<qint64>("stored");
        QTest::addColumn<bool>("minimum");
        QTest::addColumn<QString>("shown");
        QTest::newRow("grouped 1.5") << true << qint64(150000000) << false << "1,5";
        QTest::newRow("grouped 2.5") << true << qint64(250000000) << false << "2,5";
        QTest::newRow("grouped 1234.5") << true << qint64(123450000000) << false << "1.234,5";
        QTest::newRow("grouped 5000") << true << qint64(500000000000) << false << "5.000";
        QTest::newRow("grouped 3") << true << qint64(300000000) << true << "3";
        QTest::newRow("two decimals 1.5") << false << qint64(150000000) << false << "1.5";
        QTest::newRow("two decimals 1234.5") << false << qint64(123450000000) << false << "1234.5";
        QTest::newRow("two decimals minimum 0.05") << false << qint64(5000000) << true << "0.05";
    }
    void limitTexts()
    {
        QFETCH(bool, grouped);
        QFETCH(qint64, stored);
        QFETCH(bool, minimum);
        QFETCH(QString, shown);
        const QLocale before;
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        core::JUGADA_SYS = grouped ? kScale * 1000000 : kScale;
        const QString text = terms::limitText(stored, minimum);
        QLocale::setDefault(before);
        QCOMPARE(text, shown);
    }

    void showsTheSelectedAgency()
    {
        QVERIFY(fx_.openTree("001"));
        QString title, agency;
        QStringList shown, minimumItems, maximumItems;
        bool maximaLocked = false;
        QVERIFY(fx_.withLimits([&](ctaage* w) {
            testenv::grabTo(w, "ctaage");
            title = w->windowTitle();
            agency = w->tx_vend->text();
            for (QComboBox* box : {w->tx_jmin, w->tx_jmiz, w->tx_jmis, w->tx_jmax, w->tx_jmaz, w->tx_jmas, w->tx_tmin, w->tx_tmax})
                shown << box->currentText();
            minimumItems = listTexts(w->tx_jmin);
            maximumItems = listTexts(w->tx_jmax);
            maximaLocked = !w->tx_jmax->isEnabled() && !w->tx_jmaz->isEnabled() && !w->tx_jmas->isEnabled()
                && !w->tx_tmax->isEnabled() && w->tx_jmin->isEnabled() && w->tx_tmin->isEnabled();
            QCOMPARE(w->focusWidget(), static_cast<QWidget*>(w->tx_jmin));
            QTest::mouseClick(w->b_cancelar, Qt::LeftButton);
        }));
        QCOMPARE(title, QStringLiteral("Parametros Agencia"));
        QCOMPARE(agency, QStringLiteral("001 - LA FORTUNA"));
        QCOMPARE(shown, (QStringList{"0.05", "0.10", "0.50", "3", "500", "100", "1", "5000"}));
        QCOMPARE(minimumItems.mid(0, 8), (QStringList{"0.01", "0.02", "0.05", "0.10", "0.20", "0.50", "1", "2"}));
        QCOMPARE(minimumItems.last(), QStringLiteral("1000"));
        QVERIFY(!maximumItems.contains(QStringLiteral("3")));
        QVERIFY(maximaLocked);
    }

    void pickedItemIsStored()
    {
        QVERIFY(fx_.openTree("001"));
        QVERIFY(fx_.withLimits([&](ctaage* w) {
            pick(w->tx_jmiz, QStringLiteral("0.05"));
            pick(w->tx_tmin, QStringLiteral("0.20"));
            QTest::mouseClick(w->b_aceptar, Qt::LeftButton);
        }));
        QVERIFY(ui::test::messages().empty());
        const QStringList stored = agencyLimits(fx_.server(), "B01", "001");
        QVERIFY(stored.contains("JUGADA_MIZ|5000000"));
        QVERIFY(stored.contains("VENTIK_MIN|20000000"));
        QVERIFY(stored.contains("JUGADA_MIN|5000000"));
        QVERIFY(stored.contains("JUGADA_MAX|300000000"));
        QCOMPARE(fx_.server().executions("actpaq"), 8);
    }

    void agencyWithoutLimitsShowsAndStoresZero()
    {
        QVERIFY(fx_.openTree("002"));
        QStringList shown;
        QVERIFY(fx_.withLimits([&](ctaage* w) {
            shown << w->tx_jmin->currentText() << w->tx_jmax->currentText();
            pick(w->tx_jmin, QStringLiteral("0.05"));
            QTest::mouseClick(w->b_aceptar, Qt::LeftButton);
        }));
        QCOMPARE(shown, (QStringList{"0", "0"}));
        const QStringList stored = agencyLimits(fx_.server(), "B01", "002");
        QCOMPARE(stored.size(), 8);
        QVERIFY(stored.contains("JUGADA_MIN|5000000"));
        QVERIFY(stored.contains("JUGADA_MAX|0"));
    }

    void untouchedAcceptRewritesTheStoredValues_data()
    {
        QTest::addColumn<bool>("grouped");
        QTest::newRow("two decimals") << false;
        QTest::newRow("grouped") << true;
    }
    void untouchedAcceptRewritesTheStoredValues()
    {
        QFETCH(bool, grouped);
        core::JUGADA_SYS = grouped ? kScale * 1000000 : kScale;
        // A value of one and a half units, which the grouped display cannot show as typed.
        exec(fx_.server(), "UPDATE agency_limits SET valor = '150000000' WHERE grp = 'B01' AND codven = '001' AND nombre = 'JUGADA_MAS'");
        const QStringList before = agencyLimits(fx_.server(), "B01", "001");
        QVERIFY(fx_.openTree("001"));
        QVERIFY(fx_.withLimits([&](ctaage* w) { QTest::mouseClick(w->b_aceptar, Qt::LeftButton); }));
        QCOMPARE(fx_.server().executions("actpaq"), 8);
        QCOMPARE(agencyLimits(fx_.server(), "B01", "001"), before);
    }

    void cancelAndTypingChangeNothing()
    {
        const QStringList before = agencyLimits(fx_.server(), "B01", "001");
        QVERIFY(fx_.openTree("001"));
        QString afterTyping;
        QVERIFY(fx_.withLimits([&](ctaage* w) {
            focusBox(w->tx_jmin);
            typeText(w->tx_jmin, QStringLiteral("7x."));
            afterTyping = w->tx_jmin->currentText();
            pick(w->tx_jmiz, QStringLiteral("1"));
            QTest::mouseClick(w->b_cancelar, Qt::LeftButton);
        }));
        QCOMPARE(afterTyping, QStringLiteral("0.05"));
        QCOMPARE(fx_.server().executions("actpaq"), 0);
        QCOMPARE(agencyLimits(fx_.server(), "B01", "001"), before);
    }

    // The lists take no typing in any form: what they show is always what "Aceptar" stores.
    void listsRefuseEveryEdit_data() { testenv::addEditAttempts(); }
    void listsRefuseEveryEdit()
    {
        QFETCH(QString, attempt);
        const QStringList before = agencyLimits(fx_.server(), "B01", "001");
        QVERIFY(fx_.openTree("001"));
        QString shown, edited, afterDown;
        QVERIFY(fx_.withLimits([&](ctaage* w) {
            QVERIFY(focusBox(w->tx_jmin));
            testenv::attemptEdit(w->tx_jmin, attempt);
            shown = w->tx_jmin->currentText();
            edited = w->tx_jmin->lineEdit()->text();
            QTest::keyClick(w->tx_jmin, Qt::Key_Down);  // choosing by the arrow keys still works
            afterDown = w->tx_jmin->currentText();
            QTest::mouseClick(w->b_cancelar, Qt::LeftButton);
        }));
        QCOMPARE(shown, QStringLiteral("0.05"));
        QCOMPARE(edited, QStringLiteral("0.05"));
        QVERIFY(afterDown != shown);
        QCOMPARE(agencyLimits(fx_.server(), "B01", "001"), before);
    }

    void escapeClosesOnlyTheLimitsWindow()
    {
        QVERIFY(fx_.openTree("001"));
        bool closed = false;
        QVERIFY(fx_.withLimits([&](ctaage* w) {
            pick(w->tx_jmiz, QStringLiteral("1"));
            pressKey(w->tx_jmiz, Qt::Key_Escape);
            closed = !w->isVisible();
        }));
        QVERIFY(closed);
        QVERIFY(fx_.tree->isVisible());
        QCOMPARE(fx_.server().executions("actpaq"), 0);
    }

    void failedSaveKeepsEveryLimit()
    {
        const QStringList before = agencyLimits(fx_.server(), "B01", "001");
        // The fifth limit is refused by the server.
        exec(fx_.server(), "CREATE TRIGGER refuse_fifth BEFORE INSERT ON agency_limits WHEN NEW.nombre = 'JUGADA_MAZ' "
                           "BEGIN SELECT RAISE(ABORT, 'refused'); END");
        QVERIFY(fx_.openTree("001"));
        QVERIFY(fx_.withLimits([&](ctaage* w) {
            pick(w->tx_jmin, QStringLiteral("1"));
            pick(w->tx_jmiz, QStringLiteral("2"));
            QTest::mouseClick(w->b_aceptar, Qt::LeftButton);
        }));
        EXPECT_ONE_MESSAGE(QStringLiteral("No hay conexión con el servidor.          "), ui::Icon::Critical);
        QCOMPARE(fx_.server().executions("actpaq"), 5);
        QCOMPARE(agencyLimits(fx_.server(), "B01", "001"), before);
    }

    void lostLoadWritesNothing()
    {
        QVERIFY(fx_.openTree("001"));
        ui::test::clearMessages();
        fx_.server().failNext(2, server::FailMode::BeforeServer);
        QStringList shown;
        int items = 0;
        QVERIFY(fx_.withLimits([&](ctaage* w) {
            shown << w->tx_jmin->currentText() << w->tx_tmax->currentText();
            items = w->tx_jmin->count() + w->tx_tmax->count();
            QTest::mouseClick(w->b_aceptar, Qt::LeftButton);
        }));
        EXPECT_ONE_MESSAGE(QStringLiteral("No hay conexión con el servidor.          "), ui::Icon::Critical);
        QCOMPARE(shown, (QStringList{"", ""}));
        QCOMPARE(items, 0);
        QCOMPARE(fx_.server().executions("actpaq"), 0);
    }

    void otherGroupsAgencyIsNeitherReadNorWritten()
    {
        // The stand-in answers only for the session's group, whatever code is sent.
        const QStringList before = agencyLimits(fx_.server(), "B01", "001");
        QVERIFY(fx_.openTree("002", "B02", "BANCA NORTE"));
        exec(fx_.server(), "INSERT INTO agency_limits (grp, codven, nombre, valor) VALUES ('B02', '002', 'JUGADA_MIN', '100000000')");
        QString shown;
        QVERIFY(fx_.withLimits([&](ctaage* w) {
            shown = w->tx_jmin->currentText();
            QTest::mouseClick(w->b_aceptar, Qt::LeftButton);
        }));
        QCOMPARE(shown, QStringLiteral("1"));
        QCOMPARE(agencyLimits(fx_.server(), "B01", "001"), before);
        QVERIFY(agencyLimits(fx_.server(), "B02", "002").contains("JUGADA_MIN|100000000"));
    }
};

QTEST_MAIN(TestCtaage)
#include "tst_ctaage.moc"
