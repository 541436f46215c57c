// The operator's lottery catalogue and which lotteries each group sells.
//
// `lotteries` is the operator's, the same for every group: one row per lottery with the game
// types it offers and the codes that say how its numbers are named and drawn.
//   statpl, stater, stazod, statrz, stadbl, stamor  1 when the lottery offers the triple,
//                     terminal, triple zodiacal, terminal zodiacal, doblete, tripleta game
//   stasim            1 when it offers the symbol game (numbers with names)
//   codsim            symbol table code (> 0: its numbers carry names of that table)
//   codsit            > 0: no terminal game; the tripleta game instead
//   codzod            sign set of its zodiacal games: < 2 the twelve signs, >= 2 the cacho signs
//   codrul            > 0: winning numbers named from that symbol table (before codsim)
//   staani            1 for an animal lottery (two-digit parts numbered 01 to 32)
//   horcie, hordra    sales close and draw time of every day, "HH:MM" (24 hours)
// A lottery whose six game flags are all 0 stays in the catalogue but is not sold.
//
// `group_lotteries` links a group to the lotteries it sells; the group's lottery lists
// (catalogue, parameters, monitor, reports) read that link.
#include "server/lotteries.h"

namespace server {
namespace {

struct DemoLottery {
    const char* code;
    const char* name;
    int tpl, ter, zod, trz, dbl, mor;
    int stasim, codsim, codsit, codzod, codrul, staani;
    const char* close;
    const char* draw;
};

// Every kind of game the operator runs: plain triple/terminal, zodiacal with the twelve signs,
// cacho, doblete, tripleta (also by codsit), symbol, animal, all games, and one not on sale.
// Names of at most 15 characters: the reports and the monitor give a lottery's name 15.
const DemoLottery kDemoLotteries[] = {
    {"001", "ORIENTE 1 PM", 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "12:50", "13:00"},
    {"002", "ORIENTE 4 PM", 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "15:50", "16:00"},
    {"003", "ORIENTE 7 PM", 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "18:50", "19:00"},
    {"004", "CENTRO 1 PM", 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "12:55", "13:05"},
    {"005", "CENTRO 10 PM", 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "21:50", "22:00"},
    {"010", "ZODIACAL TARDE", 1, 1, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, "16:20", "16:30"},
    {"011", "ZODIACAL NOCHE", 0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, "19:20", "19:30"},
    {"020", "CACHO TARDE", 0, 0, 1, 1, 0, 0, 0, 0, 0, 2, 0, 0, "16:35", "16:45"},
    {"021", "CACHO NOCHE", 0, 0, 1, 0, 0, 0, 0, 0, 0, 3, 0, 0, "19:35", "19:45"},
    {"030", "DOBLETE ORIENTE", 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, "18:50", "19:00"},
    {"031", "TRIPLETA 7 PM", 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, "18:50", "19:00"},
    {"032", "TRIPLETA PLUS", 0, 1, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, "19:50", "20:00"},
    {"040", "SIMBOLITOS", 1, 1, 0, 0, 0, 0, 1, 1, 0, 0, 1, 0, "17:50", "18:00"},
    {"050", "ANIMALITOS 9 AM", 0, 1, 0, 0, 0, 0, 1, 2, 0, 0, 0, 1, "08:55", "09:00"},
    {"051", "ANIMALITOS 12 M", 0, 1, 0, 0, 0, 0, 1, 2, 0, 0, 0, 1, "11:55", "12:00"},
    {"052", "ANIMALITOS 6 PM", 0, 1, 0, 0, 0, 0, 1, 2, 0, 0, 0, 1, "17:55", "18:00"},
    {"060", "TRIPLE COMPLETO", 1, 1, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, "20:50", "21:00"},
    {"099", "LOTO SUSPENDIDA", 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, "23:50", "23:59"},
};

// What each demo group sells.
const char* const kB01Lotteries[] = {"001", "002", "003", "004", "005", "010", "011", "020", "021",
                                     "030", "031", "032", "040", "050", "051", "060", "099"};
const char* const kB02Lotteries[] = {"001", "002", "010", "020", "030", "040", "050", "052", "060"};

const Registrar reg([] {
    registerSchema(QStringLiteral("lotteries"), {[](Call& c) {
        c.exec(QStringLiteral(
            "CREATE TABLE lotteries (codlot TEXT PRIMARY KEY, nomlot TEXT NOT NULL, "
            "statpl INTEGER NOT NULL DEFAULT 0, stater INTEGER NOT NULL DEFAULT 0, stazod INTEGER NOT NULL DEFAULT 0, "
            "statrz INTEGER NOT NULL DEFAULT 0, stadbl INTEGER NOT NULL DEFAULT 0, stamor INTEGER NOT NULL DEFAULT 0, "
            "stasim INTEGER NOT NULL DEFAULT 0, codsim INTEGER NOT NULL DEFAULT 0, codsit INTEGER NOT NULL DEFAULT 0, "
            "codzod INTEGER NOT NULL DEFAULT 0, codrul INTEGER NOT NULL DEFAULT 0, staani INTEGER NOT NULL DEFAULT 0, "
            "horcie TEXT NOT NULL DEFAULT '23:59', hordra TEXT NOT NULL DEFAULT '23:59')"));
        c.exec(QStringLiteral("CREATE TABLE group_lotteries (grp TEXT NOT NULL, codlot TEXT NOT NULL, "
                              "PRIMARY KEY (grp, codlot))"));
    }});

    registerDemoData(QStringLiteral("lotteries"), 25, [](Call& c) {
        for (const auto& l : kDemoLotteries)
            c.exec(QStringLiteral("INSERT INTO lotteries (codlot, nomlot, statpl, stater, stazod, statrz, stadbl, stamor, "
                                  "stasim, codsim, codsit, codzod, codrul, staani, horcie, hordra) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                   {QString::fromLatin1(l.code), QString::fromLatin1(l.name), l.tpl, l.ter, l.zod, l.trz, l.dbl, l.mor,
                    l.stasim, l.codsim, l.codsit, l.codzod, l.codrul, l.staani, QString::fromLatin1(l.close),
                    QString::fromLatin1(l.draw)});
        const auto link = [&c](const char* group, const char* code) {
            c.exec(QStringLiteral("INSERT INTO group_lotteries (grp, codlot) VALUES (?, ?)"),
                   {QString::fromLatin1(group), QString::fromLatin1(code)});
        };
        for (const char* code : kB01Lotteries) link(demo::kGroupCode, code);
        for (const char* code : kB02Lotteries) link("B02", code);
    });
});

} // namespace
} // namespace server

