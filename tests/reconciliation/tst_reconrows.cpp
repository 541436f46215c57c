// Row texts, skip rule, colours, movement save values and the day account's lines.
#include "reconciliation/rows.h"

#include "core/globals.h"

#include <QtTest>

using namespace reconciliation;

namespace {
constexpr qint64 kUnit = 100000000;  // one currency unit at the default scale
QVariant units(double v) { return QVariant(qint64(std::llround(v * double(kUnit)))); }
const QString kHeader = QStringLiteral(
    "LOTERIA                TP            MONTO    COMISION     PREMIOS       TOTAL");
const QString kSeparator(78, QLatin1Char('-'));
}

class TestReconRows : public QObject {
    Q_OBJECT

private slots:
    void init() { core::resetGlobals(); }

    void rowText()
    {
        QCOMPARE(agencyRowText("001", "LA FORTUNA                    "), QStringLiteral("001 - LA FORTUNA          "));
        QCOMPARE(agencyRowText("A01", "UN NOMBRE DE MAS DE VEINTE LETRAS"), QStringLiteral("A01 - UN NOMBRE DE MAS DE "));
    }

    void skipRule_data()
    {
        QTest::addColumn<QVariantList>("figures");
        QTest::addColumn<bool>("skipped");
        const QVariant zero = QVariant(qint64(0));
        QTest::newRow("four zeros") << QVariantList{zero, zero, zero, zero} << true;
        QTest::newRow("below a hundredth shows 0") << QVariantList{QVariant(qint64(400000)), zero, zero, zero} << true;
        QTest::newRow("a debt") << QVariantList{units(5), zero, zero, zero} << false;
        QTest::newRow("a deposit") << QVariantList{zero, zero, zero, units(-0.01)} << false;
        QTest::newRow("a Null movement is not 0") << QVariantList{zero, zero, QVariant(), zero} << false;
    }
    void skipRule()
    {
        QFETCH(QVariantList, figures);
        QFETCH(bool, skipped);
        QCOMPARE(skipReconciliationRow(figures[0], figures[1], figures[2], figures[3]), skipped);
    }

    void colours_data()
    {
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("path");
        QTest::addColumn<QColor>("colour");
        const int full = int(ColourPath::FullLoad), refresh = int(ColourPath::Refresh), flip = int(ColourPath::StatusSwitch);
        QTest::newRow("1 full") << "1" << full << QColor(0, 0, 0);
        QTest::newRow("2 full") << "2" << full << QColor(192, 64, 0);
        QTest::newRow("3 full is purple") << "3" << full << QColor(128, 0, 128);
        QTest::newRow("7 full") << "7" << full << QColor(0, 0, 0);
        QTest::newRow("2 refresh") << "2" << refresh << QColor(192, 64, 0);
        QTest::newRow("3 refresh is red") << "3" << refresh << QColor(255, 0, 0);
        QTest::newRow("2 switched") << "2" << flip << QColor(192, 64, 0);
        QTest::newRow("3 switched is black") << "3" << flip << QColor(0, 0, 0);
    }
    void colours()
    {
        QFETCH(QString, status);
        QFETCH(int, path);
        QFETCH(QColor, colour);
        QCOMPARE(statusColour(status, ColourPath(path)), colour);
    }

    void typeTexts()
    {
        QCOMPARE(movementTypeText(1), QStringLiteral("DIFERENCIA"));
        QCOMPARE(movementTypeText(2), QStringLiteral("PRESTAMO  "));
        QCOMPARE(movementTypeText(3), QStringLiteral("CUOTA     "));
        QCOMPARE(movementTypeText(4), QString());
        QCOMPARE(movementTypeText(QVariant()), QString());
    }

