// The stand-in's users, menu locks and agency messages: each procedure acts only on the
// session's group, and no answer ever carries a password.
#include "core/dbcall.h"
#include "support/standin.h"
#include "support/testenv.h"

using db::DataType;
using testenv::column;
using testenv::scalar;

namespace {
const QString kGroup = QStringLiteral("B01");

QVariant actusr(const QString& op, const QString& login, const QVariant& password, const QVariant& agency,
                const QVariant& reg)
{
    core::Call c(QStringLiteral("actusr"));
    c.ret(QStringLiteral("p0"), DataType::TinyInt)
        .in(QStringLiteral("p1"), DataType::Char, 1, op)
        .in(QStringLiteral("p2"), DataType::Char, 10, login)
        .in(QStringLiteral("p3"), DataType::Char, 10, password)
        .in(QStringLiteral("p4"), DataType::Char, 3, agency)
        .in(QStringLiteral("p5"), DataType::Char, 2, reg);
    c.run();
    return c.returnValue();
}

QStringList getmap(const QString& login)
{
    core::Call c(QStringLiteral("getmap"));
    c.in(QStringLiteral("d1"), DataType::Char, 10, login);
    QStringList codes;
    if (c.run())
        while (c.next()) codes << c.text(QStringLiteral("codmnu"));
    return codes;
}

void run2(const QString& name, const QString& login, const QVariant& code = QVariant())
{
    core::Call c(name);
    c.in(QStringLiteral("d1"), DataType::Char, 10, login);
    if (code.isValid()) c.in(QStringLiteral("d2"), DataType::Char, 3, code);
    c.run();
}

QStringList getsme(int mode, qint64 number)
{
    core::Call c(QStringLiteral("getsme"));
    c.in(QStringLiteral("d1"), DataType::Integer, mode).in(QStringLiteral("d2"), DataType::BigInt, number);
    QStringList rows;
    if (c.run())
        while (c.next()) rows << c.text(QStringLiteral("codven")) + QLatin1Char(':') + c.text(QStringLiteral("status"));
    return rows;
}

void actsme(qint64 number, const QString& agency)
{
    core::Call c(QStringLiteral("actsme"));
    c.in(QStringLiteral("d1"), DataType::Integer, 1)
        .in(QStringLiteral("d2"), DataType::BigInt, number)
        .in(QStringLiteral("d3"), DataType::VarChar, 3, agency);
    c.run();
}

void actmen(const QString& op, qint64 number, const QString& text)
{
    core::Call c(QStringLiteral("actmen"));
    c.in(QStringLiteral("p1"), DataType::VarChar, 1, op)
        .in(QStringLiteral("p2"), op == QLatin1String("1") ? DataType::BigInt : DataType::Integer, number)
        .in(QStringLiteral("p3"), DataType::VarChar, 500, text)
        .in(QStringLiteral("p4"), DataType::VarChar, 3, core::groupCode)
        .in(QStringLiteral("p5"), DataType::VarChar, 10, QStringLiteral("ADMIN"));
    c.run();
}
} // namespace

class TestStandin : public QObject {
    Q_OBJECT
    std::unique_ptr<testenv::Env> env_;
    server::Server& srv() { return env_->server(); }

private slots:
    void init()
    {
        env_ = std::make_unique<testenv::Env>();
        env_->connect();
        env_->bindSession(kGroup, QStringLiteral("ADMIN"));
    }
    void cleanup() { env_.reset(); }

    void userListCarriesNoPassword()
    {
        core::Call c(QStringLiteral("dspusr"));
        c.in(QStringLiteral("p1"), DataType::Char, 3, QStringLiteral("B02"));  // the session's group counts, not this
        QVERIFY(c.run());
        QStringList logins;
        while (c.next()) {
            QVERIFY(c.field(QStringLiteral("pwdusr")).isNull());
            logins << c.text(QStringLiteral("logusr")).trimmed();
        }
        QVERIFY(logins.size() > 20);
        QVERIFY(logins.contains(QStringLiteral("ADMIN")));
        QVERIFY(!logins.contains(QStringLiteral("NORTE")));
        QStringList sorted = logins;
        sorted.sort();
        QCOMPARE(logins, sorted);
    }

