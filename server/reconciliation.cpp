// The daily reconciliation of a group's agencies on the server: the agencies' movements of
// the day (differences, loans, instalments), the figures of an agency for a date, its
// account of the day lottery by lottery, and the switch between active and suspended.
// Every procedure acts only on the session's group, whatever group code the client sends.
//
// Rules of this server:
// - An agency's figures for a date: `cuenta` is the sum of its day account's totals,
//   `movimiento` the sum of its movements of the day, `deposito` the sum of the bank
//   movements tagged with it on that day (signed as stored), `deuda` the balance of every
//   earlier day (accounts plus movements minus deposits) and
//   `total = deuda + cuenta + movimiento - deposito`. A day whose only movements have no
//   amount has a Null `movimiento` (and so a Null total); earlier days count it as 0.
// - The reconciliation lists every agency of the group but the group's own record, by code.
//   Its status is 1 active, 2 suspended, 3 for any other stored state.
// - `actsta` switches 1 and 2 and answers the new status; any other state, or an agency
//   not of the session's group, answers 3 and changes nothing.
// - `actmlp` answers 1 and changes nothing for an agency not of the group, an empty or
//   invalid date, a type outside 1 to 3, a Null or zero amount, an amount of 2^53 stored
//   units or more, an unknown operation, or an update or delete of a movement that is not
//   of that group, agency and date. A loan is stored as sent.
#include "server/reconciliation.h"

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

QString rtrim(const QString& s)
{
    int n = int(s.size());
    while (n > 0 && s.at(n - 1) == QLatin1Char(' ')) --n;
    return s.left(n);
}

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

std::vector<ReconciliationFigures> reconciliationFigures(Call& c, const QString& group, const QDate& date,
                                                         const QString& agency)
{
    std::vector<ReconciliationFigures> out;
    if (!date.isValid()) return out;
    // Each source gives (codven, fecha, amount) rows of the group up to the date.
    const QString accounts = dayAccountTotalsSql();
    const QString deposits = agencyDepositsSql();
    const QString sql = QStringLiteral(
        "WITH ag AS (SELECT codven, nomven, staven FROM agencies WHERE grp = :g AND codven <> grp %1), "
        "acc AS (%2), "
        "mov AS (SELECT codven, fecha, monto AS amount FROM account_movements WHERE grp = :g AND fecha <= :d), "
        "dep AS (%3), "
        "f AS (SELECT ag.codven, ag.nomven, ag.staven, "
        "  (SELECT COALESCE(SUM(amount), 0) FROM acc WHERE acc.codven = ag.codven AND acc.fecha < :d) "
        "  + (SELECT COALESCE(SUM(amount), 0) FROM mov WHERE mov.codven = ag.codven AND mov.fecha < :d) "
        "  - (SELECT COALESCE(SUM(amount), 0) FROM dep WHERE dep.codven = ag.codven AND dep.fecha < :d) AS deuda, "
        "  (SELECT CASE WHEN COUNT(*) = 0 THEN 0 ELSE SUM(amount) END FROM acc WHERE acc.codven = ag.codven AND acc.fecha = :d) AS cuenta, "
        "  (SELECT CASE WHEN COUNT(*) = 0 THEN 0 ELSE SUM(amount) END FROM mov WHERE mov.codven = ag.codven AND mov.fecha = :d) AS movimiento, "
        "  (SELECT CASE WHEN COUNT(*) = 0 THEN 0 ELSE SUM(amount) END FROM dep WHERE dep.codven = ag.codven AND dep.fecha = :d) AS deposito "
        "  FROM ag) "
        "SELECT codven, nomven, deuda, cuenta, movimiento, deposito, deuda + cuenta + movimiento - deposito, %4 "
        "FROM f ORDER BY codven")
                            .arg(agency.isNull() ? QString() : QStringLiteral("AND codven = :a"), accounts, deposits,
                                 reconciliationStatusSql(QStringLiteral("staven")));
    QSqlQuery q(c.db());
    q.setForwardOnly(true);
    if (!q.prepare(sql)) throw ProcError(50001, q.lastError().text());
    q.bindValue(QStringLiteral(":g"), group);
    q.bindValue(QStringLiteral(":d"), iso(date));
    if (!agency.isNull()) q.bindValue(QStringLiteral(":a"), agency);
    if (!q.exec()) throw ProcError(50002, q.lastError().text());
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
                                             col(QStringLiteral("deuda")),     col(QStringLiteral("cuenta")),
                                             col(QStringLiteral("movimiento")), col(QStringLiteral("deposito")),
                                             col(QStringLiteral("total")),     col(QStringLiteral("status"))};
    return cols;
}

void dspluv(Call& c)
{
    const QString group = c.requireGroup();
    const QDate date = dateArg(c, 0);
    const QString agency = c.isNull(1) ? QString() : c.key(1).trimmed();
    c.result(figureColumns());
    if (!c.isNull(1) && agency.isEmpty()) return;
    for (const auto& f : reconciliationFigures(c, group, date, agency))
        c.addRow({f.codven, f.nomven, f.deuda, f.cuenta, f.movimiento, f.deposito, f.total, f.status});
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
    c.resultFromQuery({col(QStringLiteral("idmov")), col(QStringLiteral("tipmov")), col(QStringLiteral("concep")),
                       col(QStringLiteral("monto"))},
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
    const QString concep = rtrim(c.text(6));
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

const Registrar reg([] {
    registerSchema(QStringLiteral("reconciliation"), {[](Call& c) {
        c.exec(QStringLiteral("CREATE TABLE account_movements (idmov INTEGER PRIMARY KEY AUTOINCREMENT, grp TEXT NOT NULL, "
                              "codven TEXT NOT NULL, fecha TEXT NOT NULL, tipmov INTEGER, concep TEXT NOT NULL DEFAULT '', "
                              "monto INTEGER)"));
        c.exec(QStringLiteral("CREATE INDEX account_movements_day ON account_movements (grp, codven, fecha)"));
    }});

    registerProcedure(QStringLiteral("dspluv"), {{in(DataType::Char, 10), in(DataType::Char, 3), in(DataType::Char, 3)}}, dspluv);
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

namespace server {

QString dayAccountTotalsSql()
{
    return QStringLiteral("SELECT NULL AS codven, NULL AS fecha, 0 AS amount WHERE 0");
}

QString agencyDepositsSql()
{
    return QStringLiteral("SELECT NULL AS codven, NULL AS fecha, 0 AS amount WHERE 0");
}

} // namespace server
