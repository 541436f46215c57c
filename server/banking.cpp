// The group's banking on the server: its bank accounts (with the flag of the accounts that
// take deposits), the bank movements of each date, and the deposits made into the group's
// accounts, whether reported by its agencies or entered by the group itself. Every
// procedure acts only on the session's group, whatever group code the client sends.
//
// Rules of this server:
// - An account's code never changes: an update rewrites only its name and account text.
//   An account that bank movements or deposits still name cannot be deleted.
// - A movement names an account and an agency of the group and has one of the types
//   "DP", "CH", "NC", "ND" and a number; its key is (account, date, type, number).
// - Amounts are whole stored units; one the client could not read (Null), one that is not
//   a finite number, or one of 2^53 units or more is refused as incomplete data.
// - A deposit is keyed by (depositor, date, account, number). The depositor is the group
//   itself or one of its agencies. Processing a reported deposit marks it processed and
//   writes a "DP" movement of the same account, date, number and amount, tagged with the
//   depositor; its concept names the agency (its number stands in the movement's own), so
//   that the bank movements list shows it whole.
// - Refusals are return values, never server errors.
#include "server/money.h"
#include "server/operations.h"
#include "server/server.h"

#include <QDate>
#include <cmath>

namespace server {
namespace {

using db::DataType;

// The largest magnitude a double carries exactly: amounts at or beyond it are refused.
constexpr double kAmountLimit = 9007199254740992.0;  // 2^53

// Return values of the write procedures.
constexpr int kDone = 0;
constexpr int kIncomplete = 1;
constexpr int kExists = 2;
constexpr int kProcessed = 3;

const QString kIso = QStringLiteral("yyyy-MM-dd");

// A date sent as "yyyy-mm-dd"; invalid when the text is not one.
QDate isoDate(const QString& text) { return QDate::fromString(text.trimmed(), kIso); }

// A stored amount sent as a number; false when it cannot be stored whole.
bool storedAmount(const QVariant& v, qint64& out)
{
    if (v.isNull()) return false;
    const double d = v.toDouble();
    if (!std::isfinite(d) || std::fabs(d) >= kAmountLimit) return false;
    out = qint64(std::llround(d));
    return true;
}

bool accountExists(Call& c, const QString& group, const QString& code)
{
    return c.exec(QStringLiteral("SELECT 1 FROM bank_accounts WHERE grp = ? AND codbco = ?"), {group, code}).next();
}

// An agency of the group (the group's own record is not one of its agencies).
bool agencyOfGroup(Call& c, const QString& group, const QString& code)
{
    return code != group
        && c.exec(QStringLiteral("SELECT 1 FROM agencies WHERE grp = ? AND codven = ?"), {group, code}).next();
}

bool movementExists(Call& c, const QString& group, const QString& bank, const QString& date, const QString& type,
                    const QString& number)
{
    return c.exec(QStringLiteral("SELECT 1 FROM bank_movements WHERE grp = ? AND codbco = ? AND fecha = ? "
                                 "AND tipmov = ? AND nummov = ?"),
                  {group, bank, date, type, number})
        .next();
}

// A statement and its values.
struct Statement {
    QString sql;
    QVariantList binds;
};

// The save of a keyed row: op "1" adds one that must not exist yet (2 otherwise), op "2"
// rewrites one that must exist (1 otherwise); the op's statement runs only then.
void insertOrUpdate(Call& c, const QString& op, bool exists, const Statement& insert, const Statement& update)
{
    const bool adding = op == QLatin1String("1");
    if (adding == exists) {
        c.setReturn(adding ? kExists : kIncomplete);
        return;
    }
    const Statement& s = adding ? insert : update;
    c.exec(s.sql, s.binds);
    c.setReturn(kDone);
}

// ---------------------------------------------------------------- bank accounts

void actbcoSave(Call& c)
{
    const QString group = c.requireGroup();
    const QString op = c.key(0);
    const QString code = c.key(2).trimmed();
    const QString name = c.key(3);
    const QString account = c.key(4);
    if ((op != QLatin1String("1") && op != QLatin1String("2")) || code.isEmpty() || name.trimmed().isEmpty()) {
        c.setReturn(kIncomplete);
        return;
    }
    insertOrUpdate(c, op, accountExists(c, group, code),
                   {QStringLiteral("INSERT INTO bank_accounts (grp, codbco, nombco, ctabco, stabco) VALUES (?, ?, ?, ?, 0)"),
                    {group, code, name, account}},
                   {QStringLiteral("UPDATE bank_accounts SET nombco = ?, ctabco = ? WHERE grp = ? AND codbco = ?"),
                    {name, account, group, code}});
}

void actbcoDelete(Call& c)
{
    const QString group = c.requireGroup();
    const QString code = c.key(2).trimmed();
    const bool named =
        c.exec(QStringLiteral("SELECT 1 FROM bank_movements WHERE grp = ? AND codbco = ? "
                              "UNION ALL SELECT 1 FROM deposits WHERE grp = ? AND codbco = ?"),
               {group, code, group, code})
            .next();
    if (c.key(0) != QLatin1String("3") || named || !accountExists(c, group, code)) {
        c.setReturn(kIncomplete);
        return;
    }
    c.exec(QStringLiteral("DELETE FROM bank_accounts WHERE grp = ? AND codbco = ?"), {group, code});
    c.setReturn(kDone);
}

// ---------------------------------------------------------------- bank movements

enum MovArg { mOp, mGroup, mBank, mDate, mType, mNumber, mConcept, mAmount, mAgency };

void actmbc(Call& c)
{
    const QString group = c.requireGroup();
    const QString op = c.key(mOp);
    const QString bank = c.key(mBank).trimmed();
    const QDate date = isoDate(c.key(mDate));
    const QString type = c.key(mType);
    const QString number = c.key(mNumber);
    if (!date.isValid() || number.trimmed().isEmpty()) {
        c.setReturn(kIncomplete);
        return;
    }
    const QString day = date.toString(kIso);
    const bool exists = movementExists(c, group, bank, day, type, number);
    if (op == QLatin1String("3")) {
        if (!exists) {
            c.setReturn(kIncomplete);
            return;
        }
        c.exec(QStringLiteral("DELETE FROM bank_movements WHERE grp = ? AND codbco = ? AND fecha = ? AND tipmov = ? "
                              "AND nummov = ?"),
               {group, bank, day, type, number});
        c.setReturn(kDone);
        return;
    }
    static const QStringList types = {QStringLiteral("DP"), QStringLiteral("CH"), QStringLiteral("NC"),
                                      QStringLiteral("ND")};
    qint64 amount = 0;
    if ((op != QLatin1String("1") && op != QLatin1String("2")) || c.argCount() <= mAgency || !types.contains(type)
        || !accountExists(c, group, bank) || !agencyOfGroup(c, group, c.key(mAgency).trimmed())
        || !storedAmount(c.arg(mAmount), amount)) {
        c.setReturn(kIncomplete);
        return;
    }
    const QString concepto = c.key(mConcept);
    const QString agency = c.key(mAgency).trimmed();
    insertOrUpdate(c, op, exists,
                   {QStringLiteral("INSERT INTO bank_movements (grp, codbco, fecha, tipmov, nummov, concep, monto, codven) "
                                   "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
                    {group, bank, day, type, number, concepto, amount, agency}},
                   {QStringLiteral("UPDATE bank_movements SET concep = ?, monto = ?, codven = ? WHERE grp = ? AND codbco = ? "
                                   "AND fecha = ? AND tipmov = ? AND nummov = ?"),
                    {concepto, amount, agency, group, bank, day, type, number}});
}

void dspmbc(Call& c)
{
    const QString group = c.requireGroup();
    const QDate date = isoDate(c.key(0));
    const QString agency = c.key(1).trimmed();
    QString sql = QStringLiteral(
        "SELECT m.codbco, COALESCE(b.nombco, ''), m.tipmov, m.nummov, m.concep, m.monto, m.codven, COALESCE(a.nomven, '') "
        "FROM bank_movements m LEFT JOIN bank_accounts b ON b.grp = m.grp AND b.codbco = m.codbco "
        "LEFT JOIN agencies a ON a.grp = m.grp AND a.codven = m.codven WHERE m.grp = ? AND m.fecha = ? ");
    QVariantList binds = {group, date.isValid() ? date.toString(kIso) : QString()};
    if (!agency.isEmpty()) {
        sql += QStringLiteral("AND m.codven = ? ");
        binds << agency;
    }
    sql += QStringLiteral("ORDER BY m.codbco, m.tipmov, m.nummov");
    c.resultFromQuery({chr(QStringLiteral("codbco"), 3), vchr(QStringLiteral("nombco"), 50), chr(QStringLiteral("tipmov"), 2),
                       chr(QStringLiteral("nummov"), 10), vchr(QStringLiteral("concep"), 50), big(QStringLiteral("monto")),
                       chr(QStringLiteral("codven"), 3), chr(QStringLiteral("nomven"), 30)},
                      sql, binds);
}

// ---------------------------------------------------------------- deposits

// A deposit's key as the clients send it: (depositor, date, account, number).
struct DepositKey {
    QString depositor, date, bank, number;
    bool complete() const { return !depositor.isEmpty() && !date.isEmpty() && !bank.isEmpty() && !number.trimmed().isEmpty(); }
};

// The depositor is the group itself or one of its agencies.
bool depositorOfGroup(Call& c, const QString& group, const QString& code)
{
    return code == group || agencyOfGroup(c, group, code);
}

// The processed flag of a deposit of the group; Null when there is none.
QVariant depositState(Call& c, const QString& group, const DepositKey& k)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT procesado FROM deposits WHERE grp = ? AND codven = ? AND fecmov = ? "
                                        "AND codbco = ? AND numero = ?"),
                         {group, k.depositor, k.date, k.bank, k.number});
    return q.next() ? q.value(0) : QVariant();
}

