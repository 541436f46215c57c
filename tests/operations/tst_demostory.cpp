// The demo's sales days read as one story, whatever the server clock's hour: every procedure
// sees for the clock's date what was sold by then, a ticket wins only with a winning number
// the results show for a draw already held, and is paid only after it; the monitor, the sales
// report and the day accounts give each agency the same sales.
#include "salesfixture.h"

#include "core/login.h"
#include "core/signos.h"
#include "operations/winnerrows.h"

#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <optional>

using db::DataType;
using namespace salestest;

namespace {

const QDate kDay(2026, 3, 14);
const QString kB01 = QStringLiteral("B01");
QString iso(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

QStringList agencies()
{
    QStringList out;
    core::Call c(QStringLiteral("dsxvev"));
    c.in(QStringLiteral("p1"), DataType::Char, 3, kB01);
    if (!c.run()) return out;
    while (c.next()) out << c.text(QStringLiteral("codven")).trimmed();
    return out;
}

// An agency's sales of the day as the monitor shows them: its six game columns over every
// lottery.
qint64 monitorSales(const QDate& day, const QString& agency)
{
    core::Call c(QStringLiteral("promnv"));
    c.ret(QStringLiteral("d0"), DataType::BigInt)
        .in(QStringLiteral("d1"), DataType::Char, 10, iso(day))
        .in(QStringLiteral("d2"), DataType::Char, 3, QVariant())
        .in(QStringLiteral("d3"), DataType::Char, 3, agency)
        .in(QStringLiteral("d4"), DataType::Char, 2, QVariant())
        .in(QStringLiteral("d5"), DataType::BigInt, QVariant())
        .in(QStringLiteral("d6"), DataType::Char, 3, kB01)
        .in(QStringLiteral("d7"), DataType::Char, 6, QVariant());
    if (!c.run()) return -1;
    qint64 sum = 0;
    while (c.next())
        for (const char* f : {"montpl", "monter", "montpz", "montrz", "mondbl", "monmor"})
            sum += c.field(QString::fromLatin1(f)).toLongLong();
    return sum;
}

// Every agency's sales of the day in the sales report.
QHash<QString, qint64> reportSales(const QDate& day)
{
    QHash<QString, qint64> out;
    core::Call c(QStringLiteral("reptqv"));
    c.in(QStringLiteral("p1"), DataType::Char, 10, iso(day)).in(QStringLiteral("p2"), DataType::Char, 3, kB01);
    if (!c.run()) return out;
    while (c.next()) out[c.text(QStringLiteral("codven")).trimmed()] = c.field(QStringLiteral("monto")).toLongLong();
    return out;
}

// Every agency's day account of the day, summed: what it played, and its prizes.
struct Account {
    qint64 played = 0, prizes = 0;
};
QHash<QString, Account> dayAccounts(const QDate& day)
{
    QHash<QString, Account> out;
    core::Call c(QStringLiteral("reprve"));
    c.in(QStringLiteral("p1"), DataType::Date, day)
        .in(QStringLiteral("p2"), DataType::Date, day)
        .in(QStringLiteral("p3"), DataType::Char, 3, QVariant())
        .in(QStringLiteral("p4"), DataType::Char, 3, QVariant())
        .in(QStringLiteral("p5"), DataType::VarChar, 15, QVariant())
        .in(QStringLiteral("p6"), DataType::TinyInt, 1)
        .in(QStringLiteral("p7"), DataType::TinyInt, 0)
        .in(QStringLiteral("p8"), DataType::Char, 3, kB01);
    if (!c.run()) return out;
    while (c.next()) {
        Account& a = out[c.text(QStringLiteral("xcodven")).trimmed()];
        a.played += c.field(QStringLiteral("xmonto")).toLongLong();
        a.prizes += c.field(QStringLiteral("xpremio")).toLongLong();
    }
    return out;
}

// The results the winners list shows for the day: lottery, its number (empty before its
// draw), and how its number reads.
struct Shown {
    QString number;
    bool animal = false, symbol = false;
};
QHash<QString, Shown> results(const QDate& day)
{
    QHash<QString, Shown> out;
    core::Call c(QStringLiteral("dstprm"));
    c.in(QStringLiteral("p1"), DataType::Char, 10, iso(day))
        .in(QStringLiteral("p2"), DataType::Char, 3, kB01)
        .in(QStringLiteral("p3"), DataType::Integer, 0);
    if (!c.run()) return out;
    while (c.next())
        out[c.text(QStringLiteral("codlot")).trimmed()] = {c.text(QStringLiteral("numpre")).trimmed(),
                                                         c.field(QStringLiteral("codsim")).toInt() > 0,
                                                         c.field(QStringLiteral("codrul")).toInt() > 0};
    return out;
}

// Whether a play wins with a shown result: an animal among the animals drawn, a symbol that
// is the one drawn, else the triple, the terminal (its last two digits) and, for the
// zodiacal games, the same with the sign; doblete and tripleta the whole number.
bool wins(const QString& game, const QString& number, const Shown& r)
{
    const QString& n = r.number;
    if (n.isEmpty()) return false;
    if (r.animal) {
        for (int i = 0; i + 2 <= n.size(); i += 2)
            if (game == QLatin1String("R") && n.mid(i, 2) == number) return true;
        return false;
    }
    if (r.symbol) return game == QLatin1String("R") && number == n;
    const bool sign = n.back().isLetter();
    const QString digits = sign ? n.chopped(1) : n;
    if (game == QLatin1String("T")) return digits.size() == 3 && number == digits;
    if (game == QLatin1String("R")) return number == digits.right(2);
    if (game == QLatin1String("Z")) return sign && digits.size() == 3 && number == n;
    if (game == QLatin1String("Y")) return sign && number == digits.right(2) + n.back();
    return number == digits;
}

// A ticket of an agency's ticket list.
struct Ticket {
    qint64 number = 0;
    QString time;
    int status = 0;
    qint64 prize = 0;
    int paid = 0;
};
// Status 1 lists all the agency's tickets, 3 the paid ones, 4 those with a prize not paid.
std::vector<Ticket> ticketList(const QDate& day, const QString& agency, int status = 1)
{
    std::vector<Ticket> out;
    core::Call c(QStringLiteral("reptaq"));
    c.in(QStringLiteral("p1"), DataType::Date, day)
        .in(QStringLiteral("p2"), DataType::Date, day)
        .in(QStringLiteral("p3"), DataType::Char, 3, agency)
        .in(QStringLiteral("p4"), DataType::Char, 2, QStringLiteral("  "))
        .in(QStringLiteral("p5"), DataType::Integer, status);
    if (!c.run()) return out;
    while (c.next())
        out.push_back({c.field(QStringLiteral("numtik")).toLongLong(), c.text(QStringLiteral("hormov")).trimmed(),
                       c.field(QStringLiteral("status")).toInt(), c.field(QStringLiteral("premio")).toLongLong(),
                       c.field(QStringLiteral("pagado")).toInt()});
    return out;
}

// The ticket detail of a number: found or not, with its prize, paid flag and plays (lottery,
// game letter, number).
struct Detail {
    bool found = false;
    qint64 prize = 0;
    int paid = 0;
    std::vector<QStringList> plays;
};
Detail ticketDetail(qint64 number)
{
    Detail d;
    core::Call c(QStringLiteral("repdtk"));
    c.out(QStringLiteral("p1"), DataType::Date)
        .out(QStringLiteral("p2"), DataType::Char, 8)
        .out(QStringLiteral("p3"), DataType::Integer)
        .out(QStringLiteral("p4"), DataType::Char, 3)
        .out(QStringLiteral("p5"), DataType::Char, 30)
        .out(QStringLiteral("p6"), DataType::Char, 2)
        .out(QStringLiteral("p7"), DataType::BigInt)
        .out(QStringLiteral("p8"), DataType::BigInt)
        .out(QStringLiteral("p9"), DataType::Integer)
        .out(QStringLiteral("p10"), DataType::BigInt)
        .in(QStringLiteral("p11"), DataType::BigInt, number);
    if (!c.run()) return d;
    while (c.next())
        d.plays.push_back({c.text(QStringLiteral("codlot")).trimmed(), c.text(QStringLiteral("tipnum")).trimmed(),
                           c.text(QStringLiteral("numero")).trimmed()});
    d.found = !c.output(QStringLiteral("p1")).isNull();
    d.prize = c.output(QStringLiteral("p8")).toLongLong();
    d.paid = c.output(QStringLiteral("p9")).toInt();
    return d;
}

} // namespace

class TestDemoStory : public QObject {
    Q_OBJECT
    std::unique_ptr<testenv::Env> env_;
    QStringList agencies_;

private slots:
    // The demo's days of kDay, made once for every case.
    void initTestCase()
    {
        env_ = std::make_unique<testenv::Env>();
        env_->useDemoDays(kDay);
        env_->logIn(kB01, QStringLiteral("BANCA DEMO"));
        agencies_ = agencies();
        QVERIFY(agencies_.size() > 20);
    }
    void cleanupTestCase() { env_.reset(); }

