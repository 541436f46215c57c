// The banking procedures of the stand-in as every window calls them: the group's bank
// accounts, the movements of a date, the movement writes and the agencies' pick list.
#include "core/amounts.h"
#include "support/standin.h"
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

// actdpo with the amount declared as the group's windows do (Double, Integer return) or as
// the reported deposits' delete does (BigInt, TinyInt return).
QVariant writeDeposit(const QString& op, const QString& date, const QString& depositor, const QString& bank,
                      const QString& number, const QVariant& amount, bool bigInt)
{
    core::Call c(QStringLiteral("actdpo"));
    c.ret(QStringLiteral("p0"), bigInt ? DataType::TinyInt : DataType::Integer)
        .in(QStringLiteral("p1"), DataType::Char, 1, op)
        .in(QStringLiteral("p2"), DataType::Char, 10, date)
        .in(QStringLiteral("p3"), DataType::Char, 3, depositor)
        .in(QStringLiteral("p4"), DataType::Char, 3, bank)
        .in(QStringLiteral("p5"), DataType::Char, 10, number)
        .in(QStringLiteral("p6"), bigInt ? DataType::BigInt : DataType::Double, amount);
    return c.run() ? c.returnValue() : QVariant();
}

// A deposit of the session's group as stored: "amount|processed", or "" when there is none.
QString storedDeposit(server::Server& s, const QString& group, const QString& depositor, const QString& date,
                      const QString& bank, const QString& number)
{
    QString out;
    s.run([&](server::Call& c) {
        QSqlQuery q = c.exec(QStringLiteral("SELECT monto, procesado FROM deposits WHERE grp = ? AND codven = ? "
                                            "AND fecmov = ? AND codbco = ? AND numero = ?"),
                             {group, depositor, date, bank, number});
        if (q.next()) out = q.value(0).toString() + QLatin1Char('|') + q.value(1).toString();
    });
    return out;
}

QVariant processDeposit(const QString& date, const QString& depositor, const QString& bank, const QString& number,
                        qint64 amount)
{
    core::Call c(QStringLiteral("actdpb"));
    c.ret(QStringLiteral("p0"), DataType::TinyInt)
        .in(QStringLiteral("p1"), DataType::Char, 10, date)
        .in(QStringLiteral("p2"), DataType::Char, 3, depositor)
        .in(QStringLiteral("p3"), DataType::Char, 3, kGroup)
        .in(QStringLiteral("p4"), DataType::Char, 3, bank)
        .in(QStringLiteral("p5"), DataType::Char, 10, number)
        .in(QStringLiteral("p6"), DataType::BigInt, amount);
    return c.run() ? c.returnValue() : QVariant();
}

QVariant saveAccount(const QString& op, const QString& code, const QString& name, const QString& account)
{
    core::Call c(QStringLiteral("actbco"));
    c.ret(QStringLiteral("p1"), DataType::TinyInt)
        .in(QStringLiteral("p2"), DataType::Char, 1, op)
        .in(QStringLiteral("p3"), DataType::Char, 3, kGroup)
        .in(QStringLiteral("p4"), DataType::Char, 3, code)
        .in(QStringLiteral("p5"), DataType::Char, 50, name)
        .in(QStringLiteral("p6"), DataType::Char, 50, account);
    return c.run() ? c.returnValue() : QVariant();
}

QVariant deleteAccount(const QString& code)
{
    core::Call c(QStringLiteral("actbco"));
    c.ret(QStringLiteral("p0"), DataType::Integer)
        .in(QStringLiteral("p1"), DataType::Char, 1, QStringLiteral("3"))
        .in(QStringLiteral("p2"), DataType::Char, 3, kGroup)
        .in(QStringLiteral("p3"), DataType::Char, 3, code);
    return c.run() ? c.returnValue() : QVariant();
}

