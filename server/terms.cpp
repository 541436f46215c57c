// Commercial terms on the server: an agency's sale limits with the system's ranges, the
// group's own account with its upstream operator, and the per-lottery parameters of the
// group and of each agency.
//
// Rules of this server:
// - Every procedure acts only on the session's group and its agencies, whatever code the
//   client sends; another group's code reads nothing and writes nothing.
// - `actpaq` stores only the eight limit names, and only a value of digits; anything else
//   is ignored without an error.
// - The group account (the group's own agency record) changes only its four quotas, and
//   only on an individual account (kind 2).
// - The per-lottery parameters are rewritten whole: a clearing call ("3") sets the stored
//   rows aside and removes them, row calls ("1") store one lottery each. A row call keeps
//   what the group may not change from the row it replaces: on an agency row of a group
//   without a global account (kind 1), the commissions, prizes and payment mode; on a
//   group row, the commissions and prizes, and the quotas unless the account is kind 2.
#include "server/money.h"
#include "server/server.h"

#include <QRegularExpression>

namespace server {
namespace {

using db::DataType;

const QStringList kLimitNames = {
    QStringLiteral("JUGADA_MIN"), QStringLiteral("JUGADA_MIZ"), QStringLiteral("JUGADA_MIS"), QStringLiteral("JUGADA_MAX"),
    QStringLiteral("JUGADA_MAZ"), QStringLiteral("JUGADA_MAS"), QStringLiteral("VENTIK_MIN"), QStringLiteral("VENTIK_MAX")};

// The fourteen values of a lottery parameter set, in their order.
const QStringList kSetFields = {QStringLiteral("comtpl"), QStringLiteral("comter"), QStringLiteral("comzod"),
                                QStringLiteral("comtrz"), QStringLiteral("cuptpl"), QStringLiteral("cupter"),
                                QStringLiteral("cupzod"), QStringLiteral("cuptrz"), QStringLiteral("pretpl"),
                                QStringLiteral("pretpx"), QStringLiteral("preter"), QStringLiteral("preapx"),
                                QStringLiteral("prezod"), QStringLiteral("pretrz")};

QVariant accountKind(Call& c, const QString& group)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT tipcta FROM agencies WHERE grp = ? AND codven = ?"), {group, group});
    return q.next() ? q.value(0) : QVariant();
}

bool isAgency(Call& c, const QString& group, const QString& code)
{
    if (code.isEmpty()) return false;
    QSqlQuery q = c.exec(QStringLiteral("SELECT 1 FROM agencies WHERE grp = ? AND codven = ?"), {group, code});
    return q.next();
}

std::vector<Column> paramColumns(bool withPayMode)
{
    std::vector<Column> cols = {chr(QStringLiteral("codlot"), 3), vchr(QStringLiteral("nomlot"), 30)};
    // Commissions are reals; quotas and prizes are whole numbers.
    for (const QString& f : kSetFields) cols.push_back(f.startsWith(QLatin1String("com")) ? real4(f) : big(f));
    if (withPayMode) cols.push_back(vchr(QStringLiteral("pagven"), 10));
    cols.push_back(num(QStringLiteral("stasrt")));
    return cols;
}

QString setList(const QString& prefix)
{
    QStringList out;
    for (const QString& f : kSetFields) out << prefix + f;
    return out.join(QStringLiteral(", "));
}

// ---- agency limits

void getpaq(Call& c)
{
    const QString group = c.requireGroup();
    const QString code = c.key(0).trimmed();
    const std::vector<Column> cols = {chr(QStringLiteral("nombre"), 10), vchr(QStringLiteral("valor"), 50)};
    if (!isAgency(c, group, code)) {
        c.result(cols);
        return;
    }
    c.resultFromQuery(cols,
                      QStringLiteral("SELECT nombre, valor FROM (SELECT 0 AS part, nombre, valor FROM agency_limits "
                                     "WHERE grp = ? AND codven = ? UNION ALL SELECT 1, nombre, valor FROM system_ranges) "
                                     "ORDER BY part, nombre"),
                      {group, code});
}

void actpaq(Call& c)
{
    const QString group = c.requireGroup();
    const QString code = c.key(0).trimmed();
    const QString name = c.key(1).trimmed();
    const QString value = c.key(2).trimmed();
    static const QRegularExpression digits(QStringLiteral("^[0-9]{1,30}$"));
    if (!isAgency(c, group, code) || !kLimitNames.contains(name) || !digits.match(value).hasMatch()) return;
    c.exec(QStringLiteral("INSERT OR REPLACE INTO agency_limits (grp, codven, nombre, valor) VALUES (?, ?, ?, ?)"),
           {group, code, name, value});
}

// ---- per-lottery parameters

// The lotteries the group sells, each with the stored row of `owner` (Null where none).
void listParams(Call& c, const QString& table, const QString& group, const QString& owner, bool withPayMode)
{
    const QString extra = withPayMode ? QStringLiteral("p.pagven, ") : QString();
    const QString ownerJoin = table == QLatin1String("agency_lottery_params") ? QStringLiteral(" AND p.codven = ?")
                                                                              : QString();
    QVariantList binds = {group};
    if (!ownerJoin.isEmpty()) binds << owner;
    binds << group;
    c.resultFromQuery(paramColumns(withPayMode),
                      QStringLiteral("SELECT l.codlot, l.nomlot, %1, %2p.stasrt FROM group_lotteries g "
                                     "JOIN lotteries l ON l.codlot = g.codlot "
                                     "LEFT JOIN %3 p ON p.grp = ? AND p.codlot = g.codlot%4 "
                                     "WHERE g.grp = ? ORDER BY l.codlot")
                          .arg(setList(QStringLiteral("p.")), extra, table, ownerJoin),
                      binds);
}

void dsppve(Call& c)
{
    const QString group = c.requireGroup();
    const QString code = c.key(0).trimmed();
    if (!isAgency(c, group, code)) {
        c.result(paramColumns(true));
        return;
    }
    listParams(c, QStringLiteral("agency_lottery_params"), group, code, true);
}

void dspppl(Call& c)
{
    const QString group = c.requireGroup();
    listParams(c, QStringLiteral("group_lottery_params"), group, group, false);
}

// The row a row call replaces: the stored one, else the one the last clearing call set aside;
// the fourteen values and the payment mode (Null on a group row).
QVariantList replacedRow(Call& c, const QString& side, const QString& group, const QString& owner, const QString& lottery)
{
    const QString fields = setList(QString());
    QSqlQuery q = side == QLatin1String("A")
        ? c.exec(QStringLiteral("SELECT %1, pagven FROM agency_lottery_params WHERE grp = ? AND codven = ? AND codlot = ?")
                     .arg(fields),
                 {group, owner, lottery})
        : c.exec(QStringLiteral("SELECT %1, NULL FROM group_lottery_params WHERE grp = ? AND codlot = ?").arg(fields),
                 {group, lottery});
    if (!q.next()) {
        q = c.exec(QStringLiteral("SELECT %1, pagven FROM params_aside WHERE side = ? AND grp = ? AND owner = ? AND codlot = ?")
                       .arg(fields),
                   {side, group, owner, lottery});
        if (!q.next()) return QVariantList(15);
    }
    QVariantList out;
    for (int i = 0; i < 15; ++i) out << q.value(i);
    return out;
}

// Clearing call: the stored rows are set aside for the row calls that follow, then removed.
void clearParams(Call& c, const QString& side, const QString& group, const QString& owner)
{
    const QString fields = setList(QString());
    c.exec(QStringLiteral("DELETE FROM params_aside WHERE side = ? AND grp = ? AND owner = ?"), {side, group, owner});
    if (side == QLatin1String("A")) {
        c.exec(QStringLiteral("INSERT INTO params_aside (side, grp, owner, codlot, %1, pagven, stasrt) "
                              "SELECT 'A', grp, codven, codlot, %1, pagven, stasrt FROM agency_lottery_params "
                              "WHERE grp = ? AND codven = ?").arg(fields),
               {group, owner});
        c.exec(QStringLiteral("DELETE FROM agency_lottery_params WHERE grp = ? AND codven = ?"), {group, owner});
    } else {
        c.exec(QStringLiteral("INSERT INTO params_aside (side, grp, owner, codlot, %1, pagven, stasrt) "
                              "SELECT 'G', grp, grp, codlot, %1, NULL, stasrt FROM group_lottery_params WHERE grp = ?")
                   .arg(fields),
               {group});
        c.exec(QStringLiteral("DELETE FROM group_lottery_params WHERE grp = ?"), {group});
    }
}

// Input positions of a row call (0 = the operation): code, lottery, the fourteen values.
constexpr int kOwnerArg = 1;
constexpr int kLotteryArg = 2;
constexpr int kFirstValueArg = 3;

QVariantList sentValues(Call& c)
{
    QVariantList v;
    for (int i = 0; i < 14; ++i) {
        const int arg = kFirstValueArg + i;
        if (i < 4) v << single(c.real(arg));
        else v << c.integer(arg);
    }
    return v;
}

void actpve(Call& c)
{
    const QString group = c.requireGroup();
    const QString op = c.key(0);
    const QString code = c.key(kOwnerArg).trimmed();
    if (!isAgency(c, group, code)) return;
    if (op == QLatin1String("3")) {
        clearParams(c, QStringLiteral("A"), group, code);
        return;
    }
    const QString lottery = c.key(kLotteryArg).trimmed();
    if (op != QLatin1String("1") || lottery.isEmpty()) return;
    QVariantList values = sentValues(c);
    QVariant payMode = c.key(17);
    if (accountKind(c, group).toInt() != 1) {
        const QVariantList kept = replacedRow(c, QStringLiteral("A"), group, code, lottery);
        for (int i : {0, 1, 2, 3, 8, 9, 10, 11, 12, 13}) values[i] = kept[i];
        payMode = kept[14];
    }
    QVariantList binds = {group, code, lottery};
    binds += values;
    binds << payMode << c.integer(18);
    c.exec(QStringLiteral("INSERT OR REPLACE INTO agency_lottery_params (grp, codven, codlot, %1, pagven, stasrt) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
               .arg(setList(QString())),
           binds);
}

void actppl(Call& c)
{
    const QString group = c.requireGroup();
    const QString op = c.key(0);
    if (op == QLatin1String("3")) {
        clearParams(c, QStringLiteral("G"), group, group);
        return;
    }
    const QString lottery = c.key(kLotteryArg).trimmed();
    if (op != QLatin1String("1") || lottery.isEmpty()) return;
    QVariantList values = sentValues(c);
    const QVariantList kept = replacedRow(c, QStringLiteral("G"), group, group, lottery);
    const bool individual = accountKind(c, group).toInt() == 2;
    for (int i = 0; i < 14; ++i) {
        const bool quota = i >= 4 && i < 8;
        if (!quota || !individual) values[i] = kept[i];
    }
    QVariantList binds = {group, lottery};
    binds += values;
    binds << c.integer(17);
    c.exec(QStringLiteral("INSERT OR REPLACE INTO group_lottery_params (grp, codlot, %1, stasrt) "
                          "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
               .arg(setList(QString())),
           binds);
}

// ---- the group account

void dsxcpl(Call& c)
{
    const QString group = c.requireGroup();
    QSqlQuery q = c.exec(QStringLiteral("SELECT %1, tipcta, limcre FROM agencies WHERE grp = ? AND codven = ?")
                             .arg(setList(QString())),
                         {group, group});
    const bool found = q.next();
    for (int i = 0; i < 16; ++i) c.setOutput(i, found ? q.value(i) : QVariant());
}

void actcpl(Call& c)
{
    const QString group = c.requireGroup();
    if (accountKind(c, group).toInt() != 2) return;
    QVariantList binds;
    for (int i = 5; i <= 8; ++i) {
        if (c.isNull(i) || c.integer(i) < 0) return;
        binds << c.integer(i);
    }
    binds << group << group;
    c.exec(QStringLiteral("UPDATE agencies SET cuptpl = ?, cupter = ?, cupzod = ?, cuptrz = ? WHERE grp = ? AND codven = ?"),
           binds);
}

// ---- schema and demo data

QString setColumns()
{
    QStringList out;
    for (int i = 0; i < kSetFields.size(); ++i) out << kSetFields[i] + (i < 4 ? QStringLiteral(" REAL") : QStringLiteral(" INTEGER"));
    return out.join(QStringLiteral(", "));
}

struct DemoParams {
    const char* lottery;
    QVariant com[4];
    QVariant quota[4];  // in whole units; stored times the scale
    QVariant prize[6];
    QVariant payMode;
    QVariant status;
};

QVariantList demoValues(const DemoParams& p)
{
    QVariantList v;
    for (const QVariant& x : p.com) v << (x.isNull() ? x : QVariant(single(x.toDouble())));
    for (const QVariant& x : p.quota) v << (x.isNull() ? x : QVariant(qint64(x.toDouble() * double(money::kScale))));
    for (const QVariant& x : p.prize) v << x;
    return v;
}

const QVariant N;  // Null

void demoData(Call& c)
{
    const struct {
        const char* name;
        const char* value;
    } ranges[] = {{"JUGMIN_SYS", "0/100000000000"},
                  {"JUGMAX_SYS", "100000000/1000000000000"},
                  {"TIKMIN_SYS", "10000000/10000000000"},
                  {"TIKMAX_SYS", "100000000/10000000000000"}};
    for (const auto& r : ranges)
        c.exec(QStringLiteral("INSERT INTO system_ranges (nombre, valor) VALUES (?, ?)"),
               {QString::fromLatin1(r.name), QString::fromLatin1(r.value)});

    const QString b01 = QString::fromLatin1(demo::kGroupCode);
    // Agency 001: a minimum of 0.05 units, a maximum of 3 units that no item offers.
    const struct {
        const char* name;
        const char* value;
    } limits[] = {{"JUGADA_MIN", "5000000"},      {"JUGADA_MIZ", "10000000"},     {"JUGADA_MIS", "50000000"},
                  {"JUGADA_MAX", "300000000"},    {"JUGADA_MAZ", "50000000000"},  {"JUGADA_MAS", "10000000000"},
                  {"VENTIK_MIN", "100000000"},    {"VENTIK_MAX", "500000000000"}};
    for (const auto& l : limits)
        c.exec(QStringLiteral("INSERT INTO agency_limits (grp, codven, nombre, valor) VALUES (?, '001', ?, ?)"),
               {b01, QString::fromLatin1(l.name), QString::fromLatin1(l.value)});

    const DemoParams agency001[] = {
        {"001", {12.5, 10, 12.5, 10}, {500, 1000, 250, 400}, {600, 100, 70, 7, 30000, 5000}, "1", 0},
        {"002", {12, 10, 12, 10}, {2.5, 800, 250, 400}, {600, 100, 70, 7, 30000, 5000}, "5", 0},
        {"003", {13.75, 11.25, 13, 11}, {750, 1200, 300, 500}, {550, 90, 65, 6, 28000, 4500}, " 7 ", 0},
        {"004", {12, 10, 12, 10}, {500, 1000, 250, 400}, {600, 100, 70, 7, 30000, 5000}, "9", 1},
        {"005", {12, 10, 12, 10}, {500, 1000, 250, 400}, {600, 100, 70, 7, 30000, 5000}, "", 0},
        {"010", {12.5, 10, 12.5, 10}, {500, 1000, 250, 400}, {600, 100, 70, 7, 30000, 5000}, "4", 1},
        {"020", {12, 10, 12, 10}, {300, 600, 150, 300}, {600, 100, 70, 7, 30000, 5000}, "2", 0},
        {"040", {11, 9, 11, 9}, {100, 200, 50, 80}, {500, 80, 60, 5, 25000, 4000}, "3", 0},
    };
    for (const auto& p : agency001) {
        QVariantList binds = {b01, QStringLiteral("001"), QString::fromLatin1(p.lottery)};
        binds += demoValues(p);
        binds << p.payMode << p.status;
        c.exec(QStringLiteral("INSERT INTO agency_lottery_params (grp, codven, codlot, %1, pagven, stasrt) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                   .arg(setList(QString())),
               binds);
    }

    const auto groupRows = [&c](const QString& group, const std::vector<DemoParams>& rows) {
        for (const auto& p : rows) {
            QVariantList binds = {group, QString::fromLatin1(p.lottery)};
            binds += demoValues(p);
            binds << p.status;
            c.exec(QStringLiteral("INSERT INTO group_lottery_params (grp, codlot, %1, stasrt) "
                                  "VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
                       .arg(setList(QString())),
                   binds);
        }
    };
    groupRows(b01, {{"001", {14.5, 12, 14.5, 12}, {1000, 2000, 500, 800}, {600, 100, 70, 7, 30000, 5000}, N, 0},
                    {"002", {14.5, 12, 14.5, 12}, {1000, 2000, 500, 800}, {600, 100, 70, 7, 30000, 5000}, N, 0},
                    {"003", {14, 12, 14, 12}, {900, 1800, 450, 700}, {600, 100, 70, 7, 30000, 5000}, N, 0},
                    {"010", {14.5, 12, 14.5, 12}, {1000, 2000, 500, 800}, {600, 100, 70, 7, 30000, 5000}, N, 1},
                    {"020", {14.5, 12, 14.5, 12}, {1000, 2000, 500, 800}, {600, 100, 70, 7, 30000, 5000}, N, 1}});
    groupRows(QStringLiteral("B02"),
              {{"001", {13, 11, 13, 11}, {800, 1500, 400, 600}, {600, 100, 70, 7, 30000, 5000}, N, 0},
               {"002", {13, 11, 13, 11}, {800, 1500, 400, 600}, {600, 100, 70, 7, 30000, 5000}, N, 0},
               {"010", {13, 11, 13, 11}, {800, 1500, 400, 600}, {600, 100, 70, 7, 30000, 5000}, N, 1},
               {"020", {13, 11, 13, 11}, {700, 1400, 350, 550}, {600, 100, 70, 7, 30000, 5000}, N, 1}});

    // Every other lottery a group sells, for the group and for each of its agencies: the
    // whole set of its own record, its payment mode, on.
    const QString fields = setList(QString());
    c.exec(QStringLiteral("INSERT OR IGNORE INTO agency_lottery_params (grp, codven, codlot, %1, pagven, stasrt) "
                          "SELECT a.grp, a.codven, g.codlot, %2, a.pagven, 0 FROM agencies a "
                          "JOIN group_lotteries g ON g.grp = a.grp WHERE a.codven <> a.grp")
               .arg(fields, setList(QStringLiteral("a."))));
    c.exec(QStringLiteral("INSERT OR IGNORE INTO group_lottery_params (grp, codlot, %1, stasrt) "
                          "SELECT a.grp, g.codlot, %2, 0 FROM agencies a "
                          "JOIN group_lotteries g ON g.grp = a.grp WHERE a.codven = a.grp")
               .arg(fields, setList(QStringLiteral("a."))));
}

const Registrar reg([] {
    registerSchema(QStringLiteral("terms"), {[](Call& c) {
        c.exec(QStringLiteral("CREATE TABLE system_ranges (nombre TEXT PRIMARY KEY, valor TEXT NOT NULL)"));
        c.exec(QStringLiteral("CREATE TABLE agency_limits (grp TEXT NOT NULL, codven TEXT NOT NULL, nombre TEXT NOT NULL, "
                              "valor TEXT NOT NULL, PRIMARY KEY (grp, codven, nombre))"));
        c.exec(QStringLiteral("CREATE TABLE agency_lottery_params (grp TEXT NOT NULL, codven TEXT NOT NULL, "
                              "codlot TEXT NOT NULL, %1, pagven TEXT, stasrt INTEGER, PRIMARY KEY (grp, codven, codlot))")
                   .arg(setColumns()));
        c.exec(QStringLiteral("CREATE TABLE group_lottery_params (grp TEXT NOT NULL, codlot TEXT NOT NULL, %1, "
                              "stasrt INTEGER, PRIMARY KEY (grp, codlot))")
                   .arg(setColumns()));
        // Rows set aside by the last clearing call of a group ('G') or agency ('A').
        c.exec(QStringLiteral("CREATE TABLE params_aside (side TEXT NOT NULL, grp TEXT NOT NULL, owner TEXT NOT NULL, "
                              "codlot TEXT NOT NULL, %1, pagven TEXT, stasrt INTEGER, PRIMARY KEY (side, grp, owner, codlot))")
                   .arg(setColumns()));
    }});
    registerDemoData(QStringLiteral("terms"), 30, demoData);

    registerProcedure(QStringLiteral("getpaq"), {{in(DataType::VarChar, 3)}}, getpaq);
    registerProcedure(QStringLiteral("actpaq"), {{in(DataType::VarChar, 3), in(DataType::VarChar, 10), in(DataType::VarChar, 50)}},
                      actpaq);

    Signature dsxcplSig;
    for (int i = 0; i < 4; ++i) dsxcplSig.push_back(out(DataType::Double));
    for (int i = 0; i < 12; ++i) dsxcplSig.push_back(out(DataType::BigInt));
    dsxcplSig.push_back(in(DataType::Char, 3));
    registerProcedure(QStringLiteral("dsxcpl"), {dsxcplSig}, dsxcpl);

    Signature actcplSig = {in(DataType::Char, 3)};
    for (int i = 0; i < 4; ++i) actcplSig.push_back(in(DataType::Double));
    for (int i = 0; i < 12; ++i) actcplSig.push_back(in(DataType::BigInt));
    registerProcedure(QStringLiteral("actcpl"), {actcplSig}, actcpl);

    registerProcedure(QStringLiteral("dsppve"), {{in(DataType::Char, 3)}}, dsppve);
    registerProcedure(QStringLiteral("dspppl"), {{in(DataType::Char, 3)}}, dspppl);

    Signature rowSig = {in(DataType::Char, 1), in(DataType::Char, 3), in(DataType::Char, 3)};
    for (int i = 0; i < 4; ++i) rowSig.push_back(in(DataType::Double));
    for (int i = 0; i < 10; ++i) rowSig.push_back(in(DataType::BigInt));
    Signature actpveSig = rowSig;
    actpveSig.push_back(in(DataType::Char, 1));
    actpveSig.push_back(in(DataType::Integer));
    registerProcedure(QStringLiteral("actpve"), {actpveSig}, actpve);
    Signature actpplSig = rowSig;
    actpplSig.push_back(in(DataType::Integer));
    registerProcedure(QStringLiteral("actppl"), {actpplSig}, actppl);
});

} // namespace
} // namespace server
