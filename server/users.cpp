// The users of a group and their menu locks, on the log-in's own tables (`users`,
// `user_menu_locks`): the user window lists, inserts, deletes and sets passwords; the
// permissions window replaces a user's locked menu codes, which the log-in hands back.
//
// Rules of this server:
// - Every procedure acts only on the session's group, whatever group code the client sends;
//   a login of another group is treated as unknown.
// - Passwords are stored as salted hashes and never come back: `dspusr` sends `pwdusr` as Null.
// - Insert: login, password and agency are required and the cash register, when given, is
//   digits (1); logins are unique across the operator (2); the agency must be one of the
//   group's (1); an agency's cash register belongs to one user only (3).
// - Update replaces only the password of a user of the group; login, agency and cash
//   register stay as stored.
// - Delete removes a user of the group with its menu locks; the session's own user cannot
//   be deleted (1), so a group cannot lock itself out.
#include "server/server.h"

namespace server {
namespace {

using db::DataType;

constexpr int kDone = 0;
constexpr int kInvalid = 1;
constexpr int kLoginExists = 2;
constexpr int kRegisterTaken = 3;

bool userOfGroup(Call& c, const QString& group, const QString& login)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT 1 FROM users WHERE login = ? AND grp = ?"), {login, group});
    return q.next();
}

bool allDigits(const QString& s)
{
    for (QChar ch : s)
        if (ch < u'0' || ch > u'9') return false;
    return true;
}

void insertUser(Call& c, const QString& group)
{
    const QString login = c.key(1).trimmed();
    const QString password = c.key(2).trimmed();
    const QString agency = c.key(3).trimmed();
    const QString reg = c.key(4).trimmed();
    if (login.isEmpty() || password.isEmpty() || agency.isEmpty() || !allDigits(reg)) {
        c.setReturn(kInvalid);
        return;
    }
    if (c.exec(QStringLiteral("SELECT 1 FROM users WHERE login = ?"), {login}).next()) {
        c.setReturn(kLoginExists);
        return;
    }
    if (!c.exec(QStringLiteral("SELECT 1 FROM agencies WHERE grp = ? AND codven = ? AND codven <> grp"), {group, agency}).next()) {
        c.setReturn(kInvalid);
        return;
    }
    if (!reg.isEmpty()
        && c.exec(QStringLiteral("SELECT 1 FROM users WHERE grp = ? AND agency = ? AND register = ?"), {group, agency, reg})
               .next()) {
        c.setReturn(kRegisterTaken);
        return;
    }
    c.exec(QStringLiteral("INSERT INTO users (login, grp, password_hash, agency, register) VALUES (?, ?, ?, ?, ?)"),
           {login, group, Server::hashPassword(password), agency, reg.isEmpty() ? QVariant() : QVariant(reg)});
    c.setReturn(kDone);
}

void updatePassword(Call& c, const QString& group)
{
    const QString login = c.key(1).trimmed();
    const QString password = c.key(2).trimmed();
    if (password.isEmpty() || !userOfGroup(c, group, login)) {
        c.setReturn(kInvalid);
        return;
    }
    c.exec(QStringLiteral("UPDATE users SET password_hash = ? WHERE login = ? AND grp = ?"),
           {Server::hashPassword(password), login, group});
    c.setReturn(kDone);
}

void deleteUser(Call& c, const QString& group)
{
    const QString login = c.key(1).trimmed();
    if (login.isEmpty() || login == c.session().user || !userOfGroup(c, group, login)) {
        c.setReturn(kInvalid);
        return;
    }
    c.exec(QStringLiteral("DELETE FROM user_menu_locks WHERE login = ?"), {login});
    c.exec(QStringLiteral("DELETE FROM users WHERE login = ? AND grp = ?"), {login, group});
    c.setReturn(kDone);
}

void demoData(Call& c)
{
    const QString group = QString::fromLatin1(demo::kGroupCode);
    // The demo office user belongs to the group's first agency, like every user.
    c.exec(QStringLiteral("UPDATE users SET agency = '001' WHERE login = ?"), {QString::fromLatin1(demo::kUser)});
    struct DemoUser {
        const char* login;
        const char* password;
        const char* agency;
        const char* reg;  // null: an office user
    };
    // More than twenty users, so the list narrows its agency column; two cash registers
    // of agency 001.
    const DemoUser users[] = {
        {"CONTADOR", "CUENTAS1", "001", nullptr}, {"SUPERVISOR", "SUPER2026", "001", nullptr},
        {"OFICINA", "OFICINA1", "002", nullptr},  {"AUDITOR", "AUDITA26", "001", nullptr},
        {"FORTUNA1", "CAJA0101", "001", "1"},     {"FORTUNA2", "CAJA0102", "001", "2"},
        {"TREBOL1", "CAJA0201", "002", "1"},      {"SUERTE1", "CAJA0301", "003", "1"},
        {"ESTRELLA1", "CAJA0401", "004", "1"},    {"GALLO1", "CAJA0501", "005", "1"},
        {"NEGOCIO1", "CAJA0601", "006", "1"},     {"NEGOCIO2", "CAJA0602", "006", "2"},
        {"SANJOSE1", "CAJA0701", "007", "1"},     {"BENDICION1", "CAJA1001", "010", "1"},
        {"ESQUINA1", "CAJA1101", "011", "1"},     {"PORVENIR1", "CAJA1201", "012", "1"},
        {"ANDES1", "CAJA2001", "020", "1"},       {"ANDES2", "CAJA2002", "020", "2"},
        {"ANDES3", "CAJA2003", "020", "3"},       {"MOVIL1", "CAJAA101", "A01", "1"},
        {"MOVIL2", "CAJAA102", "A01", "2"},
    };
    for (const DemoUser& u : users)
        c.exec(QStringLiteral("INSERT INTO users (login, grp, password_hash, agency, register) VALUES (?, ?, ?, ?, ?)"),
               {QString::fromLatin1(u.login), group, Server::hashPassword(QString::fromLatin1(u.password)),
                QString::fromLatin1(u.agency), u.reg ? QVariant(QString::fromLatin1(u.reg)) : QVariant()});
    // The auditor may not change agencies, bank accounts or users; a cash register of
    // agency 006 may neither pay nor void tickets.
    for (const auto& [login, code] : {std::pair{"AUDITOR", "102"}, std::pair{"AUDITOR", "103"}, std::pair{"AUDITOR", "503"},
                                      std::pair{"NEGOCIO2", "301"}, std::pair{"NEGOCIO2", "302"}})
        c.exec(QStringLiteral("INSERT INTO user_menu_locks (login, code) VALUES (?, ?)"),
               {QString::fromLatin1(login), QString::fromLatin1(code)});
    // The second group's users.
    c.exec(QStringLiteral("UPDATE users SET agency = '001' WHERE login = 'NORTE'"));
    c.exec(QStringLiteral("INSERT INTO users (login, grp, password_hash, agency, register) VALUES ('NORTEUNO1', 'B02', ?, '001', '1')"),
           {Server::hashPassword(QStringLiteral("CAJAN101"))});
}

const Registrar reg([] {
    // The users live in the log-in's tables: their demo data comes with those tables.
    registerDemoData(QStringLiteral("login"), 30, demoData);

    // The group's users, by login. The password is never sent.
    registerProcedure(QStringLiteral("dspusr"), {{in(DataType::Char, 3)}}, [](Call& c) {
        const QString group = c.requireGroup();
        c.resultFromQuery({chr(QStringLiteral("logusr"), 10), vchr(QStringLiteral("pwdusr"), 10), chr(QStringLiteral("codven"), 3),
                           chr(QStringLiteral("nomven"), 30), chr(QStringLiteral("iduser"), 2)},
                          QStringLiteral("SELECT u.login, NULL, u.agency, a.nomven, u.register FROM users u "
                                         "LEFT JOIN agencies a ON a.grp = u.grp AND a.codven = u.agency "
                                         "WHERE u.grp = ? ORDER BY u.login"),
                          {group});
    });

    // "1" insert, "2" new password, "3" delete: operation, login, password, agency, cash register.
    registerProcedure(QStringLiteral("actusr"),
                      {{in(DataType::Char, 1), in(DataType::Char, 10), in(DataType::Char, 10), in(DataType::Char, 3),
                        in(DataType::Char, 2)}},
                      [](Call& c) {
                          const QString group = c.requireGroup();
                          const QString op = c.key(0);
                          if (op == QLatin1String("1"))
                              insertUser(c, group);
                          else if (op == QLatin1String("2"))
                              updatePassword(c, group);
                          else if (op == QLatin1String("3"))
                              deleteUser(c, group);
                          else
                              c.setReturn(kInvalid);
                      });

    // A user's locked menu codes (none for a login of another group).
    registerProcedure(QStringLiteral("getmap"), {{in(DataType::Char, 10)}}, [](Call& c) {
        const QString group = c.requireGroup();
        c.resultFromQuery({chr(QStringLiteral("codmnu"), 3)},
                          QStringLiteral("SELECT m.code FROM user_menu_locks m JOIN users u ON u.login = m.login "
                                         "WHERE m.login = ? AND u.grp = ? ORDER BY m.rowid"),
                          {c.key(0).trimmed(), group});
    });

    // Empties a user's locks.
    registerProcedure(QStringLiteral("delmap"), {{in(DataType::Char, 10)}}, [](Call& c) {
        const QString group = c.requireGroup();
        const QString login = c.key(0).trimmed();
        if (userOfGroup(c, group, login)) c.exec(QStringLiteral("DELETE FROM user_menu_locks WHERE login = ?"), {login});
    });

    // Adds one locked code to a user's set (once).
    registerProcedure(QStringLiteral("actmap"), {{in(DataType::Char, 10), in(DataType::Char, 3)}}, [](Call& c) {
        const QString group = c.requireGroup();
        const QString login = c.key(0).trimmed();
        const QString code = c.key(1).trimmed();
        if (!code.isEmpty() && userOfGroup(c, group, login))
            c.exec(QStringLiteral("INSERT OR IGNORE INTO user_menu_locks (login, code) VALUES (?, ?)"), {login, code});
    });
});

} // namespace
} // namespace server