    void hours_data()
    {
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QTime>("clock");
        QTest::addColumn<bool>("drawsHeld");  // prizes shown, some of them paid
        QTest::newRow("the work date at 07:20, before any draw") << kDay << QTime(7, 20) << false;
        QTest::newRow("the work date at noon, one draw held") << kDay << QTime(12, 0) << true;
        QTest::newRow("the work date at 16:35") << kDay << QTime(16, 35) << true;
        QTest::newRow("the work date at its last second") << kDay << QTime(23, 59, 59) << true;
        QTest::newRow("the day before, early the next morning") << kDay.addDays(-1) << QTime(7, 20) << true;
    }

    // Every agency's sales agree between the monitor, the sales report and the day account.
    void salesAgree_data() { hours_data(); }
    void salesAgree()
    {
        QFETCH(QDate, day);
        QFETCH(QTime, clock);
        env_->server().setClock(QDateTime(kDay, clock));
        const QHash<QString, qint64> report = reportSales(day);
        const QHash<QString, Account> accounts = dayAccounts(day);
        qint64 total = 0;
        for (const QString& agency : agencies_) {
            const qint64 monitor = monitorSales(day, agency);
            QCOMPARE(report.value(agency), monitor);
            QCOMPARE(accounts.value(agency).played, monitor);
            total += monitor;
        }
        QCOMPARE(monitorSales(day, QString()), total);
        QVERIFY(total > 0);
    }

