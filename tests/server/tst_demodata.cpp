// The demo data fits the windows that show it and its accounts agree: lottery names within
// the 15 characters the reports and the sales monitor give a name; a lottery's numbers named
// alike by the sales monitor and the winning numbers; bank names, account
// texts, concepts and agency names whole in the lists and in the bank report; every bank
// movement stored so that its type says which way it moves its account's balance, and an
// agency's deposits in the reconciliation the same movements as the bank report's; blocked
// numbers each one its lottery can have; and a full lottery parameter set for every agency
// and for the group.
#include "banking/bankfixture.h"
#include "banking/ctabco.h"
#include "banking/movbco.h"
#include "banking/padbco.h"
#include "core/amounts.h"
#include "core/dbcall.h"
#include "core/listwindow.h"
#include "core/look.h"
#include "core/login.h"
#include "core/report.h"
#include "core/signos.h"
#include "operations/monitorlines.h"
#include "operations/movblo.h"
#include "operations/winnerrows.h"
#include "reconciliation/movdlp.h"
#include "reconciliation/movlup.h"
#include "server/operations.h"

#include <QMap>
#include <QSet>
#include <QStyle>

using banking::ctabco;
using banking::movbco;
using banking::padbco;
using namespace banktest;
using testenv::column;

namespace {
// Columns of the bank movements list.
constexpr int kAccountColumn = 0, kConceptColumn = 3, kAgencyColumn = 5;

QString iso(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

// An account's balance at the end of a day, as the bank report gives it.
std::optional<qint64> balance(const QString& bank, const QDate& day)
{
    core::Call c(QStringLiteral("repbco"));
    c.in(QStringLiteral("p1"), db::DataType::Date, iso(day))
        .in(QStringLiteral("p2"), db::DataType::Date, iso(day))
        .in(QStringLiteral("p3"), db::DataType::Char, 3, bank)
        .in(QStringLiteral("p4"), db::DataType::Char, 3, bank)
        .in(QStringLiteral("p5"), db::DataType::Integer, 0)
        .in(QStringLiteral("p6"), db::DataType::Char, 3, kGroup);
    if (!c.run() || !c.next()) return std::nullopt;
    return c.field(QStringLiteral("monto")).toLongLong();
}

struct Movement {
    QString bank, type, number, agency;
    qint64 amount;
};

// The group's movements of a day, as the bank movements list gets them.
QList<Movement> movementsOf(const QDate& day)
{
    core::Call c(QStringLiteral("dspmbc"));
    c.in(QStringLiteral("p1"), db::DataType::Char, 10, iso(day))
        .in(QStringLiteral("p2"), db::DataType::Char, 3, QStringLiteral("   "))
        .in(QStringLiteral("p3"), db::DataType::Char, 3, kGroup);
    QList<Movement> out;
    if (!c.run()) return out;
    while (c.next())
        out << Movement{c.text(QStringLiteral("codbco")), c.text(QStringLiteral("tipmov")),
                        c.text(QStringLiteral("nummov")).trimmed(), c.text(QStringLiteral("codven")).trimmed(),
                        c.field(QStringLiteral("monto")).toLongLong()};
    return out;
}

// The signed amounts of the bank report's movement rows of a day, by the agency each
// movement is tagged with (found from its account, type and number in the day's list).
QMap<QString, qint64> bankReportByAgency(const QDate& day)
{
    QMap<QString, QString> agencyOf;
    for (const Movement& m : movementsOf(day)) agencyOf[m.bank + m.type + m.number] = m.agency;
    core::Call c(QStringLiteral("repbco"));
    c.in(QStringLiteral("p1"), db::DataType::Date, iso(day))
        .in(QStringLiteral("p2"), db::DataType::Date, iso(day))
        .in(QStringLiteral("p3"), db::DataType::Char, 3, QString())
        .in(QStringLiteral("p4"), db::DataType::Char, 3, QString())
        .in(QStringLiteral("p5"), db::DataType::Integer, 1)
        .in(QStringLiteral("p6"), db::DataType::Char, 3, kGroup);
    QMap<QString, qint64> out;
    if (!c.run()) return out;
    QString bank;
    while (c.next()) {
        if (!c.field(QStringLiteral("codbco")).isNull()) bank = c.text(QStringLiteral("codbco"));
        const QString type = c.text(QStringLiteral("tipo"));
        if (c.field(QStringLiteral("nummov")).isNull()) continue;  // an account or its opening balance
        const QString key = bank + type + c.text(QStringLiteral("nummov")).trimmed();
        if (!agencyOf.contains(key)) qWarning("a report movement the list does not have: %s", qPrintable(key));
        out[agencyOf.value(key)] += c.field(QStringLiteral("monto")).toLongLong();
    }
    return out;
}

QString withoutTrailingBlanks(QString text)
{
    while (text.endsWith(u' ')) text.chop(1);
    return text;
}

// The texts of a list column that the list cuts at `twips` of width: each as
// "text: needed > room" in pixels, with the margins the list's style draws around a cell
// (the blanks a fixed-width field ends with take no room).
QStringList cutTexts(const QTreeWidget* list, int column, int twips)
{
    const int margin = list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
    const int room = core::px(twips);
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QString text = withoutTrailingBlanks(list->topLevelItem(i)->text(column));
        const int needed = list->fontMetrics().horizontalAdvance(text) + 2 * margin;
        if (needed > room) out << QStringLiteral("%1: %2 > %3").arg(text).arg(needed).arg(room);
    }
    return out;
}

// The name the sales monitor's number grid gives a two-digit number of a lottery whose
// symbol table is `symbolCode` (its Terminal option, "03 - NAME -> amount"); "" when the
// grid names none.
QString monitorName(int symbolCode, const QString& number)
{
    core::ReportBuffer b;
    operations::numberGridLines(b, 1, QString(), QString(), QString(), {{number, qint64(core::SYSTEM_MOD)}}, symbolCode, 0);
    const QString line = b.body.value(0);
    const QString lead = number + QStringLiteral(" - ");
    if (!line.startsWith(lead)) return QString();
    return line.mid(lead.size()).section(QStringLiteral(" -> "), 0, 0).trimmed();
}

// The name "Números Premiados" gives a lottery's winning number (its row as dstprm gives it,
// the number put in); "" when it names none.
QString winnersName(operations::WinningNumber row, const QString& number)
{
    row.numpre = number;
    const QString shown = operations::winningCells(row).number;
    return shown.contains(u'-') ? shown.section(u'-', 1).trimmed() : QString();
}

// What a blocked number is checked against: its lottery's kind as the blocks take it
// (stasim 2 + stamor 3 + stadbl 4: 2 a symbol lottery, 4 a doblete, any other digits), its
// signs, its symbol table and whether its symbols are animals (server/lotteries.cpp).
struct LotteryKind {
    bool every = false;  // "***": every lottery of the group, with the twelve signs
    int kind = 0, stazod = 0, codzod = 0, codsim = 0, staani = 0;
};

// Why a blocked number cannot be one of its lottery's numbers; empty when it can be.
QString blockFault(const QString& number, const LotteryKind& k, const QSet<QString>& symbols)
{
    const auto digitsOrStars = [](const QString& s) {
        for (QChar ch : s)
            if (!(ch >= u'0' && ch <= u'9') && ch != u'*') return false;
        return !s.isEmpty();
    };
    if (k.kind == 4) return number.size() == 4 && digitsOrStars(number) ? QString() : QStringLiteral("not a doblete");
    if (k.kind == 2) {
        if (number.size() != 2 || !digitsOrStars(number) || number.contains(u'*')) return QStringLiteral("not a symbol");
        if (k.staani && (number.toInt() < 1 || number.toInt() > 32)) return QStringLiteral("not an animal (01 to 32)");
        if (k.codsim > 0 && !symbols.contains(number)) return QStringLiteral("not in its symbol table");
        return QString();
    }
    if ((number.size() == 2 || number.size() == 3) && digitsOrStars(number)) return QString();
    if (number.size() < 3 || number.size() > 4 || !digitsOrStars(number.chopped(1))) return QStringLiteral("not a number");
    if (!k.every && k.stazod != 1) return QStringLiteral("a sign on a lottery without signs");
    const QChar sign = number.back();
    const QChar last = k.every || k.codzod < 2 ? u'L' : u'C';  // the twelve signs, or the three cacho signs
    return sign == u'x' || (sign >= u'A' && sign <= last) ? QString() : QStringLiteral("not one of its signs");
}

// The rows of a lottery parameter list as the windows read them: the lottery and its
// fourteen values.
QMap<QString, QVariantList> parameterRows(const QString& procedure, const QString& code)
{
    static const QStringList fields = {"comtpl", "comter", "comzod", "comtrz", "cuptpl", "cupter", "cupzod",
                                       "cuptrz", "pretpl", "pretpx", "preter", "preapx", "prezod", "pretrz"};
    core::Call c(procedure);
    c.in(QStringLiteral("p1"), db::DataType::Char, 3, code);
    QMap<QString, QVariantList> out;
    if (!c.run()) return out;
    while (c.next()) {
        QVariantList values;
        for (const QString& f : fields) values << c.field(f);
        out[c.text(QStringLiteral("codlot"))] = values;
    }
    return out;
}
} // namespace

