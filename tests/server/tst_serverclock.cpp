// Every time the stand-in writes down is its clock's: with the clock fixed, the demo's data, a
// system message posted without a time and a user's receipt of one all bear that time.
#include "support/standin.h"
#include "support/testenv.h"

#include "core/conexion.h"
#include "server/messages.h"
#include "server/operations.h"

using testenv::scalar;

namespace {

// Far from any machine's own time, to the second.
const QDateTime kClock(QDate(2024, 2, 29), QTime(7, 41, 13));
const QString kGroup = QString::fromLatin1(server::demo::kGroupCode);

// The heartbeat's poll for the group's newest system message; its error.
db::Error pollMessage()
{
    db::Command c;
    c.activeConnection = &core::dbConnection;
    c.commandText = QStringLiteral("getmen");
    c.commandType = db::CommandType::StoredProcedure;
    c.append(QStringLiteral("m1"), db::DataType::BigInt, db::Direction::Output);
    c.append(QStringLiteral("m2"), db::DataType::Char, db::Direction::Output, 10);
    c.append(QStringLiteral("m3"), db::DataType::Char, db::Direction::Output, 5);
    c.append(QStringLiteral("m4"), db::DataType::VarChar, db::Direction::Output, 500);
    c.append(QStringLiteral("m5"), db::DataType::Char, db::Direction::Input, 3, kGroup);
    c.execute();
    return c.error();
}

} // namespace

class TestServerClock : public QObject {
    Q_OBJECT

private slots:
    // The demo's sales days are not what is looked at here.
    void initTestCase() { server::sales::setDemoDays(false); }

    void whatTheServerWritesDownIsAtItsClock_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("format");
        const QString stamp = QStringLiteral("yyyy-MM-ddTHH:mm:ss");
        QTest::newRow("the demo's message, posted")
            << QStringLiteral("SELECT posted FROM system_messages WHERE text LIKE 'Bienvenidos%'") << stamp;
        QTest::newRow("a message posted without a time")
            << QStringLiteral("SELECT posted FROM system_messages WHERE text = 'Aviso'") << stamp;
        QTest::newRow("a message's receipt") << QStringLiteral("SELECT received FROM system_message_receipts") << stamp;
        // The demo group has no work date stored: the demo's movements end on the clock's date.
        QTest::newRow("the demo's bank movements of the work date")
            << QStringLiteral("SELECT MAX(fecha) FROM bank_movements WHERE grp = '%1'").arg(kGroup)
            << QStringLiteral("yyyy-MM-dd");
    }
    void whatTheServerWritesDownIsAtItsClock()
    {
        QFETCH(QString, sql);
        QFETCH(QString, format);
        testenv::Env env(kClock);
        server::Server& s = env.server();
        QCOMPARE(scalar(s, QStringLiteral("SELECT work_date IS NULL FROM groups WHERE grp = ?"), {kGroup}).toInt(), 1);
        env.logIn(kGroup, QStringLiteral("BANCA DEMO"));
        QVERIFY(server::postSystemMessage(s, kGroup, QStringLiteral("Aviso")) > 0);
        // The receipt is written when the client sends its next request, having read the answer.
        for (int poll = 0; poll < 2; ++poll) {
            const db::Error err = pollMessage();
            QVERIFY2(!err.isSet(), qPrintable(err.text));
        }
        QCOMPARE(scalar(s, QStringLiteral("SELECT COUNT(*) FROM system_message_receipts")).toInt(), 1);
        QCOMPARE(scalar(s, sql).toString(), kClock.toString(format));
    }
};

QTEST_MAIN(TestServerClock)
#include "tst_serverclock.moc"
