// Report procedures of the stand-in over the sales the server keeps (tickets and plays):
// the cash registers of an agency, the ticket list, the day sales and the ticket detail.
// Each acts only on the session's group, whatever group or agency code the client sends.

#include "server/operations.h"
#include "server/server.h"

#include <QDate>
#include <QSqlQuery>

namespace server {

namespace {

using db::DataType;

QString dayOf(const QVariant& v)
{
    const QDateTime dt = v.toDateTime();
    if (dt.isValid()) return dt.date().toString(QStringLiteral("yyyy-MM-dd"));
    return QDate::fromString(v.toString().trimmed().left(10), QStringLiteral("yyyy-MM-dd")).toString(QStringLiteral("yyyy-MM-dd"));
}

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
    switch (code) {
    case 2: return QStringLiteral(" AND t.anulado = 1");
    case 3: return QStringLiteral(" AND t.anulado = 0 AND t.premio > 0 AND t.pagado <> 0");
    case 4: return QStringLiteral(" AND t.anulado = 0 AND t.premio > 0 AND t.pagado = 0");
    default: return QString();
    }
}

void reptaq(Call& c)
{
    const QString group = c.requireGroup();
    sales::ensureDemoDays(c, group);
    QVariantList binds = {group, dayOf(c.arg(0)), dayOf(c.arg(1)), c.key(2)};
    QString sql = QStringLiteral(
        "SELECT t.numtik, t.caja, t.fecha, t.hormov, t.anulado, "
        "(SELECT COALESCE(SUM(p.monto), 0) FROM plays p WHERE p.ticket = t.id), t.premio, t.pagado "
        "FROM tickets t WHERE t.grp = ? AND t.fecha BETWEEN ? AND ? AND t.codven = ?");
    const QString caja = c.key(3).trimmed();
    if (!caja.isEmpty()) {
        // Registers compare as numbers: "1" and "01" are the same register.
        sql += QStringLiteral(" AND CAST(t.caja AS INTEGER) = CAST(? AS INTEGER)");
        binds << caja;
    }
    sql += statusFilter(c.integer(4)) + QStringLiteral(" ORDER BY t.fecha, t.hormov, t.numtik");
    QSqlQuery q = c.exec(sql, binds);
    c.result({col(QStringLiteral("numtik")), chr(QStringLiteral("iduser"), 2), col(QStringLiteral("fecmov")),
              chr(QStringLiteral("hormov"), 8), col(QStringLiteral("status")), col(QStringLiteral("total")),
              col(QStringLiteral("premio")), col(QStringLiteral("pagado"))});
    while (q.next())
        c.addRow({q.value(0).toLongLong(), q.value(1), dateValue(q.value(2)), q.value(3), q.value(4).toInt(),
                  q.value(5).toLongLong(), q.value(6).toLongLong(), q.value(7).toInt()});
}

void reptqv(Call& c)
{
    const QString group = c.requireGroup();
    sales::ensureDemoDays(c, group);
    c.resultFromQuery({chr(QStringLiteral("codven"), 3), col(QStringLiteral("nomven")), col(QStringLiteral("monto"))},
                      QStringLiteral("SELECT a.codven, a.nomven, SUM(p.monto) FROM plays p "
                                     "JOIN tickets t ON t.id = p.ticket "
                                     "JOIN agencies a ON a.grp = t.grp AND a.codven = t.codven "
                                     "WHERE t.grp = ? AND t.fecha = ? AND t.anulado = 0 "
                                     "GROUP BY a.codven, a.nomven ORDER BY a.codven"),
                      {group, c.key(0).trimmed()});
}

void repdtk(Call& c)
{
    const QString group = c.requireGroup();
    sales::ensureDemoDays(c, group);
    QSqlQuery t = c.exec(QStringLiteral("SELECT t.id, t.fecha, t.hormov, t.anulado, t.codven, a.nomven, t.caja, "
                                        "(SELECT COALESCE(SUM(p.monto), 0) FROM plays p WHERE p.ticket = t.id), "
                                        "t.premio, t.pagado FROM tickets t "
                                        "LEFT JOIN agencies a ON a.grp = t.grp AND a.codven = t.codven "
                                        "WHERE t.grp = ? AND CAST(t.numtik AS INTEGER) = ? "
                                        "ORDER BY t.fecha DESC, t.id DESC LIMIT 1"),
                         {group, c.integer(10)});
    c.result({chr(QStringLiteral("codlot"), 3), col(QStringLiteral("nomlot")), chr(QStringLiteral("tipnum"), 1),
              col(QStringLiteral("codzod")), col(QStringLiteral("numero")), col(QStringLiteral("monto"))});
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

const Registrar reg([] {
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
