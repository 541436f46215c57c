// The winning numbers of the operator's lotteries, one a lottery and date, with the state
// of their processing.
//
// Rules of this server:
// - `dstprm` answers one row per lottery of the session's group for the date, whatever
//   group code is sent; ZORDER_SYS 0 orders them by code, any other value by draw time
//   (then code).
// - A result exists for every date up to the server clock's date: stored ones, and for a
//   lottery without one the server draws it once (seeded by lottery and date) and keeps it.
// - On the clock's date a result shows only once the clock has passed the lottery's draw
//   time; its status is then 1 "Por Procesar" for five minutes, 4 "En Proceso" for the
//   next five, and 2 "Procesado" after. Earlier dates show their stored status. Until it
//   shows, and for later dates, `numpre` is empty and the status 0.
// - `codsim` of a row is the lottery's animal flag, `codrul` its symbol-table code.
// - Drawn results take the form of the lottery's kind (see winners.h); an animal lottery draws
//   one, two or three animals by the day and its code.
#include "server/winners.h"

#include <QRandomGenerator>
#include <algorithm>
#include <optional>

namespace server::winners {
namespace {

using db::DataType;

QString twoDigits(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// The result kept for a lottery on a day ('yyyy-MM-dd'): its number and status; none when
// none is kept.
struct Kept {
    QVariant number, status;
};
std::optional<Kept> keptResult(Call& c, const QString& lottery, const QString& day)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT numpre, status FROM winning_numbers WHERE codlot = ? AND fecha = ?"),
                         {lottery, day});
    if (!q.next()) return std::nullopt;
    return Kept{q.value(0), q.value(1)};
}

// A result drawn for a lottery and date.
QString drawFor(Call& c, const sales::Lottery& l, const QDate& date)
{
    quint32 seed = 0x9e3779b9u ^ quint32(date.toJulianDay());
    for (QChar ch : l.code) seed = seed * 31 + ch.unicode();
    QRandomGenerator r(seed);
    auto digits = [&](int n) {
        QString s;
        for (int i = 0; i < n; ++i) s += QChar(u'0' + int(r.bounded(10)));
        return s;
    };
    if (l.codrul > 0) {
        QSqlQuery q = c.exec(QStringLiteral("SELECT numero FROM symbols WHERE codsim = ? ORDER BY numero"), {l.codrul});
        QStringList numbers;
        while (q.next()) numbers << q.value(0).toString().trimmed();
        return numbers.isEmpty() ? QString() : numbers.at(int(r.bounded(int(numbers.size()))));
    }
    if (l.staani == 1) {
        // One, two or three animals, each once, turning with the day and the lottery.
        const int parts = 1 + int((l.code.right(1).toInt() + date.toJulianDay()) % 3);
        QStringList animals;
        while (animals.size() < parts) {
            const QString a = twoDigits(1 + int(r.bounded(32)));
            if (!animals.contains(a)) animals << a;
        }
        return animals.join(QString());
    }
    const QChar sign(u'A' + int(r.bounded(l.codzod < 2 ? 12 : 3)));
    if (l.stazod == 1 || l.statrz == 1) return digits(l.stazod == 1 || l.statpl == 1 ? 3 : 2) + sign;
    if (l.statpl == 1) return digits(3);
    if (l.stater == 1) return digits(2);
    if (l.stadbl == 1) return digits(4);
    if (l.stamor == 1) return digits(6);
    return QString();
}

void dstprm(Call& c)
{
    const QString group = c.requireGroup();
    const QString day = c.key(0).trimmed();
    const QDate date = QDate::fromString(day, QStringLiteral("yyyy-MM-dd"));
    const QDateTime now = c.now();
    std::vector<sales::Lottery> lotteries = sales::groupLotteries(c, group);  // by code
    if (c.integer(2) != 0)
        std::stable_sort(lotteries.begin(), lotteries.end(), [](const sales::Lottery& a, const sales::Lottery& b) {
            return a.draw.msecsSinceStartOfDay() < b.draw.msecsSinceStartOfDay();
        });
    c.result({chr(QStringLiteral("codlot"), 3), vchr(QStringLiteral("nomlot"), 30), num(QStringLiteral("codsim")),
              num(QStringLiteral("codrul")), num(QStringLiteral("codzod")), chr(QStringLiteral("numpre"), 6),
              num(QStringLiteral("status"))});
    for (const sales::Lottery& l : lotteries) {
        QVariant number, status;
        const std::optional<Kept> kept = keptResult(c, l.code, day);
        if (kept) {
            number = kept->number;
            status = kept->status;
        }
        if (date.isValid() && date <= now.date() && !kept) {
            const QString drawn = drawFor(c, l, date);
            if (!drawn.isEmpty()) {
                c.exec(QStringLiteral("INSERT INTO winning_numbers (codlot, fecha, numpre, status) VALUES (?, ?, ?, 2)"),
                       {l.code, day, drawn});
                number = drawn;
                status = 2;
            }
        }
        if (!date.isValid() || date > now.date()) {
            number = QString();
            status = 0;
        } else if (date == now.date()) {
            const qint64 since = l.draw.isValid() ? l.draw.secsTo(now.time()) : -1;
            if (since < 0) {
                number = QString();
                status = 0;
            } else {
                status = since < kProcessedAfterSecs / 2 ? 1 : since < kProcessedAfterSecs ? 4 : 2;
            }
        }
        if (number.isNull()) {
            number = QString();
            status = 0;
        }
        c.addRow({l.code, l.name, l.staani, l.codrul, l.codzod, number, status});
    }
}

} // namespace

QString resultOf(Call& c, const sales::Lottery& l, const QDate& date)
{
    if (const auto kept = keptResult(c, l.code, date.toString(QStringLiteral("yyyy-MM-dd"))))
        return kept->number.toString().trimmed();
    return drawFor(c, l, date);
}

namespace {

const Registrar reg([] {
    registerSchema(QStringLiteral("winners"), {[](Call& c) {
        c.exec(QStringLiteral("CREATE TABLE winning_numbers (codlot TEXT NOT NULL, fecha TEXT NOT NULL, numpre TEXT NOT NULL, "
                              "status INTEGER NOT NULL DEFAULT 2, PRIMARY KEY (codlot, fecha))"));
    }});
    registerProcedure(QStringLiteral("dstprm"), {{in(DataType::Char, 10), in(DataType::Char, 3), in(DataType::Integer)}},
                      dstprm);
});

} // namespace
} // namespace server::winners