// actdpo (operation, date, depositor, account, number, amount).
void actdpo(Call& c)
{
    const QString group = c.requireGroup();
    const QString op = c.key(0);
    const QDate date = isoDate(c.key(1));
    const DepositKey k{c.key(2).trimmed(), date.isValid() ? date.toString(kIso) : QString(), c.key(3).trimmed(),
                       c.key(4)};
    if (!k.complete() || !depositorOfGroup(c, group, k.depositor)) {
        c.setReturn(kIncomplete);
        return;
    }
    const QVariant state = depositState(c, group, k);
    if (op == QLatin1String("3")) {
        if (state.isNull()) {
            c.setReturn(kIncomplete);
        } else if (state.toInt() != 0) {
            c.setReturn(kProcessed);
        } else {
            c.exec(QStringLiteral("DELETE FROM deposits WHERE grp = ? AND codven = ? AND fecmov = ? AND codbco = ? "
                                  "AND numero = ?"),
                   {group, k.depositor, k.date, k.bank, k.number});
            c.setReturn(kDone);
        }
        return;
    }
    qint64 amount = 0;
    const bool takesDeposits =
        c.exec(QStringLiteral("SELECT 1 FROM bank_accounts WHERE grp = ? AND codbco = ? AND stabco = 1"), {group, k.bank})
            .next();
    if ((op != QLatin1String("1") && op != QLatin1String("2")) || !takesDeposits || !storedAmount(c.arg(5), amount)
        || amount <= 0) {
        c.setReturn(kIncomplete);
        return;
    }
    if (op == QLatin1String("1")) {
        if (!state.isNull()) {
            c.setReturn(kExists);
            return;
        }
        c.exec(QStringLiteral("INSERT INTO deposits (grp, codven, fecmov, codbco, numero, monto, procesado) "
                              "VALUES (?, ?, ?, ?, ?, ?, 0)"),
               {group, k.depositor, k.date, k.bank, k.number, amount});
        c.setReturn(kDone);
        return;
    }
    if (state.isNull()) {
        c.setReturn(kIncomplete);
        return;
    }
    if (state.toInt() != 0) {
        c.setReturn(kProcessed);
        return;
    }
    c.exec(QStringLiteral("UPDATE deposits SET monto = ? WHERE grp = ? AND codven = ? AND fecmov = ? AND codbco = ? "
                          "AND numero = ?"),
           {amount, group, k.depositor, k.date, k.bank, k.number});
    c.setReturn(kDone);
}

