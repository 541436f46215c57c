// The daily reconciliation of a group's agencies on the server: the agencies' movements of
// the day (differences, loans, instalments), the figures of an agency for a date, its
// account of the day lottery by lottery, and the switch between active and suspended.
// Every procedure acts only on the session's group, whatever group code the client sends.
//
// Rules of this server:
// - An agency's figures for a date: `cuenta` is the sum of its day account's totals,
//   `movimiento` the sum of its movements of the day, `deposito` the sum of the bank
//   movements tagged with it on that day, each with the sign its type gives it (deposits
//   and credit notes add, cheques and debit notes take away, as in the account's balance),
//   `deuda` the balance of every earlier day (accounts plus movements minus deposits) and
//   `total = deuda + cuenta + movimiento - deposito`. A day whose only movements have no
//   amount has a Null `movimiento` (and so a Null total); earlier days count it as 0.
// - What the server works out is whole cents: a commission is rounded to the cent where it
//   is worked out (per agency, day, lottery and game), so the figures add up as shown.
// - The reconciliation lists every agency of the group but the group's own record, by code.
//   Its status is 1 active, 2 suspended, 3 for any other stored state.
// - `actsta` switches 1 and 2 and answers the new status; any other state, or an agency
//   not of the session's group, answers 3 and changes nothing.
// - `actmlp` answers 1 and changes nothing for an agency not of the group, an empty or
//   invalid date, a type outside 1 to 3, a Null or zero amount, an amount of 2^53 stored
//   units or more, an unknown operation, or an update or delete of a movement that is not
//   of that group, agency and date. A loan is stored as sent.
#include "server/reconciliation.h"

#include "server/money.h"
#include "server/operations.h"
#include "server/salesclock.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <cmath>

