// Blocked numbers of a group: a block names one lottery of the group (or every lottery,
// "***"), a number in its stored form, the amount that may be sold of it and a factor.
//
// Rules of this server:
// - Every procedure acts only for the session's group, whatever group code is sent.
// - `dspblv` lists the group's blocks by lottery code and number; a block of every
//   lottery comes with the lottery text "TODAS" and the codes 0/0.
// - `actblv` "1" inserts a block, or replaces the amount and factor of the block of the
//   same lottery and number. It refuses (return value 1, nothing stored) an empty number,
//   a number that is not a stored form for the lottery's kind, a lottery that is not the
//   group's, or a negative amount or factor. Stored forms, by the lottery's kind
//   (stasim 2 + stamor 3 + stadbl 4): kind 2 a symbol number ("0" or two digits); kind 4
//   four characters of digits or "*"; any other kind two or three digits or "*", with a
//   sign letter after them ("x" every sign; "A" to "L", or "A" to "C" for the cacho
//   family) when the lottery takes signs (stazod 1; "***" takes the twelve signs).
// - `actblv` "3" deletes the block of exactly that lottery and number (0), or answers 1
//   when there is none; the number's trailing blanks do not count, its leading ones do.
#include "server/server.h"

namespace server {
namespace {

using db::DataType;

struct Kind {
    bool known = false;
    int kind = 0;
    bool signs = false;
    int codzod = 0;
};

Kind lotteryKind(Call& c, const QString& group, const QString& code)
{
    Kind k;
    if (code == QLatin1String("***")) {
        k.known = true;
        k.kind = 9;
        k.signs = true;
        return k;
    }
    QSqlQuery q = c.exec(QStringLiteral("SELECT l.stasim, l.stamor, l.stadbl, l.stazod, l.codzod FROM lotteries l "
                                        "JOIN group_lotteries g ON g.codlot = l.codlot WHERE g.grp = ? AND l.codlot = ?"),
                         {group, code});
    if (!q.next()) return k;
    k.known = true;
    k.kind = q.value(0).toInt() * 2 + q.value(1).toInt() * 3 + q.value(2).toInt() * 4;
    k.signs = q.value(3).toInt() == 1;
    k.codzod = q.value(4).toInt();
    return k;
}

bool digitsOrStar(const QString& s)
{
    for (QChar ch : s)
        if (!(ch.isDigit() && ch.unicode() < 128) && ch != u'*') return false;
    return !s.isEmpty();
}

bool storedForm(const QString& n, const Kind& k)
{
    if (n.isEmpty()) return false;
    if (k.kind == 2) return n == QLatin1String("0") || (n.size() == 2 && n.at(0).isDigit() && n.at(1).isDigit() && n.at(0).unicode() < 128 && n.at(1).unicode() < 128);
    if (k.kind == 4) return n.size() == 4 && digitsOrStar(n);
    if (n.size() >= 2 && n.size() <= 3 && digitsOrStar(n)) return true;
    if (!k.signs || n.size() < 3 || n.size() > 4) return false;
    const QChar sign = n.back();
    const QString digits = n.left(n.size() - 1);
    if (!digitsOrStar(digits)) return false;
    if (sign == u'x') return true;
    const QChar last = k.codzod < 2 ? u'L' : u'C';
    return sign >= u'A' && sign <= last;
}

void actblvInsert(Call& c)
{
    const QString group = c.requireGroup();
    const QString code = c.key(2).trimmed();
    const QString number = c.key(3).trimmed();
    const qint64 amount = c.integer(4);
    const qint64 factor = c.integer(5);
    const Kind k = lotteryKind(c, group, code);
    if (c.key(0) != QLatin1String("1") || !k.known || !storedForm(number, k) || c.isNull(4) || amount < 0
        || factor < 0) {
        c.setReturn(1);
        return;
    }
    c.exec(QStringLiteral("INSERT INTO blocks (grp, codlot, numero, monto, factor) VALUES (?, ?, ?, ?, ?) "
                          "ON CONFLICT (grp, codlot, numero) DO UPDATE SET monto = excluded.monto, factor = excluded.factor"),
           {group, code, number, amount, factor});
    c.setReturn(0);
}

void actblvDelete(Call& c)
{
    const QString group = c.requireGroup();
    if (c.key(0) != QLatin1String("3")) {
        c.setReturn(1);
        return;
    }
    // The number compares as SQL Server compares keys: trailing blanks do not count, leading ones do.
    QSqlQuery q = c.exec(QStringLiteral("DELETE FROM blocks WHERE grp = ? AND codlot = ? AND numero = ?"),
                         {group, c.key(2).trimmed(), c.key(3)});
    c.setReturn(q.numRowsAffected() > 0 ? 0 : 1);
}

struct DemoBlock {
    const char* lottery;
    const char* number;
    double units;
    int factor;
};

const Registrar reg([] {
    registerSchema(QStringLiteral("blocks"), {[](Call& c) {
        c.exec(QStringLiteral("CREATE TABLE blocks (grp TEXT NOT NULL, codlot TEXT NOT NULL, numero TEXT NOT NULL, "
                              "monto INTEGER NOT NULL DEFAULT 0, factor INTEGER NOT NULL DEFAULT 0, "
                              "PRIMARY KEY (grp, codlot, numero))"));
    }});

    registerDemoData(QStringLiteral("blocks"), 40, [](Call& c) {
        // Every way a block shows: signs and every sign, "*" places, doblete, cacho signs,
        // symbols of the lottery's table, every lottery, factors none, 5.0, 1.5 and 1.0.
        // Each number is one its lottery can have.
        const DemoBlock blocks[] = {
            {"010", "123A", 15, 0},    {"010", "123x", 15.5, 5},  {"010", "12B", 20, 15},   {"010", "12x", 10, 100},
            {"010", "*2A", 5, 0},      {"001", "1*3", 25, 15},    {"030", "1234", 30, 5},   {"020", "12A", 8, 0},
            {"020", "123C", 8.5, 15},  {"040", "05", 12, 0},      {"040", "00", 3, 5},      {"040", "10", 4, 0},
            {"040", "11", 2.25, 100},  {"***", "777", 50, 0},     {"***", "13x", 40, 15},   {"001", "000", 100, 0},
            {"001", "111", 100, 5},    {"001", "222", 100, 0},    {"002", "333", 60, 0},    {"002", "44", 15, 0},
            {"003", "555", 35, 15},    {"004", "666", 45, 0},     {"005", "888", 70, 100},  {"005", "99", 10, 0},
            {"011", "321L", 7, 5},     {"031", "456", 9, 0},      {"060", "789", 11, 15},
        };
        for (const auto& b : blocks)
            c.exec(QStringLiteral("INSERT INTO blocks (grp, codlot, numero, monto, factor) VALUES (?, ?, ?, ?, ?)"),
                   {QString::fromLatin1(demo::kGroupCode), QString::fromLatin1(b.lottery), QString::fromLatin1(b.number),
                    qint64(b.units * 100) * 1000000, b.factor});
    });

    registerProcedure(QStringLiteral("dspblv"), {{in(DataType::Char, 3)}}, [](Call& c) {
        const QString group = c.requireGroup();
        c.resultFromQuery({vchr(QStringLiteral("codlot"), 5), vchr(QStringLiteral("numero"), 6), big(QStringLiteral("monto")),
                           big(QStringLiteral("factor")), num(QStringLiteral("codsim")), num(QStringLiteral("codzod"))},
                          QStringLiteral("SELECT CASE WHEN b.codlot = '***' THEN 'TODAS' ELSE b.codlot END, b.numero, b.monto, "
                                         "b.factor, COALESCE(l.codsim, 0), COALESCE(l.codzod, 0) FROM blocks b "
                                         "LEFT JOIN lotteries l ON l.codlot = b.codlot "
                                         "WHERE b.grp = ? ORDER BY b.codlot, b.numero"),
                          {group});
    });

    registerProcedure(QStringLiteral("actblv"),
                      {{in(DataType::Char, 1), in(DataType::Char, 3), in(DataType::Char, 3), in(DataType::Char, 6)},
                       {in(DataType::Char, 1), in(DataType::Char, 3), in(DataType::Char, 3), in(DataType::Char, 6),
                        in(DataType::BigInt), in(DataType::BigInt)}},
                      [](Call& c) {
                          if (c.argCount() == 4)
                              actblvDelete(c);
                          else
                              actblvInsert(c);
                      });

    registerProcedure(QStringLiteral("dsplox"), {{}}, [](Call& c) {
        const QString group = c.requireGroup();
        c.resultFromQuery({chr(QStringLiteral("codlot"), 3), vchr(QStringLiteral("nomlot"), 30), num(QStringLiteral("stazod")),
                           num(QStringLiteral("stasim")), num(QStringLiteral("stamor")), num(QStringLiteral("stadbl")),
                           num(QStringLiteral("codsim"))},
                          QStringLiteral("SELECT l.codlot, l.nomlot, l.stazod, l.stasim, l.stamor, l.stadbl, l.codsim "
                                         "FROM lotteries l JOIN group_lotteries g ON g.codlot = l.codlot "
                                         "WHERE g.grp = ? ORDER BY l.codlot"),
                          {group});
    });
});

} // namespace
} // namespace server
