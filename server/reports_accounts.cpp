// Report procedures of the stand-in over the agencies' accounts: the reconciliation per
// agency and date, the group's own account, collections, payments and loans. Each acts
// only on the session's group, whatever group or agency codes the client sends.
//
// Rules of this server:
// - The figures are the reconciliation's own (reconciliationFigures), so a report and the
//   reconciliation window agree for every agency and day.
// - Reports over several dates answer a row per day from the first day the group has any
//   sale, movement or bank movement (earlier days hold nothing) up to the last date.
// - The group's own account of a day is the sum of its agencies' figures (a Null counts 0).
// - A collection is an agency whose total on the date is above 0 (it owes the group); a
//   payment one whose total is below 0, sent as the positive amount the group pays it, with
//   its bank and account (Null where the agency has none). The bank text is a prefix of the
//   agency's bank, compared literally and without regard to case.
// - Loans: the agency's loans ("P", movement type 2) and instalments ("C", type 3) between
//   the dates, control 0, then its balance ("S") of every loan and instalment up to the last
//   date, control 1; an agency without rows between the dates and with a zero balance is left
//   out.
#include "server/operations.h"
#include "server/reconciliation.h"
#include "server/server.h"

#include <QDate>
#include <QSqlQuery>
#include <QHash>
#include <algorithm>
#include <array>