class TestDemoData : public QObject {
    Q_OBJECT
    Fixture fx_;

    // A case for each demo group.
    static void byGroup()
    {
        QTest::addColumn<QString>("group");
        QTest::newRow("demo group") << kGroup;
        QTest::newRow("second group") << QStringLiteral("B02");
    }

private slots:
    void init()
    {
        fx_.start();
        core::workDate = QDate::currentDate();
    }
    void cleanup()
    {
        fx_.stop();
        server::sales::setDemoDays(true);
    }

    void lotteryNamesFitFifteenCharacters()
    {
        const QStringList names = column(fx_.server(), QStringLiteral("SELECT nomlot FROM lotteries ORDER BY codlot"));
        QVERIFY(names.size() > 1);
        QSet<QString> cut;
        for (const QString& name : names) {
            QVERIFY2(name.size() <= 15, qPrintable(name));
            cut.insert(name.left(15));
        }
        QCOMPARE(cut.size(), names.size());

        // The monitor's all-lotteries table keeps every row under its heading.
        std::vector<operations::MonitorLotteryRow> rows;
        for (const QString& name : names)
            rows.push_back({QStringLiteral("001"), name, {qint64(core::SYSTEM_MOD), 0, 0, 0, 0, 0}});
        core::ReportBuffer b;
        operations::lotteryTableLines(b, rows);
        QCOMPARE(b.body.size(), names.size());
        const int width = int(b.header.last().size());  // its rule
        for (const QString& line : b.body)
            QVERIFY2(line.size() == width, qPrintable(line));
    }