    // A ticket is listed, and found by its number, once it is sold; a prize shows only with
    // a winning number the results show, and a payment only with a prize; on the work date
    // each ticket's prize and payment show from their times on, not before.
    void prizesFollowTheDraws_data() { hours_data(); }
    void prizesFollowTheDraws()
    {
        QFETCH(QDate, day);
        QFETCH(QTime, clock);
        env_->server().setClock(QDateTime(kDay, clock));
        const QHash<QString, Shown> shown = results(day);
        const QHash<QString, Account> accounts = dayAccounts(day);
        const bool today = day == kDay;
        // Each ticket's prize and payment as stored, shown by the clock.
        QHash<qint64, std::pair<qint64, int>> settled;
        env_->server().run([&](server::Call& c) {
            const QString now = clock.toString(QStringLiteral("HH:mm:ss"));
            QSqlQuery q = c.exec(QStringLiteral("SELECT CAST(numtik AS INTEGER), premio, pagado, horpre, horpag FROM tickets "
                                                "WHERE grp = ? AND fecha = ?"),
                                 {kB01, iso(day)});
            while (q.next()) {
                const bool known = !today || q.value(3).toString() <= now;
                const bool made = !today || q.value(4).toString() <= now;
                settled[q.value(0).toLongLong()] = {known ? q.value(1).toLongLong() : 0, known && made ? q.value(2).toInt() : 0};
            }
        });
        int prizes = 0, paid = 0;
        qint64 afterClock = 0;
        for (const QString& agency : agencies_) {
            qint64 agencyPrizes = 0;
            for (const Ticket& t : ticketList(day, agency)) {
                if (today) QVERIFY2(QTime::fromString(t.time, QStringLiteral("HH:mm:ss")) <= clock, qPrintable(t.time));
                if (t.paid) QVERIFY2(t.prize > 0, qPrintable(QString::number(t.number)));
                QVERIFY2(settled.contains(t.number), qPrintable(QString::number(t.number)));
                QCOMPARE(t.prize, settled.value(t.number).first);
                QCOMPARE(t.paid, settled.value(t.number).second);
                if (t.prize == 0) continue;
                QCOMPARE(t.status, 0);
                ++prizes;
                paid += t.paid;
                agencyPrizes += t.prize;
                const Detail d = ticketDetail(t.number);
                QVERIFY(d.found);
                QCOMPARE(d.prize, t.prize);
                QCOMPARE(d.paid, t.paid);
                bool won = false;
                for (const QStringList& p : d.plays) won = won || wins(p[1], p[2], shown.value(p[0]));
                QVERIFY2(won, qPrintable(QStringLiteral("ticket %1").arg(t.number)));
            }
            QCOMPARE(accounts.value(agency).prizes, agencyPrizes);
        }
        qInfo("prizes %d paid %d", prizes, paid);
        QFETCH(bool, drawsHeld);
        QCOMPARE(prizes > 0, drawsHeld);
        // Half the prizes are paid, some minutes after they are known.
        QCOMPARE(paid < prizes, drawsHeld);
        // Tickets sold after the clock are not there yet, not even by number.
        if (today) {
            env_->server().run([&](server::Call& c) {
                QSqlQuery q = c.exec(QStringLiteral("SELECT MIN(CAST(numtik AS INTEGER)) FROM tickets WHERE grp = ? AND fecha = ? "
                                                    "AND hormov > ?"),
                                     {kB01, iso(day), clock.toString(QStringLiteral("HH:mm:ss"))});
                if (q.next()) afterClock = q.value(0).toLongLong();
            });
            if (afterClock > 0) QVERIFY(!ticketDetail(afterClock).found);
        }
    }

