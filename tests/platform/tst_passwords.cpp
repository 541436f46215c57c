// The stand-in's stored credentials: PBKDF2-HMAC-SHA256 with a random 128-bit salt and the
// work factor stored with each hash; anything else stored matches no password.
#include "server/server.h"

#include <QtTest>

class TestPasswords : public QObject {
    Q_OBJECT
private slots:
    void storedForm()
    {
        const QString stored = server::Server::hashPassword(QStringLiteral("PLEXA2026"));
        const QStringList parts = stored.split(QLatin1Char('$'));
        QCOMPARE(parts.size(), 4);
        QCOMPARE(parts[0], QStringLiteral("pbkdf2-sha256"));
        QVERIFY(parts[1].toInt() >= 1000);
        QCOMPARE(QByteArray::fromHex(parts[2].toLatin1()).size(), 16);  // 128-bit salt
        QCOMPARE(QByteArray::fromHex(parts[3].toLatin1()).size(), 32);
        // Salted afresh each time: the same password never gives the same text.
        QVERIFY(server::Server::hashPassword(QStringLiteral("PLEXA2026")) != stored);
    }

    void check_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the password") << "PLEXA2026" << true;
        QTest::newRow("another case") << "plexa2026" << false;
        QTest::newRow("one character more") << "PLEXA20266" << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("non-ASCII") << "PLEXA2026ñ" << false;
    }
    void check()
    {
        QFETCH(QString, typed);
        QFETCH(bool, accepted);
        const QString stored = server::Server::hashPassword(QStringLiteral("PLEXA2026"));
        QCOMPARE(server::Server::checkPassword(typed, stored), accepted);
    }

    void malformedStoredTextsMatchNothing_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty") << "";
        QTest::newRow("the older salted form") << "1f2e3d4c$00aa";
        QTest::newRow("another scheme") << "sha1$6000$00112233445566778899aabbccddeeff$00";
        QTest::newRow("short salt") << "pbkdf2-sha256$6000$0011$00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff";
        QTest::newRow("no work factor") << "pbkdf2-sha256$x$00112233445566778899aabbccddeeff$00";
    }
    void malformedStoredTextsMatchNothing()
    {
        QFETCH(QString, stored);
        QVERIFY(!server::Server::checkPassword(QString(), stored));
        QVERIFY(!server::Server::checkPassword(QStringLiteral("1f2e3d4c"), stored));
    }
};

QTEST_GUILESS_MAIN(TestPasswords)
#include "tst_passwords.moc"