    void movementSave_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QVariant>("untouched");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("tipmov");
        QTest::addColumn<double>("sent");
        const double u = double(kUnit);
        QTest::newRow("loan 150") << "PRESTAMO" << "150" << QVariant() << true << 2 << -150 * u;
        QTest::newRow("loan -150") << "PRESTAMO  " << "-150" << QVariant() << true << 2 << -150 * u;
        QTest::newRow("difference keeps its sign") << "DIFERENCIA" << "-75.50" << QVariant() << true << 1 << -75.5 * u;
        QTest::newRow("instalment positive") << " CUOTA " << "20" << QVariant() << true << 3 << 20 * u;
        QTest::newRow("untouched box sends the raw value") << "DIFERENCIA" << "-0.01" << QVariant(qint64(-1234567))
                                                            << true << 1 << -1234567.0;
        QTest::newRow("zero") << "DIFERENCIA" << "0" << QVariant() << false << 1 << 0.0;
        QTest::newRow("lone minus") << "CUOTA" << "-" << QVariant() << false << 3 << 0.0;
        QTest::newRow("empty") << "CUOTA" << "" << QVariant() << false << 3 << 0.0;
        QTest::newRow("lower case type") << "prestamo" << "150" << QVariant() << false << 1 << 0.0;
        QTest::newRow("partial type") << "PRESTA" << "150" << QVariant() << false << 1 << 0.0;
        QTest::newRow("not a number") << "DIFERENCIA" << "1x5" << QVariant() << false << 1 << 0.0;
    }
    void movementSave()
    {
        QFETCH(QString, type);
        QFETCH(QString, amount);
        QFETCH(QVariant, untouched);
        QFETCH(bool, valid);
        QFETCH(int, tipmov);
        QFETCH(double, sent);
        const MovementSave s = movementToSave(type, amount, untouched);
        QCOMPARE(s.valid, valid);
        if (valid) QCOMPARE(s.type, tipmov);
        QCOMPARE(s.amount, sent);
    }

    void negatedTotal()
    {
        QVariant raw;
        QCOMPARE(negatedTotalText(units(1500), &raw), QStringLiteral("-1500.00"));
        QCOMPARE(raw, QVariant(qint64(-1500 * kUnit)));
        QCOMPARE(negatedTotalText(units(-250.5), &raw), QStringLiteral("250.50"));
        QCOMPARE(negatedTotalText(QVariant(qint64(0)), &raw), QStringLiteral("0"));
        QCOMPARE(negatedTotalText(QVariant(), &raw), QStringLiteral("0"));
        QVERIFY(raw.isNull());
    }

    void dayAccount_data()
    {
        QTest::addColumn<QVariantList>("rows");  // each row a list of lottery, played, commission, prize, total
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("no rows") << QVariantList{} << QStringList{"<no hay información>"};
        // Lines as their fields: the lottery (30), then " " gaps and right-justified amounts.
        const QString t = QStringLiteral("TOTAL AGENCIA = ") + QString(15, QLatin1Char(' '));
        QTest::newRow("one row")
            << QVariantList{QVariantList{"LOTO TACHIRA           TP     ", units(100), units(12.5), units(0), units(87.5)}}
            << QStringList{kHeader, kSeparator,
                           "LOTO TACHIRA           TP     " "      100.00" "       12.50" "           0" "       87.50",
                           kSeparator, t + "     100.00" "       12.50" "           0" "       87.50"};
        QTest::newRow("a Null amount prints blanks and counts 0")
            << QVariantList{QVariantList{"ZULIA                  TR     ", units(10), QVariant(), units(5), units(-2)},
                            QVariantList{"ZULIA                  TP     ", units(20), units(2), units(0), units(18)}}
            << QStringList{kHeader, kSeparator,
                           "ZULIA                  TR     " "       10.00" "            " "        5.00" "       -2.00",
                           "ZULIA                  TP     " "       20.00" "        2.00" "           0" "       18.00",
                           kSeparator, t + "      30.00" "        2.00" "        5.00" "       16.00"};
        QTest::newRow("a lottery of 31 characters is cut")
            << QVariantList{QVariantList{"1234567890123456789012345678901", units(1), units(0), units(0), units(1)}}
            << QStringList{kHeader, kSeparator,
                           "123456789012345678901234567890" "        1.00" "           0" "           0" "        1.00",
                           kSeparator, t + "       1.00" "           0" "           0" "        1.00"};
        QTest::newRow("a short lottery shifts the amounts; a Null lottery keeps its 30 columns")
            << QVariantList{QVariantList{"LOTO", units(-3), units(0), units(0), units(-3)},
                            QVariantList{QVariant(), units(1), units(0), units(0), units(1)}}
            << QStringList{kHeader, kSeparator, "LOTO" "       -3.00" "           0" "           0" "       -3.00",
                           QString(30, u' ') + "        1.00" "           0" "           0" "        1.00", kSeparator,
                           t + "      -2.00" "           0" "           0" "       -2.00"};
        QTest::newRow("an amount wider than its column grows the line")
            << QVariantList{QVariantList{"GRANDE                 TP     ", units(12345678.9), units(0), units(0), units(12345678.9)}}
            << QStringList{kHeader, kSeparator,
                           "GRANDE                 TP     " "  12345678.90" "           0" "           0" "  12345678.90",
                           kSeparator, t + "12345678.90" "           0" "           0" " 12345678.90"};
    }
    // The sums add stored units as 64-bit integers, as the reports do: amounts far apart in
    // size lose nothing, at any scale.
    void dayAccountSums_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QVariantList>("played");  // one amount a row, in stored units
        QTest::addColumn<QString>("sum");
        const qint64 big = 100000000000000000;  // past the integers a double holds exactly
        QTest::newRow("a cent between two large amounts, scale 100")
            << 100.0 << QVariantList{big, qint64(1), -big} << "0.01";
        QTest::newRow("large amounts and a cent, scale 100000000")
            << 100000000.0 << QVariantList{big * 10, qint64(1000000), -big * 10} << "0.01";
        QTest::newRow("a Null amount counts 0") << 100.0 << QVariantList{qint64(250), QVariant(), qint64(-1)} << "2.49";
    }
    void dayAccountSums()
    {
        QFETCH(double, scale);
        QFETCH(QVariantList, played);
        QFETCH(QString, sum);
        core::SYSTEM_MOD = scale;
        core::JUGADA_SYS = scale;
        std::vector<DayAccountRow> in;
        for (const QVariant& v : played) in.push_back(DayAccountRow{QVariant(), "LOTO", v, qint64(0), qint64(0), qint64(0)});
        const QStringList lines = dayAccountLines(in);
        QCOMPARE(lines.last().mid(31, 11), QString(11 - sum.size(), u' ') + sum);
    }

    void dayAccount()
    {
        QFETCH(QVariantList, rows);
        QFETCH(QStringList, lines);
        std::vector<DayAccountRow> in;
        for (const QVariant& r : rows) {
            const QVariantList v = r.toList();
            in.push_back(DayAccountRow{QVariant(), v[0], v[1], v[2], v[3], v[4]});
        }
        QCOMPARE(dayAccountLines(in), lines);
    }
};

QTEST_GUILESS_MAIN(TestReconRows)
#include "tst_reconrows.moc"
