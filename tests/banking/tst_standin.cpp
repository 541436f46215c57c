// The banking procedures of the stand-in as every window calls them: the group's bank
// accounts, the movements of a date, the movement writes and the agencies' pick list.
#include "core/amounts.h"
#include "support/testenv.h"

using db::DataType;

namespace {

const QString kGroup = QString::fromLatin1(server::demo::kGroupCode);

QString iso(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// The demo's work date, as the log-in hands it out.
QDate workDate() { return QDate::currentDate(); }

struct Movement {
    QString bank, type, number, concepto;
    qint64 amount;
    QString agency;
};

QStringList column(core::Call& c, const QString& field)
{
    QStringList out;
    while (c.next()) out << c.text(field);
    return out;
}

QStringList movementKeys(const QDate& date, const QString& agency = QStringLiteral("   "))
{
    core::Call c(QStringLiteral("dspmbc"));
    c.in(QStringLiteral("p1"), DataType::Char, 10, iso(date))
        .in(QStringLiteral("p2"), DataType::Char, 3, agency)
        .in(QStringLiteral("p3"), DataType::Char, 3, kGroup);
    if (!c.run()) return {QStringLiteral("(failed)")};
    QStringList out;
    while (c.next())
        out << c.text(QStringLiteral("codbco")) + QLatin1Char('|') + c.text(QStringLiteral("tipmov")) + QLatin1Char('|')
                + c.text(QStringLiteral("nummov")).trimmed();
    return out;
}

// actmbc in the editor's form (all ten parameters).
QVariant saveMovement(const QString& op, const QDate& date, const Movement& m, const QVariant& amount = {})
{
    core::Call c(QStringLiteral("actmbc"));
    c.ret(QStringLiteral("p0"), DataType::Integer)
        .in(QStringLiteral("p1"), DataType::Char, 1, op)
        .in(QStringLiteral("p2"), DataType::Char, 3, kGroup)
        .in(QStringLiteral("p3"), DataType::Char, 3, m.bank)
        .in(QStringLiteral("p4"), DataType::Char, 10, iso(date))
        .in(QStringLiteral("p5"), DataType::Char, 2, m.type)
        .in(QStringLiteral("p6"), DataType::Char, 10, m.number)
        .in(QStringLiteral("p7"), DataType::Char, 50, m.concepto)
        .in(QStringLiteral("p8"), DataType::Double, amount.isValid() ? amount : QVariant(double(m.amount)))
        .in(QStringLiteral("p9"), DataType::Char, 3, m.agency);
    return c.run() ? c.returnValue() : QVariant();
}

// actmbc in the list's delete form (seven parameters).
QVariant deleteMovement(const QDate& date, const QString& bank, const QString& type, const QString& number)
{
    core::Call c(QStringLiteral("actmbc"));
    c.ret(QStringLiteral("p1"), DataType::Integer)
        .in(QStringLiteral("p2"), DataType::Char, 1, QStringLiteral("3"))
        .in(QStringLiteral("p3"), DataType::Char, 3, kGroup)
        .in(QStringLiteral("p4"), DataType::Char, 3, bank)
        .in(QStringLiteral("p5"), DataType::Char, 10, iso(date))
        .in(QStringLiteral("p6"), DataType::Char, 2, type)
        .in(QStringLiteral("p7"), DataType::Char, 10, number);
    return c.run() ? c.returnValue() : QVariant();
}

// The stored row of a movement: concept, amount, agency ("" when there is none).
QString storedMovement(server::Server& s, const QDate& date, const QString& bank, const QString& type,
                       const QString& number)
{
    QString out;
    s.run([&](server::Call& c) {
        QSqlQuery q = c.exec(QStringLiteral("SELECT concep, monto, codven FROM bank_movements WHERE grp = ? AND codbco = ? "
                                            "AND fecha = ? AND tipmov = ? AND nummov = ?"),
                             {kGroup, bank, iso(date), type, number});
        if (q.next())
            out = q.value(0).toString() + QLatin1Char('|') + q.value(1).toString() + QLatin1Char('|')
                + q.value(2).toString();
    });
    return out;
}

} // namespace

class TestBankingStandIn : public QObject {
    Q_OBJECT
    std::unique_ptr<testenv::Env> env;

private slots:
    void init()
    {
        env = std::make_unique<testenv::Env>();
        env->logIn(kGroup, QString::fromLatin1(server::demo::kGroupName));
    }
    void cleanup() { env.reset(); }

