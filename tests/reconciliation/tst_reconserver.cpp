// The stand-in's reconciliation procedures as the windows call them: the movement writes in
// every declared form with their refusals, the status switch, and the figures of a day.
#include "support/testenv.h"

#include "core/dbcall.h"
#include "core/globals.h"
#include "server/operations.h"

#include <QDate>

using db::DataType;

namespace {

const QString kDay = QStringLiteral("2026-03-10");

QVariant scalar(server::Server& s, const QString& sql, const QVariantList& binds = {})
{
    QVariant out;
    s.run([&](server::Call& c) {
        QSqlQuery q = c.exec(sql, binds);
        if (q.next()) out = q.value(0);
    });
    return out;
}

void exec(server::Server& s, const QString& sql, const QVariantList& binds = {})
{
    s.run([&](server::Call& c) { c.exec(sql, binds); });
}

// actmlp as each caller declares it; returns the answer (Null when the call was not usable).
enum class Form { Editor, NewMovement, Delete };
QVariant actmlp(Form form, const QString& op, const QString& agency, const QString& date, int idmov, int type = 1,
                const QString& concep = QString(), double amount = 0)
{
    core::Call c(QStringLiteral("actmlp"));
    if (form == Form::Editor)
        c.ret(QStringLiteral("p0"), DataType::BigInt).in("p1", DataType::Char, 1, op);
    else if (form == Form::NewMovement)
        c.ret().in("p1", DataType::Integer, op.toInt());
    else
        c.ret().in("p1", DataType::Char, 1, op);
    c.in("p2", DataType::Char, 3, core::groupCode).in("p3", DataType::Char, 3, agency).in("p4", DataType::Char, 10, date);
    c.in("p5", DataType::Integer, idmov);
    if (form != Form::Delete)
        c.in("p6", DataType::Integer, type).in("p7", DataType::Char, 50, concep).in("p8", DataType::Double, amount);
    if (!c.run()) return QVariant();
    return c.returnValue();
}

struct Movement {
    qint64 idmov;
    QVariant tipmov;
    QString concep;
    QVariant monto;
};
std::vector<Movement> dspmlp(const QString& agency, const QString& date)
{
    std::vector<Movement> out;
    core::Call c(QStringLiteral("dspmlp"));
    c.in("p1", DataType::Char, 10, date).in("p2", DataType::Char, 3, agency).in("p3", DataType::Char, 3, core::groupCode);
    if (!c.run()) return out;
    while (c.next()) out.push_back({c.field("idmov").toLongLong(), c.field("tipmov"), c.text("concep"), c.field("monto")});
    return out;
}

QVariant actsta(const QString& agency)
{
    core::Call c(QStringLiteral("actsta"));
    c.ret().in("p1", DataType::VarChar, 3, agency);
    if (!c.run()) return QVariant();
    return c.returnValue();
}

struct Figures {
    QString code;
    QVariantList values;  // deuda, cuenta, movimiento, deposito, total, status
};
std::vector<Figures> dspluv(const QString& date, const QVariant& agency)
{
    std::vector<Figures> out;
    core::Call c(QStringLiteral("dspluv"));
    c.in("p1", DataType::Char, 10, date).in("p2", DataType::Char, 3, agency).in("p3", DataType::Char, 3, core::groupCode);
    if (!c.run()) return out;
    while (c.next())
        out.push_back({c.text("codven"), {c.field("deuda"), c.field("cuenta"), c.field("movimiento"), c.field("deposito"),
                                          c.field("total"), c.field("status")}});
    return out;
}

constexpr qint64 kUnit = 100000000;

} // namespace

class TestReconServer : public QObject {
    Q_OBJECT
    std::unique_ptr<testenv::Env> env_;

private slots:
    void init()
    {
        server::sales::setDemoDays(false);
        env_ = std::make_unique<testenv::Env>();
        env_->logIn(QStringLiteral("B01"), QStringLiteral("BANCA DEMO"));
        exec(env_->server(), "DELETE FROM account_movements");
    }
    void cleanup() { env_.reset(); }

