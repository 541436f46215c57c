// The log-in on the server: the installations a data code names (`getcox`), the groups and
// their users with salted password hashes, the users' menu locks and the group's log-in
// parameters (`getuvd`), and the operator's symbol table (`getsim`).
//
// Rules of this server:
// - A data code names one installation: its database server, port and database, and the
//   program version it expects. An unknown or withdrawn code is refused (1); an
//   installation whose connections are blocked answers 3, one out of service 4, and a
//   program older than the installation's minimum version (the connection's application
//   name) 2.
// - Logins are unique across the operator; the log-in does not name a group, the user's
//   record does. Only office users (no cash register) log in here; an agency user or an
//   unknown login is "user not valid" (4), a wrong password 3.
// - The user's group must live in the database the connection works in (7), its service
//   must not be suspended (8), and the program version sent must not be older than the
//   group's minimum (9). A suspended group answers 1, an inactive one 2: the user is
//   known, so the symbol table may still be read, but the session is not bound to the
//   group and no other procedure serves it.
// - An accepted user gets the group's code, its log-in parameters (`group_params`, in
//   name order), the work date and one "USERXX_MAP" row per locked menu code (in code
//   order); the session is bound to the group and user.
// - The symbol table is the operator's, the same for every group.
#include "server/money.h"
#include "server/server.h"

#include <QDate>
#include <QHostAddress>
#include <initializer_list>

namespace server {
namespace {

using db::DataType;

// The demo installation's database server. The log-in refuses saved addresses with a 0
// part (127.0.0.1 among them), so the installation names another loopback address.
const QString kInstallationAddress = QString::fromLatin1(demo::kInstallationAddress);

// Dot-separated version numbers compared part by part; a missing part counts as 0.
int compareVersions(const QString& a, const QString& b)
{
    const QStringList pa = a.trimmed().split(QLatin1Char('.'));
    const QStringList pb = b.trimmed().split(QLatin1Char('.'));
    for (qsizetype i = 0; i < std::max(pa.size(), pb.size()); ++i) {
        const qint64 x = pa.value(i).trimmed().toLongLong();
        const qint64 y = pb.value(i).trimmed().toLongLong();
        if (x != y) return x < y ? -1 : 1;
    }
    return 0;
}

void createTables(Call& c)
{
    c.exec(QStringLiteral(
        "CREATE TABLE installations (data_code TEXT PRIMARY KEY, server_ip TEXT, server_port TEXT, databs TEXT, "
        "app_numver TEXT, min_version TEXT, ipnet TEXT, status TEXT NOT NULL DEFAULT 'A')"));
    c.exec(QStringLiteral(
        "CREATE TABLE groups (grp TEXT PRIMARY KEY, databs TEXT NOT NULL, status TEXT NOT NULL DEFAULT 'A', "
        "service TEXT NOT NULL DEFAULT 'A', min_version TEXT, work_date TEXT)"));
    c.exec(QStringLiteral(
        "CREATE TABLE IF NOT EXISTS group_params (grp TEXT NOT NULL, name TEXT NOT NULL, value TEXT, PRIMARY KEY (grp, name))"));
    c.exec(QStringLiteral(
        "CREATE TABLE users (login TEXT PRIMARY KEY, grp TEXT NOT NULL, password_hash TEXT NOT NULL, agency TEXT, "
        "register TEXT)"));
    c.exec(QStringLiteral(
        "CREATE TABLE user_menu_locks (login TEXT NOT NULL, code TEXT NOT NULL, PRIMARY KEY (login, code))"));
    c.exec(QStringLiteral(
        "CREATE TABLE symbols (codsim INTEGER NOT NULL, numero TEXT NOT NULL, nombre TEXT, PRIMARY KEY (codsim, numero))"));
}

void getcox(Call& c)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT server_ip, server_port, databs, app_numver, ipnet, min_version, status "
                                        "FROM installations WHERE data_code = ?"),
                         {c.key(0).trimmed()});
    if (!q.next()) {
        c.setReturn(1);
        return;
    }
    const QString status = q.value(6).toString();
    if (status == QLatin1String("B")) {
        c.setReturn(1);
        return;
    }
    if (status == QLatin1String("C")) {
        c.setReturn(3);
        return;
    }
    if (status != QLatin1String("A")) {
        c.setReturn(4);
        return;
    }
    const QString minimum = q.value(5).toString();
    if (!minimum.isEmpty() && compareVersions(c.session().application, minimum) < 0) {
        c.setReturn(2);
        return;
    }
    c.result({vchr(QStringLiteral("name"), 20), vchr(QStringLiteral("value"), 100)});
    const char* names[] = {"server_ip", "server_port", "databs", "app_numver", "ipnet"};
    for (int i = 0; i < 5; ++i) c.addRow({QString::fromLatin1(names[i]), q.value(i)});
    c.setReturn(0);
}