namespace server {

namespace {

using db::DataType;

const QString kIso = QStringLiteral("yyyy-MM-dd");

// A date parameter, sent as a date or as the text "yyyy-mm-dd"; invalid otherwise.
QDate dayArg(Call& c, int i)
{
    const QVariant v = c.arg(i);
    if (v.typeId() == QMetaType::QDate) return v.toDate();
    if (v.typeId() == QMetaType::QDateTime) return v.toDateTime().date();
    return QDate::fromString(v.toString().trimmed().left(10), kIso);
}

// A range of agency codes; an empty end is open.
struct Range {
    QString first, last;
    bool holds(const QString& code) const
    {
        return (first.isEmpty() || code >= first) && (last.isEmpty() || code <= last);
    }
    // The one agency of a range whose two ends are the same code; null otherwise.
    QString single() const { return !first.isEmpty() && first == last ? first : QString(); }
};

Range rangeArgs(Call& c, int i)
{
    return {c.isNull(i) ? QString() : c.key(i).trimmed(), c.isNull(i + 1) ? QString() : c.key(i + 1).trimmed()};
}

// The days from `from` to `to` on which the group can have figures.
std::vector<QDate> activeDays(Call& c, const QString& group, const QDate& from, const QDate& to)
{
    std::vector<QDate> days;
    if (!from.isValid() || !to.isValid() || from > to) return days;
    QSqlQuery q = c.exec(QStringLiteral("SELECT MIN(d) FROM (SELECT MIN(fecha) AS d FROM tickets WHERE grp = ? "
                                        "UNION ALL SELECT MIN(fecha) FROM account_movements WHERE grp = ? "
                                        "UNION ALL SELECT MIN(fecha) FROM bank_movements WHERE grp = ? AND codven <> '')"),
                         {group, group, group});
    const QDate firstDay = q.next() ? QDate::fromString(q.value(0).toString().left(10), kIso) : QDate();
    if (!firstDay.isValid() || firstDay > to) return days;
    for (QDate d = std::max(from, firstDay); d <= to; d = d.addDays(1)) days.push_back(d);
    return days;
}

std::vector<Column> figureColumns(bool withAgency)
{
    std::vector<Column> cols;
    if (withAgency) cols = {chr(QStringLiteral("codven"), 3), chr(QStringLiteral("nomven"), 30)};
    cols.push_back(dat(QStringLiteral("fecmov")));
    for (const char* name : {"deuda", "cuenta", "movimiento", "deposito", "total"}) cols.push_back(big(QString::fromLatin1(name)));
    return cols;
}

qint64 orZero(const QVariant& v) { return v.isNull() ? 0 : v.toLongLong(); }

void repluv(Call& c)
{
    const QString group = c.requireGroup();
    // Each day's figures carry the balance of the days before it.
    sales::ensureDemoDays(c, group, QDate(), dayArg(c, 1));
    const Range range = rangeArgs(c, 2);
    c.result(figureColumns(true));
    struct Dated {
        QDate day;
        ReconciliationFigures f;
    };
    std::vector<Dated> rows;
    for (const QDate& day : activeDays(c, group, dayArg(c, 0), dayArg(c, 1)))
        for (auto& f : reconciliationFigures(c, group, day, range.single()))
            if (range.holds(f.codven)) rows.push_back({day, std::move(f)});
    std::stable_sort(rows.begin(), rows.end(), [](const Dated& a, const Dated& b) { return a.f.codven < b.f.codven; });
    for (const Dated& r : rows)
        c.addRow({r.f.codven, r.f.nomven, r.day, r.f.deuda, r.f.cuenta, r.f.movimiento, r.f.deposito, r.f.total});
}

void replug(Call& c)
{
    const QString group = c.requireGroup();
    sales::ensureDemoDays(c, group, QDate(), dayArg(c, 1));
    c.result(figureColumns(false));
    for (const QDate& day : activeDays(c, group, dayArg(c, 0), dayArg(c, 1))) {
        qint64 deuda = 0, cuenta = 0, movimiento = 0, deposito = 0, total = 0;
        for (const auto& f : reconciliationFigures(c, group, day)) {
            deuda += orZero(f.deuda);
            cuenta += orZero(f.cuenta);
            movimiento += orZero(f.movimiento);
            deposito += orZero(f.deposito);
            total += orZero(f.total);
        }
        c.addRow({day, deuda, cuenta, movimiento, deposito, total});
    }
}

// The agencies of the group's range on the date with a total on one side of zero, with
// their stored telephone and bank data.
struct Standing {
    ReconciliationFigures f;
    QVariant telven, bcoven, bctven;  // Null where the agency has none
};
std::vector<Standing> standings(Call& c, const QString& group, const QDate& date, const Range& range, bool owing)
{
    std::vector<Standing> out;
    QHash<QString, std::array<QVariant, 3>> details;
    QSqlQuery q = c.exec(QStringLiteral("SELECT codven, NULLIF(TRIM(telven), ''), NULLIF(TRIM(bcoven), ''), "
                                        "NULLIF(TRIM(bctven), '') FROM agencies WHERE grp = ?"),
                         {group});
    while (q.next()) details.insert(q.value(0).toString(), {q.value(1), q.value(2), q.value(3)});
    for (auto& f : reconciliationFigures(c, group, date, range.single())) {
        if (!range.holds(f.codven) || f.total.isNull()) continue;
        const qint64 total = f.total.toLongLong();
        if (owing ? total <= 0 : total >= 0) continue;
        const auto d = details.value(f.codven);
        out.push_back({std::move(f), d[0], d[1], d[2]});
    }
    return out;
}

void repcov(Call& c)
{
    const QString group = c.requireGroup();
    sales::ensureDemoDays(c, group, QDate(), dayArg(c, 0));
    c.result({chr(QStringLiteral("codven"), 3), chr(QStringLiteral("nomven"), 30), vchr(QStringLiteral("telven"), 100),
              big(QStringLiteral("total"))});
    for (const Standing& s : standings(c, group, dayArg(c, 0), rangeArgs(c, 1), true))
        c.addRow({s.f.codven, s.f.nomven, s.telven, s.f.total});
}

void reppav(Call& c)
{
    const QString group = c.requireGroup();
    sales::ensureDemoDays(c, group, QDate(), dayArg(c, 0));
    const QString bank = c.isNull(3) ? QString() : c.key(3).trimmed();
    c.result({chr(QStringLiteral("codven"), 3), chr(QStringLiteral("nomven"), 30), vchr(QStringLiteral("banco"), 10),
              vchr(QStringLiteral("cuenta"), 50), big(QStringLiteral("total"))});
    for (const Standing& s : standings(c, group, dayArg(c, 0), rangeArgs(c, 1), false)) {
        if (!bank.isEmpty() && !s.bcoven.toString().startsWith(bank, Qt::CaseInsensitive)) continue;
        c.addRow({s.f.codven, s.f.nomven, s.bcoven, s.bctven, -s.f.total.toLongLong()});
    }
}

void repprv(Call& c)
{
    const QString group = c.requireGroup();
    const QDate from = dayArg(c, 0);
    const QDate to = dayArg(c, 1);
    const Range range = rangeArgs(c, 2);
    c.result({chr(QStringLiteral("codven"), 3), chr(QStringLiteral("nomven"), 30), chr(QStringLiteral("tipo"), 1),
              dat(QStringLiteral("fecmov")), big(QStringLiteral("monto")), num(QStringLiteral("control"))});
    if (!from.isValid() || !to.isValid() || from > to) return;
    QSqlQuery q = c.exec(QStringLiteral("SELECT m.codven, a.nomven, m.tipmov, m.fecha, m.monto FROM account_movements m "
                                        "JOIN agencies a ON a.grp = m.grp AND a.codven = m.codven "
                                        "WHERE m.grp = ? AND m.codven <> m.grp AND m.tipmov IN (2, 3) AND m.fecha <= ? "
                                        "ORDER BY m.codven, m.fecha, m.idmov"),
                         {group, to.toString(kIso)});
    QString agency;
    QVariant name;
    std::vector<std::vector<QVariant>> rows;
    qint64 balance = 0;
    const auto close = [&] {
        if (!agency.isEmpty() && (!rows.empty() || balance != 0)) {
            for (auto& r : rows) c.addRow(std::move(r));
            c.addRow({agency, name, QStringLiteral("S"), to, balance, 1});
        }
        rows.clear();
        balance = 0;
    };
    while (q.next()) {
        const QString code = q.value(0).toString();
        if (!range.holds(code)) continue;
        if (code != agency) {
            close();
            agency = code;
            name = q.value(1);
        }
        const QDate day = QDate::fromString(q.value(3).toString(), kIso);
        balance += orZero(q.value(4));
        if (day >= from)
            rows.push_back({code, name, q.value(2).toInt() == 2 ? QStringLiteral("P") : QStringLiteral("C"), day, q.value(4), 0});
    }
    close();
}

// The demo's agency with a telephone line of 60 characters (several numbers and a contact).
void demoData(Call& c)
{
    c.exec(QStringLiteral("UPDATE agencies SET telven = ? WHERE grp = ? AND codven = '020'"),
           {QStringLiteral("0212-5551020 / 0414-5551020 / 0424-5551020 (SR. PEDRO RUBIO)"),
            QString::fromLatin1(demo::kGroupCode)});
}

const Registrar reg([] {
    registerDemoData(QStringLiteral("agencies"), 45, demoData);
    const Param date = in(DataType::Date), code = in(DataType::Char, 3);
    registerProcedure(QStringLiteral("repluv"), {{date, date, code, code, code}}, repluv);
    registerProcedure(QStringLiteral("replug"), {{date, date, code}}, replug);
    registerProcedure(QStringLiteral("repcov"), {{date, code, code, code}}, repcov);
    registerProcedure(QStringLiteral("reppav"), {{date, code, code, in(DataType::Char, 10), code}}, reppav);
    registerProcedure(QStringLiteral("repprv"), {{date, date, code, code, code}}, repprv);
});

} // namespace

} // namespace server
