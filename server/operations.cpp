// The group's sales as the sales monitor reads them: the pick lists of lotteries and
// agencies, the status of a lottery and the on-line sales query, over the tickets and
// plays of this module and the seeded sales-day generator.
//
// Rules of this server:
// - Every procedure acts for the session's group, whatever group code the client sends.
// - `dsxlot` lists the group's lotteries by code; `dsxvev` the group's agencies by code,
//   without the group's own record.
// - `stalot` answers 0 while the lottery's draw time of today is still ahead of the
//   server clock, else 1; also 1 for Null, an unknown lottery or one without draw time.
// - `promnv` counts, for the server clock's date, only what was sold up to the clock's
//   time (totals grow during the day), and the whole day for any other date; annulled
//   tickets count nothing. Its shapes:
//   no lottery (d2 Null): one row per lottery of the group with sales on the date, its six
//   game totals, by code; a lottery and no number (d7 Null): one row per number of the
//   game, by number, only numbers whose total reaches d5 when d5 > 0; a lottery and a
//   number: one row per play of that number, by time and ticket, only plays of at least
//   d5 when d5 > 0. A zodiacal number given without its sign matches every sign; a
//   two-digit number given for doblete or tripleta matches each of its pairs. The return
//   value is the listed plays' total in whole currency units, rounded half up.
#include "server/operations.h"

#include "server/money.h"
#include "server/salesclock.h"

