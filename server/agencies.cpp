// The agency register on the server: one row per agency of a group and one more for the
// group itself (its code equals the group's code; its account kind with the upstream
// operator is kept on that row). Every procedure acts only on the session's group,
// whatever group code the client sends.
//
// Rules of this server:
// - A group whose account kind is not 1 (individual account) may not insert or delete
//   agencies, and may change only an agency's address, telephone and quotas; the other
//   fields it sends are ignored. A copy between its agencies copies only the quotas.
// - The group's own record can be neither deleted nor a copy target.
// - `busvev` finds agencies whose name contains the text, literally and ignoring case.
#include "server/money.h"
#include "server/server.h"

namespace server {
namespace {

using db::DataType;

// Columns of an agency row as `dspvev` sends them.
const std::vector<Column>& agencyColumns()
{
    static const std::vector<Column> cols = {
        chr(QStringLiteral("codven"), 3), chr(QStringLiteral("nomven"), 30), vchr(QStringLiteral("dirven"), 100),
        vchr(QStringLiteral("telven"), 100),    num(QStringLiteral("staven")),      real4(QStringLiteral("comtpl")),
        real4(QStringLiteral("comter")),    real4(QStringLiteral("comzod")),      real4(QStringLiteral("comtrz")),
        big(QStringLiteral("cuptpl")),    big(QStringLiteral("cupter")),      big(QStringLiteral("cupzod")),
        big(QStringLiteral("cuptrz")),    big(QStringLiteral("pretpl")),      big(QStringLiteral("pretpx")),
        big(QStringLiteral("preter")),    big(QStringLiteral("preapx")),      big(QStringLiteral("prezod")),
        big(QStringLiteral("pretrz")),    vchr(QStringLiteral("bcoven"), 10),      vchr(QStringLiteral("bctven"), 50),
        chr(QStringLiteral("pagven"), 1), big(QStringLiteral("limcre")),
    };
    return cols;
}

const QString kSelectAgency = QStringLiteral(
    "SELECT codven, nomven, dirven, telven, staven, comtpl, comter, comzod, comtrz, cuptpl, cupter, cupzod, cuptrz, "
    "pretpl, pretpx, preter, preapx, prezod, pretrz, bcoven, bctven, pagven, limcre FROM agencies ");

// The account kind of the session's group, or Null when the group has no own record.
QVariant accountKind(Call& c, const QString& group)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT tipcta FROM agencies WHERE grp = ? AND codven = ?"), {group, group});
    return q.next() ? q.value(0) : QVariant();
}

bool globalAccount(Call& c, const QString& group) { return accountKind(c, group).toInt() == 1; }

bool agencyExists(Call& c, const QString& group, const QString& code)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT 1 FROM agencies WHERE grp = ? AND codven = ?"), {group, code});
    return q.next();
}

// An update may keep a status the office cannot set (such as 3), but not give one.
bool keepsStoredStatus(Call& c, const QString& group, const QString& code, qint64 status)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT staven FROM agencies WHERE grp = ? AND codven = ?"), {group, code});
    return q.next() && q.value(0).toLongLong() == status;
}

// actven return codes
constexpr int kSaved = 0;
constexpr int kIncomplete = 1;
constexpr int kCodeExists = 2;
constexpr int kRefused = 3;

// Input positions of the insert/update form (0 = the operation).
enum ActArg {
    aOp, aCode, aName, aPhone, aAddress, aStatus, aComTpl, aComTer, aComZod, aComTrz, aCupTpl, aCupTer, aCupZod,
    aCupTrz, aPreTpl, aPreTpx, aPreTer, aPreApx, aPreZod, aPreTrz, aBank, aAccount, aPayMode, aGroup, aCredit
};

void actvenDelete(Call& c)
{
    const QString group = c.requireGroup();
    const QString code = c.key(1).trimmed();
    if (c.key(0) != QLatin1String("3") || code.isEmpty() || code == group || !globalAccount(c, group)
        || !agencyExists(c, group, code)) {
        c.setReturn(kIncomplete);
        return;
    }
    c.exec(QStringLiteral("DELETE FROM agencies WHERE grp = ? AND codven = ?"), {group, code});
    c.setReturn(kSaved);
}