namespace server {

namespace {

using db::DataType;

constexpr int kDone = 0;
constexpr int kIncomplete = 1;
constexpr int kCannotActivate = 3;

// A date parameter "yyyy-mm-dd"; invalid for anything else.
QDate dateArg(Call& c, int i) { return QDate::fromString(c.key(i).trimmed(), QStringLiteral("yyyy-MM-dd")); }

QString iso(const QDate& d) { return d.toString(QStringLiteral("yyyy-MM-dd")); }

bool isAgency(Call& c, const QString& group, const QString& code)
{
    if (code.isEmpty() || code == group) return false;
    QSqlQuery q = c.exec(QStringLiteral("SELECT 1 FROM agencies WHERE grp = ? AND codven = ?"), {group, code});
    return q.next();
}

} // namespace

// ---------------------------------------------------------------- figures

QString reconciliationStatusSql(const QString& column)
{
    return QStringLiteral("(CASE %1 WHEN 1 THEN 1 WHEN 2 THEN 2 ELSE 3 END)").arg(column);
}

namespace {

// An agency record's commission on an amount played at a game, rounded to the cent: the
// game's own rate, the triple's for the games without one.
QString commissionSql(const QString& agency, const QString& played, const QString& game)
{
    return money::percentOfSql(played, QStringLiteral("(CASE %2 WHEN 'TR' THEN %1.comter WHEN 'ZT' THEN %1.comzod "
                                                      "WHEN 'ZR' THEN %1.comtrz ELSE %1.comtpl END)")
                                           .arg(agency, game));
}

} // namespace

// The day accounts' lines. `everyDay`: the days reach back to the first, so the prizes are
// looked for in every ticket up to the date, read in the table's order: cheaper than each
// ticket through the day index, which holds no prize. A ticket's stored prize is tested
// first, as most tickets have none.
QString dayAccountLinesSql(const QString& where, bool everyDay)
{
    // A ticket's prize goes to the lottery and game of its first play; a cancelled ticket
    // counts nothing. The commission is rounded per lottery and game.
    // Only what has happened by the server clock counts (server/salesclock.h).
    return QStringLiteral(
        "SELECT l.codven, a.nomven, l.fecha, l.codlot, l.game, l.played, %3 AS commission, l.prize "
        "FROM (SELECT codven, fecha, codlot, game, SUM(played) AS played, SUM(prize) AS prize FROM ("
        "  SELECT codven, fecha, codlot, game, monto AS played, 0 AS prize FROM (%1) "
        "  UNION ALL "
        "  SELECT t.codven, t.fecha, p.codlot, p.game, 0, %5 FROM tickets t %6 "
        "  JOIN plays p ON p.id = (SELECT MIN(id) FROM plays WHERE ticket = t.id) "
        "  WHERE t.grp = :g AND t.premio <> 0 AND t.anulado = 0 AND %2 AND %5 <> 0 AND %4) "
        " GROUP BY codven, fecha, codlot, game) l "
        "JOIN agencies a ON a.grp = :g AND a.codven = l.codven")
        .arg(sales::soldPlaysSql(where), QString(where).replace(QStringLiteral("@"), QStringLiteral("t.")),
             commissionSql(QStringLiteral("a"), QStringLiteral("l.played"), QStringLiteral("l.game")),
             sales::soldSql(QStringLiteral("t")), sales::prizeSql(QStringLiteral("t")),
             everyDay ? QStringLiteral("NOT INDEXED") : QString());
}

std::vector<DayAccountLine> dayAccount(Call& c, const QString& group, const DayAccountFilter& filter, const QDate& from,
                                       const QDate& to)
{
    std::vector<DayAccountLine> out;
    if (!from.isValid() || !to.isValid()) return out;
    QString where = QStringLiteral("@fecha >= :f AND @fecha <= :t");
    if (!filter.firstAgency.isEmpty()) where += QStringLiteral(" AND @codven >= :a1");
    if (!filter.lastAgency.isEmpty()) where += QStringLiteral(" AND @codven <= :a2");
    // The lottery as the account names it, matched as a bound text: "%" and "_" are plain.
    QStringList lines;
    if (!filter.lotteryPrefix.isEmpty())
        lines << QStringLiteral("substr(COALESCE(l.nomlot, d.codlot), 1, length(:lot)) = :lot");
    if (!filter.game.isEmpty()) lines << QStringLiteral("d.game = :game");
    const QString sql = QStringLiteral(
        "SELECT d.codven, d.nomven, d.fecha, d.codlot, COALESCE(l.nomlot, d.codlot), d.game, d.played, d.commission, d.prize, "
        "COALESCE(%3, 0) FROM (%1) d "
        "LEFT JOIN lotteries l ON l.codlot = d.codlot "
        "LEFT JOIN agencies g ON g.grp = :g AND g.codven = :g "
        "%2 "
        "ORDER BY d.codven, d.fecha, d.codlot, CASE d.game WHEN 'TP' THEN 1 WHEN 'TR' THEN 2 WHEN 'ZT' THEN 3 "
        "WHEN 'ZR' THEN 4 WHEN 'DB' THEN 5 WHEN 'MR' THEN 6 ELSE 7 END, d.game")
                            .arg(dayAccountLinesSql(where, false),
                                 lines.isEmpty() ? QString() : QStringLiteral("WHERE ") + lines.join(QStringLiteral(" AND ")),
                                 commissionSql(QStringLiteral("g"), QStringLiteral("d.played"), QStringLiteral("d.game")));
    QVariantMap binds = {{QStringLiteral(":g"), group}, {QStringLiteral(":f"), iso(from)}, {QStringLiteral(":t"), iso(to)}};
    if (!filter.firstAgency.isEmpty()) binds.insert(QStringLiteral(":a1"), filter.firstAgency);
    if (!filter.lastAgency.isEmpty()) binds.insert(QStringLiteral(":a2"), filter.lastAgency);
    if (!filter.lotteryPrefix.isEmpty()) binds.insert(QStringLiteral(":lot"), filter.lotteryPrefix);
    if (!filter.game.isEmpty()) binds.insert(QStringLiteral(":game"), filter.game);
    QSqlQuery q = c.execNamed(sql, binds);
    while (q.next()) {
        DayAccountLine l;
        l.codven = q.value(0).toString();
        l.nomven = q.value(1).toString();
        l.fecha = QDate::fromString(q.value(2).toString(), Qt::ISODate);
        l.codlot = q.value(3).toString();
        l.nomlot = q.value(4).toString();
        l.game = q.value(5).toString();
        l.played = q.value(6).toLongLong();
        l.commission = q.value(7).toLongLong();
        l.prizes = q.value(8).toLongLong();
        l.total = l.played - l.commission - l.prizes;
        l.groupCommission = q.value(9).toLongLong();
        out.push_back(std::move(l));
    }
    return out;
}

std::vector<DayAccountLine> dayAccount(Call& c, const QString& group, const QString& agency, const QDate& from,
                                       const QDate& to)
{
    return dayAccount(c, group, DayAccountFilter{agency, agency, {}, {}}, from, to);
}

namespace {

// The sources of the figures, as SQL giving (codven, fecha, amount) rows of the group `:g` up
// to the date `:d`, of the agency `:a` alone when `oneAgency`: the day accounts' totals, the
// account movements, and the bank movements tagged with an agency, each signed by its type.
struct FigureSources {
    QString accounts, movements, deposits;
};
FigureSources figureSources(bool oneAgency)
{
    const QString ofAgency = oneAgency ? QStringLiteral(" AND @codven = :a") : QString();
    const QString untilDate = QStringLiteral("@fecha <= :d") + ofAgency;
    return {QStringLiteral("SELECT codven, fecha, played - commission - prize AS amount FROM (%1)")
                .arg(dayAccountLinesSql(untilDate, true)),
            QStringLiteral("SELECT codven, fecha, monto AS amount FROM account_movements WHERE grp = :g AND %1")
                .arg(QString(untilDate).remove(QLatin1Char('@'))),
            QStringLiteral("SELECT codven, fecha, %1 AS amount FROM bank_movements WHERE grp = :g AND codven <> '' AND %2")
                .arg(money::signedBankAmountSql(), QString(untilDate).remove(QLatin1Char('@')))};
}

} // namespace

std::vector<ReconciliationFigures> reconciliationFigures(Call& c, const QString& group, const QDate& date,
                                                         const QString& agency)
{
    std::vector<ReconciliationFigures> out;
    if (!date.isValid()) return out;
    // Each source is summed once per agency: before the date (the debt) and on it (a day
    // whose rows all lack an amount sums to Null; a day without rows is 0).
    auto sums = [](const QString& source) {
        return QStringLiteral("SELECT codven, COALESCE(SUM(CASE WHEN fecha < :d THEN amount END), 0) AS before, "
                              "COUNT(CASE WHEN fecha = :d THEN 1 END) AS n, SUM(CASE WHEN fecha = :d THEN amount END) AS day "
                              "FROM (%1) GROUP BY codven")
            .arg(source);
    };
    const FigureSources sources = figureSources(!agency.isNull());
    const QString sql = QStringLiteral(
        "WITH acc AS MATERIALIZED (%2), mov AS MATERIALIZED (%3), dep AS MATERIALIZED (%4), "
        "f AS (SELECT ag.codven, ag.nomven, ag.staven, "
        "  COALESCE(acc.before, 0) + COALESCE(mov.before, 0) - COALESCE(dep.before, 0) AS deuda, "
        "  CASE WHEN COALESCE(acc.n, 0) = 0 THEN 0 ELSE acc.day END AS cuenta, "
        "  CASE WHEN COALESCE(mov.n, 0) = 0 THEN 0 ELSE mov.day END AS movimiento, "
        "  CASE WHEN COALESCE(dep.n, 0) = 0 THEN 0 ELSE dep.day END AS deposito "
        "  FROM agencies ag LEFT JOIN acc ON acc.codven = ag.codven LEFT JOIN mov ON mov.codven = ag.codven "
        "  LEFT JOIN dep ON dep.codven = ag.codven WHERE ag.grp = :g AND ag.codven <> ag.grp %1) "
        "SELECT codven, nomven, deuda, cuenta, movimiento, deposito, deuda + cuenta + movimiento - deposito, %5 "
        "FROM f ORDER BY codven")
                            .arg(agency.isNull() ? QString() : QStringLiteral("AND ag.codven = :a"),
                                 sums(sources.accounts), sums(sources.movements), sums(sources.deposits),
                                 reconciliationStatusSql(QStringLiteral("staven")));
    QVariantMap binds = {{QStringLiteral(":g"), group}, {QStringLiteral(":d"), iso(date)}};
    if (!agency.isNull()) binds.insert(QStringLiteral(":a"), agency);
    QSqlQuery q = c.execNamed(sql, binds);
    while (q.next()) {
        ReconciliationFigures f;
        f.codven = q.value(0).toString();
        f.nomven = q.value(1).toString();
        f.deuda = q.value(2);
        f.cuenta = q.value(3);
        f.movimiento = q.value(4);
        f.deposito = q.value(5);
        f.total = q.value(6);
        f.status = q.value(7).toInt();
        out.push_back(std::move(f));
    }
    return out;
}

namespace {

const std::vector<Column>& figureColumns()
{
    static const std::vector<Column> cols = {chr(QStringLiteral("codven"), 3), chr(QStringLiteral("nomven"), 30),
                                             big(QStringLiteral("deuda")),     big(QStringLiteral("cuenta")),
                                             big(QStringLiteral("movimiento")), big(QStringLiteral("deposito")),
                                             big(QStringLiteral("total")),     num(QStringLiteral("status"))};
    return cols;
}

void dspluv(Call& c)
{
    const QString group = c.requireGroup();
    const QDate date = dateArg(c, 0);
    // A day's figures carry the balance of the days before it.
    sales::ensureDemoDays(c, group, QDate(), date);
    const QString agency = c.isNull(1) ? QString() : c.key(1).trimmed();
    c.result(figureColumns());
    if (!c.isNull(1) && agency.isEmpty()) return;
    for (const auto& f : reconciliationFigures(c, group, date, agency))
        c.addRow({f.codven, f.nomven, f.deuda, f.cuenta, f.movimiento, f.deposito, f.total, f.status});
}

// The account of one agency and day, per lottery and game.
void dspclv(Call& c)
{
    const QString group = c.requireGroup();
    const QDate date = dateArg(c, 0);
    sales::ensureDemoDays(c, group, date, date);
    const QString agency = c.key(1).trimmed();
    c.result({dat(QStringLiteral("xfecmov")), chr(QStringLiteral("xloteria"), 30), big(QStringLiteral("xmonto")),
              big(QStringLiteral("xcomision")), big(QStringLiteral("xpremio")), big(QStringLiteral("xtotal"))});
    if (!date.isValid() || !isAgency(c, group, agency)) return;
    for (const DayAccountLine& l : dayAccount(c, group, agency, date, date)) {
        // The lottery's name, then its game under the header's "TP" (column 24).
        const QString lottery = l.nomlot.left(22).leftJustified(23) + l.game;
        c.addRow({l.fecha, lottery, l.played, l.commission, l.prizes, l.total});
    }
}

void actsta(Call& c)
{
    const QString group = c.requireGroup();
    const QString code = c.key(0).trimmed();
    if (!isAgency(c, group, code)) {
        c.setReturn(kCannotActivate);
        return;
    }
    QSqlQuery q = c.exec(QStringLiteral("SELECT staven FROM agencies WHERE grp = ? AND codven = ?"), {group, code});
    const int status = q.next() ? q.value(0).toInt() : 0;
    if (status != 1 && status != 2) {
        c.setReturn(kCannotActivate);
        return;
    }
    const int next = status == 1 ? 2 : 1;
    c.exec(QStringLiteral("UPDATE agencies SET staven = ? WHERE grp = ? AND codven = ?"), {next, group, code});
    c.setReturn(next);
}

void dspmlp(Call& c)
{
    const QString group = c.requireGroup();
    const QDate date = dateArg(c, 0);
    c.resultFromQuery({num(QStringLiteral("idmov")), num(QStringLiteral("tipmov")), vchr(QStringLiteral("concep"), 50),
                       big(QStringLiteral("monto"))},
                      QStringLiteral("SELECT idmov, tipmov, concep, monto FROM account_movements "
                                     "WHERE grp = ? AND codven = ? AND fecha = ? ORDER BY idmov"),
                      {group, c.key(1).trimmed(), date.isValid() ? iso(date) : QString()});
}

// actmlp: (op, group, agency, date, idmov[, tipmov, concep, monto]).
void actmlp(Call& c)
{
    const QString group = c.requireGroup();
    const QString op = c.arg(0).toString().trimmed();
    const QString agency = c.key(2).trimmed();
    const QDate date = dateArg(c, 3);
    const qint64 idmov = c.integer(4);
    c.setReturn(kIncomplete);
    if (!isAgency(c, group, agency) || !date.isValid()) return;

    auto ownMovement = [&] {
        QSqlQuery q = c.exec(QStringLiteral("SELECT 1 FROM account_movements WHERE idmov = ? AND grp = ? AND codven = ? AND fecha = ?"),
                             {idmov, group, agency, iso(date)});
        return q.next();
    };

    if (c.argCount() == 5) {
        if (op != QLatin1String("3") || !ownMovement()) return;
        c.exec(QStringLiteral("DELETE FROM account_movements WHERE idmov = ?"), {idmov});
        c.setReturn(kDone);
        return;
    }

    const qint64 type = c.integer(5);
    const QString concep = c.key(6);
    if (c.isNull(5) || type < 1 || type > 3 || c.isNull(7)) return;
    const double amount = c.real(7);
    if (!std::isfinite(amount) || amount == 0 || std::fabs(amount) >= 9007199254740992.0) return;
    const qint64 units = qint64(std::llround(amount));
    if (op == QLatin1String("1")) {
        c.exec(QStringLiteral("INSERT INTO account_movements (grp, codven, fecha, tipmov, concep, monto) VALUES (?, ?, ?, ?, ?, ?)"),
               {group, agency, iso(date), type, concep, units});
        c.setReturn(kDone);
    } else if (op == QLatin1String("2")) {
        if (!ownMovement()) return;
        c.exec(QStringLiteral("UPDATE account_movements SET tipmov = ?, concep = ?, monto = ? WHERE idmov = ?"),
               {type, concep, units, idmov});
        c.setReturn(kDone);
    }
}

// One agency's figures for every day from the first of the date's month to the date, the
// same as reconciliationFigures gives for each of those days, from one pass over each
// source: its rows per day, summed in date order.
std::vector<std::pair<QDate, ReconciliationFigures>> monthFigures(Call& c, const QString& group, const QDate& date,
                                                                  const QString& agency)
{
    const FigureSources source = figureSources(true);
    const QString perDay = QStringLiteral("SELECT %1, fecha, COUNT(*), SUM(amount) FROM (%2) GROUP BY fecha");
    const QString sql = perDay.arg(QStringLiteral("0"), source.accounts) + QStringLiteral(" UNION ALL ")
        + perDay.arg(QStringLiteral("1"), source.movements) + QStringLiteral(" UNION ALL ")
        + perDay.arg(QStringLiteral("2"), source.deposits)
        + QStringLiteral(" ORDER BY 1, 2");
    QSqlQuery q = c.execNamed(sql, {{QStringLiteral(":g"), group}, {QStringLiteral(":d"), iso(date)}, {QStringLiteral(":a"), agency}});
    struct DayRows {
        QString fecha;
        qint64 rows = 0;
        QVariant sum;  // Null when every row of the day lacks an amount
    };
    std::vector<DayRows> sources[3];
    while (q.next()) {
        const int source = q.value(0).toInt();
        if (source >= 0 && source < 3) sources[source].push_back({q.value(1).toString(), q.value(2).toLongLong(), q.value(3)});
    }

    std::vector<std::pair<QDate, ReconciliationFigures>> out;
    qint64 before[3] = {};
    size_t next[3] = {};
    for (QDate day(date.year(), date.month(), 1); day <= date; day = day.addDays(1)) {
        const QString key = iso(day);
        QVariant onDay[3];
        for (int s = 0; s < 3; ++s) {
            const auto& rows = sources[s];
            // Dates compare as the stored texts, as the per-day query compares them.
            while (next[s] < rows.size() && rows[next[s]].fecha < key) before[s] += rows[next[s]++].sum.toLongLong();
            const bool has = next[s] < rows.size() && rows[next[s]].fecha == key && rows[next[s]].rows > 0;
            onDay[s] = has ? rows[next[s]].sum : QVariant(qlonglong(0));
        }
        ReconciliationFigures f;
        f.codven = agency;
        const qint64 debt = before[0] + before[1] - before[2];
        f.deuda = qlonglong(debt);
        f.cuenta = onDay[0];
        f.movimiento = onDay[1];
        f.deposito = onDay[2];
        if (!onDay[0].isNull() && !onDay[1].isNull() && !onDay[2].isNull())
            f.total = qlonglong(debt + onDay[0].toLongLong() + onDay[1].toLongLong() - onDay[2].toLongLong());
        out.emplace_back(day, std::move(f));
    }
    return out;
}

// One row per day from the first of the date's month up to the date, ascending.
void dsphlv(Call& c)
{
    const QString group = c.requireGroup();
    const QDate date = dateArg(c, 0);
    sales::ensureDemoDays(c, group, QDate(), date);
    const QString agency = c.key(1).trimmed();
    c.result({dat(QStringLiteral("fecha")), big(QStringLiteral("deuda")), big(QStringLiteral("cuent")),
              big(QStringLiteral("movim")), big(QStringLiteral("depot")), big(QStringLiteral("total"))});
    if (!date.isValid() || !isAgency(c, group, agency)) return;
    for (const auto& [day, f] : monthFigures(c, group, date, agency))
        c.addRow({day, f.deuda, f.cuenta, f.movimiento, f.deposito, f.total});
}

// The demo's movements: a difference, a loan and an instalment, a movement of a type the
// windows do not know, a movement a day for one agency over the last two weeks, and a
// difference not yet counted (no amount) for an inactive agency that has nothing else.
void demoData(Call& c)
{
    const QString group = QString::fromLatin1(demo::kGroupCode);
    const QDate work = sales::workDate(c, group);
    auto add = [&](const char* agency, const QDate& day, int type, const char* text, const QVariant& units) {
        c.exec(QStringLiteral("INSERT INTO account_movements (grp, codven, fecha, tipmov, concep, monto) VALUES (?, ?, ?, ?, ?, ?)"),
               {group, QString::fromLatin1(agency), iso(day), type, QString::fromLatin1(text), units});
    };
    auto amount = [](double v) { return QVariant(qint64(std::llround(v * double(money::kScale)))); };
    add("001", work, 1, "DIFERENCIA DE CAJA", amount(-10.5));
    add("001", work, 2, "PRESTAMO PARA SENCILLO", amount(-200));
    add("001", work, 3, "CUOTA DEL PRESTAMO ANTERIOR", amount(50));
    add("002", work, 4, "AJUSTE DEL SISTEMA ANTERIOR", amount(5));
    for (int back = 1; back <= 14; ++back) add("006", work.addDays(-back), 3, "CUOTA DIARIA", amount(25));
    add("031", work, 1, "DIFERENCIA POR CONFIRMAR", QVariant());
}

const Registrar reg([] {
    registerSchema(QStringLiteral("reconciliation"), {[](Call& c) {
        c.exec(QStringLiteral("CREATE TABLE account_movements (idmov INTEGER PRIMARY KEY AUTOINCREMENT, grp TEXT NOT NULL, "
                              "codven TEXT NOT NULL, fecha TEXT NOT NULL, tipmov INTEGER, concep TEXT NOT NULL DEFAULT '', "
                              "monto INTEGER)"));
        c.exec(QStringLiteral("CREATE INDEX account_movements_day ON account_movements (grp, codven, fecha)"));
    }});

    registerDemoData(QStringLiteral("reconciliation"), 40, demoData);

    registerProcedure(QStringLiteral("dsphlv"), {{in(DataType::Char, 10), in(DataType::Char, 3), in(DataType::Char, 3)}}, dsphlv);
    registerProcedure(QStringLiteral("dspluv"), {{in(DataType::Char, 10), in(DataType::Char, 3), in(DataType::Char, 3)}}, dspluv);
    registerProcedure(QStringLiteral("dspclv"), {{in(DataType::Char, 10), in(DataType::Char, 3)}}, dspclv);
    registerProcedure(QStringLiteral("actsta"), {{in(DataType::VarChar, 3)}}, actsta);
    registerProcedure(QStringLiteral("dspmlp"), {{in(DataType::Char, 10), in(DataType::Char, 3), in(DataType::Char, 3)}}, dspmlp);
    // Insert and update with the operation as text or as a number; the delete's six.
    const Signature byChar = {in(DataType::Char, 1),  in(DataType::Char, 3), in(DataType::Char, 3),
                              in(DataType::Char, 10), in(DataType::Integer), in(DataType::Integer),
                              in(DataType::Char, 50), in(DataType::Double)};
    Signature byNumber = byChar;
    byNumber[0] = in(DataType::Integer);
    const Signature remove = {in(DataType::Char, 1), in(DataType::Char, 3), in(DataType::Char, 3), in(DataType::Char, 10),
                              in(DataType::Integer)};
    registerProcedure(QStringLiteral("actmlp"), {byChar, byNumber, remove}, actmlp);
});

} // namespace

} // namespace server

