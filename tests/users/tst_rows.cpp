// The user and message windows' pure functions: cells, values sent, answers and the choice
// of the message just saved.
#include "users/messagerows.h"
#include "users/userrows.h"

#include <QtTest>

using namespace users;

class TestRows : public QObject {
    Q_OBJECT
private slots:
    void userCells_data()
    {
        QTest::addColumn<QVariant>("codven");
        QTest::addColumn<QVariant>("nomven");
        QTest::addColumn<QVariant>("iduser");
        QTest::addColumn<QString>("agency");
        QTest::addColumn<QString>("cashRegister");
        QTest::newRow("office user") << QVariant("001") << QVariant("LA FORTUNA") << QVariant() << "001 - LA FORTUNA" << "";
        QTest::newRow("cash register") << QVariant("020") << QVariant("LOS ANDES") << QVariant("2") << "020 - LOS ANDES" << "2";
        QTest::newRow("no agency") << QVariant() << QVariant("X") << QVariant() << "" << "";
        QTest::newRow("agency without name") << QVariant("007") << QVariant() << QVariant("1") << "007 - " << "1";
    }
    void userCells()
    {
        QFETCH(QVariant, codven);
        QFETCH(QVariant, nomven);
        QFETCH(QVariant, iduser);
        QFETCH(QString, agency);
        QFETCH(QString, cashRegister);
        const UserRow row{QVariant("ADMIN"), codven, nomven, iduser};
        QCOMPARE(row.loginText(), QStringLiteral("ADMIN"));
        QCOMPARE(row.agencyText(), agency);
        QCOMPARE(row.registerText(), cashRegister);
    }