    void movementFormsReadBack()
    {
        QCOMPARE(actmlp(Form::Editor, "1", "001", kDay, 0, 1, "DIFERENCIA CAJA", -150.0 * kUnit), QVariant(0));
        QCOMPARE(actmlp(Form::NewMovement, "1", "001", kDay, 0, 2, "PRESTAMO", -20.0 * kUnit), QVariant(0));
        auto rows = dspmlp("001", kDay);
        QCOMPARE(int(rows.size()), 2);
        QVERIFY(rows[0].idmov > 0);
        QVERIFY(rows[1].idmov > rows[0].idmov);
        QCOMPARE(rows[0].tipmov.toInt(), 1);
        QCOMPARE(rows[0].concep, QStringLiteral("DIFERENCIA CAJA"));
        QCOMPARE(rows[0].monto.toLongLong(), -150 * kUnit);
        QCOMPARE(rows[1].monto.toLongLong(), -20 * kUnit);

        QCOMPARE(actmlp(Form::Editor, "2", "001", kDay, int(rows[0].idmov), 1, "OTRA", 75.5 * kUnit), QVariant(0));
        QCOMPARE(actmlp(Form::Delete, "3", "001", kDay, int(rows[1].idmov)), QVariant(0));
        rows = dspmlp("001", kDay);
        QCOMPARE(int(rows.size()), 1);
        QCOMPARE(rows[0].concep, QStringLiteral("OTRA"));
        QCOMPARE(rows[0].monto.toLongLong(), qint64(75.5 * kUnit));
        QVERIFY(dspmlp("001", "2026-03-11").empty());
        QVERIFY(dspmlp("002", kDay).empty());
    }

