// The blocked numbers' texts and the values the insert dialog sends, as tables.
#include "core/globals.h"
#include "core/inputfilters.h"
#include "core/signos.h"
#include "operations/blockrows.h"
#include "operations/winnerrows.h"

#include <QtTest>

using namespace operations;

class TestBlockRows : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { core::cargar_signos(); }
    void init()
    {
        core::resetGlobals();
        core::symbolCodes = {3, 3, 3, 4, 4};
        core::symbolNumbers = {QStringLiteral("0"), QStringLiteral("99"), QStringLiteral("05"), QStringLiteral("0"),
                               QStringLiteral("99")};
        core::symbolNames = {QStringLiteral("BALLENA"), QStringLiteral("BALLENA"), QStringLiteral("LEON"),
                             QStringLiteral("DELFIN"), QStringLiteral("PERRO")};
    }

    void numberText_data()
    {
        QTest::addColumn<QString>("numero");
        QTest::addColumn<int>("codsim");
        QTest::addColumn<int>("codzod");
        QTest::addColumn<QString>("shown");
        QTest::newRow("triple with sign") << "123A" << 0 << 1 << "123 Aries      ";
        QTest::newRow("triple every sign") << "123x" << 0 << 1 << "123 Todos";
        QTest::newRow("terminal with sign") << "12B" << 0 << 1 << "12 Tauro      ";
        QTest::newRow("terminal every sign") << "12x" << 0 << 1 << "12 Todos";
        QTest::newRow("star place with sign") << "*2A" << 0 << 1 << "*2 Aries      ";
        QTest::newRow("plain triple") << "123" << 0 << 1 << "123";
        QTest::newRow("star in a triple") << "1*3" << 0 << 1 << "1*3";
        QTest::newRow("doblete") << "1234" << 0 << 1 << "1234";
        QTest::newRow("cacho sign") << "12A" << 0 << 2 << "12 MedioCacho ";
        QTest::newRow("unknown sign") << "12Z" << 0 << 1 << "12 " + QString(11, u' ');
        QTest::newRow("symbol") << "05" << 3 << 0 << "05-LEON      ";
        QTest::newRow("symbol 0a") << "0a" << 3 << 0 << "0-BALLENA   ";
        QTest::newRow("99 named like 0") << "99" << 3 << 0 << "0-BALLENA   ";
        QTest::newRow("99 named apart") << "99" << 4 << 0 << "99-PERRO     ";
        QTest::newRow("99 without name") << "99" << 5 << 0 << "99-" + QString(10, u' ');
        QTest::newRow("symbol of one character") << "0" << 3 << 0 << "";
        QTest::newRow("symbol of three characters") << "123" << 3 << 0 << "";
    }
    void numberText()
    {
        QFETCH(QString, numero);
        QFETCH(int, codsim);
        QFETCH(int, codzod);
        QFETCH(QString, shown);
        QCOMPARE(blockNumberText(numero, codsim, codzod), shown);
    }

    // The blocked and winning numbers read 99 as the symbol 0 only when the table gives both
    // the same name, compared whole and trimmed, not as cut for the column.
    void symbolZeroAndNinetyNine_data()
    {
        QTest::addColumn<QList<QStringList>>("table");  // number and name of symbol table 6
        QTest::addColumn<QString>("numero");
        QTest::addColumn<QString>("shown");
        const QString rosado = QStringLiteral("DELFINCITO ROSADO");
        QTest::newRow("names equal whole")
            << QList<QStringList>{{"0", rosado}, {"99", rosado}} << "99" << "0-DELFINCITO";
        QTest::newRow("names equal only after the cut")
            << QList<QStringList>{{"0", rosado}, {"99", "DELFINCITO AZUL"}} << "99" << "99-DELFINCITO";
        QTest::newRow("names equal once trimmed")
            << QList<QStringList>{{"0", "LEON"}, {"99", "LEON      "}} << "99" << "0-LEON      ";
        QTest::newRow("names different")
            << QList<QStringList>{{"0", "DELFIN"}, {"99", "PERRO"}} << "99" << "99-PERRO     ";
        QTest::newRow("both names blank")
            << QList<QStringList>{{"0", "   "}, {"99", "   "}} << "99" << "99-" + QString(10, u' ');
        QTest::newRow("0a is the symbol 0")
            << QList<QStringList>{{"0", rosado}, {"99", "DELFINCITO AZUL"}} << "0a" << "0-DELFINCITO";
    }
    void symbolZeroAndNinetyNine()
    {
        QFETCH(QList<QStringList>, table);
        QFETCH(QString, numero);
        QFETCH(QString, shown);
        core::clearSymbols();
        for (const QStringList& entry : table) {
            core::symbolCodes << 6;
            core::symbolNumbers << entry.at(0);
            core::symbolNames << entry.at(1);
        }
        QCOMPARE(blockNumberText(numero, 6, 0), shown);
        QCOMPARE(winningCells({"001", "X", QVariant(), 6, QVariant(), numero, 2}).number, shown);
    }

    void amountAndFactor_data()
    {
        QTest::addColumn<QVariant>("monto");
        QTest::addColumn<QVariant>("factor");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("factorText");
        QTest::newRow("whole amount, no factor") << QVariant(qint64(1500000000)) << QVariant(0) << "15" << " ";
        QTest::newRow("fraction, one digit") << QVariant(qint64(1550000000)) << QVariant(5) << "15.5" << "5.0";
        QTest::newRow("two digits") << QVariant(qint64(225000000)) << QVariant(15) << "2.25" << "1.5";
        QTest::newRow("three digits") << QVariant(qint64(0)) << QVariant(100) << "0" << "1.0";
        QTest::newRow("null factor") << QVariant(qint64(100000000)) << QVariant() << "1" << " ";
    }
    void amountAndFactor()
    {
        QFETCH(QVariant, monto);
        QFETCH(QVariant, factor);
        QFETCH(QString, amount);
        QFETCH(QString, factorText);
        QCOMPARE(blockAmountText(monto), amount);
        QCOMPARE(blockFactorText(factor), factorText);
    }

    void sentValues()
    {
        QCOMPARE(composeBlockNumber(QStringLiteral("123"), true, QStringLiteral("Aries")), QStringLiteral("123A"));
        QCOMPARE(composeBlockNumber(QStringLiteral("12"), true, QStringLiteral("Todos")), QStringLiteral("12x"));
        QCOMPARE(composeBlockNumber(QStringLiteral("1*3"), true, QStringLiteral("Tauro")), QStringLiteral("1*3B"));
        QCOMPARE(composeBlockNumber(QStringLiteral("123"), false, QStringLiteral("Aries")), QStringLiteral("123"));
        QCOMPARE(composeBlockNumber(QStringLiteral("123"), true, QString()), QStringLiteral("123"));
        QCOMPARE(composeBlockNumber(QStringLiteral("05-LEON"), false, QString()), QStringLiteral("05"));
        QCOMPARE(factorToSend(QStringLiteral("1.5")), qint64(15));
        QCOMPARE(factorToSend(QStringLiteral("5")), qint64(5));
        QCOMPARE(factorToSend(QStringLiteral("5.")), qint64(5));
        QCOMPARE(factorToSend(QString()), qint64(0));
        QCOMPARE(blockLotteryCode(QStringLiteral("TODAS")), QStringLiteral("***"));
        QCOMPARE(blockLotteryCode(QStringLiteral("***")), QStringLiteral("***"));
        QCOMPARE(blockLotteryCode(QStringLiteral("010 - ZODIACAL")), QStringLiteral("010"));
    }

    void factorKeys_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("taken");
        QTest::newRow("first digit") << "" << "5" << true;
        QTest::newRow("zero first") << "" << "0" << false;
        QTest::newRow("point first") << "" << "." << false;
        QTest::newRow("second digit straight after") << "1" << "5" << false;
        QTest::newRow("point after one digit") << "1" << "." << true;
        QTest::newRow("digit after the point") << "1." << "5" << true;
        QTest::newRow("zero after the point") << "1." << "0" << false;
        QTest::newRow("full") << "1.5" << "5" << false;
        QTest::newRow("second point") << "1." << "." << false;
        QTest::newRow("letter") << "" << "a" << false;
    }
    void factorKeys()
    {
        QFETCH(QString, text);
        QFETCH(QString, key);
        QFETCH(bool, taken);
        QCOMPARE(core::factorKeyAccepted(text, key.at(0)), taken);
    }

    void kinds()
    {
        QCOMPARE(lotteryKind(1, 0, 0), 2);
        QCOMPARE(lotteryKind(0, 0, 1), 4);
        QCOMPARE(lotteryKind(1, 1, 1), 9);
        QCOMPARE(blockNumberLength(2), 2);
        QCOMPARE(blockNumberLength(4), 4);
        for (int k : {0, 3, 5, 6, 7, 9}) QCOMPARE(blockNumberLength(k), 3);
    }
};

QTEST_GUILESS_MAIN(TestBlockRows)
#include "tst_blockrows.moc"