    void actusrAnswers_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("login");
        QTest::addColumn<QVariant>("password");
        QTest::addColumn<QVariant>("agency");
        QTest::addColumn<QVariant>("reg");
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("stored");
        QTest::newRow("insert office user") << "1" << "NUEVO" << QVariant("CLAVE1") << QVariant("002") << QVariant() << 0 << true;
        QTest::newRow("insert at a free register") << "1" << "NUEVO" << QVariant("CLAVE1") << QVariant("001") << QVariant("3")
                                                   << 0 << true;
        QTest::newRow("login of this group") << "1" << "CONTADOR" << QVariant("X") << QVariant("002") << QVariant() << 2 << true;
        QTest::newRow("login of another group") << "1" << "NORTE" << QVariant("X") << QVariant("002") << QVariant() << 2 << true;
        QTest::newRow("agency of another group") << "1" << "NUEVO" << QVariant("X") << QVariant("050") << QVariant() << 1
                                                 << false;
        QTest::newRow("register taken") << "1" << "NUEVO" << QVariant("X") << QVariant("001") << QVariant("2") << 3 << false;
        QTest::newRow("register letters") << "1" << "NUEVO" << QVariant("X") << QVariant("001") << QVariant("A") << 1 << false;
        QTest::newRow("blank password") << "1" << "NUEVO" << QVariant("  ") << QVariant("001") << QVariant() << 1 << false;
        QTest::newRow("no agency") << "1" << "NUEVO" << QVariant("X") << QVariant() << QVariant() << 1 << false;
        QTest::newRow("unknown operation") << "4" << "NUEVO" << QVariant("X") << QVariant("001") << QVariant() << 1 << false;
    }
    void actusrAnswers()
    {
        QFETCH(QString, op);
        QFETCH(QString, login);
        QFETCH(QVariant, password);
        QFETCH(QVariant, agency);
        QFETCH(QVariant, reg);
        QFETCH(int, answer);
        QFETCH(bool, stored);
        QCOMPARE(actusr(op, login, password, agency, reg).toInt(), answer);
        QCOMPARE(scalar(srv(), QStringLiteral("SELECT count(*) FROM users WHERE login = ?"), {login}).toInt(), stored ? 1 : 0);
    }

    void updateAndDelete()
    {
        const QString oldHash = scalar(srv(), QStringLiteral("SELECT password_hash FROM users WHERE login = 'FORTUNA2'")).toString();
        // A password change of a cash-register user: only the hash changes, the register
        // is not checked against itself.
        QCOMPARE(actusr("2", "FORTUNA2", "NUEVA", "009", "7").toInt(), 0);
        QCOMPARE(column(srv(), QStringLiteral("SELECT agency || '/' || register FROM users WHERE login = 'FORTUNA2'")),
                 QStringList{QStringLiteral("001/2")});
        const QString newHash = scalar(srv(), QStringLiteral("SELECT password_hash FROM users WHERE login = 'FORTUNA2'")).toString();
        QVERIFY(newHash != oldHash);
        QVERIFY(server::Server::checkPassword(QStringLiteral("NUEVA"), newHash));
        QVERIFY(!newHash.contains(QStringLiteral("NUEVA")));
        // Another group's user is out of reach.
        QCOMPARE(actusr("2", "NORTE", "X", QVariant(), QVariant()).toInt(), 1);
        QCOMPARE(actusr("3", "NORTE", QVariant(), QVariant(), QVariant()).toInt(), 1);
        QCOMPARE(scalar(srv(), QStringLiteral("SELECT count(*) FROM users WHERE login = 'NORTE'")).toInt(), 1);
        // The session's own user cannot be deleted.
        QCOMPARE(actusr("3", "ADMIN", QVariant(), QVariant(), QVariant()).toInt(), 1);
        // A delete takes the user's locks along.
        QCOMPARE(getmap(QStringLiteral("AUDITOR")).size(), 3);
        QCOMPARE(actusr("3", "AUDITOR", QVariant(), QVariant(), QVariant()).toInt(), 0);
        QCOMPARE(scalar(srv(), QStringLiteral("SELECT count(*) FROM user_menu_locks WHERE login = 'AUDITOR'")).toInt(), 0);
        QCOMPARE(scalar(srv(), QStringLiteral("SELECT count(*) FROM users WHERE login = 'AUDITOR'")).toInt(), 0);
    }

    void locksOfTheGroupOnly()
    {
        testenv::exec(srv(), QStringLiteral("INSERT INTO user_menu_locks (login, code) VALUES ('NORTE', '102')"));
        QVERIFY(getmap(QStringLiteral("NORTE")).isEmpty());
        run2(QStringLiteral("delmap"), QStringLiteral("NORTE"));
        run2(QStringLiteral("actmap"), QStringLiteral("NORTE"), QStringLiteral("103"));
        QCOMPARE(column(srv(), QStringLiteral("SELECT code FROM user_menu_locks WHERE login = 'NORTE'")),
                 QStringList{QStringLiteral("102")});
        // Within the group: replaced, each code once, in the order written.
        run2(QStringLiteral("delmap"), QStringLiteral("AUDITOR"));
        for (const char* code : {"405", "102", "405"}) run2(QStringLiteral("actmap"), QStringLiteral("AUDITOR"), QString::fromLatin1(code));
        QCOMPARE(getmap(QStringLiteral("AUDITOR")), (QStringList{QStringLiteral("405"), QStringLiteral("102")}));
    }

    void messagesOfTheGroupOnly()
    {
        const qint64 ours = scalar(srv(), QStringLiteral("SELECT max(nummen) FROM group_messages WHERE grp = 'B01'")).toLongLong();
        const qint64 theirs = scalar(srv(), QStringLiteral("SELECT max(nummen) FROM group_messages WHERE grp = 'B02'")).toLongLong();
        QVERIFY(ours > 0 && theirs > 0);
        // Another group's message: nothing shown, nothing added, not deleted.
        QVERIFY(getsme(1, theirs).isEmpty());
        QVERIFY(getsme(2, theirs).isEmpty());
        actsme(theirs, QStringLiteral("001"));
        actmen(QStringLiteral("3"), theirs, QString());
        QCOMPARE(scalar(srv(), QStringLiteral("SELECT count(*) FROM group_message_recipients WHERE nummen = ?"), {theirs}).toInt(), 0);
        QCOMPARE(scalar(srv(), QStringLiteral("SELECT count(*) FROM group_messages WHERE nummen = ?"), {theirs}).toInt(), 1);

        // Mode 1 lists every agency of the group (never the group itself); recipients are
        // added once, only the group's own agencies.
        const QStringList all = getsme(1, ours);
        QCOMPARE(all.size(), testenv::agencyCodes(srv(), kGroup).size());
        QVERIFY(all.contains(QStringLiteral("001:0")));
        actsme(ours, QStringLiteral("001"));
        actsme(ours, QStringLiteral("001"));
        actsme(ours, QStringLiteral("050"));  // an agency of the other group only
        actsme(ours, QStringLiteral("B01"));  // the group's own record
        QVERIFY(getsme(1, ours).contains(QStringLiteral("001:1")));
        QCOMPARE(getsme(2, ours), QStringList{QStringLiteral("001:0")});
        testenv::exec(srv(), QStringLiteral("UPDATE group_message_recipients SET received = 1 WHERE nummen = ?"), {ours});
        QCOMPARE(getsme(2, ours), QStringList{QStringLiteral("001:1")});

        // Writing: the session's user is the author, an empty text stores nothing; a delete
        // takes the recipients along.
        const int before = scalar(srv(), QStringLiteral("SELECT count(*) FROM group_messages")).toInt();
        actmen(QStringLiteral("1"), 0, QStringLiteral("   "));
        QCOMPARE(scalar(srv(), QStringLiteral("SELECT count(*) FROM group_messages")).toInt(), before);
        actmen(QStringLiteral("1"), 0, QStringLiteral("PRUEBA"));
        QCOMPARE(column(srv(), QStringLiteral("SELECT grp || '/' || author FROM group_messages WHERE texto = 'PRUEBA'")),
                 QStringList{QStringLiteral("B01/ADMIN")});
        actmen(QStringLiteral("3"), ours, QString());
        QCOMPARE(scalar(srv(), QStringLiteral("SELECT count(*) FROM group_message_recipients WHERE nummen = ?"), {ours}).toInt(), 0);
        QCOMPARE(scalar(srv(), QStringLiteral("SELECT count(*) FROM group_messages WHERE nummen = ?"), {ours}).toInt(), 0);
    }
};

QTEST_MAIN(TestStandin)
#include "tst_standin.moc"
