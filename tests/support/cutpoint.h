#pragma once
// A client's cancel that stops a call's work at a point the test chooses, whatever the
// threads' timing: the server holds the call where SQLite looks for the cancel for the n-th
// time (Server::setWorkHold) until the client's cancel comes, which stops it there, as a
// cancel that arrived at that instant would. And procedures whose reading such a cancel stops:
// one that answers the rows it reads as its result set, one that answers what it read as its
// outputs and return value, one that writes a copy of each row as it reads it.

#include "server/server.h"

#include <QSqlQuery>

#include <atomic>
#include <memory>

namespace testenv {

// Holds the calls of `procedure` at their look `at` (counted from 1 in each call) until their
// client's cancel; with `at` 0 it holds none. Either way it counts their looks. The server
// holds nothing once it ends.
class CutPoint {
public:
    CutPoint(server::Server& server, const QString& procedure, qint64 at = 0)
        : server_(server), state_(std::make_shared<State>())
    {
        server_.setWorkHold([state = state_, procedure, at](const QString& called, qint64 look) {
            if (called != procedure) return false;
            qint64 most = state->looks;
            while (look > most && !state->looks.compare_exchange_weak(most, look)) {
            }
            if (look != at) return false;
            state->reached = true;
            return true;
        });
    }
    ~CutPoint() { server_.setWorkHold({}); }
    CutPoint(const CutPoint&) = delete;
    CutPoint& operator=(const CutPoint&) = delete;

    // A call stands at the point, waiting for its client's cancel.
    bool reached() const { return state_->reached; }
    // The most looks a call of the procedure has taken.
    qint64 looks() const { return state_->looks; }

private:
    struct State {
        std::atomic<bool> reached{false};
        std::atomic<qint64> looks{0};
    };
    server::Server& server_;
    std::shared_ptr<State> state_;
};

// The rows 1 to n, read one by one: a read of many looks for a large n.
inline const QString kRowsOneToN = QStringLiteral("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < ?) "
                                               "SELECT n FROM k");

inline const server::Registrar cutProcedures([] {
    using namespace server;
    using db::DataType;
    registerSchema(QStringLiteral("cutpoint"), {[](Call& c) { c.exec(QStringLiteral("CREATE TABLE cut_copies (n INTEGER)")); }});
    // The rows 1 to n as its result set, read as they are answered.
    registerProcedure(QStringLiteral("cutlist"), {{in(DataType::Integer)}}, [](Call& c) {
        c.resultFromQuery({num(QStringLiteral("n"))}, kRowsOneToN, {c.integer(0)});
    });
    // Reads the rows 1 to n: how many it read is its return value and first output, their sum
    // its second.
    registerProcedure(QStringLiteral("cutsum"), {{in(DataType::Integer), out(DataType::Integer), out(DataType::BigInt)}},
                      [](Call& c) {
                          QSqlQuery q = c.exec(kRowsOneToN, {c.integer(0)});
                          qint64 count = 0, sum = 0;
                          while (q.next()) {
                              ++count;
                              sum += q.value(0).toLongLong();
                          }
                          c.setOutput(1, count);
                          c.setOutput(2, sum);
                          c.setReturn(int(count));
                      });
    // Reads the rows 1 to n and copies each into cut_copies as it reads it; how many it copied
    // is its return value.
    registerProcedure(QStringLiteral("cutcopy"), {{in(DataType::Integer)}}, [](Call& c) {
        c.beginAtomic();
        QSqlQuery q = c.exec(kRowsOneToN, {c.integer(0)});
        int copied = 0;
        while (q.next()) {
            c.exec(QStringLiteral("INSERT INTO cut_copies (n) VALUES (?)"), {q.value(0)});
            ++copied;
        }
        c.setReturn(copied);
    });
});

} // namespace testenv
