// Report procedures of the stand-in over the sales the server keeps (tickets and plays):
// the cash registers of an agency, the ticket list, the day sales and the ticket detail.
// Each acts only on the session's group, whatever group or agency code the client sends.

#include "server/operations.h"
#include "server/server.h"

#include <QDate>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantMap>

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

// ---- results ----

// One play's figures as the results reports sum them: the agency's commission rate of the
// play's game, and the ticket's prize on its first play.
const char* const kPlayFigures =
    "SELECT p.codven AS codven, a.nomven AS nomven, p.fecha AS fecha, p.codlot AS codlot, l.nomlot AS nomlot, "
    "p.game AS game, p.monto AS played, "
    "CAST(ROUND(p.monto * (CASE p.game WHEN 'TP' THEN a.comtpl WHEN 'TR' THEN a.comter WHEN 'ZT' THEN a.comzod "
    "WHEN 'ZR' THEN a.comtrz WHEN 'DB' THEN a.comter ELSE a.comtpl END) / 100.0) AS INTEGER) AS commission, "
    "CASE WHEN p.id = (SELECT MIN(q.id) FROM plays q WHERE q.ticket = p.ticket) THEN t.premio ELSE 0 END AS prizes, "
    "CAST(ROUND(p.monto * (CASE p.game WHEN 'TP' THEN g.comtpl WHEN 'TR' THEN g.comter WHEN 'ZT' THEN g.comzod "
    "WHEN 'ZR' THEN g.comtrz WHEN 'DB' THEN g.comter ELSE g.comtpl END) / 100.0) AS INTEGER) AS group_commission "
    "FROM plays p JOIN tickets t ON t.id = p.ticket "
    "JOIN agencies a ON a.grp = p.grp AND a.codven = p.codven "
    "LEFT JOIN agencies g ON g.grp = p.grp AND g.codven = p.grp "
    "LEFT JOIN lotteries l ON l.codlot = p.codlot "
    "WHERE p.grp = :g AND p.fecha BETWEEN :d1 AND :d2 AND t.anulado = 0";

const QStringList kGameOfKind = {QString(), QStringLiteral("TP"), QStringLiteral("TR"), QStringLiteral("ZT"),
                                 QStringLiteral("ZR"), QStringLiteral("DB"), QStringLiteral("MR")};

// Binds by name: the figure query's own parameters and the caller's filters.
QSqlQuery figures(Call& c, const QString& select, const QString& filters, const QString& tail,
                  const QVariantMap& binds)
{
    QSqlQuery q(c.db());
    q.prepare(select + QStringLiteral(" FROM (") + QLatin1String(kPlayFigures) + filters + QStringLiteral(") f ") + tail);
    for (auto it = binds.begin(); it != binds.end(); ++it) q.bindValue(it.key(), it.value());
    if (!q.exec()) throw ProcError(50001, q.lastError().text());
    return q;
}

void dspsrx(Call& c)
{
    const QString group = c.requireGroup();
    c.resultFromQuery({col(QStringLiteral("nomlot"))},
                      QStringLiteral("SELECT l.nomlot FROM lotteries l JOIN group_lotteries g ON g.codlot = l.codlot "
                                     "WHERE g.grp = ? ORDER BY l.nomlot"),
                      {group});
}