QStringList accountRows()
{
    core::Call c(QStringLiteral("dsppdb"));
    c.in(QStringLiteral("p1"), DataType::Char, 3, kGroup);
    if (!c.run()) return {QStringLiteral("(failed)")};
    QStringList out;
    while (c.next()) out << c.text(QStringLiteral("banco")) + QLatin1Char('|') + c.text(QStringLiteral("stabco"));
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
        // A name of the column's full 50 characters comes back whole.
        const QString longest = QStringLiteral("BANCO NACIONAL DE CREDITO Y AHORRO DEL ESTADO LARA");
        testenv::exec(env->server(), QStringLiteral("UPDATE bank_accounts SET nombco = ? WHERE grp = ? AND codbco = '012'"),
                      {longest, kGroup});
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
        QCOMPARE(names.last(), longest);
        QCOMPARE(accounts.first(), QStringLiteral("0102-11-1234567890"));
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
        QCOMPARE(codes, testenv::agencyCodes(env->server(), kGroup));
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
        QCOMPARE(c.text(QStringLiteral("concep")), QStringLiteral("DEPOSITO DUPLICADO"));
        QCOMPARE(c.field(QStringLiteral("monto")).toLongLong(), qint64(120) * 100000000);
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
                                                   << "DEPOSITO LA FORTUNA|150050000000|001";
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

    void accountWrites()
    {
        QCOMPARE(saveAccount(QStringLiteral("1"), QStringLiteral("013"), QStringLiteral("BANCO NUEVO"), QStringLiteral("CTA 1"))
                     .toInt(),
                 0);
        QCOMPARE(saveAccount(QStringLiteral("1"), QStringLiteral("013"), QStringLiteral("OTRO"), QString()).toInt(), 2);
        QCOMPARE(saveAccount(QStringLiteral("1"), QStringLiteral("014"), QStringLiteral("   "), QString()).toInt(), 1);
        QCOMPARE(saveAccount(QStringLiteral("2"), QStringLiteral("099"), QStringLiteral("X"), QString()).toInt(), 1);
        QCOMPARE(saveAccount(QStringLiteral("5"), QStringLiteral("014"), QStringLiteral("X"), QString()).toInt(), 1);
        QCOMPARE(saveAccount(QStringLiteral("2"), QStringLiteral("013"), QStringLiteral("BANCO CAMBIADO"),
                             QStringLiteral("CTA 2"))
                     .toInt(),
                 0);
        QCOMPARE(accountRows().last(), QStringLiteral("013 - BANCO CAMBIADO - CTA 2|0"));
        // Deletes: a free account goes; one that movements or deposits name stays.
        QCOMPARE(deleteAccount(QStringLiteral("013")).toInt(), 0);
        QCOMPARE(deleteAccount(QStringLiteral("013")).toInt(), 1);
        QCOMPARE(deleteAccount(QStringLiteral("001")).toInt(), 1);
        QCOMPARE(deleteAccount(QStringLiteral("012")).toInt(), 0);
        QCOMPARE(accountRows().size(), 11);
    }

    void depositFlags()
    {
        const QStringList before = accountRows();
        QCOMPARE(before.first(), QStringLiteral("001 - BANCO UNO - 0102-11-1234567890|1"));
        QCOMPARE(before.at(2), QStringLiteral("003 - BANCO TRES - 0175-33-0000000003|0"));
        for (const auto& [code, flag] : {std::pair{"001", 0}, std::pair{"003", 1}, std::pair{"005", 7}}) {
            core::Call c(QStringLiteral("actpdb"));
            c.in(QStringLiteral("p1"), DataType::Char, 3, QString::fromLatin1(code))
                .in(QStringLiteral("p2"), DataType::Char, 3, kGroup)
                .in(QStringLiteral("p3"), DataType::Integer, flag);
            QVERIFY(c.run());
        }
        const QStringList after = accountRows();
        QVERIFY(after.first().endsWith(QLatin1String("|0")));
        QVERIFY(after.at(2).endsWith(QLatin1String("|1")));
        QVERIFY(after.at(4).endsWith(QLatin1String("|0")));  // only 1 takes deposits
        core::Call offered(QStringLiteral("dspcdp"));
        offered.in(QStringLiteral("p1"), DataType::Char, 3, kGroup);
        QVERIFY(offered.run());
        QCOMPARE(column(offered, QStringLiteral("codbco")),
                 (QStringList{QStringLiteral("002"), QStringLiteral("003"), QStringLiteral("004"), QStringLiteral("007")}));
    }

    void reportedDeposits()
    {
        core::Call c(QStringLiteral("dspdpb"));
        c.in(QStringLiteral("p1"), DataType::Char, 3, kGroup);
        QVERIFY(c.run());
        QStringList rows;
        while (c.next()) {
            QCOMPARE(c.field(QStringLiteral("fecmov")).typeId(), QMetaType::QDate);
            rows << c.field(QStringLiteral("fecmov")).toDate().toString(Qt::ISODate) + QLatin1Char('|')
                    + c.text(QStringLiteral("codven")) + QLatin1Char('|') + c.text(QStringLiteral("codbco"))
                    + QLatin1Char('|') + c.text(QStringLiteral("numero"));
        }
        QCOMPARE(rows.size(), 13);
        QStringList sorted = rows;
        std::sort(sorted.begin(), sorted.end());
        QCOMPARE(rows, sorted);
        QVERIFY(!rows.join(QLatin1Char(' ')).contains(kGroup));  // the group's own are not reported ones
    }

    void processing()
    {
        const QString today = iso(workDate());
        // Processing writes the "DP" movement and takes the deposit off the pending list.
        QCOMPARE(processDeposit(today, QStringLiteral("001"), QStringLiteral("001"), QStringLiteral("100010    "), 98000000000).toInt(),
                 0);
        QCOMPARE(storedDeposit(env->server(), kGroup, QStringLiteral("001"), today, QStringLiteral("001"),
                               QStringLiteral("100010")),
                 QStringLiteral("98000000000|1"));
        QCOMPARE(storedMovement(env->server(), workDate(), QStringLiteral("001"), QStringLiteral("DP"),
                                QStringLiteral("100010")),
                 QStringLiteral("DEPOSITO AGENCIA 001|98000000000|001"));
        // Again: no longer awaiting processing.
        QCOMPARE(processDeposit(today, QStringLiteral("001"), QStringLiteral("001"), QStringLiteral("100010"), 98000000000).toInt(), 2);
        // A number the account already has a "DP" movement for: refused, nothing processed.
        QCOMPARE(processDeposit(today, QStringLiteral("001"), QStringLiteral("001"), QStringLiteral("100001"), 150050000000).toInt(), 1);
        // Another amount than the reported one finds no deposit.
        QCOMPARE(processDeposit(today, QStringLiteral("002"), QStringLiteral("002"), QStringLiteral("200010"), 1).toInt(), 2);
        QCOMPARE(processDeposit(today, QStringLiteral("002"), QStringLiteral("002"), QStringLiteral("200010"), 45525000000).toInt(), 0);
        QCOMPARE(storedDeposit(env->server(), kGroup, QStringLiteral("001"), today, QStringLiteral("001"),
                               QStringLiteral("100001")),
                 QStringLiteral("150050000000|0"));
        // The group's own deposits are not processed here.
        QCOMPARE(processDeposit(today, kGroup, QStringLiteral("001"), QStringLiteral("G-000107"), 0).toInt(), 2);
    }

    void depositWrites_data()
    {
        QTest::addColumn<bool>("bigInt");
        QTest::addRow("amount as a double") << false;
        QTest::addRow("amount as a big integer") << true;
    }
    void depositWrites()
    {
        QFETCH(bool, bigInt);
        const QString today = iso(workDate());
        const QVariant amount = bigInt ? QVariant(qint64(1250000000)) : QVariant(1250000000.0);
        const auto write = [&](const QString& op, const QString& depositor, const QString& bank, const QString& number,
                               const QVariant& value, const QString& date = QString()) {
            return writeDeposit(op, date.isEmpty() ? today : date, depositor, bank, number, value, bigInt).toInt();
        };
        QCOMPARE(write(QStringLiteral("1"), kGroup, QStringLiteral("001"), QStringLiteral("N-1"), amount), 0);
        QCOMPARE(storedDeposit(env->server(), kGroup, kGroup, today, QStringLiteral("001"), QStringLiteral("N-1")),
                 QStringLiteral("1250000000|0"));
        QCOMPARE(write(QStringLiteral("1"), kGroup, QStringLiteral("001"), QStringLiteral("N-1"), amount), 2);
        QCOMPARE(write(QStringLiteral("2"), kGroup, QStringLiteral("001"), QStringLiteral("N-1"), QVariant(qint64(7))), 0);
        QCOMPARE(storedDeposit(env->server(), kGroup, kGroup, today, QStringLiteral("001"), QStringLiteral("N-1")),
                 QStringLiteral("7|0"));
        // Refused as incomplete: an account of no deposits, another group's account, an
        // agency of another group, an empty number, amounts <= 0 or too large, a bad date.
        QCOMPARE(write(QStringLiteral("1"), kGroup, QStringLiteral("003"), QStringLiteral("N-2"), amount), 1);
        QCOMPARE(write(QStringLiteral("1"), kGroup, QStringLiteral("020"), QStringLiteral("N-2"), amount), 1);
        QCOMPARE(write(QStringLiteral("1"), QStringLiteral("050"), QStringLiteral("001"), QStringLiteral("N-2"), amount), 1);
        QCOMPARE(write(QStringLiteral("1"), QStringLiteral("B02"), QStringLiteral("001"), QStringLiteral("N-2"), amount), 1);
        QCOMPARE(write(QStringLiteral("1"), kGroup, QStringLiteral("001"), QStringLiteral("   "), amount), 1);
        QCOMPARE(write(QStringLiteral("1"), kGroup, QStringLiteral("001"), QStringLiteral("N-2"), QVariant(qint64(0))), 1);
        QCOMPARE(write(QStringLiteral("1"), kGroup, QStringLiteral("001"), QStringLiteral("N-2"), QVariant(qint64(-5))), 1);
        QCOMPARE(write(QStringLiteral("1"), kGroup, QStringLiteral("001"), QStringLiteral("N-2"),
                       bigInt ? QVariant(qint64(1) << 60) : QVariant(1e300)),
                 1);
        QCOMPARE(write(QStringLiteral("1"), kGroup, QStringLiteral("001"), QStringLiteral("N-2"), amount,
                       QStringLiteral("2026-02-30")),
                 1);
        QCOMPARE(write(QStringLiteral("2"), kGroup, QStringLiteral("001"), QStringLiteral("N-9"), amount), 1);
        // A processed deposit can be neither changed nor deleted.
        const QString processedDay = iso(workDate().addDays(-6));
        QCOMPARE(write(QStringLiteral("2"), kGroup, QStringLiteral("001"), QStringLiteral("G-000101"), amount, processedDay),
                 3);
        QCOMPARE(write(QStringLiteral("3"), kGroup, QStringLiteral("001"), QStringLiteral("G-000101"), amount, processedDay),
                 3);
        // Deletes key on (depositor, date, account, number) only.
        QCOMPARE(write(QStringLiteral("3"), kGroup, QStringLiteral("001"), QStringLiteral("N-1"), QVariant(qint64(0))), 0);
        QCOMPARE(storedDeposit(env->server(), kGroup, kGroup, today, QStringLiteral("001"), QStringLiteral("N-1")), QString());
        QCOMPARE(write(QStringLiteral("3"), QStringLiteral("002"), QStringLiteral("002"), QStringLiteral("200010    "),
                       amount),
                 0);
        QCOMPARE(write(QStringLiteral("3"), QStringLiteral("002"), QStringLiteral("002"), QStringLiteral("200010"), amount), 1);
        // Another group's deposit is never found.
        QCOMPARE(write(QStringLiteral("3"), QStringLiteral("001"), QStringLiteral("001"), QStringLiteral("800101"), amount), 1);
        QCOMPARE(storedDeposit(env->server(), QStringLiteral("B02"), QStringLiteral("001"), today, QStringLiteral("001"),
                               QStringLiteral("800101")),
                 QStringLiteral("30000000000|0"));
        QVERIFY(ui::test::messages().empty());
    }

    void groupDeposits()
    {
        core::Call c(QStringLiteral("dspdpo"));
        c.in(QStringLiteral("p1"), DataType::Char, 3, kGroup);
        QVERIFY(c.run());
        QStringList numbers;
        QString firstBank;
        while (c.next()) {
            if (firstBank.isEmpty()) firstBank = c.text(QStringLiteral("codbco"));
            numbers << c.text(QStringLiteral("numero")).trimmed();
        }
        QCOMPARE(numbers.size(), 12);
        QCOMPARE(numbers.first(), QStringLiteral("G-000101"));  // oldest first, processed ones included
        QCOMPARE(numbers.last(), QStringLiteral("G-000107"));
        QCOMPARE(firstBank, QStringLiteral("001 - BANCO UNO"));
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