namespace server::sales {

std::vector<Lottery> groupLotteries(Call& c, const QString& group)
{
    std::vector<Lottery> out;
    QSqlQuery q = c.exec(QStringLiteral(
                             "SELECT l.codlot, l.nomlot, l.statpl, l.stater, l.stazod, l.statrz, l.stadbl, l.stamor, "
                             "l.codsim, l.codsit, l.codzod, l.horcie, l.hordra, l.codrul, l.staani FROM lotteries l "
                             "JOIN group_lotteries g ON g.codlot = l.codlot WHERE g.grp = ? ORDER BY l.codlot"),
                         {group});
    while (q.next()) {
        Lottery l;
        l.code = q.value(0).toString().trimmed();
        l.name = q.value(1).toString().trimmed();
        l.statpl = q.value(2).toInt();
        l.stater = q.value(3).toInt();
        l.stazod = q.value(4).toInt();
        l.statrz = q.value(5).toInt();
        l.stadbl = q.value(6).toInt();
        l.stamor = q.value(7).toInt();
        l.codsim = q.value(8).toInt();
        l.codsit = q.value(9).toInt();
        l.codzod = q.value(10).toInt();
        l.close = QTime::fromString(q.value(11).toString().trimmed(), QStringLiteral("HH:mm"));
        l.draw = QTime::fromString(q.value(12).toString().trimmed(), QStringLiteral("HH:mm"));
        l.codrul = q.value(13).toInt();
        l.staani = q.value(14).toInt();
        out.push_back(l);
    }
    return out;
}

QStringList gamesOf(const Lottery& l)
{
    QStringList g;
    if (l.statpl == 1) g << QStringLiteral("TP");
    if (l.stater == 1 && l.codsit == 0) g << QStringLiteral("TR");
    if (l.stazod == 1) g << QStringLiteral("ZT");
    if (l.statrz == 1) g << QStringLiteral("ZR");
    if (l.stadbl == 1) g << QStringLiteral("DB");
    if (l.stamor == 1 || l.codsit > 0) g << QStringLiteral("MR");
    return g;
}

} // namespace server::sales