    void movementRefusals_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("op");
        QTest::addColumn<QString>("agency");
        QTest::addColumn<QString>("date");
        QTest::addColumn<int>("idmov");  // -1: the stored movement's
        QTest::addColumn<int>("type");
        QTest::addColumn<double>("amount");
        const double u = double(kUnit);
        const int ed = int(Form::Editor), del = int(Form::Delete);
        QTest::newRow("another group's agency") << ed << "1" << "050" << kDay << 0 << 1 << u;
        QTest::newRow("the group's own record") << ed << "1" << "B01" << kDay << 0 << 1 << u;
        QTest::newRow("empty agency") << ed << "1" << "" << kDay << 0 << 1 << u;
        QTest::newRow("empty date") << ed << "1" << "001" << "" << 0 << 1 << u;
        QTest::newRow("type 4") << ed << "1" << "001" << kDay << 0 << 4 << u;
        QTest::newRow("type 0") << ed << "1" << "001" << kDay << 0 << 0 << u;
        QTest::newRow("zero amount") << ed << "1" << "001" << kDay << 0 << 1 << 0.0;
        QTest::newRow("2^53 units") << ed << "1" << "001" << kDay << 0 << 1 << 9007199254740992.0;
        QTest::newRow("unknown operation") << ed << "5" << "001" << kDay << 0 << 1 << u;
        QTest::newRow("update of an unknown movement") << ed << "2" << "001" << kDay << 999999 << 1 << u;
        QTest::newRow("update on another date") << ed << "2" << "001" << "2026-03-11" << -1 << 1 << u;
        QTest::newRow("update for another agency") << ed << "2" << "002" << kDay << -1 << 1 << u;
        QTest::newRow("delete for another agency") << del << "3" << "002" << kDay << -1 << 1 << u;
        QTest::newRow("delete on another date") << del << "3" << "001" << "2026-03-09" << -1 << 1 << u;
    }
    void movementRefusals()
    {
        QFETCH(int, form);
        QFETCH(QString, op);
        QFETCH(QString, agency);
        QFETCH(QString, date);
        QFETCH(int, idmov);
        QFETCH(int, type);
        QFETCH(double, amount);
        exec(env_->server(), "INSERT INTO account_movements (grp, codven, fecha, tipmov, concep, monto) VALUES ('B01', '001', ?, 1, 'X', 5)", {kDay});
        exec(env_->server(), "INSERT INTO account_movements (grp, codven, fecha, tipmov, concep, monto) VALUES ('B02', '001', ?, 1, 'NORTE', 5)", {kDay});
        const int stored = scalar(env_->server(), "SELECT idmov FROM account_movements WHERE grp = 'B01'").toInt();
        const QVariant before = scalar(env_->server(), "SELECT group_concat(idmov || tipmov || concep || monto || fecha || codven) FROM account_movements");
        QCOMPARE(actmlp(Form(form), op, agency, date, idmov < 0 ? stored : idmov, type, "C", amount), QVariant(1));
        QCOMPARE(scalar(env_->server(), "SELECT group_concat(idmov || tipmov || concep || monto || fecha || codven) FROM account_movements"), before);
    }

    void anotherGroupsMovementIsNotTouched()
    {
        exec(env_->server(), "INSERT INTO account_movements (grp, codven, fecha, tipmov, concep, monto) VALUES ('B02', '001', ?, 1, 'NORTE', 5)", {kDay});
        const int theirs = scalar(env_->server(), "SELECT idmov FROM account_movements").toInt();
        QCOMPARE(actmlp(Form::Delete, "3", "001", kDay, theirs), QVariant(1));
        QCOMPARE(actmlp(Form::Editor, "2", "001", kDay, theirs, 1, "MIO", 1.0 * kUnit), QVariant(1));
        QCOMPARE(scalar(env_->server(), "SELECT concep FROM account_movements").toString(), QStringLiteral("NORTE"));
    }

    void statusSwitch_data()
    {
        QTest::addColumn<QString>("agency");
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("after");
        QTest::newRow("active is suspended") << "001" << 1 << 2 << 2;
        QTest::newRow("suspended is activated") << "001" << 2 << 1 << 1;
        QTest::newRow("inactive cannot be") << "001" << 0 << 3 << 0;
        QTest::newRow("3 cannot be") << "001" << 3 << 3 << 3;
        QTest::newRow("another group's agency") << "050" << 1 << 3 << 1;
        QTest::newRow("the group's own record") << "B01" << 1 << 3 << 1;
    }
    void statusSwitch()
    {
        QFETCH(QString, agency);
        QFETCH(int, stored);
        QFETCH(int, answer);
        QFETCH(int, after);
        const QString group = agency == "050" ? "B02" : "B01";
        exec(env_->server(), "UPDATE agencies SET staven = ? WHERE grp = ? AND codven = ?", {stored, group, agency});
        QCOMPARE(actsta(agency), QVariant(answer));
        QCOMPARE(scalar(env_->server(), "SELECT staven FROM agencies WHERE grp = ? AND codven = ?", {group, agency}).toInt(), after);
        // B02's 001 is never touched by B01's session.
        QCOMPARE(scalar(env_->server(), "SELECT staven FROM agencies WHERE grp = 'B02' AND codven = '001'").toInt(), 1);
    }

    void dayAccountOfTickets()
    {
        // Agency 001 pays 12.5 % on triples and 10 % on terminals.
        auto ticket = [&](int id, const QString& agency, int cancelled, double prize) {
            exec(env_->server(), "INSERT INTO tickets (id, grp, fecha, numtik, codven, hormov, anulado, premio) "
                                 "VALUES (?, 'B01', ?, ?, ?, '10:00:00', ?, ?)",
                 {id, kDay, QString::number(id), agency, cancelled, qint64(prize * kUnit)});
        };
        auto play = [&](int ticketId, const QString& agency, const QString& lottery, const QString& game, double amount) {
            exec(env_->server(), "INSERT INTO plays (ticket, grp, fecha, hormov, codven, codlot, game, numero, monto) "
                                 "VALUES (?, 'B01', ?, '10:00:00', ?, ?, ?, '123', ?)",
                 {ticketId, kDay, agency, lottery, game, qint64(amount * kUnit)});
        };
        ticket(1, "001", 0, 50);
        play(1, "001", "001", "TP", 60);
        play(1, "001", "001", "TR", 20);
        ticket(2, "001", 0, 0);
        play(2, "001", "001", "TP", 40);
        ticket(3, "001", 1, 0);  // cancelled
        play(3, "001", "001", "TP", 1000);
        ticket(4, "002", 0, 0);
        play(4, "002", "001", "TP", 7);
        ticket(5, "001", 0, 0);  // its only play taken back: no line for its lottery
        play(5, "001", "002", "TP", 9);
        exec(env_->server(), "DELETE FROM plays WHERE ticket = 5");

        core::Call c(QStringLiteral("dspclv"));
        c.in("p1", DataType::Char, 10, kDay).in("p2", DataType::Char, 3, "001");
        QVERIFY(c.run());
        QStringList lines;
        qint64 totals = 0;
        while (c.next()) {
            QCOMPARE(c.field("xfecmov").toDate(), QDate(2026, 3, 10));
            lines << QStringList{c.text("xloteria"), c.field("xmonto").toString(), c.field("xcomision").toString(),
                                 c.field("xpremio").toString(), c.field("xtotal").toString()}.join('|');
            totals += c.field("xtotal").toLongLong();
        }
        QCOMPARE(lines, (QStringList{"ORIENTE 1 PM           TP     |10000000000|1250000000|5000000000|3750000000",
                                     "ORIENTE 1 PM           TR     |2000000000|200000000|0|1800000000"}));
        QCOMPARE(dspluv(kDay, "001")[0].values[1].toLongLong(), totals);
        QCOMPARE(dspluv("2026-03-11", "001")[0].values[0].toLongLong(), totals);  // the next day's debt

        core::Call other(QStringLiteral("dspclv"));
        other.in("p1", DataType::Char, 10, kDay).in("p2", DataType::Char, 3, "050");  // another group's agency
        QVERIFY(other.run());
        QVERIFY(!other.next());
    }

    // The history gives, for each day of the month up to the date, the figures the list
    // gives for that day: sales, movements (one without an amount), deposits, a debt carried
    // from the month before, a cancelled ticket and days with nothing.
    void historyGivesEachDaysFigures_data()
    {
        QTest::addColumn<QString>("agency");
        QTest::addColumn<QString>("date");
        QTest::newRow("sales, movements and deposits") << "001" << "2026-03-31";
        QTest::newRow("a movement without an amount") << "003" << "2026-03-12";
        QTest::newRow("the first of the month") << "001" << "2026-03-01";
        QTest::newRow("nothing at all") << "004" << "2026-03-05";
    }
    void historyGivesEachDaysFigures()
    {
        QFETCH(QString, agency);
        QFETCH(QString, date);
        int id = 100;
        auto sale = [&](const QString& code, const QString& day, int cancelled, double amount, double prize) {
            ++id;
            exec(env_->server(), "INSERT INTO tickets (id, grp, fecha, numtik, codven, hormov, anulado, premio) "
                                 "VALUES (?, 'B01', ?, ?, ?, '10:00:00', ?, ?)",
                 {id, day, QString::number(id), code, cancelled, qint64(prize * kUnit)});
            exec(env_->server(), "INSERT INTO plays (ticket, grp, fecha, hormov, codven, codlot, game, numero, monto) "
                                 "VALUES (?, 'B01', ?, '10:00:00', ?, '001', 'TP', '123', ?)",
                 {id, day, code, qint64(amount * kUnit)});
        };
        auto movement = [&](const QString& code, const QString& day, const QVariant& amount) {
            exec(env_->server(), "INSERT INTO account_movements (grp, codven, fecha, tipmov, concep, monto) "
                                 "VALUES ('B01', ?, ?, 1, 'AJUSTE', ?)",
                 {code, day, amount});
        };
        auto deposit = [&](const QString& code, const QString& day, double amount) {
            exec(env_->server(), "INSERT INTO bank_movements (grp, codbco, fecha, tipmov, nummov, concep, monto, codven) "
                                 "VALUES ('B01', '001', ?, 'DP', ?, 'DEP', ?, ?)",
                 {day, QString::number(++id), qint64(amount * kUnit), code});
        };
        for (const QString code : {"001", "003"}) {
            sale(code, "2026-02-27", 0, 80, 0);
            sale(code, "2026-03-01", 0, 120, 60);
            sale(code, "2026-03-10", 1, 900, 0);
            sale(code, "2026-03-10", 0, 45.5, 0);
            movement(code, "2026-02-28", 3 * kUnit);
            movement(code, "2026-03-03", -7 * kUnit);
            movement(code, "2026-03-12", QVariant());
            deposit(code, "2026-03-03", 20);
            deposit(code, "2026-03-31", 11.25);
        }

        core::Call h(QStringLiteral("dsphlv"));
        h.in("p1", DataType::Char, 10, date).in("p2", DataType::Char, 3, agency).in("p3", DataType::Char, 3, "B01");
        QVERIFY(h.run());
        QDate day(2026, 3, 1);
        while (h.next()) {
            QCOMPARE(h.field("fecha").toDate(), day);
            const QVariantList got = {h.field("deuda"), h.field("cuent"), h.field("movim"), h.field("depot"), h.field("total")};
            const auto want = dspluv(day.toString(Qt::ISODate), agency);
            QCOMPARE(int(want.size()), 1);
            for (int i = 0; i < 5; ++i) {
                const QString where = QStringLiteral("%1, figure %2").arg(day.toString(Qt::ISODate)).arg(i);
                QVERIFY2(got[i].isNull() == want[0].values[i].isNull(), qPrintable(where));
                if (!got[i].isNull()) QCOMPARE(got[i].toLongLong(), want[0].values[i].toLongLong());
            }
            day = day.addDays(1);
        }
        QCOMPARE(day, QDate::fromString(date, Qt::ISODate).addDays(1));
    }

    // A bank movement tagged with an agency counts in its deposits with the sign its type
    // gives it in the account (they are stored positive): deposits and credit notes add,
    // cheques and debit notes take away. The day's figures, the next day's debt, the history
    // and the bank report's balance of the account agree.
    void bankMovementsCountByTheirType_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<qint64>("deposited");
        QTest::newRow("deposit") << "DP" << 40 * kUnit;
        QTest::newRow("credit note") << "NC" << 40 * kUnit;
        QTest::newRow("cheque") << "CH" << -40 * kUnit;
        QTest::newRow("debit note") << "ND" << -40 * kUnit;
    }
    void bankMovementsCountByTheirType()
    {
        QFETCH(QString, type);
        QFETCH(qint64, deposited);
        exec(env_->server(), "DELETE FROM bank_movements");
        exec(env_->server(), "INSERT INTO account_movements (grp, codven, fecha, tipmov, concep, monto) "
                             "VALUES ('B01', '002', ?, 1, 'AJUSTE', ?)", {kDay, 100 * kUnit});
        exec(env_->server(), "INSERT INTO bank_movements (grp, codbco, fecha, tipmov, nummov, concep, monto, codven) "
                             "VALUES ('B01', '001', ?, ?, '1', 'MOVIMIENTO', ?, '002')", {kDay, type, 40 * kUnit});
        const qint64 total = 100 * kUnit - deposited;
        const auto day = dspluv(kDay, "002");
        QCOMPARE(int(day.size()), 1);
        QCOMPARE(day[0].values[3].toLongLong(), deposited);
        QCOMPARE(day[0].values[4].toLongLong(), total);
        QCOMPARE(dspluv("2026-03-11", "002")[0].values[0].toLongLong(), total);

        core::Call h(QStringLiteral("dsphlv"));
        h.in("p1", DataType::Char, 10, kDay).in("p2", DataType::Char, 3, "002").in("p3", DataType::Char, 3, "B01");
        QVERIFY(h.run());
        QVariantList last;
        while (h.next()) last = {h.field("depot"), h.field("total")};
        QCOMPARE(last, (QVariantList{deposited, total}));

        core::Call b(QStringLiteral("repbco"));
        b.in("p1", DataType::Date, kDay).in("p2", DataType::Date, kDay).in("p3", DataType::Char, 3, "001");
        b.in("p4", DataType::Char, 3, "001").in("p5", DataType::Integer, 0).in("p6", DataType::Char, 3, "B01");
        QVERIFY(b.run() && b.next());
        QCOMPARE(b.field("monto").toLongLong(), deposited);
    }

    // A commission is worked out to the cent, half away from zero, on each lottery and game
    // of an agency's day: its day account, and so every figure made of it, is whole cents.
    void commissionIsRoundedToTheCent_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<qint64>("played");      // stored units
        QTest::addColumn<qint64>("commission");  // stored units
        const qint64 cent = kUnit / 100;
        QTest::newRow("exact") << 12.5 << 100 * kUnit << 1250 * cent;
        QTest::newRow("a fraction below half a cent") << 12.5 << 3 * cent << 0 * cent;  // 0.375 cents
        QTest::newRow("exactly half a cent goes up") << 12.5 << 4 * cent << 1 * cent;   // 0.5 cents
        QTest::newRow("above half a cent") << 12.25 << 7 * kUnit << 86 * cent;          // 85.75 cents
        QTest::newRow("quarter points") << 13.75 << 1 * kUnit << 14 * cent;              // 13.75 cents
        QTest::newRow("a rate a float cannot hold") << 12.3 << 10 * kUnit << 123 * cent;
        QTest::newRow("a played amount below a cent") << 10.0 << qint64(5) * cent / 10 << 0 * cent;
        QTest::newRow("a large day") << 12.25 << qint64(123456789) * kUnit + 99 * cent
                                     << qint64(1512345677) * cent;  // 15123456.773775 units
    }
    void commissionIsRoundedToTheCent()
    {
        QFETCH(double, rate);
        QFETCH(qint64, played);
        QFETCH(qint64, commission);
        exec(env_->server(), "UPDATE agencies SET comtpl = ? WHERE grp = 'B01' AND codven = '001'", {double(float(rate))});
        exec(env_->server(), "INSERT INTO tickets (id, grp, fecha, numtik, codven, hormov, anulado, premio) "
                             "VALUES (1, 'B01', ?, '1', '001', '10:00:00', 0, 0)", {kDay});
        exec(env_->server(), "INSERT INTO plays (ticket, grp, fecha, hormov, codven, codlot, game, numero, monto) "
                             "VALUES (1, 'B01', ?, '10:00:00', '001', '001', 'TP', '123', ?)", {kDay, played});
        core::Call c(QStringLiteral("dspclv"));
        c.in("p1", DataType::Char, 10, kDay).in("p2", DataType::Char, 3, "001");
        QVERIFY(c.run() && c.next());
        QCOMPARE(c.field("xcomision").toLongLong(), commission);
        QCOMPARE(c.field("xtotal").toLongLong(), played - commission);
    }

    void figuresOfMovements()
    {
        exec(env_->server(), "INSERT INTO account_movements (grp, codven, fecha, tipmov, concep, monto) VALUES ('B01', '002', '2026-03-09', 1, 'AYER', ?)", {30 * kUnit});
        exec(env_->server(), "INSERT INTO account_movements (grp, codven, fecha, tipmov, concep, monto) VALUES ('B01', '002', ?, 3, 'HOY', ?)", {kDay, 5 * kUnit});
        exec(env_->server(), "INSERT INTO account_movements (grp, codven, fecha, tipmov, concep, monto) VALUES ('B01', '003', ?, 1, 'SIN MONTO', NULL)", {kDay});
        exec(env_->server(), "INSERT INTO bank_movements (grp, codbco, fecha, tipmov, nummov, concep, monto, codven) "
                             "VALUES ('B01', '001', ?, 'DP', '77', 'DEP', ?, '002')", {kDay, 12 * kUnit});
        exec(env_->server(), "INSERT INTO bank_movements (grp, codbco, fecha, tipmov, nummov, concep, monto, codven) "
                             "VALUES ('B01', '001', ?, 'DP', '78', 'DE LA BANCA', ?, '')", {kDay, 99 * kUnit});
        auto one = dspluv(kDay, "002");
        QCOMPARE(int(one.size()), 1);
        const QVariantList& f = one[0].values;
        QCOMPARE(f[0].toLongLong(), 30 * kUnit);  // the debt of the day before
        QCOMPARE(f[2].toLongLong(), 5 * kUnit);
        QCOMPARE(f[3].toLongLong(), 12 * kUnit);
        QCOMPARE(f[4].toLongLong(), f[0].toLongLong() + f[1].toLongLong() + f[2].toLongLong() - f[3].toLongLong());

        auto all = dspluv(kDay, QVariant());
        QStringList codes;
        for (const auto& r : all) codes << r.code;
        QVERIFY(!codes.contains("B01"));
        QVERIFY(!codes.contains("050"));
        QVERIFY(std::is_sorted(codes.begin(), codes.end()));
        for (const auto& r : all)
            if (r.code == "003") {
                QVERIFY(r.values[2].isNull());
                QVERIFY(r.values[4].isNull());
            }

        // A movement of minus the Total settles the day.
        QCOMPARE(actmlp(Form::Editor, "1", "002", kDay, 0, 1, "", -f[4].toDouble()), QVariant(0));
        QCOMPARE(dspluv(kDay, "002")[0].values[4].toLongLong(), 0);

        // The history: every day of the month up to the date, the same figures per day.
        core::Call h(QStringLiteral("dsphlv"));
        h.in("p1", DataType::Char, 10, kDay).in("p2", DataType::Char, 3, "002").in("p3", DataType::Char, 3, "B01");
        QVERIFY(h.run());
        QList<QDate> days;
        QVariantList last;
        while (h.next()) {
            days << h.field("fecha").toDate();
            last = {h.field("deuda"), h.field("cuent"), h.field("movim"), h.field("depot"), h.field("total")};
        }
        QCOMPARE(days.size(), 10);
        QCOMPARE(days.front(), QDate(2026, 3, 1));
        QCOMPARE(days.back(), QDate(2026, 3, 10));
        QCOMPARE(last, dspluv(kDay, "002")[0].values.mid(0, 5));
    }
};

QTEST_MAIN(TestReconServer)
#include "tst_reconserver.moc"
