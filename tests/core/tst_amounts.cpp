// Amount formatting and parsing, in both display modes, and the key rule of amount boxes.
#include "core/amounts.h"
#include "core/globals.h"
#include "core/inputfilters.h"

#include <QLineEdit>
#include <QRandomGenerator>
#include <QtTest>

namespace {
constexpr double kScale = 100000000.0;
// Grouped mode: the display mode value above the scale.
void setMode(bool grouped)
{
    core::SYSTEM_MOD = kScale;
    core::JUGADA_SYS = grouped ? kScale * 100 : kScale;
}
} // namespace

class TestAmounts : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { core::resetGlobals(); }

    void padding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<QString>("fill");
        QTest::addColumn<bool>("left");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zeros on the left") << " 7" << 3 << "0" << true << "007";
        QTest::newRow("name on the right") << "Leo" << 11 << " " << false << "Leo        ";
        QTest::newRow("empty fill is blanks") << "15" << 3 << "" << true << " 15";
        QTest::newRow("first fill character only") << "5" << 4 << "xy" << true << "xxx5";
        QTest::newRow("exact width") << "  ABC  " << 3 << " " << false << "ABC";
        QTest::newRow("empty text") << "" << 4 << "0" << true << "0000";
        // A text wider than its column is written whole: the line grows, nothing is lost.
        QTest::newRow("wider than the column, left") << "123456" << 4 << " " << true << "123456";
        QTest::newRow("wider than the column, right") << " ABCDEF " << 4 << " " << false << "ABCDEF";
    }
    void padding()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(QString, fill);
        QFETCH(bool, left);
        QFETCH(QString, expected);
        QString var = text;
        QCOMPARE(left ? core::rellenar_izq(var, width, fill) : core::rellenar_der(var, width, fill), expected);
        QCOMPARE(var, text.trimmed());  // the caller's variable gets the trimmed text
        // Values (not variables) give the same text.
        QCOMPARE(left ? core::rellenar_izq(QVariant(text), width, fill) : core::rellenar_der(QVariant(text), width, fill),
                 expected);
    }
    void paddingOfNumbers()
    {
        QCOMPARE(core::rellenar_izq(QVariant(42), 6, QStringLiteral("0")), QStringLiteral("000042"));
        QCOMPARE(core::rellenar_izq(QVariant(1.5), 5, QString()), QStringLiteral("  1.5"));
        QCOMPARE(core::rellenar_der(QVariant(), 3, QString()), QStringLiteral("   "));
    }

    void decimalText_data()
    {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("whole") << 2.0 << "2";
        QTest::newRow("half") << 1.5 << "1.5";
        QTest::newRow("below one") << 0.25 << "0.25";
        QTest::newRow("negative") << -0.004 << "-0.004";
        QTest::newRow("tiny, no exponent") << 0.00001 << "0.00001";
        QTest::newRow("large, no exponent") << 1e17 << "100000000000000000";
        QTest::newRow("15 significant digits") << 1.0 / 3.0 << "0.333333333333333";
        QTest::newRow("binary fraction rounded") << 999.995 << "999.995";
        QTest::newRow("zero") << 0.0 << "0";
    }
    void decimalText()
    {
        QFETCH(double, value);
        QFETCH(QString, expected);
        QCOMPARE(core::decimalText(value), expected);
    }

    void formato_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("expected");
        QTest::newRow("zero") << QVariant(0) << "0";
        QTest::newRow("one") << QVariant(100000000) << "1.00";
        QTest::newRow("one decimal") << QVariant(150000000) << "1.50";
        QTest::newRow("cut after the third") << QVariant(123456789) << "1.23";
        QTest::newRow("third decimal 5 rounds up") << QVariant(123500000) << "1.24";
        QTest::newRow("carry into the units") << QVariant(qlonglong(99999500000)) << "1000.00";
        QTest::newRow("negative") << QVariant(-250000000) << "-2.50";
        QTest::newRow("rounds to zero") << QVariant(400000) << "0";
        QTest::newRow("negative rounds to zero") << QVariant(-400000) << "0";
        QTest::newRow("half a cent") << QVariant(500000) << "0.01";
        QTest::newRow("no grouping") << QVariant(qlonglong(123456789000000)) << "1234567.89";
        QTest::newRow("double value") << QVariant(150000000.0) << "1.50";
        QTest::newRow("text value") << QVariant(QStringLiteral("-123500000")) << "-1.24";
        QTest::newRow("negative half-up away from zero") << QVariant(-123500000) << "-1.24";
        QTest::newRow("later digits never count") << QVariant(123449999) << "1.23";
    }
    void formato()
    {
        QFETCH(QVariant, value);
        QFETCH(QString, expected);
        for (bool grouped : {false, true}) {
            setMode(grouped);  // formato_monto ignores the display mode
            bool ok = false;
            QCOMPARE(core::formato_monto(value, &ok), expected);
            QVERIFY(ok);
        }
    }
    void formatoOfNumbers()
    {
        setMode(false);
        QCOMPARE(core::formato_monto(qint64(150000000)), QStringLiteral("1.50"));
        QCOMPARE(core::formato_monto(std::int64_t(-250000000)), QStringLiteral("-2.50"));
        QCOMPARE(core::formato_monto(7), QStringLiteral("0"));
        QCOMPARE(core::formato_monto(99999500000.0), QStringLiteral("1000.00"));
    }

    // A whole number of stored units gives the text of the same amount read as a double,
    // on every power-of-ten scale and on others.
    void wholeUnitsAsDoubles_data()
    {
        QTest::addColumn<double>("scale");
        QTest::newRow("100") << 100.0;
        QTest::newRow("1000") << 1000.0;
        QTest::newRow("10^8") << 1e8;
        QTest::newRow("10^15") << 1e15;
        QTest::newRow("10^16") << 1e16;
        QTest::newRow("not a power of ten") << 250.0;
    }
    void wholeUnitsAsDoubles()
    {
        QFETCH(double, scale);
        core::SYSTEM_MOD = scale;
        QList<qint64> units = {0, 1, 4, 5, 9, 10, 49, 50, 99, 100, 149, 150, 499999, 500000, 995000000,
                               999999999999999, 1000000000000000, 9007199254740991};
        QRandomGenerator r(20260310);
        for (int i = 0; i < 3000; ++i) {
            qint64 limit = 10;
            for (int digits = int(r.bounded(15)); digits > 0; --digits) limit *= 10;
            units << qint64(r.generate64() % quint64(limit));
        }
        for (qint64 u : units)
            for (qint64 value : {u, -u}) {
                bool wholeOk = false, doubleOk = false;
                const QString whole = core::formato_monto(QVariant(value), &wholeOk);
                QCOMPARE(whole, core::formato_monto(QVariant(double(value)), &doubleOk));
                QCOMPARE(wholeOk, doubleOk);
                QCOMPARE(core::formato_monto(QVariant(int(value)), &wholeOk), core::formato_monto(QVariant(double(int(value)))));
            }
    }

    void byMode_data()
    {
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QString>("plain");
        QTest::addColumn<QString>("grouping");
        QTest::newRow("two decimals") << false << QVariant(qlonglong(500000000000)) << "5000.00" << "5000.00";
        QTest::newRow("two decimals, zero") << false << QVariant(0) << "0" << "0";
        QTest::newRow("grouped") << true << QVariant(qlonglong(500000000000)) << "5000" << "5.000";
        QTest::newRow("grouped, millions") << true << QVariant(qlonglong(123456700000000)) << "1234567" << "1.234.567";
        QTest::newRow("grouped, below a thousand") << true << QVariant(qlonglong(99900000000)) << "999" << "999";
        QTest::newRow("grouped, negative") << true << QVariant(qlonglong(-123400000000)) << "-1234" << "-1234";
        QTest::newRow("grouped, fraction keeps a comma") << true << QVariant(qlonglong(123450000000)) << "1234,5"
                                                         << "1.234,5";
        QTest::newRow("grouped, zero") << true << QVariant(0) << "0" << "0";
    }
    void byMode()
    {
        QFETCH(bool, grouped);
        QFETCH(QVariant, value);
        QFETCH(QString, plain);
        QFETCH(QString, grouping);
        setMode(grouped);
        QCOMPARE(core::groupedMode(), grouped);
        QCOMPARE(core::mostrar_monto(value), plain);
        QCOMPARE(core::mostrar_monto_miles(value), grouping);
    }

    void separar_data()
    {
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("variable");  // the caller's variable afterwards
        QTest::newRow("two decimals unchanged") << false << "1.5" << "1.5" << "1.5";
        QTest::newRow("two decimals, big") << false << "1234567" << "1234567" << "1234567";
        QTest::newRow("empty") << true << "" << "" << "";
        QTest::newRow("999") << true << "999" << "999" << "999";
        QTest::newRow("1000") << true << "1000" << "1.000" << "1000";
        QTest::newRow("1234") << true << "1234" << "1.234" << "1234";
        QTest::newRow("12345") << true << "12345" << "12.345" << "12345";
        QTest::newRow("123456") << true << "123456" << "123.456" << "123456";
        QTest::newRow("1234567") << true << "1234567" << "1.234.567" << "1234567";
        QTest::newRow("123456789") << true << "123456789" << "123.456.789" << "123456789";
        QTest::newRow("1234567890") << true << "1234567890" << "1.234.567.890" << "1234567890";
        QTest::newRow("regrouped") << true << "1.234.5" << "12.345" << "12345";
        QTest::newRow("negative not grouped") << true << "-1234" << "-1234" << "-1234";
        QTest::newRow("zero") << true << "0" << "0" << "0";
    }
    void separar()
    {
        QFETCH(bool, grouped);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(QString, variable);
        setMode(grouped);
        QString var = text;
        bool ok = false;
        QCOMPARE(core::separar_miles(var, &ok), expected);
        QVERIFY(ok);
        QCOMPARE(var, variable);
    }

    void leerMonto_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<QString>("variable");
        QTest::newRow("cut to two decimals") << "12.345" << "1234000000" << "12.345";
        QTest::newRow("comma as point") << "12,5" << "1250000000" << "12,5";
        QTest::newRow("negative") << "-5" << "-500000000" << "5";
        QTest::newRow("negative, cut not rounded") << "-12.349" << "-1234000000" << "12.349";
        QTest::newRow("every minus removed") << "-1-2" << "-1200000000" << "12";
        QTest::newRow("point first") << ".5" << "50000000" << ".5";
        QTest::newRow("zero point five") << "0.5" << "50000000" << "0.5";
        QTest::newRow("point last") << "5." << "500000000" << "5.";
        QTest::newRow("one cent") << "0.01" << "1000000" << "0.01";
        QTest::newRow("below a cent") << "0.001" << "0" << "0.001";
        QTest::newRow("minus alone") << "-" << "0" << "";
        QTest::newRow("zero text") << "0.00" << "0" << "0.00";
        QTest::newRow("empty") << "" << "0" << "";
        QTest::newRow("point alone") << "." << "0" << ".";
        QTest::newRow("negative zero drops the sign") << "-0.0" << "0" << "0.0";
        QTest::newRow("whole") << "1500" << "150000000000" << "1500";
        QTest::newRow("large stays exact") << "12345678901.99" << "1234567890199000000" << "12345678901.99";
    }
    void leerMonto()
    {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QFETCH(QString, variable);
        for (bool grouped : {false, true}) {  // the mode does not matter to leer_monto
            setMode(grouped);
            QString var = text;
            bool ok = false;
            QCOMPARE(core::leer_monto(var, &ok), expected);
            QVERIFY(ok);
            QCOMPARE(var, variable);
        }
    }

    void leerValor_data()
    {
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two decimals, whole") << false << "1500" << "150000000000";
        QTest::newRow("two decimals, decimals") << false << "1500.5" << "150050000000";
        QTest::newRow("two decimals, dots are decimals") << false << "1.234.567" << "123000000";
        QTest::newRow("two decimals, zero") << false << "0." << "0";
        QTest::newRow("two decimals, below a cent") << false << ".009" << "0";
        QTest::newRow("grouped") << true << "1.500" << "150000000000";
        QTest::newRow("grouped, millions") << true << "1.234.567" << "123456700000000";
        QTest::newRow("grouped, empty") << true << "" << "0";
        QTest::newRow("two decimals, minus") << false << "-1500.5" << "-150050000000";
        QTest::newRow("grouped, minus") << true << "-1.500" << "-150000000000";
        QTest::newRow("minus below a cent") << false << "-0.001" << "0";
        QTest::newRow("grouped, a shown fraction") << true << "1.234,5" << "123450000000";
    }
    void leerValor()
    {
        QFETCH(bool, grouped);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        setMode(grouped);
        bool ok = false;
        QCOMPARE(core::leer_valor(text, &ok), expected);
        QVERIFY(ok);
    }

    // Small amounts become zero by comparing with the scale, so another scale keeps them.
    void belowACentFollowsTheScale_data()
    {
        QTest::addColumn<double>("scale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("monto");
        QTest::addColumn<QString>("valor");
        QTest::newRow("scale 1000, half a unit") << 1000.0 << "0.5" << "500" << "500";
        QTest::newRow("scale 1000, one cent") << 1000.0 << "0.01" << "10" << "10";
        QTest::newRow("scale 1000, below a cent") << 1000.0 << "0.001" << "0" << "0";
        QTest::newRow("scale 100, one unit") << 100.0 << "1" << "100" << "100";
        QTest::newRow("scale 100, one cent") << 100.0 << "0.01" << "1" << "1";
        QTest::newRow("scale 10, one cent is fractional") << 10.0 << "0.01" << "0.1" << "0.1";
        QTest::newRow("scale 10, one unit") << 10.0 << "1.00" << "10" << "10";
    }
    void belowACentFollowsTheScale()
    {
        QFETCH(double, scale);
        QFETCH(QString, text);
        QFETCH(QString, monto);
        QFETCH(QString, valor);
        core::SYSTEM_MOD = scale;
        core::JUGADA_SYS = scale;
        QString var = text;
        QCOMPARE(core::leer_monto(var), monto);
        QCOMPARE(core::leer_valor(text), valor);
    }

    // Values the routines cannot read give "0" and say so; nothing throws.
    void unreadable_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<double>("scale");
        QTest::newRow("null") << QVariant() << kScale;
        QTest::newRow("not a number") << QVariant(QStringLiteral("abc")) << kScale;
        QTest::newRow("letters in the decimals") << QVariant(QStringLiteral("1.x")) << kScale;
        QTest::newRow("empty text to formato") << QVariant(QString()) << kScale;
        QTest::newRow("scale zero") << QVariant(QStringLiteral("15")) << 0.0;
    }
    void unreadable()
    {
        QFETCH(QVariant, value);
        QFETCH(double, scale);
        for (bool grouped : {false, true}) {
            core::SYSTEM_MOD = scale;
            core::JUGADA_SYS = grouped ? 1e12 : scale;
            bool ok = true;
            QCOMPARE(core::formato_monto(value, &ok), QStringLiteral("0"));
            QVERIFY(!ok);
            ok = true;
            QCOMPARE(core::mostrar_monto(value, &ok), QStringLiteral("0"));
            QVERIFY(!ok);
            ok = true;
            QCOMPARE(core::mostrar_monto_miles(value, &ok), QStringLiteral("0"));
            QVERIFY(!ok);
            if (value.toString().isEmpty()) continue;  // "" is a valid zero for the parsers
            ok = true;
            QCOMPARE(core::leer_monto(value, &ok), QStringLiteral("0"));
            QVERIFY(!ok);
            ok = true;
            QCOMPARE(core::leer_valor(value, &ok), QStringLiteral("0"));
            QVERIFY(!ok);
        }
    }
    void separarUnreadable()
    {
        setMode(true);
        bool ok = true;
        QString var = QStringLiteral("12a4");
        QCOMPARE(core::separar_miles(var, &ok), QStringLiteral("12a4"));
        QVERIFY(!ok);
        ok = false;
        QCOMPARE(core::separar_miles(QVariant(), &ok), QString());  // Null comes back as it is
        QVERIFY(ok);
    }

    void teclaMonto_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("third decimal") << "12.34" << "5" << false;
        QTest::newRow("backspace after two decimals") << "12.34" << "\b" << true;
        QTest::newRow("digit after zero") << "0" << "7" << false;
        QTest::newRow("point after zero") << "0" << "." << true;
        QTest::newRow("backspace after zero") << "0" << "\b" << true;
        QTest::newRow("digit after minus zero") << "-0" << "3" << false;
        QTest::newRow("zero after 0.0") << "0.0" << "0" << false;
        QTest::newRow("zero after -0.0") << "-0.0" << "0" << false;
        QTest::newRow("zero after .0") << ".0" << "0" << false;
        QTest::newRow("zero after -.0") << "-.0" << "0" << false;
        QTest::newRow("one after 0.0") << "0.0" << "1" << true;
        QTest::newRow("second point") << "1.5" << "." << false;
        QTest::newRow("second decimal") << "1.5" << "0" << true;
        QTest::newRow("digit in empty box") << "" << "0" << true;
        QTest::newRow("minus in empty box") << "" << "-" << true;
        QTest::newRow("digits after digits") << "15" << "7" << true;
    }
    void teclaMonto()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(bool, accepted);
        const int ascii = key.at(0).unicode();
        QCOMPARE(core::tecla_monto(text, ascii), accepted ? ascii : 0);
    }

    // The rule of the amount boxes that take at most two decimals, by itself: each text as
    // stored units, or why it cannot be one amount.
    void typedAmount_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("units");  // empty: the text cannot be one amount
        QTest::addColumn<QString>("why");    // how the reason begins
        const QString decimals = QStringLiteral("Más de dos decimales");
        const QString separator = QStringLiteral("Un punto o una coma de más");
        const QString characters = QStringLiteral("Solo cifras, punto y coma");
        QTest::newRow("thousands point, decimal comma") << "1.234,56" << "123456000000" << "";
        QTest::newRow("two thousands points") << "1.234.567" << "123456700000000" << "";
        QTest::newRow("two thousands points and decimals") << "1.234.567,89" << "123456789000000" << "";
        QTest::newRow("decimal point") << "1234.56" << "123456000000" << "";
        QTest::newRow("decimal comma") << "1234,56" << "123456000000" << "";
        QTest::newRow("three digits at the end") << "12.345" << "1234500000000" << "";
        QTest::newRow("three digits before the point") << "123.456" << "12345600000000" << "";
        QTest::newRow("one thousands point") << "1.234" << "123400000000" << "";
        QTest::newRow("thousands, then a point") << "1.234." << "123400000000" << "";
        QTest::newRow("thousands, then a comma") << "1.234," << "123400000000" << "";
        QTest::newRow("thousands, then a decimal point") << "1.234.5" << "123450000000" << "";
        QTest::newRow("two decimals after thousands") << "12.345.67" << "1234567000000" << "";
        QTest::newRow("negative") << "-1.234,56" << "-123456000000" << "";
        QTest::newRow("thousands of zeros") << "1.000" << "100000000000" << "";
        QTest::newRow("a point, one decimal") << "1.5" << "150000000" << "";
        QTest::newRow("two decimals") << "1.23" << "123000000" << "";
        QTest::newRow("a point last") << "1." << "100000000" << "";
        QTest::newRow("a comma first") << ",5" << "50000000" << "";
        QTest::newRow("zero comma") << "0,5" << "50000000" << "";
        QTest::newRow("empty") << "" << "0" << "";
        QTest::newRow("a point alone") << "." << "0" << "";
        QTest::newRow("a minus alone") << "-" << "0" << "";
        QTest::newRow("no thousands after a 0") << "0.125" << "" << decimals;
        QTest::newRow("no thousands after four digits") << "1234.567" << "" << decimals;
        QTest::newRow("no thousands after nothing") << ".123" << "" << decimals;
        QTest::newRow("four digits after a point") << "1.2345" << "" << decimals;
        QTest::newRow("four digits after a second point") << "1.234.5678" << "" << decimals;
        QTest::newRow("a comma never groups") << "1,234" << "" << decimals;
        QTest::newRow("three decimals after thousands") << "1.234,567" << "" << decimals;
        QTest::newRow("a thousands comma") << "1,234.56" << "" << separator;
        QTest::newRow("two points apart") << "1.2.3" << "" << separator;
        QTest::newRow("a comma after decimals") << "1.23,4" << "" << separator;
        QTest::newRow("a point after the decimal comma") << "1.234,5.6" << "" << separator;
        QTest::newRow("two commas") << "1,2,3" << "" << separator;
        QTest::newRow("a letter") << "12a" << "" << characters;
        QTest::newRow("a minus inside") << "1-2" << "" << characters;
        QTest::newRow("a blank") << "1 234" << "" << characters;
    }
    void typedAmount()
    {
        QFETCH(QString, text);
        QFETCH(QString, units);
        QFETCH(QString, why);
        for (bool grouped : {false, true}) {  // the display mode does not matter to typing
            setMode(grouped);
            const core::TypedAmount read = core::readTypedAmount(text);
            QCOMPARE(read.isAmount, !units.isEmpty());
            QVERIFY2(why.isEmpty() ? read.why.isEmpty() : read.why.startsWith(why), qPrintable(read.why));
            bool ok = false;
            QCOMPARE(core::typedAmountUnits(text, &ok), units.isEmpty() ? QStringLiteral("0") : units);
            QCOMPARE(ok, !units.isEmpty());
        }
    }

    // The keys of those boxes: only the zero rules refuse.
    void amountKey_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("taken");
        QTest::newRow("a third digit after a point") << "1.23" << "4" << true;
        QTest::newRow("a third decimal after a comma") << "12,34" << "5" << true;
        QTest::newRow("a second point") << "1.234" << "." << true;
        QTest::newRow("a comma after a point") << "1.2" << "," << true;
        QTest::newRow("digit after zero") << "0" << "7" << false;
        QTest::newRow("point after zero") << "0" << "." << true;
        QTest::newRow("comma after zero") << "0" << "," << true;
        QTest::newRow("digit after minus zero") << "-0" << "3" << false;
        QTest::newRow("zero after 0.0") << "0.0" << "0" << false;
        QTest::newRow("zero after 0,0") << "0,0" << "0" << false;
        QTest::newRow("zero after -,0") << "-,0" << "0" << false;
        QTest::newRow("one after 0,0") << "0,0" << "1" << true;
        QTest::newRow("zero after 1.00") << "1.00" << "0" << true;
    }
    void amountKey()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(bool, taken);
        QCOMPARE(core::amountKeyTaken(text, key.at(0)), taken);
    }

    void teclaCupo_data()
    {
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("grouped: zero into empty box") << true << "" << "0" << false;
        QTest::newRow("grouped: point after digit") << true << "5" << "." << false;
        QTest::newRow("grouped: point after zero") << true << "0" << "." << false;
        QTest::newRow("grouped: digit") << true << "5" << "0" << true;
        QTest::newRow("two decimals: zero into empty box") << false << "" << "0" << true;
        QTest::newRow("two decimals: point after 5") << false << "5" << "." << true;
        QTest::newRow("two decimals: point after 15") << false << "15" << "." << false;
        QTest::newRow("two decimals: point in empty box") << false << "" << "." << false;
        QTest::newRow("digit after zero") << false << "0" << "7" << false;
        QTest::newRow("point after zero") << false << "0" << "." << true;
        QTest::newRow("backspace after zero") << false << "0" << "\b" << true;
        QTest::newRow("zero after point") << false << "5." << "0" << false;
        QTest::newRow("digit after point") << false << "5." << "5" << true;
        QTest::newRow("zero after digits") << false << "5" << "0" << true;
    }
    void teclaCupo()
    {
        QFETCH(bool, grouped);
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(bool, accepted);
        setMode(grouped);
        const int ascii = key.at(0).unicode();
        QCOMPARE(core::tecla_cupo(text, ascii), accepted ? ascii : 0);
    }

    // The filter on a real box: what typing leaves in it.
    void amountBox_data()
    {
        QTest::addColumn<bool>("cupo");
        QTest::addColumn<bool>("grouped");
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("selectAll");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("monto: letters and signs refused") << false << false << "" << false << "1a2+b" << "12";
        QTest::newRow("monto: a point then three digits waits") << false << false << "" << false << "12.345" << "12.345";
        QTest::newRow("monto: the comma stays a comma") << false << false << "" << false << "1.234,5" << "1.234,5";
        QTest::newRow("monto: no digit after zero") << false << false << "" << false << "07.5" << "0.5";
        QTest::newRow("monto: typing replaces a selection") << false << false << "98.76" << true << "3" << "3";
        QTest::newRow("monto: typed at the end") << false << false << "12" << false << "3" << "123";
        QTest::newRow("cupo: grouped refuses points") << true << true << "" << false << "01.5" << "15";
        QTest::newRow("cupo: two decimals point after one digit") << true << false << "" << false << "5.5" << "5.5";
        QTest::newRow("cupo: no point after two digits") << true << false << "" << false << "15.5" << "155";
    }
    void amountBox()
    {
        QFETCH(bool, cupo);
        QFETCH(bool, grouped);
        QFETCH(QString, start);
        QFETCH(bool, selectAll);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        setMode(grouped);
        QLineEdit box;
        if (cupo) core::installCupoFilter(&box);
        else core::installMontoFilter(&box);
        box.setText(start);
        box.setCursorPosition(0);  // the filter types at the end whatever the caret
        if (selectAll) box.selectAll();
        QTest::keyClicks(&box, typed);
        QCOMPARE(box.text(), expected);
    }
    void amountBoxKeys()
    {
        setMode(false);
        QLineEdit box;
        core::AmountBoxRules rules;
        rules.allowMinus = true;
        rules.maxLength = 5;
        core::installMontoFilter(&box, rules);
        QTest::keyClicks(&box, QStringLiteral("-12345"));
        QCOMPARE(box.text(), QStringLiteral("-1234"));  // the length stops typing
        box.setCursorPosition(1);
        QTest::keyClick(&box, Qt::Key_Backspace);  // Backspace works at the end
        QCOMPARE(box.text(), QStringLiteral("-123"));
        box.selectAll();
        QTest::keyClick(&box, Qt::Key_Backspace);  // and empties a selection
        QCOMPARE(box.text(), QString());

        QLineEdit plain;
        core::AmountBoxRules extra;
        extra.refuse = [](const QString& text, QChar) { return text.size() >= 2; };
        core::installCupoFilter(&plain, extra);
        QTest::keyClicks(&plain, QStringLiteral("-789"));
        QCOMPARE(plain.text(), QStringLiteral("78"));  // no "-" in unsigned boxes; the box's own rule
    }
};

QTEST_MAIN(TestAmounts)
#include "tst_amounts.moc"
