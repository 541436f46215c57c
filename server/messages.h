#pragma once
// System messages the operator posts for a group's office; the heartbeat's poll (`getmen`)
// hands each user the group's newest one once.

#include <QDateTime>
#include <QString>

namespace server {

class Server;

// Posts a system message for a group (the operator's side); returns its number. Posted at
// `posted`, or when that is not given at the server clock's time.
qint64 postSystemMessage(Server& server, const QString& group, const QString& text, const QDateTime& posted = {});

} // namespace server
