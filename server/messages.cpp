// The connection check of the heartbeat and the system messages of a group.
#include "server/messages.h"

#include "server/server.h"

namespace server {

qint64 postSystemMessage(Server& server, const QString& group, const QString& text, const QDateTime& posted)
{
    qint64 id = 0;
    server.run([&](Call& c) {
        c.exec(QStringLiteral("INSERT INTO system_messages (grp, posted, text) VALUES (?, ?, ?)"),
               {group.trimmed(), db::dateTimeText(posted.isValid() ? posted : c.now()), text});
        QSqlQuery q = c.exec(QStringLiteral("SELECT last_insert_rowid()"));
        if (q.next()) id = q.value(0).toLongLong();
    });
    return id;
}

namespace {
const Registrar reg([] {
    using db::DataType;

    registerSchema(QStringLiteral("messages"), {[](Call& c) {
        c.exec(QStringLiteral("CREATE TABLE system_messages (id INTEGER PRIMARY KEY AUTOINCREMENT, grp TEXT NOT NULL,"
                              " posted TEXT NOT NULL, text TEXT NOT NULL)"));
        c.exec(QStringLiteral("CREATE INDEX system_messages_grp ON system_messages (grp, posted)"));
        // Which user has been handed which message.
        c.exec(QStringLiteral("CREATE TABLE system_message_receipts (message_id INTEGER NOT NULL REFERENCES system_messages(id),"
                              " usr TEXT NOT NULL, received TEXT NOT NULL, PRIMARY KEY (message_id, usr))"));
    }});

    registerDemoData(QStringLiteral("messages"), 90, [](Call& c) {
        c.exec(QStringLiteral("INSERT INTO system_messages (grp, posted, text) VALUES (?, ?, ?)"),
               {QString::fromLatin1(demo::kGroupCode),
                db::dateTimeText(c.now()),
                QStringLiteral("Bienvenidos a Plexa. El cierre de ventas de hoy se mantiene en el horario habitual.")});
    });

    // Answers while the server is reachable; nothing else to it.
    registerProcedure(QStringLiteral("stacox"), {{}}, [](Call& c) { c.setReturn(0); });

    // The group's newest system message, once per user: a newer message supersedes the older
    // ones. Number 0 when there is none for this user. The group is the session's, whatever
    // code the client sends. The user's receipt is written only once the client has read the
    // answer (its next request on the connection), so a message whose answer is lost on the
    // way is handed out again at the next poll.
    registerProcedure(QStringLiteral("getmen"),
                      {{out(DataType::BigInt), out(DataType::Char, 10), out(DataType::Char, 5),
                        out(DataType::VarChar, 500), in(DataType::Char, 3)}},
                      [](Call& c) {
                          const QString group = c.requireGroup();
                          const QString user = c.session().user;
                          c.setOutput(0, 0);
                          c.setOutput(1, QVariant());
                          c.setOutput(2, QVariant());
                          c.setOutput(3, QVariant());
                          QSqlQuery q = c.exec(QStringLiteral("SELECT id, posted, text FROM system_messages WHERE grp = ?"
                                                              " ORDER BY posted DESC, id DESC LIMIT 1"),
                                               {group});
                          if (!q.next()) return;
                          const qint64 id = q.value(0).toLongLong();
                          const QDateTime posted = db::dateTimeFromText(q.value(1).toString());
                          const QString text = q.value(2).toString();
                          q.finish();
                          QSqlQuery seen = c.exec(QStringLiteral("SELECT 1 FROM system_message_receipts WHERE message_id = ? AND usr = ?"),
                                                  {id, user});
                          if (seen.next()) return;
                          c.afterDelivery([id, user](Call& d) {
                              d.exec(QStringLiteral("INSERT OR IGNORE INTO system_message_receipts (message_id, usr, received)"
                                                    " VALUES (?, ?, ?)"),
                                     {id, user, db::dateTimeText(d.now())});
                          });
                          c.setOutput(0, id);
                          c.setOutput(1, posted.toString(QStringLiteral("yyyy-MM-dd")));
                          c.setOutput(2, posted.toString(QStringLiteral("HH:mm")));
                          c.setOutput(3, text);
                          c.setReturn(0);
                      });
});
} // namespace

} // namespace server