    // A prize counts from the time its draw is processed, and its payment from the time it
    // is made, some minutes later: the ticket of the work date paid first, with the clock
    // just before its prize, at it, just before its payment and at it, as its agency's ticket
    // list (all, paid, unpaid) and the ticket detail show it.
    void aPaymentCountsFromItsTime_data()
    {
        QTest::addColumn<bool>("fromPayment");  // the clock set from the payment's time, else the prize's
        QTest::addColumn<int>("offset");        // seconds
        QTest::addColumn<bool>("prized");
        QTest::addColumn<bool>("paid");
        QTest::newRow("just before its prize") << false << -1 << false << false;
        QTest::newRow("at its prize") << false << 0 << true << false;
        QTest::newRow("just before its payment") << true << -1 << true << false;
        QTest::newRow("at its payment") << true << 0 << true << true;
    }
    void aPaymentCountsFromItsTime()
    {
        QFETCH(bool, fromPayment);
        QFETCH(int, offset);
        QFETCH(bool, prized);
        QFETCH(bool, paid);
        qint64 number = 0;
        QString agency;
        QTime prizeAt, paidAt;
        env_->server().run([&](server::Call& c) {
            QSqlQuery q = c.exec(QStringLiteral("SELECT CAST(numtik AS INTEGER), codven, horpre, horpag FROM tickets "
                                                "WHERE grp = ? AND fecha = ? AND pagado = 1 ORDER BY horpag, numtik LIMIT 1"),
                                 {kB01, iso(kDay)});
            if (!q.next()) return;
            number = q.value(0).toLongLong();
            agency = q.value(1).toString().trimmed();
            prizeAt = QTime::fromString(q.value(2).toString(), QStringLiteral("HH:mm:ss"));
            paidAt = QTime::fromString(q.value(3).toString(), QStringLiteral("HH:mm:ss"));
        });
        QVERIFY(number > 0);
        QVERIFY2(prizeAt.isValid() && prizeAt.secsTo(paidAt) > 1,
                 qPrintable(prizeAt.toString() + QLatin1Char(' ') + paidAt.toString()));
        env_->server().setClock(QDateTime(kDay, (fromPayment ? paidAt : prizeAt).addSecs(offset)));

        const auto listed = [&](int status) {
            for (const Ticket& t : ticketList(kDay, agency, status))
                if (t.number == number) return std::optional<Ticket>(t);
            return std::optional<Ticket>();
        };
        const std::optional<Ticket> t = listed(1);
        QVERIFY(t);
        QCOMPARE(t->prize > 0, prized);
        QCOMPARE(t->paid, int(paid));
        QCOMPARE(bool(listed(3)), paid);
        QCOMPARE(bool(listed(4)), prized && !paid);
        const Detail d = ticketDetail(number);
        QVERIFY(d.found);
        QCOMPARE(d.prize, t->prize);
        QCOMPARE(d.paid, int(paid));
    }