void getuvd(Call& c)
{
    const QString login = c.key(0).trimmed();
    QSqlQuery u = c.exec(QStringLiteral("SELECT grp, password_hash, register FROM users WHERE login = ?"), {login});
    if (!u.next() || !u.value(2).toString().trimmed().isEmpty()) {
        c.setReturn(4);
        return;
    }
    if (!Server::checkPassword(c.key(1), u.value(1).toString())) {
        c.setReturn(3);
        return;
    }
    const QString group = u.value(0).toString();
    QSqlQuery g = c.exec(QStringLiteral("SELECT databs, status, service, min_version, work_date FROM groups WHERE grp = ?"),
                         {group});
    if (!g.next()) {
        c.setReturn(4);
        return;
    }
    if (g.value(0).toString().compare(c.session().catalog, Qt::CaseInsensitive) != 0) {
        c.setReturn(7);
        return;
    }
    if (g.value(2).toString() == QLatin1String("S")) {
        c.setReturn(8);
        return;
    }
    const QString minimum = g.value(3).toString();
    if (!minimum.isEmpty() && compareVersions(c.key(2), minimum) < 0) {
        c.setReturn(9);
        return;
    }
    const QString status = g.value(1).toString();
    if (status == QLatin1String("S") || status == QLatin1String("I")) {
        c.session().user = login;  // known user: the symbol table may be read
        c.setReturn(status == QLatin1String("S") ? 1 : 2);
        return;
    }

    c.result({vchr(QStringLiteral("nombre"), 30), vchr(QStringLiteral("valor"), 100)});
    c.addRow({QStringLiteral("CODIGO_VEN"), group});
    QSqlQuery p = c.exec(QStringLiteral("SELECT name, value FROM group_params WHERE grp = ? ORDER BY name"), {group});
    while (p.next()) c.addRow({p.value(0), p.value(1)});
    const QString workDate = g.value(4).toString();
    c.addRow({QStringLiteral("FECHAX_SYS"),
              workDate.isEmpty() ? c.now().date().toString(QStringLiteral("yyyy-MM-dd")) : workDate});
    QSqlQuery m = c.exec(QStringLiteral("SELECT code FROM user_menu_locks WHERE login = ? ORDER BY code"), {login});
    while (m.next()) c.addRow({QStringLiteral("USERXX_MAP"), m.value(0)});
    c.server().bind(c.session(), group, login);
    c.setReturn(0);
}

void getsim(Call& c)
{
    if (c.session().user.isEmpty()) throw ProcError(50020, QStringLiteral("The session is not logged in."));
    c.resultFromQuery({num(QStringLiteral("codsim")), vchr(QStringLiteral("numero"), 6), vchr(QStringLiteral("nombre"), 30)},
                      QStringLiteral("SELECT codsim, numero, nombre FROM symbols ORDER BY codsim, numero"));
}

// The demo's symbol tables: table 1 names the symbol lottery's numbers 00 to 11; the animal
// lotteries' own table names 01 to 32 as the program's fixed animal table does, spelled the
// same, so that every window gives a number one name.
constexpr int kSymbolTable = 1;
constexpr int kAnimalTable = 2;

void writeSymbols(Call& c, int table, int first, std::initializer_list<const char*> names)
{
    int number = first;
    for (const char* name : names)
        c.exec(QStringLiteral("INSERT OR IGNORE INTO symbols (codsim, numero, nombre) VALUES (?, ?, ?)"),
               {table, QStringLiteral("%1").arg(number++, 2, 10, QLatin1Char('0')), QString::fromLatin1(name)});
}

void writeAnimalSymbols(Call& c)
{
    writeSymbols(c, kAnimalTable, 1,
                 {"Pajaro", "Lechuza", "Caiman", "Cochino", "Arana", "Culebra", "Perro", "Raton", "Pavo", "Pato",
                  "Paloma", "Mariposa", "Rana", "Caballo", "Chivo", "Zorro", "Garza", "Gallo", "Oso", "Tortuga",
                  "Burro", "Alacran", "Mono", "Pescado", "Tigre", "Leon", "Gato", "Perico", "Venado", "Conejo",
                  "Toro", "Gallina"});
}