    void accountsInCodeOrder()
    {
        core::Call c(QStringLiteral("dspbco"));
        c.in(QStringLiteral("p1"), DataType::Char, 3, kGroup);
        QVERIFY(c.run());
        QStringList codes, names, accounts;
        while (c.next()) {
            codes << c.text(QStringLiteral("codbco"));
            names << c.text(QStringLiteral("nombco"));
            accounts << c.text(QStringLiteral("ctabco"));
        }
        QCOMPARE(codes.size(), 12);
        QCOMPARE(codes.first(), QStringLiteral("001"));
        QCOMPARE(codes.last(), QStringLiteral("012"));
        QVERIFY(std::is_sorted(codes.begin(), codes.end()));
        QCOMPARE(names.first(), QStringLiteral("BANCO UNO"));
        QCOMPARE(names.last().size(), 50);
        QCOMPARE(accounts.first(), QStringLiteral("0102-0000-11-1234567890"));
    }

    void otherGroupSeesItsOwnAccounts()
    {
        env->bindSession(QStringLiteral("B02"));
        core::Call c(QStringLiteral("dspbco"));
        // Whatever group the client names, the session's group answers.
        c.in(QStringLiteral("p1"), DataType::Char, 3, kGroup);
        QVERIFY(c.run());
        QCOMPARE(column(c, QStringLiteral("codbco")), (QStringList{QStringLiteral("001"), QStringLiteral("020")}));
    }

    void agenciesForPickLists()
    {
        core::Call c(QStringLiteral("dsgvev"));
        c.in(QStringLiteral("p1"), DataType::Char, 3, kGroup);
        QVERIFY(c.run());
        QStringList codes, names;
        while (c.next()) {
            codes << c.text(QStringLiteral("codven"));
            names << c.text(QStringLiteral("nomven")).trimmed();
        }
        QCOMPARE(codes.first(), QStringLiteral("001"));
        QCOMPARE(names.first(), QStringLiteral("LA FORTUNA"));
        QVERIFY(!codes.contains(kGroup));  // the group's own record is no agency
        QVERIFY(std::is_sorted(codes.begin(), codes.end()));
        QCOMPARE(codes.size(), 12);
    }

    void movementsOfADate()
    {
        const QStringList today = movementKeys(workDate());
        QCOMPARE(today.size(), 22);
        QCOMPARE(today.first(), QStringLiteral("001|CH|5001"));
        QStringList sorted = today;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(today, sorted);
        QCOMPARE(movementKeys(workDate().addDays(-1)).size(), 5);
        QCOMPARE(movementKeys(workDate().addDays(-30)), QStringList());
        // One agency's movements only.
        QCOMPARE(movementKeys(workDate(), QStringLiteral("A01")),
                 (QStringList{QStringLiteral("007|DP|700002"), QStringLiteral("007|NC|NC-03")}));
    }

    void movementRowFields()
    {
        core::Call c(QStringLiteral("dspmbc"));
        c.in(QStringLiteral("p1"), DataType::Char, 10, iso(workDate()))
            .in(QStringLiteral("p2"), DataType::Char, 3, QStringLiteral("011"))
            .in(QStringLiteral("p3"), DataType::Char, 3, kGroup);
        QVERIFY(c.run());
        QVERIFY(c.next());
        QCOMPARE(c.text(QStringLiteral("codbco")), QStringLiteral("002"));
        QCOMPARE(c.text(QStringLiteral("nombco")), QStringLiteral("BANCO DOS"));
        QCOMPARE(c.text(QStringLiteral("tipmov")), QStringLiteral("ND"));
        QCOMPARE(c.text(QStringLiteral("nummov")), QStringLiteral("ND-02     "));
        QCOMPARE(c.text(QStringLiteral("concep")), QStringLiteral("REVERSO DE DEPOSITO DUPLICADO"));
        QCOMPARE(c.field(QStringLiteral("monto")).toLongLong(), qint64(-120) * 100000000);
        QCOMPARE(c.text(QStringLiteral("codven")), QStringLiteral("011"));
        QCOMPARE(c.text(QStringLiteral("nomven")).trimmed(), QStringLiteral("TRES ESQUINAS"));
    }

