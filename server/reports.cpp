// Report procedures of the stand-in over the sales the server keeps (tickets and plays):
// the cash registers of an agency, the ticket list, the day sales, the ticket detail, and the
// results of the agencies and of the group.
// Each acts only on the session's group, whatever group or agency code the client sends.

#include "server/operations.h"
#include "server/salesclock.h"
#include "server/reconciliation.h"
#include "server/server.h"

#include <QDate>
#include <QSqlQuery>
#include <map>

namespace server {

namespace {

using db::DataType;

QString dayOf(const QVariant& v)
{
    // A date's or datetime's own day, with no zone asked of the machine.
    if (v.typeId() == QMetaType::QDate || v.typeId() == QMetaType::QDateTime) return v.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    return QDate::fromString(v.toString().trimmed().left(10), QStringLiteral("yyyy-MM-dd")).toString(QStringLiteral("yyyy-MM-dd"));
}

QDate dateArg(Call& c, int i) { return QDate::fromString(dayOf(c.arg(i)), QStringLiteral("yyyy-MM-dd")); }

QVariant dateValue(const QVariant& stored)
{
    if (stored.isNull()) return QVariant();
    const QDate d = QDate::fromString(stored.toString().left(10), QStringLiteral("yyyy-MM-dd"));
    return d.isValid() ? QVariant(d) : QVariant();
}

// The letter the ticket detail shows for a stored game code.
QString gameLetter(const QString& game)
{
    if (game == QLatin1String("TP")) return QStringLiteral("T");
    if (game == QLatin1String("TR")) return QStringLiteral("R");
    if (game == QLatin1String("ZT")) return QStringLiteral("Z");
    if (game == QLatin1String("ZR")) return QStringLiteral("Y");
    if (game == QLatin1String("DB")) return QStringLiteral("L");
    if (game == QLatin1String("MR")) return QStringLiteral("M");
    return game;
}

void getcaj(Call& c)
{
    const QString group = c.requireGroup();
    c.resultFromQuery({chr(QStringLiteral("iduser"), 2)},
                      QStringLiteral("SELECT DISTINCT register FROM users WHERE grp = ? AND agency = ? "
                                     "AND register IS NOT NULL AND trim(register) <> '' ORDER BY register"),
                      {group, c.key(0)});
}

// Status filter: 1 all, 2 annulled, 3 paid, 4 unpaid; paid and unpaid leave annulled
// tickets out.
QString statusFilter(qint64 code)
{
    const QString won = QStringLiteral(" AND t.anulado = 0 AND %1 > 0 AND %2 ")
                            .arg(sales::prizeSql(QStringLiteral("t")), sales::paidSql(QStringLiteral("t")));
    switch (code) {
    case 2: return QStringLiteral(" AND t.anulado = 1");
    case 3: return won + QStringLiteral("<> 0");
    case 4: return won + QStringLiteral("= 0");
    default: return QString();
    }
}

void reptaq(Call& c)
{
    const QString group = c.requireGroup();
    sales::ensureDemoDays(c, group, dateArg(c, 0), dateArg(c, 1));
    QVariantList binds = {group, dayOf(c.arg(0)), dayOf(c.arg(1)), c.key(2)};
    QString sql = QStringLiteral(
        "SELECT t.numtik, t.caja, t.fecha, t.hormov, t.anulado, "
        "(SELECT COALESCE(SUM(p.monto), 0) FROM plays p WHERE p.ticket = t.id), %1, %2 "
        "FROM tickets t WHERE t.grp = ? AND t.fecha BETWEEN ? AND ? AND t.codven = ? AND %3")
        .arg(sales::prizeSql(QStringLiteral("t")), sales::paidSql(QStringLiteral("t")), sales::soldSql(QStringLiteral("t")));
    const QString caja = c.key(3).trimmed();
    if (!caja.isEmpty()) {
        // Registers compare as numbers: "1" and "01" are the same register.
        sql += QStringLiteral(" AND CAST(t.caja AS INTEGER) = CAST(? AS INTEGER)");
        binds << caja;
    }
    sql += statusFilter(c.integer(4)) + QStringLiteral(" ORDER BY t.fecha, t.hormov, t.numtik");
    QSqlQuery q = c.exec(sql, binds);
    c.result({big(QStringLiteral("numtik")), chr(QStringLiteral("iduser"), 2), dat(QStringLiteral("fecmov")),
              chr(QStringLiteral("hormov"), 8), num(QStringLiteral("status")), big(QStringLiteral("total")),
              big(QStringLiteral("premio")), num(QStringLiteral("pagado"))});
    while (q.next())
        c.addRow({q.value(0).toLongLong(), q.value(1), dateValue(q.value(2)), q.value(3), q.value(4).toInt(),
                  q.value(5).toLongLong(), q.value(6).toLongLong(), q.value(7).toInt()});
}

void reptqv(Call& c)
{
    const QString group = c.requireGroup();
    const QDate day = QDate::fromString(c.key(0).trimmed(), QStringLiteral("yyyy-MM-dd"));
    sales::ensureDemoDays(c, group, day, day);
    c.resultFromQuery({chr(QStringLiteral("codven"), 3), vchr(QStringLiteral("nomven"), 30), big(QStringLiteral("monto"))},
                      QStringLiteral("SELECT a.codven, a.nomven, SUM(p.monto) FROM plays p "
                                     "JOIN tickets t ON t.id = p.ticket "
                                     "JOIN agencies a ON a.grp = t.grp AND a.codven = t.codven "
                                     "WHERE t.grp = ? AND t.fecha = ? AND t.anulado = 0 AND %1 "
                                     "GROUP BY a.codven, a.nomven ORDER BY a.codven")
                          .arg(sales::soldOnSql(QStringLiteral("t"), QStringLiteral("?"))),
                      {group, c.key(0).trimmed(), c.key(0).trimmed()});
}

void repdtk(Call& c)
{
    const QString group = c.requireGroup();
    sales::ensureDemoTicket(c, group, c.integer(10));
    QSqlQuery t = c.exec(QStringLiteral("SELECT t.id, t.fecha, t.hormov, t.anulado, t.codven, a.nomven, t.caja, "
                                        "(SELECT COALESCE(SUM(p.monto), 0) FROM plays p WHERE p.ticket = t.id), "
                                        "%1, %2 FROM tickets t "
                                        "LEFT JOIN agencies a ON a.grp = t.grp AND a.codven = t.codven "
                                        "WHERE t.grp = ? AND CAST(t.numtik AS INTEGER) = ? AND %3 "
                                        // Found by its number's index, not by scanning the days.
                                        "ORDER BY +t.fecha DESC, t.id DESC LIMIT 1")
                             .arg(sales::prizeSql(QStringLiteral("t")), sales::paidSql(QStringLiteral("t")),
                                  sales::soldSql(QStringLiteral("t"))),
                         {group, c.integer(10)});
    c.result({chr(QStringLiteral("codlot"), 3), vchr(QStringLiteral("nomlot"), 30), chr(QStringLiteral("tipnum"), 1),
              num(QStringLiteral("codzod")), vchr(QStringLiteral("numero"), 6), big(QStringLiteral("monto"))});
    if (!t.next()) return;
    for (int i = 0; i < 9; ++i) {
        const QVariant v = t.value(i + 1);
        c.setOutput(i, i == 0 ? dateValue(v) : v);
    }
    c.setOutput(9, 0);
    QSqlQuery p = c.exec(QStringLiteral("SELECT p.codlot, l.nomlot, p.game, l.codzod, p.numero, p.monto FROM plays p "
                                        "LEFT JOIN lotteries l ON l.codlot = p.codlot WHERE p.ticket = ? ORDER BY p.id"),
                         {t.value(0)});
    while (p.next())
        c.addRow({p.value(0), p.value(1), gameLetter(p.value(2).toString()), p.value(3).toInt(), p.value(4),
                  p.value(5).toLongLong()});
}

// ---- results ----

const QStringList kGameOfKind = {QString(), QStringLiteral("TP"), QStringLiteral("TR"), QStringLiteral("ZT"),
                                 QStringLiteral("ZR"), QStringLiteral("DB"), QStringLiteral("MR")};

// The sums of day account lines, as the results reports print them.
struct ResultFigures {
    qint64 played = 0, commission = 0, prizes = 0, groupCommission = 0;
    ResultFigures& operator+=(const DayAccountLine& l)
    {
        played += l.played;
        commission += l.commission;
        prizes += l.prizes;
        groupCommission += l.groupCommission;
        return *this;
    }
};

void dspsrx(Call& c)
{
    const QString group = c.requireGroup();
    c.resultFromQuery({vchr(QStringLiteral("nomlot"), 30)},
                      QStringLiteral("SELECT l.nomlot FROM lotteries l JOIN group_lotteries g ON g.codlot = l.codlot "
                                     "WHERE g.grp = ? ORDER BY l.nomlot"),
                      {group});
}

// The figures are the reconciliation's day accounts, so the report and the reconciliation
// agree for every agency and day.
void reprve(Call& c)
{
    const QString group = c.requireGroup();
    sales::ensureDemoDays(c, group, dateArg(c, 0), dateArg(c, 1));
    const int mode = int(c.integer(5));
    DayAccountFilter filter;
    if (!c.isNull(2)) filter.firstAgency = c.key(2);
    if (!c.isNull(3)) filter.lastAgency = c.key(3);
    if (mode == 3) {
        if (!c.isNull(4)) filter.lotteryPrefix = c.text(4).trimmed();
        const qint64 kind = c.integer(6);
        if (kind >= 1 && kind <= 6) filter.game = kGameOfKind[int(kind)];
    }
    const std::vector<DayAccountLine> lines = dayAccount(c, group, filter, dateArg(c, 0), dateArg(c, 1));
    c.result({dat(QStringLiteral("xfecmov")), chr(QStringLiteral("xcodven"), 3), vchr(QStringLiteral("xnomven"), 30),
              big(QStringLiteral("xmonto")), big(QStringLiteral("xcomision")), big(QStringLiteral("xpremio")),
              big(QStringLiteral("xtotal")), num(QStringLiteral("xcontrol"))});
    const auto row = [&](const QVariant& date, const QVariant& code, const QVariant& name, const ResultFigures& f, int control) {
        c.addRow({date, code, name, f.played, f.commission, f.prizes, f.played - f.commission - f.prizes, control});
    };
    if (mode == 0) {
        std::map<QDate, ResultFigures> days;
        for (const DayAccountLine& l : lines) days[l.fecha] += l;
        for (const auto& [day, f] : days) row(day, QVariant(), QVariant(), f, 1);
        return;
    }
    // The lines come by agency and date: each group closes where the next line starts another.
    // By agency and date, each agency is closed by its subtotal, which the totals leave out.
    ResultFigures agency, day;
    for (size_t i = 0; i < lines.size(); ++i) {
        const DayAccountLine& l = lines[i];
        agency += l;
        day += l;
        const bool agencyEnds = i + 1 == lines.size() || lines[i + 1].codven != l.codven;
        if (mode == 1) {
            if (agencyEnds) row(QVariant(), l.codven, l.nomven, agency, 1);
        } else {
            if (agencyEnds || lines[i + 1].fecha != l.fecha) {
                row(l.fecha, l.codven, l.nomven, day, 1);
                day = {};
            }
            if (agencyEnds) row(QVariant(), l.codven, QStringLiteral("TOTAL AGENCIA"), agency, 0);
        }
        if (agencyEnds) agency = {};
    }
}

// The agencies' side is their day accounts; the group's side is its own commission on the
// same amounts, and the same prizes.
void reprgx(Call& c)
{
    const QString group = c.requireGroup();
    sales::ensureDemoDays(c, group, dateArg(c, 0), dateArg(c, 1));
    const int mode = int(c.integer(3));
    DayAccountFilter filter;
    if (mode == 1) filter.lotteryPrefix = c.text(4).trimmed();
    std::map<QString, ResultFigures> groups;  // by date (yyyy-MM-dd) or by lottery name
    for (const DayAccountLine& l : dayAccount(c, group, filter, dateArg(c, 0), dateArg(c, 1)))
        groups[mode == 1 ? l.nomlot : l.fecha.toString(Qt::ISODate)] += l;
    c.result({vchr(QStringLiteral("xnombre"), 30), big(QStringLiteral("xmonjug")), big(QStringLiteral("xcomban")),
              big(QStringLiteral("xpreban")), big(QStringLiteral("xcomven")), big(QStringLiteral("xpreven"))});
    for (const auto& [key, f] : groups) {
        const QString label = mode == 1 ? key : QDate::fromString(key, Qt::ISODate).toString(QStringLiteral("dd-MM-yyyy"));
        c.addRow({label, f.played, f.groupCommission, f.prizes, f.commission, f.prizes});
    }
}

const Registrar reg([] {
    registerProcedure(QStringLiteral("dspsrx"), {{in(DataType::Char, 3)}, {}}, dspsrx);
    registerProcedure(QStringLiteral("reprve"),
                      {{in(DataType::Date), in(DataType::Date), in(DataType::Char, 3), in(DataType::Char, 3),
                        in(DataType::VarChar, 15), in(DataType::TinyInt), in(DataType::TinyInt), in(DataType::Char, 3)}},
                      reprve);
    registerProcedure(QStringLiteral("reprgx"),
                      {{in(DataType::Date), in(DataType::Date), in(DataType::Char, 3), in(DataType::Integer),
                        in(DataType::VarChar, 15)}},
                      reprgx);
    registerProcedure(QStringLiteral("getcaj"), {{in(DataType::Char, 3)}}, getcaj);
    registerProcedure(QStringLiteral("reptaq"),
                      {{in(DataType::Date), in(DataType::Date), in(DataType::Char, 3), in(DataType::Char, 2),
                        in(DataType::Integer)}},
                      reptaq);
    registerProcedure(QStringLiteral("reptqv"), {{in(DataType::Char, 10), in(DataType::Char, 3)}}, reptqv);
    registerProcedure(QStringLiteral("repdtk"),
                      {{out(DataType::Date), out(DataType::Char, 8), out(DataType::Integer), out(DataType::Char, 3),
                        out(DataType::Char, 30), out(DataType::Char, 2), out(DataType::BigInt), out(DataType::BigInt),
                        out(DataType::Integer), out(DataType::BigInt), in(DataType::BigInt)}},
                      repdtk);
});

} // namespace

} // namespace server