void actvenSave(Call& c)
{
    const QString group = c.requireGroup();
    const QString op = c.key(aOp);
    const QString code = c.key(aCode).trimmed();
    const bool global = globalAccount(c, group);
    if (op != QLatin1String("1") && op != QLatin1String("2")) {
        c.setReturn(kIncomplete);
        return;
    }

    const qint64 quotas[4] = {c.integer(aCupTpl), c.integer(aCupTer), c.integer(aCupZod), c.integer(aCupTrz)};
    for (int i = 0; i < 4; ++i)
        if (quotas[i] < 0 || c.isNull(aCupTpl + i)) {  // an amount the client could not read comes as Null
            c.setReturn(kIncomplete);
            return;
        }
    if (code.size() != 3) {
        c.setReturn(kIncomplete);
        return;
    }

    if (op == QLatin1String("2") && !global) {
        // An individual account changes only what its editor leaves open.
        if (!agencyExists(c, group, code)) {
            c.setReturn(kRefused);
            return;
        }
        c.exec(QStringLiteral("UPDATE agencies SET dirven = ?, telven = ?, cuptpl = ?, cupter = ?, cupzod = ?, cuptrz = ? "
                              "WHERE grp = ? AND codven = ?"),
               {c.key(aAddress), c.key(aPhone), quotas[0], quotas[1], quotas[2], quotas[3], group, code});
        c.setReturn(kSaved);
        return;
    }
    if (op == QLatin1String("1") && !global) {
        c.setReturn(kRefused);
        return;
    }

    const QString name = c.key(aName);
    const qint64 status = c.integer(aStatus);
    const QString payMode = c.key(aPayMode);
    const qint64 credit = c.integer(aCredit);
    const bool statusOk = status == 0 || status == 1 || status == 2
        || (op == QLatin1String("2") && keepsStoredStatus(c, group, code, status));
    bool complete = !name.trimmed().isEmpty() && !c.isNull(aStatus) && statusOk
        && payMode.size() == 1 && payMode >= QLatin1String("1") && payMode <= QLatin1String("7") && !c.isNull(aCredit) && credit >= -1;
    for (int i = aComTpl; i <= aComTrz; ++i) complete = complete && c.real(i) >= 0 && c.real(i) <= 100;
    for (int i = aPreTpl; i <= aPreTrz; ++i) complete = complete && c.integer(i) >= 0;
    if (!complete) {
        c.setReturn(kIncomplete);
        return;
    }

    const QVariantList values = {name,
                                 c.key(aAddress),
                                 c.key(aPhone),
                                 status,
                                 single(c.real(aComTpl)),
                                 single(c.real(aComTer)),
                                 single(c.real(aComZod)),
                                 single(c.real(aComTrz)),
                                 quotas[0],
                                 quotas[1],
                                 quotas[2],
                                 quotas[3],
                                 c.integer(aPreTpl),
                                 c.integer(aPreTpx),
                                 c.integer(aPreTer),
                                 c.integer(aPreApx),
                                 c.integer(aPreZod),
                                 c.integer(aPreTrz),
                                 c.key(aBank),
                                 c.key(aAccount),
                                 payMode,
                                 credit};
    if (op == QLatin1String("1")) {
        if (agencyExists(c, group, code) || code == group) {
            c.setReturn(kCodeExists);
            return;
        }
        QVariantList binds = {group, code};
        binds += values;
        c.exec(QStringLiteral("INSERT INTO agencies (grp, codven, nomven, dirven, telven, staven, comtpl, comter, comzod, "
                              "comtrz, cuptpl, cupter, cupzod, cuptrz, pretpl, pretpx, preter, preapx, prezod, pretrz, "
                              "bcoven, bctven, pagven, limcre, tipcta) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 0)"),
               binds);
        c.setReturn(kSaved);
        return;
    }
    if (!agencyExists(c, group, code)) {
        c.setReturn(kRefused);
        return;
    }
    QVariantList binds = values;
    binds << group << code;
    c.exec(QStringLiteral("UPDATE agencies SET nomven = ?, dirven = ?, telven = ?, staven = ?, comtpl = ?, comter = ?, "
                          "comzod = ?, comtrz = ?, cuptpl = ?, cupter = ?, cupzod = ?, cuptrz = ?, pretpl = ?, pretpx = ?, "
                          "preter = ?, preapx = ?, prezod = ?, pretrz = ?, bcoven = ?, bctven = ?, pagven = ?, limcre = ? "
                          "WHERE grp = ? AND codven = ?"),
           binds);
    c.setReturn(kSaved);
}