    void movementWrites_data()
    {
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("bank");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("agency");
        QTest::addColumn<QVariant>("amount");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QString>("stored");  // the row of ("001", "DP", number) afterwards

        const QVariant amount(250.0 * 1e8);
        QTest::newRow("insert") << "1" << "001" << "DP" << "N1" << "002" << amount << 0 << "NUEVO|25000000000|002";
        QTest::newRow("insert of an existing key") << "1" << "001" << "DP" << "100001" << "002" << amount << 2
                                                   << "DEPOSITO DE LA FORTUNA|150050000000|001";
        QTest::newRow("update") << "2" << "001" << "DP" << "100001" << "006" << amount << 0 << "NUEVO|25000000000|006";
        QTest::newRow("update of a missing key") << "2" << "001" << "DP" << "N1" << "002" << amount << 1 << "";
        QTest::newRow("unknown account") << "1" << "099" << "DP" << "N1" << "002" << amount << 1 << "";
        QTest::newRow("another group's account") << "1" << "020" << "DP" << "N1" << "002" << amount << 1 << "";
        QTest::newRow("unknown agency") << "1" << "001" << "DP" << "N1" << "999" << amount << 1 << "";
        QTest::newRow("the group is no agency") << "1" << "001" << "DP" << "N1" << "B01" << amount << 1 << "";
        QTest::newRow("unknown type") << "1" << "001" << "XX" << "N1" << "002" << amount << 1 << "";
        QTest::newRow("empty number") << "1" << "001" << "DP" << "   " << "002" << amount << 1 << "";
        QTest::newRow("unknown operation") << "9" << "001" << "DP" << "N1" << "002" << amount << 1 << "";
        QTest::newRow("amount the client could not read") << "1" << "001" << "DP" << "N1" << "002"
                                                           << QVariant(QMetaType(QMetaType::Double)) << 1 << "";
        QTest::newRow("huge amount") << "1" << "001" << "DP" << "N1" << "002" << QVariant(1e300) << 1 << "";
        QTest::newRow("negative amount") << "1" << "001" << "DP" << "N1" << "002" << QVariant(-5e8) << 0
                                         << "NUEVO|-500000000|002";
    }
    void movementWrites()
    {
        QFETCH(QString, op);
        QFETCH(QString, bank);
        QFETCH(QString, type);
        QFETCH(QString, number);
        QFETCH(QString, agency);
        QFETCH(QVariant, amount);
        QFETCH(int, answer);
        QFETCH(QString, stored);
        const QVariant got =
            saveMovement(op, workDate(), {bank, type, number, QStringLiteral("NUEVO"), 0, agency}, amount);
        QCOMPARE(got.toInt(), answer);
        QVERIFY(!got.isNull());
        QCOMPARE(storedMovement(env->server(), workDate(), QStringLiteral("001"), QStringLiteral("DP"), number.trimmed()),
                 stored);
        QVERIFY(ui::test::messages().empty());  // a refusal is an answer, not a server error
    }

    void listDeleteAndEditorDelete()
    {
        // The list's form, with the number as the list shows it (padded).
        QCOMPARE(deleteMovement(workDate(), QStringLiteral("001"), QStringLiteral("DP"), QStringLiteral("100001    ")).toInt(),
                 0);
        QCOMPARE(storedMovement(env->server(), workDate(), QStringLiteral("001"), QStringLiteral("DP"),
                                QStringLiteral("100001")),
                 QString());
        QCOMPARE(deleteMovement(workDate(), QStringLiteral("001"), QStringLiteral("DP"), QStringLiteral("100001")).toInt(), 1);
        // The editor's form deleting an old key: empty concepto and agency, amount 0.
        QCOMPARE(saveMovement(QStringLiteral("3"), workDate(),
                              {QStringLiteral("001"), QStringLiteral("CH"), QStringLiteral("5001"), QString(), 0, QString()})
                     .toInt(),
                 0);
        QCOMPARE(movementKeys(workDate()).size(), 20);
        // Another date's movement of the same key stays.
        QCOMPARE(deleteMovement(workDate().addDays(-5), QStringLiteral("001"), QStringLiteral("CH"), QStringLiteral("4999"))
                     .toInt(),
                 1);
        QCOMPARE(movementKeys(workDate().addDays(-1)).size(), 5);
    }

    void anotherGroupsMovementIsNeverTouched()
    {
        // B02 has "001|DP|800001" on the work date; B01's session cannot delete it.
        QCOMPARE(deleteMovement(workDate(), QStringLiteral("001"), QStringLiteral("DP"), QStringLiteral("800001")).toInt(), 1);
        env->bindSession(QStringLiteral("B02"));
        QCOMPARE(movementKeys(workDate()), QStringList{QStringLiteral("001|DP|800001")});
    }
};

QTEST_MAIN(TestBankingStandIn)
#include "tst_standin.moc"