// A database whose animal lotteries still name their numbers from table 1 gets the animal
// table and moves them to it. A new database has no lottery yet here: its demo data writes
// both as they are.
void giveAnimalsTheirTable(Call& c)
{
    if (!c.exec(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = 'lotteries'")).next()) return;
    QSqlQuery moving = c.exec(QStringLiteral("SELECT COUNT(*) FROM lotteries WHERE staani = 1 AND codsim = ?"), {kSymbolTable});
    if (!moving.next() || moving.value(0).toInt() == 0) return;
    // A table 2 of someone else's stays as it is, and so do the lotteries.
    if (c.exec(QStringLiteral("SELECT 1 FROM symbols WHERE codsim = ?"), {kAnimalTable}).next()) return;
    writeAnimalSymbols(c);
    c.exec(QStringLiteral("UPDATE lotteries SET codsim = ? WHERE staani = 1 AND codsim = ?"), {kAnimalTable, kSymbolTable});
}

void demoData(Call& c)
{
    const QString group = QString::fromLatin1(demo::kGroupCode);
    const QString catalog = QString::fromLatin1(demo::kCatalog);
    c.exec(QStringLiteral("INSERT INTO installations (data_code, server_ip, server_port, databs, app_numver, min_version, "
                          "ipnet, status) VALUES (?, ?, ?, ?, '3.8.2.4', '3.8.2.0', '127.0.0.0/8', 'A')"),
           {QString::fromLatin1(demo::kDataCode), kInstallationAddress, QString::fromLatin1(demo::kPort), catalog});
    c.exec(QStringLiteral("INSERT OR REPLACE INTO endpoints (address, port, up) VALUES (?, ?, 1)"),
           {kInstallationAddress, QString::fromLatin1(demo::kPort)});
    // Two groups share the demo installation (the second one is the agency register's).
    for (const QString& g : {group, QStringLiteral("B02")})
        c.exec(QStringLiteral("INSERT INTO groups (grp, databs, status, service, min_version) VALUES (?, ?, 'A', 'A', '3.8.2.0')"),
               {g, catalog});
    const auto param = [&c](const QString& g, const QString& name, const QString& value) {
        c.exec(QStringLiteral("INSERT OR REPLACE INTO group_params (grp, name, value) VALUES (?, ?, ?)"), {g, name, value});
    };
    for (const auto& [g, name] : {std::pair{group, QString::fromLatin1(demo::kGroupName)},
                                  std::pair{QStringLiteral("B02"), QStringLiteral("BANCA NORTE")}}) {
        param(g, QStringLiteral("NOMBRE_VEN"), name);
        param(g, QStringLiteral("FACTOR_VEN"), QStringLiteral("10"));
        param(g, QStringLiteral("SYSTEM_MOD"), QString::number(money::kScale));
        param(g, QStringLiteral("JUGADA_SYS"), QStringLiteral("100000000"));
        param(g, QStringLiteral("ZORDER_SYS"), QStringLiteral("0"));
    }
    const auto user = [&c](const QString& login, const QString& g, const QString& password) {
        c.exec(QStringLiteral("INSERT INTO users (login, grp, password_hash) VALUES (?, ?, ?)"),
               {login, g, Server::hashPassword(password)});
    };
    user(QString::fromLatin1(demo::kUser), group, QString::fromLatin1(demo::kUserPassword));
    user(QStringLiteral("NORTE"), QStringLiteral("B02"), QStringLiteral("NORTE2026"));

    writeSymbols(c, kSymbolTable, 0,
                 {"DELFIN", "BALLENA", "CARNERO", "TORO", "CIEMPIES", "ALACRAN", "LEON", "RANA", "PERICO", "RATON",
                  "AGUILA", "TIGRE"});
    writeAnimalSymbols(c);
}

const Registrar reg([] {
    registerSchema(QStringLiteral("login"), {createTables, giveAnimalsTheirTable});
    registerDemoData(QStringLiteral("login"), 10, demoData);
    registerProcedure(QStringLiteral("getcox"), {{in(DataType::VarChar, 15)}}, getcox);
    registerProcedure(QStringLiteral("getuvd"),
                      {{in(DataType::VarChar, 10), in(DataType::VarChar, 10), in(DataType::VarChar, 8),
                        in(DataType::VarChar, 15)}},
                      getuvd);
    registerProcedure(QStringLiteral("getsim"), {{}}, getsim);
});

} // namespace

QString demo::reachableAddress(const QString& listenHost)
{
    const QString host = listenHost.trimmed().toLower();
    return QHostAddress(host) == QHostAddress::AnyIPv4 ? kInstallationAddress : host;
}

void demo::serveInstallationAt(Server& s, const QString& listenHost, const QString& port)
{
    const QString reached = reachableAddress(listenHost);
    // The program moves to the installation's address after its log-in and keeps it for
    // every later connection: it must be where this server answers, whatever its last start.
    s.run([&](Call& c) {
        c.exec(QStringLiteral("UPDATE installations SET server_ip = ?, server_port = ? WHERE data_code = ?"),
               {reached, port, QString::fromLatin1(kDataCode)});
    });
    // A link answers wherever it reaches the server; the address the installation names is
    // marked up again, should an earlier run have left it down.
    s.setEndpoint(reached, port, true);
}

} // namespace server