namespace server::sales {
namespace {

using db::DataType;

qint64 wholeUnitsHalfUp(qint64 stored)
{
    const bool negative = stored < 0;
    const qint64 a = negative ? -stored : stored;
    const qint64 units = (a + money::kScale / 2) / money::kScale;
    return negative ? -units : units;
}

// The filter a typed number puts on a game's stored numbers (SQL with bound values).
QString numberFilter(const QString& game, const QString& number, QVariantList& binds)
{
    const bool zodiac = game == QLatin1String("ZT") || game == QLatin1String("ZR");
    const bool pairs = (game == QLatin1String("DB") || game == QLatin1String("MR")) && number.size() == 2;
    if (zodiac && (number.size() == 2 || number.size() == 3) && number.at(number.size() - 1).isDigit()) {
        binds << number << number.size();
        return QStringLiteral(" AND substr(numero, 1, length(numero) - 1) = ? AND length(numero) = ? + 1");
    }
    if (pairs) {
        binds << number << number << number;
        return QStringLiteral(" AND (substr(numero, 1, 2) = ? OR substr(numero, 3, 2) = ? OR substr(numero, 5, 2) = ?)");
    }
    binds << number;
    return QStringLiteral(" AND numero = ?");
}

void promnv(Call& c)
{
    const QString group = c.requireGroup();
    const QString date = c.key(0);
    const QDate day = QDate::fromString(date.trimmed(), QStringLiteral("yyyy-MM-dd"));
    ensureDemoDays(c, group, day, day);
    const bool anyAgency = c.isNull(2) || c.key(2).trimmed().isEmpty();
    const QString agency = c.key(2).trimmed();

    if (c.isNull(1)) {
        // What was sold by the server clock, as every other sum reads it (server/salesclock.h).
        QVariantMap binds = {{QStringLiteral(":g"), group}, {QStringLiteral(":d"), date}};
        QString where = QStringLiteral("@fecha = :d");
        if (!anyAgency) {
            where += QStringLiteral(" AND @codven = :a");
            binds.insert(QStringLiteral(":a"), agency);
        }
        QSqlQuery q = c.execNamed(QStringLiteral("SELECT codlot, game, SUM(monto), COUNT(*) FROM (") + soldPlaysSql(where)
                                      + QStringLiteral(") GROUP BY codlot, game ORDER BY codlot"),
                                  binds);
        QHash<QString, QString> names;
        for (const auto& l : groupLotteries(c, group)) names.insert(l.code, l.name);
        c.result({chr(QStringLiteral("codlot"), 3), vchr(QStringLiteral("nomlot"), 30), big(QStringLiteral("montpl")),
                  big(QStringLiteral("monter")), big(QStringLiteral("montpz")), big(QStringLiteral("montrz")),
                  big(QStringLiteral("mondbl")), big(QStringLiteral("monmor"))});
        static const QStringList games = {QStringLiteral("TP"), QStringLiteral("TR"), QStringLiteral("ZT"),
                                          QStringLiteral("ZR"), QStringLiteral("DB"), QStringLiteral("MR")};
        QString code;
        qint64 sums[6] = {};
        qint64 soldRows = 0;
        auto flush = [&] {
            // A lottery with plays of the day, and still the group's.
            if (soldRows > 0 && names.contains(code))
                c.addRow({code, names.value(code), qlonglong(sums[0]), qlonglong(sums[1]), qlonglong(sums[2]),
                          qlonglong(sums[3]), qlonglong(sums[4]), qlonglong(sums[5])});
        };
        while (q.next()) {
            const QString lottery = q.value(0).toString();
            if (lottery != code) {
                flush();
                code = lottery;
                std::fill(std::begin(sums), std::end(sums), 0);
                soldRows = 0;
            }
            const qsizetype game = games.indexOf(q.value(1).toString());
            if (game >= 0) sums[game] += q.value(2).toLongLong();
            soldRows += q.value(3).toLongLong();
        }
        flush();
        c.setReturn(0);
        return;
    }

    const QString lottery = c.key(1).trimmed();
    const QString game = c.key(3).trimmed();
    const qint64 minimum = c.integer(4);
    QVariantList binds = {group, date, date, lottery, game};
    // The plays the number index finds: of the date, sold by the clock, of the lottery's game.
    QString sold = QStringLiteral("p.grp = ? AND p.fecha = ? AND ") + soldOnSql(QStringLiteral("p"), QStringLiteral("?"))
        + QStringLiteral(" AND p.codlot = ? AND p.game = ?");
    if (!anyAgency) {
        sold += QStringLiteral(" AND p.codven = ?");
        binds << agency;
    }
    const QString notAnnulled = notAnnulledSql(QStringLiteral("p"));

    if (c.isNull(6)) {
        // The plays are found in the number index and then read, with their tickets, in the
        // table's order, as they were sold: read in the numbers' order, nearly every play and
        // ticket would be a page read of its own.
        QString sql = QStringLiteral("SELECT p.numero, SUM(p.monto) FROM plays p WHERE p.id IN "
                                     "(SELECT p.id FROM plays p INDEXED BY plays_number WHERE %1) AND %2 GROUP BY p.numero")
                          .arg(sold, notAnnulled);
        if (minimum > 0) {
            sql += QStringLiteral(" HAVING SUM(p.monto) >= ?");
            binds << minimum;
        }
        sql += QStringLiteral(" ORDER BY p.numero");
        c.resultFromQuery({vchr(QStringLiteral("numero"), 6), big(QStringLiteral("monto"))}, sql, binds);
        c.setReturn(0);
        return;
    }

    const QString number = c.key(6).trimmed();
    QString sql = QStringLiteral(
                      "SELECT p.codven, COALESCE(a.nomven, ''), t.numtik, p.hormov, p.monto FROM plays p "
                      "JOIN tickets t ON t.id = p.ticket "
                      "LEFT JOIN agencies a ON a.grp = p.grp AND a.codven = p.codven WHERE %1 AND %2")
                      .arg(sold, notAnnulled);
    sql += numberFilter(game, number, binds);
    if (minimum > 0) {
        sql += QStringLiteral(" AND p.monto >= ?");
        binds << minimum;
    }
    sql += QStringLiteral(" ORDER BY p.hormov, t.numtik, p.id");
    QSqlQuery q = c.exec(sql, binds);
    c.result({chr(QStringLiteral("codven"), 3), chr(QStringLiteral("nomven"), 30), chr(QStringLiteral("numtik"), 8),
              chr(QStringLiteral("hormov"), 8), big(QStringLiteral("monto"))});
    qint64 total = 0;
    while (q.next()) {
        total += q.value(4).toLongLong();
        c.addRow({q.value(0), q.value(1), q.value(2), q.value(3), q.value(4)});
    }
    c.setReturn(int(wholeUnitsHalfUp(total)));
}

void stalot(Call& c)
{
    c.setReturn(1);
    if (c.isNull(0)) return;
    const QString group = c.requireGroup();
    const QString code = c.key(0).trimmed();
    for (const auto& l : groupLotteries(c, group))
        if (l.code == code && l.draw.isValid() && c.now().time() < l.draw) c.setReturn(0);
}

const Registrar reg([] {
    registerProcedure(QStringLiteral("dsxlot"), {{in(DataType::Char, 3)}}, [](Call& c) {
        const QString group = c.requireGroup();
        c.result({chr(QStringLiteral("codlot"), 3), vchr(QStringLiteral("nomlot"), 30), num(QStringLiteral("statpl")),
                  num(QStringLiteral("stater")), num(QStringLiteral("stazod")), num(QStringLiteral("statrz")),
                  num(QStringLiteral("stadbl")), num(QStringLiteral("stamor")), num(QStringLiteral("codsim")),
                  num(QStringLiteral("codsit")), num(QStringLiteral("codzod"))});
        for (const auto& l : groupLotteries(c, group))
            c.addRow({l.code, l.name, l.statpl, l.stater, l.stazod, l.statrz, l.stadbl, l.stamor, l.codsim, l.codsit,
                      l.codzod});
    });

    registerProcedure(QStringLiteral("dsxvev"), {{in(DataType::Char, 3)}}, [](Call& c) {
        const QString group = c.requireGroup();
        c.resultFromQuery({chr(QStringLiteral("codven"), 3), chr(QStringLiteral("nomven"), 30)},
                          QStringLiteral("SELECT codven, nomven FROM agencies WHERE grp = ? AND codven <> grp ORDER BY codven"),
                          {group});
    });

    registerProcedure(QStringLiteral("stalot"), {{in(DataType::Char, 3)}}, stalot);

    registerProcedure(QStringLiteral("promnv"),
                      {{in(DataType::Char, 10), in(DataType::Char, 3), in(DataType::Char, 3), in(DataType::Char, 2),
                        in(DataType::BigInt), in(DataType::Char, 3), in(DataType::Char, 6)}},
                      promnv);
});

} // namespace

QString notAnnulledSql(const QString& play)
{
    return QStringLiteral("EXISTS (SELECT 1 FROM tickets x WHERE x.id = %1.ticket AND x.anulado = 0)").arg(play);
}

QDate workDate(Call& c, const QString& group)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT work_date FROM groups WHERE grp = ?"), {group});
    const QDate stored = q.next() ? QDate::fromString(q.value(0).toString().trimmed(), QStringLiteral("yyyy-MM-dd")) : QDate();
    return stored.isValid() ? stored : c.now().date();
}

} // namespace server::sales
