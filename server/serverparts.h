#pragma once
// What the server's own files share: its registries, the lock waits, the values' forms and the
// clock function. The procedure modules use server.h alone.

#include "server/server.h"

#include <QSqlQuery>

#include <functional>
#include <map>
#include <vector>

struct sqlite3;
class QSqlError;

namespace server {

// ---- registries (registry.cpp)
struct Demo {
    QString module;
    int order;
    std::function<void(Call&)> fill;
};
std::map<QString, ProcedureInfo>& procedures();
std::vector<std::pair<QString, std::vector<std::function<void(Call&)>>>>& schemas();
std::vector<Demo>& demos();

// ---- values (values.cpp)
enum class Family { Integer, Real, Text, Date };
Family family(db::DataType t);
bool isOutput(db::Direction d);
QString padRight(const QString& s, int width);
// Whether a prepared statement may change the database (asked of SQLite itself).
bool changesData(const QSqlQuery& q);
// A value in the form its declared column reads back over the wire.
void conform(QVariant& v, const Column& c, const QString& procedure);

// ---- lock waits (locks.cpp)
QString waitForWriters(int milliseconds);
bool lockTimedOut(const QSqlError& e);
ProcError cancelled();
sqlite3* handleOf(QSqlDatabase& db);
void watchLocks(QSqlDatabase& db, Interrupt* interrupt, int timeoutMs);
void lockForWriting(QSqlDatabase& db, Interrupt* interrupt);
bool autocommit(QSqlDatabase& db);
// The rows the connection's statements have changed since it opened, by whatever way.
qint64 rowsChanged(QSqlDatabase& db);
// While it lives, the connection fires none of the file's triggers (its statements are
// prepared again without them); the other connections fire theirs as ever. A connection
// whose triggers cannot be turned back on is closed, loudly: every later write on it would
// miss them. Its session's link ends with it.
class TriggersOff {
public:
    TriggersOff(Server& server, QSqlDatabase& db);
    ~TriggersOff();
    TriggersOff(const TriggersOff&) = delete;
    TriggersOff& operator=(const TriggersOff&) = delete;

private:
    Server& server_;
    QSqlDatabase db_;
    sqlite3* handle_;
};

// ---- the call running on this thread (call.cpp) and the clock the SQL reads (clock.cpp)
extern thread_local Call* runningCall;
void addClock(QSqlDatabase& db, const Server* server);

} // namespace server