    // Every number of the demo is one its lottery can have: the results the winners list
    // names whole (each animal and symbol with its name, a zodiacal lottery's sign), on every
    // day of two months, and the plays of the demo days.
    void everyNumberIsItsLotterys()
    {
        env_->server().setClock(QDateTime(kDay, QTime(23, 59, 59)));
        core::cargar_signos();
        QVERIFY(core::loadSymbols());
        const QStringList zodiacal = testenv::column(
            env_->server(), QStringLiteral("SELECT codlot FROM lotteries WHERE stazod = 1 OR statrz = 1"));
        const QRegularExpression animals(QStringLiteral("^(0[1-9]|[12]\\d|3[0-2])-\\S+( / (0[1-9]|[12]\\d|3[0-2])-\\S+){0,2}$"));
        int shown = 0;
        for (QDate day = kDay.addDays(-59); day <= kDay; day = day.addDays(1)) {
            core::Call c(QStringLiteral("dstprm"));
            c.in(QStringLiteral("p1"), DataType::Char, 10, iso(day))
                .in(QStringLiteral("p2"), DataType::Char, 3, kB01)
                .in(QStringLiteral("p3"), DataType::Integer, 0);
            QVERIFY(c.run());
            while (c.next()) {
                const operations::WinningNumber row{c.text(QStringLiteral("codlot")), c.text(QStringLiteral("nomlot")),
                                                    c.field(QStringLiteral("codsim")), c.field(QStringLiteral("codrul")),
                                                    c.field(QStringLiteral("codzod")), c.field(QStringLiteral("numpre")),
                                                    c.field(QStringLiteral("status"))};
                if (c.text(QStringLiteral("numpre")).trimmed().isEmpty()) continue;
                const operations::WinningCells cells = operations::winningCells(row);
                const QString what = iso(day) + QLatin1Char(' ') + row.codlot + QStringLiteral(": ") + cells.number + QLatin1Char('|')
                    + cells.sign;
                if (row.codrul.toInt() > 0)
                    QVERIFY2(!cells.number.section(QLatin1Char('-'), 1).trimmed().isEmpty(), qPrintable(what));
                else if (row.codsim.toInt() > 0)
                    QVERIFY2(animals.match(cells.number).hasMatch(), qPrintable(what));
                else if (zodiacal.contains(row.codlot.trimmed()))
                    QVERIFY2(!cells.sign.trimmed().isEmpty() || cells.number.back().isLetter(), qPrintable(what));
                else
                    QVERIFY2(!cells.number.isEmpty() && cells.number.front().isDigit() && cells.number.back().isDigit(),
                             qPrintable(what));
                ++shown;
            }
        }
        QVERIFY(shown > 50 * 15);
        // The plays: animals 01 to 32, symbols of the lottery's table, signs of its family.
        QCOMPARE(scalar(env_->server(),
                        "SELECT COUNT(*) FROM plays p JOIN lotteries l ON l.codlot = p.codlot WHERE p.game = 'TR' AND ("
                        "(l.staani = 1 AND NOT p.numero BETWEEN '01' AND '32') OR (l.staani = 0 AND l.codsim > 0 AND "
                        "NOT EXISTS (SELECT 1 FROM symbols s WHERE s.codsim = l.codsim AND s.numero = p.numero)))")
                     .toInt(),
                 0);
        QCOMPARE(scalar(env_->server(),
                        "SELECT COUNT(*) FROM plays p JOIN lotteries l ON l.codlot = p.codlot WHERE p.game IN ('ZT', 'ZR') "
                        "AND substr(p.numero, -1) > CASE WHEN l.codzod < 2 THEN 'L' ELSE 'C' END")
                     .toInt(),
                 0);
    }

    // The ticket list of a number shows as its total the sum of its plays, for every number
    // the monitor's grid lists.
    void everyNumbersTotalIsItsRows()
    {
        env_->server().setClock(QDateTime(kDay, QTime(23, 59, 59)));
        const QStringList grid = {QStringLiteral("numero"), QStringLiteral("monto")};
        const QStringList rows = {QStringLiteral("monto")};
        int numbers = 0;
        for (const QString& game : {QStringLiteral("TP"), QStringLiteral("TR")}) {
            const MonitorAnswer all = promnv(iso(kDay), QStringLiteral("003"), {}, game, qint64(0), {}, grid);
            QVERIFY(all.ok);
            for (const QString& line : all.rows) {
                const QString number = line.section(QLatin1Char('|'), 0, 0).trimmed();
                const qint64 amount = line.section(QLatin1Char('|'), 1).toLongLong();
                const MonitorAnswer tickets = promnv(iso(kDay), QStringLiteral("003"), {}, game, qint64(0), number, rows);
                qint64 sum = 0;
                for (const QString& r : tickets.rows) sum += r.toLongLong();
                QCOMPARE(sum, amount);
                QCOMPARE(sum % kScale, qint64(0));
                QCOMPARE(tickets.total.toLongLong(), sum / kScale);
                ++numbers;
            }
        }
        QVERIFY(numbers > 900);
    }
};

QTEST_MAIN(TestDemoStory)
#include "tst_demostory.moc"
