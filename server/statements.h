#pragma once
// The statements of a text batch that the server answers, read once: the TDS front answers a
// client's batch from them, and the server runs the clock and the calls they hold, for the
// front and for the program's text commands in process alike.

#include "platform/db/types.h"

#include <QString>
#include <atomic>
#include <vector>
#include <optional>

namespace server {

// One statement, as the server runs it.
struct Statement {
    enum Kind : quint8 { TextSize, Spid, One, Use, Now, Call, Option, Begin, Commit, Rollback, TranCount } kind;
    QString name;   // Use: the database; Now: the column; Call: the procedure; Option: the option
    QString token;  // its first word as written, where a batch that cannot run it stops
    bool on = true; // Option: set ON, or OFF
};

// A text batch read whole: its statements, or the error that says why it is none. A statement
// is kept as where its words lie in the text (a megabyte's batch holds tens of thousands), and
// made whole only when it runs.
class Batch {
public:
    size_t size() const { return spans_.size(); }
    bool empty() const { return spans_.empty(); }
    // Builds statement i from where its words lie: its texts copied each time it is asked.
    Statement build(size_t i) const;
    // The same into a statement made before, whose texts are copied again only where they
    // differ (a batch's statements mostly repeat a few).
    void build(size_t i, Statement& into) const;
    Statement::Kind kind(size_t i) const { return spans_[i].kind; }
    // Empties it, keeping the room its statements took for the next batch read into it.
    void clear();
    // The bytes of that room.
    size_t capacityBytes() const { return spans_.capacity() * sizeof(Span); }

    std::optional<db::Error> error;  // set: nothing of the text is to run
    bool stopped = false;            // told to stop before the end: nothing of it is to run
    qsizetype visited = 0;           // the characters the reader looked at, a few times the text's at most

private:
    friend void readBatch(const QString& text, Batch& into, const std::atomic<bool>* stop);
    struct Span {
        quint32 token, tokenSize;  // the first word
        quint32 name, nameSize;    // the name, as written (a database's in brackets, "]]" in it)
        Statement::Kind kind;
        bool on;
    };
    QString text_;
    std::vector<Span> spans_;
};

// What drivers send by themselves after the log-in (SET TEXTSIZE n, SET option ON|OFF of the
// session options a client sets at connect, SELECT @@SPID, SELECT @@TRANCOUNT, SELECT 1, USE name,
// BEGIN TRAN[SACTION], COMMIT and ROLLBACK [TRAN[SACTION]]), the clock (select getdate() as
// name) and calls without parameters ([EXEC] name, a bare name only first), one after the
// other, with or without semicolons between them. Anything else is a syntax error (102) near
// the token where the batch stops being them, and so is a text that is not valid UTF-16; a
// text that is only them but holds a name longer than a name may be is refused for it (103).
// The text is read in one pass, in time linear in its length whatever it holds. The reading
// stops soon after `stop` (when given) is set, with nothing read.
Batch readBatch(const QString& text, const std::atomic<bool>* stop = nullptr);
// The same into a batch already made, which the reading empties first: the room its
// statements took is used again.
void readBatch(const QString& text, Batch& into, const std::atomic<bool>* stop = nullptr);

// The syntax error (102) of a batch that stops at `token`.
db::Error syntaxError(const QString& token);

// The longest name a database, procedure or column may have, in characters.
constexpr qsizetype kMaxIdentifier = 128;
// The error (103) of a name longer than that, quoting its start.
db::Error identifierTooLong(const QString& name);
// The error of a procedure's name (it may be qualified, "dbo.name") one of whose parts is
// longer than a name may be; none when each fits.
std::optional<db::Error> procedureNameTooLong(QStringView name);

// The syntax error (102) of a batch whose text is not valid UTF-16, `why` saying how.
db::Error notUtf16Error(const QString& why);

} // namespace server