// actdpb (date, depositor, group, account, number, amount): processes one reported deposit
// into a "DP" movement. 1: that account already holds a "DP" movement with this number on
// this date; 2: no such deposit awaiting processing (the amount sent must be the stored one).
void actdpb(Call& c)
{
    const QString group = c.requireGroup();
    const QDate date = isoDate(c.key(0));
    const DepositKey k{c.key(1).trimmed(), date.isValid() ? date.toString(kIso) : QString(), c.key(3).trimmed(),
                       c.key(4)};
    QSqlQuery q = c.exec(QStringLiteral("SELECT monto FROM deposits WHERE grp = ? AND codven = ? AND codven <> grp "
                                        "AND fecmov = ? AND codbco = ? AND numero = ? AND procesado = 0"),
                         {group, k.depositor, k.date, k.bank, k.number});
    if (!k.complete() || !q.next()) {
        c.setReturn(kExists);
        return;
    }
    const qint64 amount = q.value(0).toLongLong();
    if (c.isNull(5) || c.integer(5) != amount) {  // the deposit as reported, amount included
        c.setReturn(kExists);
        return;
    }
    if (movementExists(c, group, k.bank, k.date, QStringLiteral("DP"), k.number)) {
        c.setReturn(kIncomplete);
        return;
    }
    c.exec(QStringLiteral("UPDATE deposits SET procesado = 1 WHERE grp = ? AND codven = ? AND fecmov = ? AND codbco = ? "
                          "AND numero = ?"),
           {group, k.depositor, k.date, k.bank, k.number});
    c.exec(QStringLiteral("INSERT INTO bank_movements (grp, codbco, fecha, tipmov, nummov, concep, monto, codven) "
                          "VALUES (?, ?, ?, 'DP', ?, ?, ?, ?)"),
           {group, k.bank, k.date, k.number,
            QStringLiteral("DEPOSITO AGENCIA %1").arg(k.depositor), amount, k.depositor});
    c.setReturn(kDone);
}

