// What the banking windows make of rows and typed values, without a window.
#include "banking/bankrows.h"
#include "core/globals.h"

#include <QtTest>

using namespace banking;

class TestBankRows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        core::SYSTEM_MOD = 100000000;
        core::JUGADA_SYS = 100000000;
    }

    void codeAndShortName_data()
    {
        QTest::addColumn<QVariant>("code");
        QTest::addColumn<QVariant>("name");
        QTest::addColumn<QString>("text");
        QTest::newRow("short name") << QVariant("001") << QVariant("BANCO UNO") << "001 - BANCO UNO";
        QTest::newRow("cut to 20") << QVariant("004") << QVariant("BANCO INTERNACIONAL DE FOMENTO") << "004 - BANCO INTERNACIONAL ";
        QTest::newRow("padded name keeps its blanks") << QVariant("011") << QVariant("TRES ESQUINAS                 ")
                                                      << "011 - TRES ESQUINAS       ";
        QTest::newRow("no name") << QVariant("007") << QVariant() << "007 - ";
    }
    void codeAndShortName()
    {
        QFETCH(QVariant, code);
        QFETCH(QVariant, name);
        QFETCH(QString, text);
        QCOMPARE(banking::codeAndShortName(code, name), text);
    }

    void paddedCode_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("one digit") << "7" << "007";
        QTest::newRow("blank before") << " 12" << "012";
        QTest::newRow("empty") << "" << "000";
        QTest::newRow("whole code") << "A01" << "A01";
    }
    void paddedCode()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QCOMPARE(banking::paddedCode(typed), sent);
    }

    void movementKey_data()
    {
        QTest::addColumn<QString>("bank");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("changed");  // against 001 / DP / 100001
        QTest::newRow("same, item text and padded number") << "001 - BANCO UNO" << "DP" << "100001    " << false;
        QTest::newRow("other account") << "002 - BANCO DOS" << "DP" << "100001" << true;
        QTest::newRow("other type") << "001" << "CH" << "100001" << true;
        QTest::newRow("other number") << "001" << "DP" << "100002" << true;
        QTest::newRow("letter case counts") << "001" << "dp" << "100001" << true;
    }
    void movementKey()
    {
        QFETCH(QString, bank);
        QFETCH(QString, type);
        QFETCH(QString, number);
        QFETCH(bool, changed);
        const MovementKey old = movementKeyOf(QStringLiteral("001"), QStringLiteral("DP"), QStringLiteral("100001"));
        QCOMPARE(movementKeyOf(bank, type, number) != old, changed);
    }

    void groupDepositCells_data()
    {
        QTest::addColumn<QVariant>("fecmov");
        QTest::addColumn<QVariant>("monto");
        QTest::addColumn<QStringList>("cells");
        QTest::newRow("date value, amount") << QVariant(QDate(2026, 12, 11)) << QVariant(qint64(1250000000))
                                            << QStringList{"11-12-2026", "001 - BANCO UNO", "G-000100", "12.50"};
        QTest::newRow("zero amount") << QVariant(QDate(2026, 12, 11)) << QVariant(qint64(0))
                                     << QStringList{"11-12-2026", "001 - BANCO UNO", "G-000100", "0"};
        QTest::newRow("Null amount") << QVariant(QDate(2026, 12, 11)) << QVariant()
                                     << QStringList{"11-12-2026", "001 - BANCO UNO", "G-000100", ""};
        QTest::newRow("date as text") << QVariant(QStringLiteral("2026-12-11")) << QVariant(qint64(100000000))
                                      << QStringList{"11-12-2026", "001 - BANCO UNO", "G-000100", "1.00"};
    }
    void groupDepositCells()
    {
        QFETCH(QVariant, fecmov);
        QFETCH(QVariant, monto);
        QFETCH(QStringList, cells);
        QCOMPARE(banking::groupDepositCells(fecmov, QStringLiteral("001 - BANCO UNO"), QStringLiteral("G-000100"), monto), cells);
    }

    void refusedDeposit()
    {
        QCOMPARE(refusedDepositText(QStringLiteral(" 100001   ")),
                 QStringLiteral("Depósito número: 100001 ya existe. No puede ser procesado.          "));
    }

    void amountToSend_data()
    {
        QTest::addColumn<QVariant>("untouched");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QVariant>("sent");
        QTest::newRow("typed") << QVariant() << "12.5" << QVariant(1250000000.0);
        QTest::newRow("untouched keeps the stored units") << QVariant(qint64(150050000001)) << "1500.50"
                                                          << QVariant(150050000001.0);
        QTest::newRow("unreadable") << QVariant() << "1.2.3" << QVariant();
    }
    void amountToSend()
    {
        QFETCH(QVariant, untouched);
        QFETCH(QString, typed);
        QFETCH(QVariant, sent);
        const QVariant got = banking::amountToSend(untouched, typed);
        QCOMPARE(got.isNull(), sent.isNull());
        if (!sent.isNull()) QCOMPARE(got.toDouble(), sent.toDouble());
    }
};

QTEST_GUILESS_MAIN(TestBankRows)
#include "tst_bankrows.moc"
