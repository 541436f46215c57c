// Which procedures change data: one table of the system's procedures, read by the call
// pattern (a changing procedure is never executed twice for one call) and by the stand-in
// (only those run inside a transaction of their own).
#include "platform/db/procedures.h"
#include "support/testenv.h"

#include <QSet>

class TestProcedures : public QObject {
    Q_OBJECT
private slots:
    void kinds_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("writes");
        // What the stand-in serves.
        for (const char* read : {"getcox", "getuvd", "getsim", "stacox", "getmen", "gettpl", "dspvev", "dstvev", "busvev"})
            QTest::newRow(read) << QString::fromLatin1(read) << false;
        for (const char* write : {"actprv", "actven", "copven"})
            QTest::newRow(write) << QString::fromLatin1(write) << true;
        // Some of the windows still to come.
        QTest::newRow("a report") << "repluv" << false;
        QTest::newRow("emptying a set") << "delmap" << true;
        QTest::newRow("adding to a set") << "actmap" << true;
        // Qualified, bracketed, upper-case, with blanks.
        QTest::newRow("schema-qualified write") << "dbo.actven" << true;
        QTest::newRow("schema-qualified read") << "dbo.dspvev" << false;
        QTest::newRow("bracketed, upper-case") << "[dbo].[DSPVEV]" << false;
        QTest::newRow("database and schema, blanks") << " PLEXA01.dbo.getmen " << false;
        QTest::newRow("upper-case write") << "ACTVEN" << true;
        // Names the system does not know count as changing data, whatever they look like.
        QTest::newRow("unknown") << "nosuch" << true;
        QTest::newRow("unknown, read-like prefix") << "dspxyz" << true;
        QTest::newRow("unknown, schema-qualified") << "dbo.getfoo" << true;
        QTest::newRow("empty") << "" << true;
    }
    void kinds()
    {
        QFETCH(QString, name);
        QFETCH(bool, writes);
        QCOMPARE(db::procedureWrites(name), writes);
    }

    // The table holds each name once, bare and in lower case, as it is looked up.
    void tableIsWellFormed()
    {
        QSet<QString> seen;
        for (const auto& p : db::systemProcedures()) {
            const QString name = QString::fromLatin1(p.name);
            QCOMPARE(db::bareProcedureName(name), name);
            QVERIFY2(!seen.contains(name), qPrintable(name));
            seen.insert(name);
        }
        QVERIFY(seen.contains(QStringLiteral("actven")));
        QVERIFY(seen.contains(QStringLiteral("getmen")));
    }

    // Every procedure the stand-in serves is the system's, so the table decides for each.
    void standInServesOnlySystemProcedures()
    {
        const QStringList names = server::procedureNames();
        QVERIFY(names.contains(QStringLiteral("dspvev")));
        for (const QString& name : names) QVERIFY2(db::isSystemProcedure(name), qPrintable(name));
    }

    // The stand-in answers a qualified name as the bare one.
    void standInTakesQualifiedNames_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("bare") << "dstvev";
        QTest::newRow("schema-qualified") << "dbo.dstvev";
        QTest::newRow("bracketed") << "[dbo].[DSTVEV]";
    }
    void standInTakesQualifiedNames()
    {
        QFETCH(QString, name);
        testenv::Env env;
        env.logIn(QString::fromLatin1(server::demo::kGroupCode), QString::fromLatin1(server::demo::kGroupName));
        core::Call c(name);
        c.in(QStringLiteral("p1"), db::DataType::Char, 3, core::groupCode);
        QVERIFY(c.run());
        QVERIFY(c.next());
        QCOMPARE(env.server().executions(QStringLiteral("dstvev")), 1);
    }
};

QTEST_MAIN(TestProcedures)
#include "tst_procedures.moc"
