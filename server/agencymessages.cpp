// The messages a group writes to its agencies, and which agencies receive each one (the
// agency program marks a receipt). Apart from the operator's system messages to groups.
//
// Rules of this server:
// - Every procedure acts only on the session's group; a message of another group is
//   treated as unknown, and only the group's own agencies (never the group's own record)
//   can be recipients.
// - A message is numbered by the server, dated and timed when stored, and written by the
//   session's user. An empty text is not stored; a text is kept to 500 characters.
// - Adding a recipient twice keeps one; recipients are never removed but with their message.
#include "server/server.h"

#include <QDateTime>

namespace server {
namespace {

using db::DataType;

// True when the message is one of the group's.
bool messageOfGroup(Call& c, const QString& group, qint64 number)
{
    QSqlQuery q = c.exec(QStringLiteral("SELECT 1 FROM group_messages WHERE nummen = ? AND grp = ?"), {number, group});
    return q.next();
}

qint64 storeMessage(Call& c, const QString& group, const QString& text, const QString& author, const QDateTime& when)
{
    c.exec(QStringLiteral("INSERT INTO group_messages (grp, fecmov, hormov, texto, author) VALUES (?, ?, ?, ?, ?)"),
           {group, when.date().toString(QStringLiteral("yyyy-MM-dd")), when.time().toString(QStringLiteral("HH:mm:ss")),
            text, author});
    QSqlQuery q = c.exec(QStringLiteral("SELECT last_insert_rowid()"));
    return q.next() ? q.value(0).toLongLong() : 0;
}

void demoData(Call& c)
{
    const QString group = QString::fromLatin1(demo::kGroupCode);
    const QString author = QString::fromLatin1(demo::kUser);
    const QDateTime now = c.now();
    storeMessage(c, group, QStringLiteral("RECUERDEN CERRAR LA CAJA ANTES DE LAS 10 PM."), author, now.addDays(-6));
    const qint64 holiday = storeMessage(c, group,
                                        QStringLiteral("EL LUNES ES FERIADO: LOS SORTEOS DE LA MAÑANA SE MANTIENEN."),
                                        author, now.addDays(-2));
    for (const auto& [agency, received] :
         {std::pair{"001", 1}, std::pair{"002", 1}, std::pair{"004", 0}, std::pair{"006", 1}, std::pair{"020", 0}})
        c.exec(QStringLiteral("INSERT INTO group_message_recipients (nummen, codven, received) VALUES (?, ?, ?)"),
               {holiday, QString::fromLatin1(agency), received});
    storeMessage(c, group, QStringLiteral("NUEVOS TOPES DE VENTA PARA EL TRIPLE A PARTIR DE MAÑANA."), author,
                 now.addSecs(-3600));
    storeMessage(c, QStringLiteral("B02"), QStringLiteral("BIENVENIDOS A BANCA NORTE."), QStringLiteral("NORTE"),
                 now.addDays(-1));
}

const Registrar reg([] {
    registerSchema(QStringLiteral("agencymessages"), {[](Call& c) {
        c.exec(QStringLiteral("CREATE TABLE group_messages (nummen INTEGER PRIMARY KEY AUTOINCREMENT, grp TEXT NOT NULL, "
                              "fecmov TEXT NOT NULL, hormov TEXT NOT NULL, texto TEXT NOT NULL, author TEXT)"));
        c.exec(QStringLiteral("CREATE INDEX group_messages_grp ON group_messages (grp, nummen)"));
        c.exec(QStringLiteral("CREATE TABLE group_message_recipients (nummen INTEGER NOT NULL REFERENCES group_messages(nummen), "
                              "codven TEXT NOT NULL, received INTEGER NOT NULL DEFAULT 0, PRIMARY KEY (nummen, codven))"));
    }});
    registerDemoData(QStringLiteral("agencymessages"), 40, demoData);

    // The group's messages, newest first.
    registerProcedure(QStringLiteral("dspmen"), {{in(DataType::Char, 3)}}, [](Call& c) {
        const QString group = c.requireGroup();
        QSqlQuery q = c.exec(QStringLiteral("SELECT nummen, fecmov, hormov, texto FROM group_messages WHERE grp = ? "
                                            "ORDER BY nummen DESC"),
                             {group});
        c.result({big(QStringLiteral("nummen")), dat(QStringLiteral("fecmov")), vchr(QStringLiteral("hormov"), 8),
                  vchr(QStringLiteral("texto"), 500)});
        while (q.next())
            c.addRow({q.value(0).toLongLong(), QDate::fromString(q.value(1).toString(), QStringLiteral("yyyy-MM-dd")),
                      q.value(2), q.value(3)});
    });

    // "1" writes a new message (number 0), "3" deletes one with its recipients: operation,
    // number, text, group, author.
    registerProcedure(QStringLiteral("actmen"),
                      {{in(DataType::VarChar, 1), in(DataType::BigInt), in(DataType::VarChar, 500), in(DataType::VarChar, 3),
                        in(DataType::VarChar, 10)}},
                      [](Call& c) {
                          const QString group = c.requireGroup();
                          const QString op = c.key(0);
                          const qint64 number = c.integer(1);
                          if (op == QLatin1String("1")) {
                              const QString text = c.text(2);
                              if (number != 0 || text.trimmed().isEmpty()) return;
                              const QString author = c.session().user.isEmpty() ? c.key(4).trimmed() : c.session().user;
                              storeMessage(c, group, text, author, c.now());
                          } else if (op == QLatin1String("3") && messageOfGroup(c, group, number)) {
                              c.exec(QStringLiteral("DELETE FROM group_message_recipients WHERE nummen = ?"), {number});
                              c.exec(QStringLiteral("DELETE FROM group_messages WHERE nummen = ?"), {number});
                          }
                      });

    // Mode 1: every agency of the group, status 1 for a recipient already; mode 2: the
    // message's recipients, status 1 once received.
    registerProcedure(QStringLiteral("getsme"), {{in(DataType::Integer), in(DataType::BigInt)}}, [](Call& c) {
        const QString group = c.requireGroup();
        const qint64 mode = c.integer(0);
        const qint64 number = c.integer(1);
        const std::vector<Column> columns = {chr(QStringLiteral("codven"), 3), chr(QStringLiteral("nomven"), 30),
                                             num(QStringLiteral("status"))};
        if (!messageOfGroup(c, group, number) || (mode != 1 && mode != 2)) {
            c.result(columns);
            return;
        }
        if (mode == 1)
            c.resultFromQuery(columns,
                              QStringLiteral("SELECT a.codven, a.nomven, CASE WHEN r.codven IS NULL THEN 0 ELSE 1 END "
                                             "FROM agencies a LEFT JOIN group_message_recipients r "
                                             "ON r.nummen = ? AND r.codven = a.codven "
                                             "WHERE a.grp = ? AND a.codven <> a.grp ORDER BY a.codven"),
                              {number, group});
        else
            c.resultFromQuery(columns,
                              QStringLiteral("SELECT r.codven, a.nomven, CASE WHEN r.received <> 0 THEN 1 ELSE 0 END "
                                             "FROM group_message_recipients r LEFT JOIN agencies a "
                                             "ON a.grp = ? AND a.codven = r.codven WHERE r.nummen = ? ORDER BY r.codven"),
                              {group, number});
    });

    // Adds one agency of the group as a recipient of one of the group's messages.
    registerProcedure(QStringLiteral("actsme"), {{in(DataType::Integer), in(DataType::BigInt), in(DataType::VarChar, 3)}},
                      [](Call& c) {
                          const QString group = c.requireGroup();
                          const qint64 number = c.integer(1);
                          const QString agency = c.key(2).trimmed();
                          if (c.integer(0) != 1 || agency == group || !messageOfGroup(c, group, number)) return;
                          if (!c.exec(QStringLiteral("SELECT 1 FROM agencies WHERE grp = ? AND codven = ?"), {group, agency})
                                   .next())
                              return;
                          c.exec(QStringLiteral("INSERT OR IGNORE INTO group_message_recipients (nummen, codven, received) "
                                                "VALUES (?, ?, 0)"),
                                 {number, agency});
                      });
});

} // namespace
} // namespace server