// Deposits rows: the date as a date value.
void depositRows(Call& c, const std::vector<Column>& columns, const QString& sql, const QVariantList& binds)
{
    QSqlQuery q = c.exec(sql, binds);
    c.result(columns);
    while (q.next()) {
        std::vector<QVariant> row;
        row.push_back(isoDate(q.value(0).toString()));
        for (int i = 1; i < int(columns.size()); ++i) row.push_back(q.value(i));
        c.addRow(std::move(row));
    }
}

// ---------------------------------------------------------------- demo data

struct DemoAccount {
    const char* code;
    const char* name;
    const char* account;
    int takesDeposits;
};

struct DemoMovement {
    int daysBack;  // 0 = the work date
    const char* bank;
    const char* type;
    const char* number;
    const char* concepto;
    double amount;  // currency units, never negative: the type says which way it moves the balance
    const char* agency;
};

struct DemoDeposit {
    int daysBack;  // 0 = the work date
    const char* depositor;
    const char* bank;
    const char* number;
    double amount;  // currency units
    int processed;
};

qint64 scaled(double v) { return qint64(std::llround(v * double(money::kScale))); }

void demoData(Call& c)
{
    const QString b01 = QString::fromLatin1(demo::kGroupCode);
    const QString b02 = QStringLiteral("B02");
    // Names within the 20 characters the bank movements list shows of them; accounts whole
    // in the accounts list's "Cuenta" and the bank report's 28 columns, and each account
    // whole as "code - name - account" in the deposit-taking accounts' narrowest column.
    const DemoAccount accounts[] = {
        {"001", "BANCO UNO", "0102-11-1234567890", 1},
        {"002", "BANCO DOS", "0134-22-0000000002", 1},
        {"003", "BANCO TRES", "0175-33-0000000003", 0},
        {"004", "BANCO FOMENTO", "0128-44-0000000004", 1},
        {"005", "BANCO DEL SUR", "0157-55-0000000005", 0},
        {"006", "BANCO CARONI", "0128-66-0000000006", 0},
        {"007", "BANCO DEL TESORO", "0163-77-0000000007", 1},
        {"008", "BANCO AGRICOLA", "0166-88-0000000008", 0},
        {"009", "BANCO EXTERIOR", "0115-99-0000000009", 0},
        {"010", "BANCO PLAZA", "0138-10-0000000010", 0},
        {"011", "BANCO ACTIVO", "0171-11-0000000011", 0},
        {"012", "BANCO DE LARA", "0191-12-0000000012", 0},
    };
    for (const auto& a : accounts)
        c.exec(QStringLiteral("INSERT INTO bank_accounts (grp, codbco, nombco, ctabco, stabco) VALUES (?, ?, ?, ?, ?)"),
               {b01, QString::fromLatin1(a.code), QString::fromLatin1(a.name), QString::fromLatin1(a.account),
                a.takesDeposits});
    const DemoAccount north[] = {
        {"001", "BANCO NORTE", "0102-99-0000000001", 1},
        {"020", "BANCO ZULIANO", "0151-99-0000000020", 1},
    };
    for (const auto& a : north)
        c.exec(QStringLiteral("INSERT INTO bank_accounts (grp, codbco, nombco, ctabco, stabco) VALUES (?, ?, ?, ?, ?)"),
               {b02, QString::fromLatin1(a.code), QString::fromLatin1(a.name), QString::fromLatin1(a.account),
                a.takesDeposits});

    // The demo group's work date: the one the log-in hands out.
    const QDate work = sales::workDate(c, b01);
    // Concepts whole in the bank movements list's "Concepto" at its narrowest.
    const DemoMovement movements[] = {
        {0, "001", "DP", "100001", "DEPOSITO LA FORTUNA", 1500.5, "001"},
        {0, "001", "DP", "100002", "DEPOSITO EL TREBOL", 820, "002"},
        {0, "001", "DP", "100003", "DEPOSITO LA SUERTE", 310.25, "003"},
        {0, "001", "CH", "5001", "PAGO DE PREMIO", 2500, "004"},
        {0, "001", "CH", "5002", "PAGO DE PREMIO", 180, "006"},
        {0, "001", "NC", "NC-01", "INTERESES DEL MES", 12.34, "001"},
        {0, "001", "ND", "ND-01", "COMISION BANCARIA", 8.5, "001"},
        {0, "002", "DP", "200001", "DEPOSITO LA ESTRELLA", 640, "004"},
        {0, "002", "DP", "200002", "DEPOSITO MI NEGOCIO", 975.75, "006"},
        {0, "002", "CH", "7001", "PAGO DE PREMIO", 1200, "007"},
        {0, "002", "NC", "NC-02", "AJUSTE A FAVOR", 45, "010"},
        {0, "002", "ND", "ND-02", "DEPOSITO DUPLICADO", 120, "011"},
        {0, "004", "DP", "400001", "DEPOSITO SAN JOSE", 330, "007"},
        {0, "004", "DP", "400002", "DEPOSITO LA BENDICION", 415.1, "010"},
        {0, "004", "DP", "400003", "DEPOSITO 3 ESQUINAS", 290, "011"},
        {0, "004", "CH", "9001", "PREMIO MAYOR SEMANAL", 15000, "020"},
        {0, "004", "ND", "ND-03", "MANTENIMIENTO CUENTA", 25, "020"},
        {0, "007", "DP", "700001", "DEPOSITO LOS ANDES", 1100, "020"},
        {0, "007", "DP", "700002", "DEPOSITO AG. MOVIL", 95.5, "A01"},
        {0, "007", "NC", "NC-03", "DEVOLUCION COMISION", 3.2, "A01"},
        {0, "007", "CH", "3301", "PAGO DE PREMIO", 760, "012"},
        {0, "007", "ND", "ND-04", "IMPUESTO BANCARIO", 1.75, "012"},
        {1, "001", "DP", "099001", "DEPOSITO LA FORTUNA", 1320, "001"},
        {1, "001", "CH", "4999", "PAGO DE PREMIO", 600, "002"},
        {1, "002", "NC", "NC-00", "AJUSTE A FAVOR", 10, "004"},
        {1, "002", "ND", "ND-00", "COMISION BANCARIA", 8.5, "006"},
        {1, "004", "DP", "399001", "DEPOSITO SAN JOSE", 280.4, "007"},
    };
    for (const auto& m : movements)
        c.exec(QStringLiteral("INSERT INTO bank_movements (grp, codbco, fecha, tipmov, nummov, concep, monto, codven) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
               {b01, QString::fromLatin1(m.bank), work.addDays(-m.daysBack).toString(kIso), QString::fromLatin1(m.type),
                QString::fromLatin1(m.number), QString::fromLatin1(m.concepto), scaled(m.amount),
                QString::fromLatin1(m.agency)});
    c.exec(QStringLiteral("INSERT INTO bank_movements (grp, codbco, fecha, tipmov, nummov, concep, monto, codven) "
                          "VALUES (?, '001', ?, 'DP', '800001', 'DEPOSITO NORTE UNO', ?, '001')"),
           {b02, work.toString(kIso), scaled(700)});

    // Deposits reported by the agencies, awaiting processing; 100001 of account 001 on the
    // work date already has its "DP" movement, so its processing is refused.
    const DemoDeposit reported[] = {
        {1, "001", "001", "099101", 1250, 0},   {1, "002", "002", "299001", 430.75, 0},
        {1, "004", "004", "399101", 610, 0},    {1, "006", "007", "799001", 220, 0},
        {1, "020", "001", "099102", 1875.5, 0}, {0, "001", "001", "100001", 1500.5, 0},
        {0, "001", "001", "100010", 980, 0},    {0, "002", "002", "200010", 455.25, 0},
        {0, "003", "004", "400010", 300, 0},    {0, "007", "007", "700010", 1020, 0},
        {0, "010", "002", "200011", 75.5, 0},   {0, "A01", "007", "700011", 64, 0},
        {0, "011", "004", "400011", 333.33, 0},
    };
    const auto insertDeposit = [&c, &work](const QString& group, const QString& depositor, const DemoDeposit& d) {
        c.exec(QStringLiteral("INSERT INTO deposits (grp, codven, fecmov, codbco, numero, monto, procesado) "
                              "VALUES (?, ?, ?, ?, ?, ?, ?)"),
               {group, depositor, work.addDays(-d.daysBack).toString(kIso), QString::fromLatin1(d.bank),
                QString::fromLatin1(d.number), scaled(d.amount), d.processed});
    };
    for (const auto& d : reported) insertDeposit(b01, QString::fromLatin1(d.depositor), d);
    // The group's own deposits over several days on two accounts, two of them processed.
    const DemoDeposit own[] = {
        {6, "", "001", "G-000101", 5000, 1},  {6, "", "002", "G-000201", 3200, 1},
        {5, "", "001", "G-000102", 4100, 0},  {5, "", "002", "G-000202", 2750.5, 0},
        {4, "", "001", "G-000103", 3900, 0},  {3, "", "001", "G-000104", 4400, 0},
        {3, "", "002", "G-000203", 1800, 0},  {2, "", "001", "G-000105", 5200, 0},
        {2, "", "002", "G-000204", 2100, 0},  {1, "", "001", "G-000106", 4750, 0},
        {1, "", "002", "G-000205", 1999.99, 0}, {0, "", "001", "G-000107", 6100, 0},
    };
    for (const auto& d : own) insertDeposit(b01, b01, d);
    insertDeposit(b02, QStringLiteral("001"), {0, "001", "001", "800101", 300, 0});
    insertDeposit(b02, b02, {0, "", "020", "N-000001", 900, 0});
}

const Registrar reg([] {
    registerSchema(QStringLiteral("banking"), {[](Call& c) {
        c.exec(QStringLiteral("CREATE TABLE bank_accounts (grp TEXT NOT NULL, codbco TEXT NOT NULL, "
                              "nombco TEXT NOT NULL DEFAULT '', ctabco TEXT NOT NULL DEFAULT '', "
                              "stabco INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (grp, codbco))"));
        c.exec(QStringLiteral("CREATE TABLE bank_movements (grp TEXT NOT NULL, codbco TEXT NOT NULL, fecha TEXT NOT NULL, "
                              "tipmov TEXT NOT NULL, nummov TEXT NOT NULL, concep TEXT NOT NULL DEFAULT '', "
                              "monto INTEGER NOT NULL DEFAULT 0, codven TEXT NOT NULL DEFAULT '', "
                              "PRIMARY KEY (grp, codbco, fecha, tipmov, nummov))"));
        // The depositor is the group itself or one of its agencies; `grp` is the group
        // whose account received the money.
        c.exec(QStringLiteral("CREATE TABLE deposits (grp TEXT NOT NULL, codven TEXT NOT NULL, fecmov TEXT NOT NULL, "
                              "codbco TEXT NOT NULL, numero TEXT NOT NULL, monto INTEGER NOT NULL, "
                              "procesado INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (grp, codven, fecmov, codbco, numero))"));
    }});
    registerDemoData(QStringLiteral("banking"), 30, demoData);

    // The group's accounts, in code order.
    registerProcedure(QStringLiteral("dspbco"), {{in(DataType::Char, 3)}}, [](Call& c) {
        const QString group = c.requireGroup();
        c.resultFromQuery({chr(QStringLiteral("codbco"), 3), vchr(QStringLiteral("nombco"), 50), vchr(QStringLiteral("ctabco"), 50)},
                          QStringLiteral("SELECT codbco, nombco, ctabco FROM bank_accounts WHERE grp = ? ORDER BY codbco"),
                          {group});
    });

    // Insert "1" / update "2" (operation, group, code, name, account), delete "3"
    // (operation, group, code).
    registerProcedure(QStringLiteral("actbco"),
                      {{in(DataType::Char, 1), in(DataType::Char, 3), in(DataType::Char, 3)},
                       {in(DataType::Char, 1), in(DataType::Char, 3), in(DataType::Char, 3), in(DataType::Char, 50),
                        in(DataType::Char, 50)}},
                      [](Call& c) {
                          if (c.argCount() == 3)
                              actbcoDelete(c);
                          else
                              actbcoSave(c);
                      });

    // The accounts with their deposit flag: "code - bank - account".
    registerProcedure(QStringLiteral("dsppdb"), {{in(DataType::Char, 3)}}, [](Call& c) {
        const QString group = c.requireGroup();
        c.resultFromQuery({vchr(QStringLiteral("banco"), 109), num(QStringLiteral("stabco"))},
                          QStringLiteral("SELECT codbco || ' - ' || nombco || ' - ' || ctabco, stabco FROM bank_accounts "
                                         "WHERE grp = ? ORDER BY codbco"),
                          {group});
    });

    // Sets one account's deposit flag (1 takes deposits; anything else does not).
    registerProcedure(QStringLiteral("actpdb"), {{in(DataType::Char, 3), in(DataType::Char, 3), in(DataType::Integer)}},
                      [](Call& c) {
                          const QString group = c.requireGroup();
                          c.exec(QStringLiteral("UPDATE bank_accounts SET stabco = ? WHERE grp = ? AND codbco = ?"),
                                 {c.integer(2) == 1 ? 1 : 0, group, c.key(0).trimmed()});
                      });

    // The movements of a date: three blanks for all agencies, or one agency's.
    registerProcedure(QStringLiteral("dspmbc"), {{in(DataType::Char, 10), in(DataType::Char, 3), in(DataType::Char, 3)}},
                      dspmbc);

    // Insert "1" / update "2" / delete "3" with all nine inputs; the list's delete sends
    // the first six.
    registerProcedure(QStringLiteral("actmbc"),
                      {{in(DataType::Char, 1), in(DataType::Char, 3), in(DataType::Char, 3), in(DataType::Char, 10),
                        in(DataType::Char, 2), in(DataType::Char, 10)},
                       {in(DataType::Char, 1), in(DataType::Char, 3), in(DataType::Char, 3), in(DataType::Char, 10),
                        in(DataType::Char, 2), in(DataType::Char, 10), in(DataType::Char, 50), in(DataType::Double),
                        in(DataType::Char, 3)}},
                      actmbc);

    // The group's agencies for pick lists (not the group's own record), in code order.
    registerProcedure(QStringLiteral("dsgvev"), {{in(DataType::Char, 3)}}, [](Call& c) {
        const QString group = c.requireGroup();
        c.resultFromQuery({chr(QStringLiteral("codven"), 3), chr(QStringLiteral("nomven"), 30)},
                          QStringLiteral("SELECT codven, nomven FROM agencies WHERE grp = ? AND codven <> grp ORDER BY codven"),
                          {group});
    });

    // The deposits the group's agencies reported and that await processing.
    registerProcedure(QStringLiteral("dspdpb"), {{in(DataType::Char, 3)}}, [](Call& c) {
        const QString group = c.requireGroup();
        depositRows(c,
                    {dat(QStringLiteral("fecmov")), chr(QStringLiteral("codven"), 3), chr(QStringLiteral("codbco"), 3),
                     chr(QStringLiteral("numero"), 10), big(QStringLiteral("monto"))},
                    QStringLiteral("SELECT fecmov, codven, codbco, numero, monto FROM deposits WHERE grp = ? "
                                   "AND codven <> grp AND procesado = 0 ORDER BY fecmov, codven, codbco, numero"),
                    {group});
    });

    registerProcedure(QStringLiteral("actdpb"),
                      {{in(DataType::Char, 10), in(DataType::Char, 3), in(DataType::Char, 3), in(DataType::Char, 3),
                        in(DataType::Char, 10), in(DataType::BigInt)}},
                      actdpb);

    // The group's own deposits, processed ones included; the account as "code - name".
    registerProcedure(QStringLiteral("dspdpo"), {{in(DataType::Char, 3)}}, [](Call& c) {
        const QString group = c.requireGroup();
        depositRows(c,
                    {dat(QStringLiteral("fecmov")), vchr(QStringLiteral("codbco"), 56), chr(QStringLiteral("numero"), 10),
                     big(QStringLiteral("monto"))},
                    QStringLiteral("SELECT d.fecmov, d.codbco || ' - ' || COALESCE(b.nombco, ''), d.numero, d.monto "
                                   "FROM deposits d LEFT JOIN bank_accounts b ON b.grp = d.grp AND b.codbco = d.codbco "
                                   "WHERE d.grp = ? AND d.codven = d.grp ORDER BY d.fecmov, d.codbco, d.numero"),
                    {group});
    });

    // Insert "1", update "2" (the amount only) and delete "3" of a deposit; the amount is
    // sent as a double by the group's windows and as a big integer by the reported
    // deposits' delete.
    registerProcedure(QStringLiteral("actdpo"),
                      {{in(DataType::Char, 1), in(DataType::Char, 10), in(DataType::Char, 3), in(DataType::Char, 3),
                        in(DataType::Char, 10), in(DataType::Double)},
                       {in(DataType::Char, 1), in(DataType::Char, 10), in(DataType::Char, 3), in(DataType::Char, 3),
                        in(DataType::Char, 10), in(DataType::BigInt)}},
                      actdpo);

    // The accounts that take deposits, in code order.
    registerProcedure(QStringLiteral("dspcdp"), {{in(DataType::Char, 3)}}, [](Call& c) {
        const QString group = c.requireGroup();
        c.resultFromQuery({chr(QStringLiteral("codbco"), 3), vchr(QStringLiteral("nombco"), 50)},
                          QStringLiteral("SELECT codbco, nombco FROM bank_accounts WHERE grp = ? AND stabco = 1 "
                                         "ORDER BY codbco"),
                          {group});
    });
});

} // namespace
} // namespace server