    void agencyCode_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("sent");
        QTest::newRow("pick list item") << "001 - LA FORTUNA" << "001";
        QTest::newRow("letters code") << "A01 - AGENCIA MOVIL" << "A01";
        QTest::newRow("short code filled") << "7" << "007";
        QTest::newRow("two characters filled") << "12" << "012";
        QTest::newRow("blank box") << "   " << "";
        QTest::newRow("empty box") << "" << "";
    }
    void agencyCode()
    {
        QFETCH(QString, box);
        QFETCH(QString, sent);
        QCOMPARE(agencyCodeToSend(box), sent);
    }

    void permissions_data()
    {
        QTest::addColumn<QStringList>("catalogue");
        QTest::addColumn<QStringList>("locked");
        QTest::addColumn<QList<bool>>("ticks");
        const QStringList agency = {"202", "203", "301", "302", "401", "402", "403", "404", "405", "503"};
        QTest::newRow("nothing locked") << agency << QStringList() << QList<bool>(10, true);
        QTest::newRow("two locked")
            << agency << QStringList{"301", "503"}
            << QList<bool>{true, true, false, true, true, true, true, true, true, false};
        QTest::newRow("code of no entry ignored") << QStringList{"102", "103"} << QStringList{"302"} << QList<bool>{true, true};
        QTest::newRow("code twice") << QStringList{"102", "103"} << QStringList{"103", "103"} << QList<bool>{true, false};
        QTest::newRow("exact text only") << QStringList{"102", "103"} << QStringList{"102 ", " 103"}
                                         << QList<bool>{true, true};
    }
    void permissions()
    {
        QFETCH(QStringList, catalogue);
        QFETCH(QStringList, locked);
        QFETCH(QList<bool>, ticks);
        QCOMPARE(permissionTicks(catalogue, locked), ticks);
        // Saving the ticks back stores each locked entry once, in catalogue order.
        QStringList expected;
        for (int i = 0; i < catalogue.size(); ++i)
            if (!ticks[i]) expected << catalogue[i];
        QCOMPARE(codesToLock(catalogue, ticks), expected);
    }

    void messageCells_data()
    {
        QTest::addColumn<QVariant>("nummen");
        QTest::addColumn<QVariant>("fecmov");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("date");
        QTest::newRow("small number") << QVariant(42) << QVariant(QDate(2026, 3, 9)) << "000042" << "09-03-2026";
        QTest::newRow("six digits") << QVariant(123456) << QVariant(QDate(2026, 12, 31)) << "123456" << "31-12-2026";
        QTest::newRow("longer number whole") << QVariant(qint64(12345678)) << QVariant("2026-01-02") << "12345678"
                                             << "2026-01-02";
        QTest::newRow("null") << QVariant() << QVariant() << "" << "";
    }
    void messageCells()
    {
        QFETCH(QVariant, nummen);
        QFETCH(QVariant, fecmov);
        QFETCH(QString, number);
        QFETCH(QString, date);
        const MessageRow row{nummen, fecmov, QVariant("10:15:00"), QVariant("HOLA")};
        QCOMPARE(row.numberText(), number);
        QCOMPARE(row.dateText(), date);
        QCOMPARE(row.timeText(), QStringLiteral("10:15:00"));
    }

    void textToSend_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::newRow("blanks at both ends") << "  HOLA A TODOS  " << "HOLA A TODOS";
        QTest::newRow("line break inside sent as CR LF") << " LINEA 1\nLINEA 2 " << "LINEA 1\r\nLINEA 2";
        QTest::newRow("CR LF inside stays one break") << "LINEA 1\r\nLINEA 2" << "LINEA 1\r\nLINEA 2";
        QTest::newRow("a lone CR is a break") << "LINEA 1\rLINEA 2" << "LINEA 1\r\nLINEA 2";
        QTest::newRow("break at the end kept, blanks after it trimmed") << "LINEA 1\n   " << "LINEA 1\r\n";
        QTest::newRow("blanks before a break at the end stay") << "LINEA 1  \n" << "LINEA 1  \r\n";
        QTest::newRow("two breaks") << "A\n\nB" << "A\r\n\r\nB";
        QTest::newRow("a selection's paragraph separator") << QStringLiteral("A\u2029B") << "A\r\nB";
        QTest::newRow("only blanks") << "     " << "";
        QTest::newRow("inner blanks kept") << "A  B" << "A  B";
    }
    void textToSend()
    {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QCOMPARE(messageTextToSend(typed), sent);
        const MessageRow stored{QVariant(1), QVariant(), QVariant(), QVariant(sent)};
        QCOMPARE(stored.shownText(), QString(sent).replace("\r\n", "\n"));
    }

    // The box's limit counts a line break as the two characters it is sent as.
    void messageLimit_data()
    {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("inserted");
        QTest::addColumn<QString>("taken");
        const QString a253(253, u'A'), a254(254, u'A');
        QTest::newRow("a break fits in the last two") << a253 << "\nB" << "\n";
        QTest::newRow("no break in the last one") << a254 << "\nB" << "";
        QTest::newRow("a letter in the last one") << a254 << "BC" << "B";
        QTest::newRow("breaks inside count two each") << QString(250, u'A') + "\n\n" << "BCDEF" << "B";
        QTest::newRow("full") << a253 + "\n" << "B" << "";
        QTest::newRow("room for all") << "A\nB" << "C\nD" << "C\nD";
    }
    void messageLimit()
    {
        QFETCH(QString, box);
        QFETCH(QString, inserted);
        QFETCH(QString, taken);
        const QString fitted = messageFitting(inserted, 255 - messageLength(box));
        QCOMPARE(fitted, taken);
        QVERIFY(messageLength(box + fitted) <= 255);
        QCOMPARE(messageTextToSend(box + fitted).size(), messageLength(box + fitted));
    }

    void savedRow_data()
    {
        QTest::addColumn<QList<qint64>>("numbers");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<qint64>("before");
        QTest::addColumn<int>("row");
        QTest::newRow("newest first is ours") << QList<qint64>{12, 11, 10} << QStringList{"HOLA", "B", "C"} << qint64(11) << 0;
        QTest::newRow("another user's newer message skipped")
            << QList<qint64>{13, 12, 11} << QStringList{"OTRO", "HOLA", "C"} << qint64(11) << 1;
        QTest::newRow("same text by someone else before the save")
            << QList<qint64>{12, 11} << QStringList{"B", "HOLA"} << qint64(11) << -1;
        QTest::newRow("two new rows with our text: the newest")
            << QList<qint64>{14, 13, 11} << QStringList{"HOLA", "HOLA", "C"} << qint64(11) << 0;
        QTest::newRow("nothing stored") << QList<qint64>{11, 10} << QStringList{"A", "B"} << qint64(11) << -1;
        QTest::newRow("empty list before") << QList<qint64>{1} << QStringList{"HOLA"} << qint64(0) << 0;
        QTest::newRow("empty list after") << QList<qint64>{} << QStringList{} << qint64(5) << -1;
    }
    void savedRow()
    {
        QFETCH(QList<qint64>, numbers);
        QFETCH(QStringList, texts);
        QFETCH(qint64, before);
        QFETCH(int, row);
        QList<MessageRow> rows;
        for (int i = 0; i < numbers.size(); ++i) rows << MessageRow{numbers[i], QVariant(), QVariant(), texts[i]};
        QCOMPARE(savedMessageRow(rows, before, QStringLiteral("HOLA")), row);
        qint64 top = 0;
        for (qint64 n : numbers) top = std::max(top, n);
        QCOMPARE(highestNumber(rows), top);
    }
};

QTEST_GUILESS_MAIN(TestRows)
#include "tst_rows.moc"
