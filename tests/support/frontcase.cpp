#include "support/frontcase.h"

namespace frontcase {
namespace {
using db::DataType;

const server::Registrar reg([] {
    using namespace server;
    registerSchema(QStringLiteral("wiretest"), {[](Call& c) {
        c.exec(QStringLiteral("CREATE TABLE wire_marks (n INTEGER)"));
        c.exec(QStringLiteral("CREATE TABLE wire_texts (t TEXT)"));
    }});
    // Keeps a text and answers it as it was stored.
    registerProcedure(QStringLiteral("wiretext"), {{in(DataType::VarChar, 20)}}, [](Call& c) {
        c.exec(QStringLiteral("INSERT INTO wire_texts (t) VALUES (?)"), {c.text(0)});
        c.resultFromQuery({col(QStringLiteral("t"))}, QStringLiteral("SELECT t FROM wire_texts WHERE rowid = last_insert_rowid()"));
    });
    // One mark written: a write that waits while another session's transaction holds the
    // database.
    registerProcedure(QStringLiteral("wiremark"), {{}}, [](Call& c) {
        c.exec(QStringLiteral("INSERT INTO wire_marks (n) VALUES (1)"));
    });
    // Runs until its client's cancel reaches it, then ends as if it had not: a request that
    // had done its work when the cancel came.
    registerProcedure(QStringLiteral("wireseen"), {{}}, [](Call& c) {
        QElapsedTimer t;
        t.start();
        while (!(c.session().interrupt && c.session().interrupt->requested) && t.elapsed() < 30000) QThread::msleep(5);
        c.setReturn(5);
    });
    // Refuses every call with an error of its own.
    registerProcedure(QStringLiteral("wirefail"), {{}}, [](Call&) {
        throw ProcError(50000, QStringLiteral("wirefail refuses."));
    });
    // Each call runs until the test has let as many calls end as came before it, and this one.
    registerProcedure(QStringLiteral("wirehold"), {{}}, [](Call&) {
        const int ordinal = holdsBegun++;
        QElapsedTimer t;
        t.start();
        while (holdsReleased <= ordinal && t.elapsed() < 30000) QThread::msleep(5);
    });
    // Runs until the test lets it end.
    registerProcedure(QStringLiteral("wirewait"), {{}}, [](Call& c) {
        QElapsedTimer t;
        t.start();
        while (!waitReleased && t.elapsed() < 30000) QThread::msleep(5);
        c.setReturn(6);
    });
    // A note written, its number (one more than the last) answered as its one row, its column
    // named "note".
    registerSchema(QStringLiteral("wirenotes"), {[](Call& c) { c.exec(QStringLiteral("CREATE TABLE wire_notes (n INTEGER)")); }});
    registerProcedure(QStringLiteral("wirenote"), {{}}, [](Call& c) {
        c.exec(QStringLiteral("INSERT INTO wire_notes (n) SELECT coalesce(max(n), 0) + 1 FROM wire_notes"));
        c.resultFromQuery({col(QStringLiteral("note"))}, QStringLiteral("SELECT max(n) FROM wire_notes"));
    });
    // The same, its number answered in each of kWideNote rows of 10,000 characters: a write
    // whose answer spans megabytes.
    registerProcedure(QStringLiteral("wirenotewide"), {{}}, [](Call& c) {
        c.exec(QStringLiteral("INSERT INTO wire_notes (n) SELECT coalesce(max(n), 0) + 1 FROM wire_notes"));
        c.resultFromQuery({col(QStringLiteral("note")), col(QStringLiteral("t"))},
                          QStringLiteral("WITH RECURSIVE k(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM k WHERE i < ?) "
                                         "SELECT (SELECT max(n) FROM wire_notes), printf('%010000d', i) FROM k"),
                          {kWideNote});
    });
    // Tries to write a note by itself, as a procedure may that tries and tells: a write that
    // could not have the lock (another session's transaction holds the database) is answered
    // as return status 1, its error swallowed. (In the client's transaction it waits for the
    // lock only at that write.)
    registerProcedure(QStringLiteral("wiretry"), {{}}, [](Call& c) {
        ++triesBegun;
        QSqlQuery q(c.db());
        c.setReturn(q.exec(QStringLiteral("INSERT INTO wire_notes (n) SELECT coalesce(max(n), 0) + 1 FROM wire_notes")) ? 0 : 1);
    });
    registerProcedure(QStringLiteral("wireecho"), {{in(DataType::Integer)}}, [](Call& c) {
        c.setReturn(int(c.integer(0)) + 1);
    });
    // One row of one text as long as asked: a reply that cannot leave before its row is whole.
    registerProcedure(QStringLiteral("wirewide"), {{in(DataType::Integer)}}, [](Call& c) {
        c.result({col(QStringLiteral("t"))});
        c.addRow({QString(int(c.integer(0)), QLatin1Char('w'))});
    });
    // As many rows as asked, each a number and a text of 40 characters.
    registerProcedure(QStringLiteral("wirerows"), {{in(DataType::Integer)}}, [](Call& c) {
        c.resultFromQuery({col(QStringLiteral("n")), col(QStringLiteral("t"))},
                          QStringLiteral("WITH RECURSIVE k(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM k WHERE n < ?) "
                                         "SELECT n, printf('%040d', n) FROM k"),
                          {c.integer(0)});
        c.setReturn(7);
    });
});

} // namespace

void FrontCase::initTestCase()
{
    QVERIFY(dir_.isValid());
    server_ = &server::Server::open(dir_.filePath(QStringLiteral("standin.db")));
}

} // namespace frontcase