struct DemoAgency {
    const char* code;
    const char* name;
    const char* address;
    const char* phone;
    int status;
    double com[4];
    double quota[4];     // in whole units; stored times the scale
    qint64 prize[6];
    const char* bank;
    const char* account;
    const char* payMode;
    double credit;       // whole units; -1 prepaid
};

void insertDemo(Call& c, const QString& group, const DemoAgency& a, int kind)
{
    auto units = [](double v) { return qint64(v * double(money::kScale)); };
    c.exec(QStringLiteral("INSERT INTO agencies (grp, codven, nomven, dirven, telven, staven, comtpl, comter, comzod, "
                          "comtrz, cuptpl, cupter, cupzod, cuptrz, pretpl, pretpx, preter, preapx, prezod, pretrz, "
                          "bcoven, bctven, pagven, limcre, tipcta) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
           {group, QString::fromUtf8(a.code), QString::fromUtf8(a.name), QString::fromUtf8(a.address),
            QString::fromUtf8(a.phone), a.status, single(a.com[0]), single(a.com[1]), single(a.com[2]), single(a.com[3]),
            units(a.quota[0]), units(a.quota[1]), units(a.quota[2]), units(a.quota[3]), a.prize[0], a.prize[1],
            a.prize[2], a.prize[3], a.prize[4], a.prize[5], QString::fromUtf8(a.bank), QString::fromUtf8(a.account),
            QString::fromUtf8(a.payMode), a.credit < 0 ? qint64(-1) : units(a.credit), kind});
}

const Registrar reg([] {
    registerSchema(QStringLiteral("agencies"), {[](Call& c) {
        c.exec(QStringLiteral(
            "CREATE TABLE agencies (grp TEXT NOT NULL, codven TEXT NOT NULL, nomven TEXT NOT NULL DEFAULT '', "
            "dirven TEXT NOT NULL DEFAULT '', telven TEXT NOT NULL DEFAULT '', staven INTEGER NOT NULL DEFAULT 1, "
            "comtpl REAL NOT NULL DEFAULT 0, comter REAL NOT NULL DEFAULT 0, comzod REAL NOT NULL DEFAULT 0, "
            "comtrz REAL NOT NULL DEFAULT 0, cuptpl INTEGER NOT NULL DEFAULT 0, cupter INTEGER NOT NULL DEFAULT 0, "
            "cupzod INTEGER NOT NULL DEFAULT 0, cuptrz INTEGER NOT NULL DEFAULT 0, pretpl INTEGER NOT NULL DEFAULT 0, "
            "pretpx INTEGER NOT NULL DEFAULT 0, preter INTEGER NOT NULL DEFAULT 0, preapx INTEGER NOT NULL DEFAULT 0, "
            "prezod INTEGER NOT NULL DEFAULT 0, pretrz INTEGER NOT NULL DEFAULT 0, bcoven TEXT NOT NULL DEFAULT '', "
            "bctven TEXT NOT NULL DEFAULT '', pagven TEXT NOT NULL DEFAULT '1', limcre INTEGER NOT NULL DEFAULT 0, "
            "tipcta INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (grp, codven))"));
    }});

    registerDemoData(QStringLiteral("agencies"), 20, [](Call& c) {
        const QString b01 = QString::fromLatin1(demo::kGroupCode);
        const DemoAgency own = {demo::kGroupCode, demo::kGroupName, "AV. PRINCIPAL 100, CENTRO", "0212-5550100", 1,
                                {14.5, 12, 14.5, 12}, {1000, 2000, 500, 800}, {600, 100, 70, 7, 30000, 5000},
                                "BANCO UNO", "0102-0000-11-1234567890", "1", 5000000};
        insertDemo(c, b01, own, 1);
        const DemoAgency agencies[] = {
            {"001", "LA FORTUNA", "CALLE 1 LOCAL 3", "0212-5551001", 1, {12.5, 10, 12.5, 10}, {500, 1000, 250, 400},
             {600, 100, 70, 7, 30000, 5000}, "BANCO UNO", "0102-0000-11-0000000001", "1", 1500000},
            {"002", "EL TREBOL", "CALLE 2 LOCAL 1", "0212-5551002", 1, {12.25, 10.5, 12, 10}, {12.5, 800, 250, 400},
             {600, 100, 70, 7, 30000, 5000}, "BANCO DOS", "0134-0000-22-0000000002", "2", -1},
            {"003", "LA SUERTE", "AV. BOLIVAR 12", "0212-5551003", 0, {10, 8, 10, 8}, {300, 600, 150, 300},
             {550, 90, 65, 6, 28000, 4500}, "", "", "3", 0},
            {"004", "LA ESTRELLA", "AV. SUCRE 45", "0212-5551004", 2, {11, 9.5, 11, 9.5}, {400, 700, 200, 350},
             {600, 100, 70, 7, 30000, 5000}, "BANCO UNO", "0102-0000-11-0000000004", "4", 250000},
            {"005", "EL GALLO DE ORO", "CALLE REAL 7", "0212-5551005", 3, {12, 10, 12, 10}, {500, 1000, 250, 400},
             {600, 100, 70, 7, 30000, 5000}, "", "", "5", -1},
            {"006", "MI NEGOCIO", "CENTRO COMERCIAL SOL, LOCAL 22", "0212-5551006", 1, {13.75, 11.25, 13, 11},
             {750, 1200, 300, 500}, {600, 100, 70, 7, 30000, 5000}, "BANCO TRES", "0175-0000-33-0000000006", "6",
             12345678},
            {"007", "SAN JOSE", "CALLE 7", "0212-5551007", 1, {12, 10, 12, 10}, {500, 1000, 250, 400},
             {600, 100, 70, 7, 30000, 5000}, "", "", "7", 100000},
            {"010", "LA BENDICION", "AV. LAS PALMAS 3", "0212-5551010", 0, {12, 10, 12, 10}, {500, 1000, 250, 400},
             {600, 100, 70, 7, 30000, 5000}, "BANCO DOS", "0134-0000-22-0000000010", "1", -1},
            {"011", "TRES ESQUINAS", "ESQUINA TRES, LOCAL B", "0212-5551011", 1, {12, 10, 12, 10}, {500, 1000, 250, 400},
             {600, 100, 70, 7, 30000, 5000}, "", "", "2", 50000},
            {"012", "EL PORVENIR", "CALLE 12", "0212-5551012", 2, {9.5, 7.5, 9.5, 7.5}, {200, 400, 100, 200},
             {500, 80, 60, 5, 25000, 4000}, "", "", "1", 0},
            {"020", "LOS ANDES", "AV. LOS ANDES 20", "0212-5551020", 1, {12, 10, 12, 10}, {500, 1000, 250, 400},
             {600, 100, 70, 7, 30000, 5000}, "BANCO UNO", "0102-0000-11-0000000020", "3", 3000000},
            {"023", "LOS SAMANES", "AV. LOS SAMANES 23", "0212-5551023", 1, {11.5, 9.5, 11.5, 9.5}, {400, 800, 200, 300},
             {600, 100, 70, 7, 30000, 5000}, "BANCO DOS", "0134-0000-22-0000000023", "2", -1},
            {"027", "PUNTO DE ORO", "C.C. EL PUNTO, LOCAL 7", "0212-5551027", 1, {13, 11, 13, 11}, {600, 1100, 300, 450},
             {600, 100, 70, 7, 30000, 5000}, "BANCO UNO", "0102-0000-11-0000000027", "1", 500000},
            {"A01", "AGENCIA MOVIL", "UNIDAD MOVIL 1", "0414-5551101", 1, {15, 12, 15, 12}, {100, 200, 50, 80},
             {600, 100, 70, 7, 30000, 5000}, "", "", "1", -1},
        };
        for (const auto& a : agencies) insertDemo(c, b01, a, 0);
        // Agencies on the group's usual terms, without a bank account.
        const struct {
            const char* code;
            const char* name;
            const char* address;
            int status;
            const char* payMode;
            double credit;
        } usual[] = {
            {"021", "LA GRAN CHANCE", "AV. UNIVERSIDAD 21", 1, "1", 200000}, {"022", "EL CARIBE", "CALLE EL MAR 22", 1, "1", 200000},
            {"024", "LA PLAZA", "PLAZA BOLIVAR, LOCAL 4", 1, "1", 150000},  {"025", "EL TRIUNFO", "CALLE 25", 1, "3", 100000},
            {"026", "LA MILAGROSA", "AV. LA PAZ 26", 2, "1", 50000},         {"028", "LA ESQUINA", "ESQUINA LA PILA", 1, "4", 100000},
            {"029", "EL PARAISO", "AV. PAEZ 29", 1, "1", -1},                {"030", "SANTA ROSA", "CALLE SANTA ROSA 30", 1, "1", 100000},
            {"031", "LA PROVIDENCIA", "CALLE 31", 0, "1", 0},
        };
        for (const auto& u : usual) {
            const QByteArray phone = "0212-5551" + QByteArray(u.code);
            insertDemo(c, b01,
                       {u.code, u.name, u.address, phone.constData(), u.status, {12, 10, 12, 10}, {500, 1000, 250, 400},
                        {600, 100, 70, 7, 30000, 5000}, "", "", u.payMode, u.credit},
                       0);
        }

        // A second group of the same installation, on an individual account.
        const QString b02 = QStringLiteral("B02");
        const DemoAgency own2 = {"B02", "BANCA NORTE", "AV. NORTE 1", "0261-5550200", 1, {13, 11, 13, 11},
                                 {800, 1500, 400, 600}, {600, 100, 70, 7, 30000, 5000}, "BANCO DOS", "", "1", 0};
        insertDemo(c, b02, own2, 2);
        const DemoAgency north[] = {
            {"001", "NORTE UNO", "CALLE NORTE 1", "0261-5552001", 1, {11, 9, 11, 9}, {400, 800, 200, 300},
             {600, 100, 70, 7, 30000, 5000}, "", "", "1", 100000},
            {"002", "NORTE DOS", "CALLE NORTE 2", "0261-5552002", 1, {11, 9, 11, 9}, {400, 800, 200, 300},
             {600, 100, 70, 7, 30000, 5000}, "", "", "2", -1},
            {"003", "NORTE TRES", "CALLE NORTE 3", "0261-5552003", 2, {11, 9, 11, 9}, {400, 800, 200, 300},
             {600, 100, 70, 7, 30000, 5000}, "", "", "1", 0},
            {"050", "NORTE CINCUENTA", "CALLE NORTE 50", "0261-5552050", 1, {11, 9, 11, 9}, {400, 800, 200, 300},
             {600, 100, 70, 7, 30000, 5000}, "", "", "1", 0},
        };
        for (const auto& a : north) insertDemo(c, b02, a, 0);
    });

    // The group's account kind.
    registerProcedure(QStringLiteral("gettpl"), {{out(DataType::Integer), in(DataType::Char, 3)}}, [](Call& c) {
        const QString group = c.requireGroup();
        c.setOutput(0, accountKind(c, group));
    });

    // The group's records: three blanks for all (the group's own record first), or one code.
    registerProcedure(QStringLiteral("dspvev"), {{in(DataType::Char, 3), in(DataType::Char, 3)}}, [](Call& c) {
        const QString group = c.requireGroup();
        const QString code = c.key(0).trimmed();
        if (code.isEmpty())
            c.resultFromQuery(agencyColumns(), kSelectAgency + QStringLiteral("WHERE grp = ? ORDER BY codven <> grp, codven"),
                              {group});
        else
            c.resultFromQuery(agencyColumns(), kSelectAgency + QStringLiteral("WHERE grp = ? AND codven = ? ORDER BY codven"),
                              {group, code});
    });

    // Insert "1" and update "2" (25 inputs), delete "3" (2 inputs).
    registerProcedure(QStringLiteral("actven"),
                      {{in(DataType::Char, 1), in(DataType::Char, 3)},
                       {in(DataType::Char, 1), in(DataType::Char, 3), in(DataType::Char, 30), in(DataType::Char, 100),
                        in(DataType::Char, 100), in(DataType::Integer), in(DataType::Single), in(DataType::Single),
                        in(DataType::Single), in(DataType::Single), in(DataType::BigInt), in(DataType::BigInt),
                        in(DataType::BigInt), in(DataType::BigInt), in(DataType::BigInt), in(DataType::BigInt),
                        in(DataType::BigInt), in(DataType::BigInt), in(DataType::BigInt), in(DataType::BigInt),
                        in(DataType::Char, 10), in(DataType::Char, 50), in(DataType::Char, 1), in(DataType::Char, 3),
                        in(DataType::BigInt)}},
                      [](Call& c) {
                          if (c.argCount() == 2)
                              actvenDelete(c);
                          else
                              actvenSave(c);
                      });

    // Copy targets: the group's agencies, never the group's own record.
    registerProcedure(QStringLiteral("dstvev"), {{in(DataType::Char, 3)}}, [](Call& c) {
        const QString group = c.requireGroup();
        c.resultFromQuery({chr(QStringLiteral("codven"), 3), chr(QStringLiteral("nomven"), 30)},
                          QStringLiteral("SELECT codven, nomven FROM agencies WHERE grp = ? AND codven <> grp ORDER BY codven"),
                          {group});
    });

    // Copies the source's commercial terms to one agency of the same group.
    registerProcedure(QStringLiteral("copven"), {{in(DataType::Char, 3), in(DataType::Char, 3)}}, [](Call& c) {
        const QString group = c.requireGroup();
        const QString source = c.key(0).trimmed();
        const QString target = c.key(1).trimmed();
        if (source == target || target == group || !agencyExists(c, group, source) || !agencyExists(c, group, target))
            return;
        if (globalAccount(c, group))
            c.exec(QStringLiteral(
                       "UPDATE agencies SET (comtpl, comter, comzod, comtrz, cuptpl, cupter, cupzod, cuptrz, pretpl, pretpx, "
                       "preter, preapx, prezod, pretrz, pagven, limcre) = (SELECT comtpl, comter, comzod, comtrz, cuptpl, "
                       "cupter, cupzod, cuptrz, pretpl, pretpx, preter, preapx, prezod, pretrz, pagven, limcre FROM agencies "
                       "WHERE grp = ? AND codven = ?) WHERE grp = ? AND codven = ?"),
                   {group, source, group, target});
        else
            c.exec(QStringLiteral("UPDATE agencies SET (cuptpl, cupter, cupzod, cuptrz) = (SELECT cuptpl, cupter, cupzod, "
                                  "cuptrz FROM agencies WHERE grp = ? AND codven = ?) WHERE grp = ? AND codven = ?"),
                   {group, source, group, target});
    });

    // Agencies whose name contains the text (taken literally, case ignored).
    registerProcedure(QStringLiteral("busvev"), {{in(DataType::Char, 3), in(DataType::Char, 30)}}, [](Call& c) {
        const QString group = c.requireGroup();
        const QString text = c.key(1).trimmed();
        c.resultFromQuery({chr(QStringLiteral("codven"), 3), chr(QStringLiteral("nomven"), 30)},
                          QStringLiteral("SELECT codven, nomven FROM agencies WHERE grp = ? AND codven <> grp "
                                         "AND instr(upper(nomven), upper(?)) > 0 ORDER BY nomven, codven"),
                          {group, text});
    });
});

} // namespace
} // namespace server