    // Every number of every demo lottery carries one name: the sales monitor's (from the
    // lottery's symbol table, `codsim`) is the one "Números Premiados" gives it (from the
    // table of `codrul`, else the animal table of an animal lottery). A database written
    // while the animal lotteries named their numbers from the symbol lottery's table is
    // brought up to it when the stand-in opens it.
    void numbersCarryOneNameInEveryWindow_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<bool>("older");
        QTest::newRow("demo group") << kGroup << false;
        QTest::newRow("second group") << QStringLiteral("B02") << false;
        QTest::newRow("demo group, older database") << kGroup << true;
        QTest::newRow("second group, older database") << QStringLiteral("B02") << true;
    }
    void numbersCarryOneNameInEveryWindow()
    {
        QFETCH(QString, group);
        QFETCH(bool, older);
        if (older) {
            exec(fx_.server(), QStringLiteral("DELETE FROM symbols WHERE codsim <> 1"));
            exec(fx_.server(), QStringLiteral("UPDATE lotteries SET codsim = 1 WHERE staani = 1"));
            exec(fx_.server(), QStringLiteral("UPDATE schema_modules SET version = 1 WHERE module = 'login'"));
            fx_.env->restartServer();
            fx_.env->connect();
        }
        fx_.env->bindSession(group);
        core::cargar_signos();
        QVERIFY(core::loadSymbols());
        QMap<QString, int> monitorTable;  // by lottery, as the monitor's lottery list gives it
        core::Call lotteries(QStringLiteral("dsxlot"));
        lotteries.in(QStringLiteral("p1"), db::DataType::Char, 3, group);
        QVERIFY(lotteries.run());
        while (lotteries.next())
            monitorTable[lotteries.text(QStringLiteral("codlot")).trimmed()] = lotteries.field(QStringLiteral("codsim")).toInt();
        core::Call winners(QStringLiteral("dstprm"));
        winners.in(QStringLiteral("p1"), db::DataType::Char, 10, iso(core::workDate))
            .in(QStringLiteral("p2"), db::DataType::Char, 3, group)
            .in(QStringLiteral("p3"), db::DataType::Integer, 0);
        QVERIFY(winners.run());
        QStringList faults;
        QSet<QString> namedLotteries;
        while (winners.next()) {
            const QString code = winners.text(QStringLiteral("codlot")).trimmed();
            QVERIFY2(monitorTable.contains(code), qPrintable(code));
            const operations::WinningNumber row{code, winners.text(QStringLiteral("nomlot")),
                                                winners.field(QStringLiteral("codsim")), winners.field(QStringLiteral("codrul")),
                                                winners.field(QStringLiteral("codzod")), QVariant(), QVariant(2)};
            for (int n = 0; n <= 99; ++n) {
                const QString number = QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0'));
                const QString monitor = monitorName(monitorTable.value(code), number);
                const QString prize = winnersName(row, number);
                if (monitor.isEmpty() && prize.isEmpty()) continue;
                namedLotteries << code;
                if (monitor != prize)
                    faults << QStringLiteral("%1 %2: monitor \"%3\", winning numbers \"%4\"").arg(code, number, monitor, prize);
            }
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));
        // The symbol lottery and an animal lottery of the group among them.
        QVERIFY2(namedLotteries.contains(QStringLiteral("040")) && namedLotteries.contains(QStringLiteral("050")),
                 qPrintable(QStringList(namedLotteries.begin(), namedLotteries.end()).join(u' ')));
        // The symbol lottery keeps its table.
        QCOMPARE(core::storedSymbolName(1, QStringLiteral("03")), QStringLiteral("TORO"));
    }

    // Bank names and agency names whole in the bank movements list: its "Cuenta" shows the
    // code and 20 characters of the bank's name, its "Agencia" the code and 20 of the agency's.
    void namesShowWholeInTheMovementsList_data() { byGroup(); }
    void namesShowWholeInTheMovementsList()
    {
        QFETCH(QString, group);
        // One movement in each of the group's accounts and one for each of its agencies, so
        // that the list shows every account and every agency.
        const QString insert = QStringLiteral(
            "INSERT INTO bank_movements (grp, codbco, fecha, tipmov, nummov, concep, monto, codven) "
            "SELECT ?, %1, ?, 'NC', %2, 'PRUEBA', ?, %3 FROM %4 WHERE grp = ?");
        const QString account = QStringLiteral("(SELECT MIN(codbco) FROM bank_accounts WHERE grp = a.grp)");
        exec(fx_.server(), insert.arg(QStringLiteral("codbco"), QStringLiteral("'B-' || codbco"), QStringLiteral("'001'"),
                                      QStringLiteral("bank_accounts")),
             {group, iso(core::workDate), qint64(core::SYSTEM_MOD), group});
        exec(fx_.server(), insert.arg(account, QStringLiteral("'A-' || codven"), QStringLiteral("codven"),
                                      QStringLiteral("agencies a")) + QStringLiteral(" AND codven <> grp"),
             {group, iso(core::workDate), qint64(core::SYSTEM_MOD), group});
        const QStringList accounts = column(
            fx_.server(), QStringLiteral("SELECT codbco || ' - ' || nombco FROM bank_accounts WHERE grp = ? ORDER BY codbco"),
            {group});
        const QStringList agencies = column(
            fx_.server(), QStringLiteral("SELECT codven || ' - ' || nomven FROM agencies WHERE grp = ? AND codven <> grp"),
            {group});
        QVERIFY(!accounts.isEmpty() && !agencies.isEmpty());
        movbco* w = fx_.open<movbco>(QStringLiteral("mov_bco"), group);
        QVERIFY(w);
        // Not cut short: each whole, save the blanks its fixed width ends with.
        QStringList shown;
        for (int c : {kAccountColumn, kAgencyColumn})
            for (const QString& text : columnTexts(w->lista, c)) shown << withoutTrailingBlanks(text);
        for (const QString& name : accounts + agencies) QVERIFY2(shown.contains(name), qPrintable(name));
        QStringList cut = cutTexts(w->lista, kAccountColumn, 2500);
        cut += cutTexts(w->lista, kAgencyColumn, 2000);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
        grabTo(w, QStringLiteral("movbco_names_") + group);
    }

    // Bank names whole in an agency's deposits (from "Cuadre de Cuentas"): its "Cuenta" shows
    // the code and 20 characters of the bank's name in 2500 twips.
    void bankNamesShowWholeInTheAgencyDeposits_data() { byGroup(); }
    void bankNamesShowWholeInTheAgencyDeposits()
    {
        QFETCH(QString, group);
        server::sales::setDemoDays(false);
        const QString agency = testenv::agencyCodes(fx_.server(), group).value(0);
        QVERIFY(!agency.isEmpty());
        // One deposit of the agency in each of the group's accounts.
        exec(fx_.server(),
             QStringLiteral("INSERT INTO bank_movements (grp, codbco, fecha, tipmov, nummov, concep, monto, codven) "
                            "SELECT grp, codbco, ?, 'DP', 'D-' || codbco, 'PRUEBA', ?, ? FROM bank_accounts WHERE grp = ?"),
             {iso(core::workDate), qint64(core::SYSTEM_MOD), agency, group});
        const QStringList accounts = column(
            fx_.server(),
            QStringLiteral("SELECT codbco || ' - ' || substr(nombco, 1, 20) FROM bank_accounts WHERE grp = ? ORDER BY codbco"),
            {group});
        QVERIFY(!accounts.isEmpty());
        auto* list = fx_.open<reconciliation::movlup>(QStringLiteral("mov_lup"), group);
        QVERIFY(list);
        QTreeWidgetItem* row = nullptr;
        for (int i = 0; i < list->rowCount() && !row; ++i)
            if (core::rawValue(list->lista->topLevelItem(i), reconciliation::movlup::cAgencia).toString() == agency)
                row = list->lista->topLevelItem(i);
        QVERIFY2(row, qPrintable(agency));
        list->lista->setCurrentItem(row);
        QStringList shown, cut;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* deposits = qobject_cast<reconciliation::movdlp*>(d);
            if (!deposits) return d->reject();
            for (const QString& text : columnTexts(deposits->lista, reconciliation::movdlp::cCuenta))
                shown << withoutTrailingBlanks(text);
            cut = cutTexts(deposits->lista, reconciliation::movdlp::cCuenta, 2500);
            grabTo(deposits, QStringLiteral("movdlp_names_") + group);
            d->reject();
        });
        list->b_depot_Click();
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        for (const QString& name : accounts) QVERIFY2(shown.contains(name), qPrintable(name));
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    }

    // The demo's own movements of its two days: concepts whole in the list's "Concepto" at
    // its narrowest (2160 twips, above 20 rows) and in the bank report's 29 columns.
    void conceptsFitTheMovementsList_data()
    {
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("daysBack");
        QTest::newRow("demo group, work date") << kGroup << 0;
        QTest::newRow("demo group, the day before") << kGroup << 1;
        QTest::newRow("second group, work date") << QStringLiteral("B02") << 0;
    }
    void conceptsFitTheMovementsList()
    {
        QFETCH(QString, group);
        QFETCH(int, daysBack);
        core::workDate = QDate::currentDate().addDays(-daysBack);
        movbco* w = fx_.open<movbco>(QStringLiteral("mov_bco"), group);
        QVERIFY(w);
        QVERIFY(w->lista->topLevelItemCount() > 0);
        const QStringList cut = cutTexts(w->lista, kConceptColumn, 2160);
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
        for (const QString& text : columnTexts(w->lista, kConceptColumn)) QVERIFY2(text.size() <= 29, qPrintable(text));
        grabTo(w, QStringLiteral("movbco_concepts_%1_%2").arg(group).arg(daysBack));
    }

    // Account names and account texts whole where they are shown narrowest: the accounts
    // list ("Nombre" 3570 twips above 10 rows, "Cuenta" 2500), the deposit-taking accounts
    // ("Cuenta Bancaria" 3870 above 15 rows) and the bank report (28 columns each).
    void accountTextsFitTheirPlaces_data() { byGroup(); }
    void accountTextsFitTheirPlaces()
    {
        QFETCH(QString, group);
        ctabco* w = fx_.open<ctabco>(QStringLiteral("act_bco"), group);
        QVERIFY(w);
        QVERIFY(w->rowCount() > 0);
        QStringList cut = cutTexts(w->lista, 1, 3570) + cutTexts(w->lista, 2, 2500);
        for (int i = 0; i < w->lista->topLevelItemCount(); ++i)
            for (int c : {1, 2}) {
                const QString text = w->lista->topLevelItem(i)->text(c);
                if (text.size() > 28) cut << QStringLiteral("%1: more than the report's 28 columns").arg(text);
            }
        grabTo(w, QStringLiteral("ctabco_") + group);
        QStringList checks;
        ui::test::queueDialogAction([&](QDialog* d) {
            auto* p = qobject_cast<padbco*>(d);
            if (!p) return;
            checks = columnTexts(p->lista, 1);
            cut += cutTexts(p->lista, 1, 3870);
            grabTo(p, QStringLiteral("padbco_") + group);
            p->reject();
        });
        w->b_depot_Click();
        QCOMPARE(ui::test::unansweredDialogs(), 0);
        QCOMPARE(checks.size(), w->rowCount());
        QCOMPARE(QSet<QString>(checks.begin(), checks.end()).size(), checks.size());
        QVERIFY2(cut.isEmpty(), qPrintable(cut.join(u'\n')));
    }

    // Each movement of the demo's two days moves its account's balance by its amount:
    // deposits and credit notes up, cheques and debit notes down.
    void movementsMoveTheBalanceTheirTypeSays()
    {
        fx_.env->bindSession(kGroup);
        const QList<Movement> moves = movementsOf(core::workDate) + movementsOf(core::workDate.addDays(-1));
        QVERIFY(!moves.isEmpty());
        QStringList seen;
        for (const Movement& m : moves) {
            const std::optional<qint64> before = balance(m.bank, core::workDate);
            exec(fx_.server(),
                 QStringLiteral("DELETE FROM bank_movements "
                                "WHERE grp = ? AND codbco = ? AND tipmov = ? AND nummov = ?"),
                 {kGroup, m.bank, m.type, m.number});
            const std::optional<qint64> after = balance(m.bank, core::workDate);
            QVERIFY(before && after);
            const bool lowers = m.type == QLatin1String("CH") || m.type == QLatin1String("ND");
            const qint64 moved = *before - *after;
            QVERIFY2(moved == (lowers ? -qAbs(m.amount) : qAbs(m.amount)),
                     qPrintable(QStringLiteral("%1 %2 %3 moved %4")
                                    .arg(m.bank, m.type, m.number, core::formato_monto(moved))));
            seen << m.type;
        }
        for (const char* type : {"DP", "CH", "NC", "ND"}) QVERIFY(seen.contains(QLatin1String(type)));
    }

    // "Cuadre de Cuentas" on the demo's work date shows as an agency's deposits what the bank
    // report moves for it: cheques and debit notes take away. Agency 011 deposited 290.00
    // and had a duplicated deposit of 120.00 reversed.
    void agencyDepositsAreTheBankReports()
    {
        // The deposits are the bank's: the sales days add nothing to them.
        server::sales::setDemoDays(false);
        auto* list = fx_.open<reconciliation::movlup>(QStringLiteral("mov_lup"));
        QVERIFY(list);
        QCOMPARE(list->shownDate(), core::workDate);
        grabTo(list, QStringLiteral("movlup_demo_deposits"));
        const QMap<QString, qint64> report = bankReportByAgency(core::workDate);
        QVERIFY(report.size() > 3);
        QMap<QString, QString> shown;
        for (int i = 0; i < list->rowCount(); ++i) {
            const QTreeWidgetItem* item = list->lista->topLevelItem(i);
            const QString code = core::rawValue(item, reconciliation::movlup::cAgencia).toString();
            shown[code] = item->text(reconciliation::movlup::cDepositos);
            if (code == QLatin1String("011") || code == QLatin1String("020"))
                qInfo("Cuadre de Cuentas %s, agency %s: Depositos %s", qPrintable(iso(core::workDate)), qPrintable(code),
                      qPrintable(item->text(reconciliation::movlup::cDepositos)));
        }
        QCOMPARE(shown.value(QStringLiteral("011")), QStringLiteral("170.00"));
        for (auto it = report.cbegin(); it != report.cend(); ++it) {
            QVERIFY2(shown.contains(it.key()), qPrintable(it.key()));
            QCOMPARE(shown[it.key()], core::formato_monto(it.value()));
        }
        for (auto it = shown.cbegin(); it != shown.cend(); ++it)
            if (!report.contains(it.key())) QCOMPARE(it.value(), QStringLiteral("0"));
    }

    // Every demo blocked number is one its lottery can have: a doblete's four digits, a
    // symbol of its table (an animal 01 to 32), digits with a sign of its own set.
    void blockedNumbersFitTheirLottery()
    {
        QMap<int, QSet<QString>> tables;
        fx_.server().run([&](server::Call& c) {
            QSqlQuery q = c.exec(QStringLiteral("SELECT codsim, numero FROM symbols"));
            while (q.next()) tables[q.value(0).toInt()].insert(q.value(1).toString());
        });
        QStringList faults;
        int blocks = 0;
        fx_.server().run([&](server::Call& c) {
            QSqlQuery q = c.exec(QStringLiteral(
                "SELECT b.grp, b.codlot, b.numero, l.stasim * 2 + l.stamor * 3 + l.stadbl * 4, l.stazod, l.codzod, "
                "l.codsim, l.staani, (SELECT COUNT(*) FROM group_lotteries g WHERE g.grp = b.grp AND g.codlot = b.codlot) "
                "FROM blocks b LEFT JOIN lotteries l ON l.codlot = b.codlot ORDER BY b.grp, b.codlot, b.numero"));
            while (q.next()) {
                ++blocks;
                const QString lottery = q.value(1).toString();
                LotteryKind k;
                k.every = lottery == QLatin1String("***");
                k.kind = q.value(3).toInt();
                k.stazod = q.value(4).toInt();
                k.codzod = q.value(5).toInt();
                k.codsim = q.value(6).toInt();
                k.staani = q.value(7).toInt();
                QString fault = blockFault(q.value(2).toString(), k, tables.value(k.codsim));
                if (!k.every && q.value(8).toInt() == 0) fault = QStringLiteral("a lottery the group does not sell");
                if (!fault.isEmpty())
                    faults << QStringLiteral("%1 %2 %3: %4").arg(q.value(0).toString(), lottery, q.value(2).toString(), fault);
            }
        });
        QVERIFY(blocks > 20);
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(u'\n')));

        // "Bloqueos" names each symbol ("05-ALACRAN"), never a bare "05-".
        auto* w = fx_.open<operations::movblo>(QStringLiteral("mov_blo"));
        QVERIFY(w);
        QVERIFY(core::loadSymbols());
        w->x_datos();
        grabTo(w, QStringLiteral("movblo_demo"));
        int named = 0;
        for (int i = 0; i < w->lista->topLevelItemCount(); ++i) {
            const QString number = w->lista->topLevelItem(i)->text(1).trimmed();
            if (!number.contains(u'-')) continue;
            ++named;
            QVERIFY2(!number.endsWith(u'-'), qPrintable(number));
        }
        QVERIFY(named > 0);
    }

    // The group and each of its agencies have the whole lottery parameter set (four
    // commissions, four quotas, six prizes) for every lottery the group sells.
    void everyParameterSetIsFull_data() { byGroup(); }
    void everyParameterSetIsFull()
    {
        QFETCH(QString, group);
        fx_.env->bindSession(group);
        const QStringList lotteries = column(
            fx_.server(), QStringLiteral("SELECT codlot FROM group_lotteries WHERE grp = ? ORDER BY codlot"), {group});
        const QStringList owners = QStringList{group} + testenv::agencyCodes(fx_.server(), group);
        QVERIFY(owners.size() > 1 && !lotteries.isEmpty());
        QStringList gaps;
        for (const QString& owner : owners) {
            const auto rows = parameterRows(owner == group ? QStringLiteral("dspppl") : QStringLiteral("dsppve"), owner);
            QCOMPARE(QStringList(rows.keys()), lotteries);
            for (auto it = rows.cbegin(); it != rows.cend(); ++it)
                for (int i = 0; i < it.value().size(); ++i)
                    if (it.value()[i].isNull()) gaps << QStringLiteral("%1, lottery %2, value %3").arg(owner, it.key()).arg(i + 1);
        }
        QVERIFY2(gaps.isEmpty(), qPrintable(gaps.join(u'\n')));
    }
};

QTEST_MAIN(TestDemoData)
#include "tst_demodata.moc"