void reprve(Call& c)
{
    const QString group = c.requireGroup();
    sales::ensureDemoDays(c, group);
    const int mode = int(c.integer(5));
    QVariantMap binds{{QStringLiteral(":g"), group}, {QStringLiteral(":d1"), dayOf(c.arg(0))}, {QStringLiteral(":d2"), dayOf(c.arg(1))}};
    QString filters;
    if (!c.isNull(2)) {
        filters += QStringLiteral(" AND p.codven >= :a1");
        binds.insert(QStringLiteral(":a1"), c.key(2));
    }
    if (!c.isNull(3)) {
        filters += QStringLiteral(" AND p.codven <= :a2");
        binds.insert(QStringLiteral(":a2"), c.key(3));
    }
    if (mode == 3) {
        // The lottery's name as a prefix, compared literally (no wildcards).
        const QString name = c.isNull(4) ? QString() : c.text(4).trimmed();
        if (!name.isEmpty()) {
            filters += QStringLiteral(" AND substr(l.nomlot, 1, length(:lot)) = :lot");
            binds.insert(QStringLiteral(":lot"), name);
        }
        const qint64 kind = c.integer(6);
        if (kind >= 1 && kind <= 6) {
            filters += QStringLiteral(" AND p.game = :game");
            binds.insert(QStringLiteral(":game"), kGameOfKind[int(kind)]);
        }
    }
    const QString sums = QStringLiteral(", SUM(played), SUM(commission), SUM(prizes)");
    c.result({col(QStringLiteral("xfecmov")), chr(QStringLiteral("xcodven"), 3), col(QStringLiteral("xnomven")),
              col(QStringLiteral("xmonto")), col(QStringLiteral("xcomision")), col(QStringLiteral("xpremio")),
              col(QStringLiteral("xtotal")), col(QStringLiteral("xcontrol"))});
    const auto row = [&](const QVariant& date, const QVariant& code, const QVariant& name, qint64 played, qint64 commission,
                         qint64 prizes, int control) {
        c.addRow({dateValue(date), code, name, played, commission, prizes, played - commission - prizes, control});
    };
    if (mode == 0) {
        QSqlQuery q = figures(c, QStringLiteral("SELECT fecha") + sums, filters, QStringLiteral("GROUP BY fecha ORDER BY fecha"), binds);
        while (q.next()) row(q.value(0), QVariant(), QVariant(), q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3).toLongLong(), 1);
        return;
    }
    if (mode == 1) {
        QSqlQuery q = figures(c, QStringLiteral("SELECT codven, nomven") + sums, filters,
                              QStringLiteral("GROUP BY codven, nomven ORDER BY codven"), binds);
        while (q.next())
            row(QVariant(), q.value(0), q.value(1), q.value(2).toLongLong(), q.value(3).toLongLong(), q.value(4).toLongLong(), 1);
        return;
    }
    // By agency and date, each agency closed by its subtotal, which the totals leave out.
    QSqlQuery q = figures(c, QStringLiteral("SELECT codven, nomven, fecha") + sums, filters,
                          QStringLiteral("GROUP BY codven, nomven, fecha ORDER BY codven, fecha"), binds);
    QString current;
    QVariant currentName;
    qint64 sp = 0, sc = 0, sz = 0;
    const auto subtotal = [&] {
        if (!current.isEmpty()) row(QVariant(), current, QStringLiteral("TOTAL AGENCIA"), sp, sc, sz, 0);
        sp = sc = sz = 0;
    };
    while (q.next()) {
        const QString code = q.value(0).toString();
        if (code != current) {
            subtotal();
            current = code;
        }
        const qint64 p = q.value(3).toLongLong(), cm = q.value(4).toLongLong(), z = q.value(5).toLongLong();
        row(q.value(2), code, q.value(1), p, cm, z, 1);
        sp += p;
        sc += cm;
        sz += z;
    }
    subtotal();
}

void reprgx(Call& c)
{
    const QString group = c.requireGroup();
    sales::ensureDemoDays(c, group);
    const int mode = int(c.integer(3));
    QVariantMap binds{{QStringLiteral(":g"), group}, {QStringLiteral(":d1"), dayOf(c.arg(0))}, {QStringLiteral(":d2"), dayOf(c.arg(1))}};
    QString filters;
    const QString name = c.text(4).trimmed();
    if (mode == 1 && !name.isEmpty()) {
        filters += QStringLiteral(" AND substr(l.nomlot, 1, length(:lot)) = :lot");
        binds.insert(QStringLiteral(":lot"), name);
    }
    const QString key = mode == 1 ? QStringLiteral("nomlot") : QStringLiteral("fecha");
    QSqlQuery q = figures(c,
                          QStringLiteral("SELECT %1, SUM(played), SUM(COALESCE(group_commission, 0)), SUM(prizes), "
                                         "SUM(commission), SUM(prizes)").arg(key),
                          filters, QStringLiteral("GROUP BY %1 ORDER BY %1").arg(key), binds);
    c.result({col(QStringLiteral("xnombre")), col(QStringLiteral("xmonjug")), col(QStringLiteral("xcomban")),
              col(QStringLiteral("xpreban")), col(QStringLiteral("xcomven")), col(QStringLiteral("xpreven"))});
    while (q.next()) {
        const QVariant label = mode == 1 ? q.value(0) : QVariant(dateValue(q.value(0)).toDate().toString(QStringLiteral("dd-MM-yyyy")));
        c.addRow({label, q.value(1).toLongLong(), q.value(2).toLongLong(), q.value(3).toLongLong(), q.value(4).toLongLong(),
                  q.value(5).toLongLong()});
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
