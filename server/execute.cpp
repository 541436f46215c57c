// Executing a statement: a procedure's signature checked, its arguments bound, its result sets
// conformed to their columns.

#include "server/serverparts.h"

#include "server/statements.h"
#include "platform/db/procedures.h"

#include <QSqlError>

namespace server {

namespace {
// A commit that failed (a constraint checked at the end of the statement): nothing of it stays.
db::Error commitFailed(const QString& why)
{
    return {547, QStringLiteral("The statement conflicted with a constraint: %1").arg(why), QStringLiteral("23000"), true};
}
bool isNumber(db::DataType t) { return db::isInteger(t) || db::isReal(t); }
// Whether a value of the client's type converts into the formal's implicitly: within a family,
// between the numbers, and a text into a datetime (read as a date).
bool converts(db::DataType from, db::DataType to)
{
    return family(from) == family(to) || (isNumber(from) && isNumber(to)) || (db::isText(from) && to == db::DataType::Date);
}
} // namespace

bool Server::execute(Session& s, const QString& text, db::CommandType type, db::ParameterList& params,
                     std::vector<db::RecordsetPtr>& results, db::Error& err, bool inTransaction,
                     std::vector<std::vector<Column>>* columns)
{
    if (type == db::CommandType::StoredProcedure)
        return execute(s, Statement{Statement::Call, text.trimmed(), {}}, params, results, err, inTransaction, columns);
    const Batch batch = readBatch(text);
    if (!batch.error && batch.size() == 1)
        return execute(s, batch.build(0), params, results, err, inTransaction, columns);
    if (!admit(s, err)) return false;
    // A text command holds one statement: the batch stops at the second.
    err = batch.error ? *batch.error : syntaxError(batch.size() > 1 ? batch.build(1).token : QString());
    return false;
}

bool Server::execute(Session& s, const Statement& statement, db::ParameterList& params,
                     std::vector<db::RecordsetPtr>& results, db::Error& err, bool inTransaction,
                     std::vector<std::vector<Column>>* columns, const OutputCheck& outputsFit)
{
    s.wrote = false;
    if (!admit(s, err)) return false;
    if (statement.kind == Statement::Now) {
        auto rs = std::make_shared<db::Recordset>(QStringList{statement.name});
        rs->addRow({now()});
        results.push_back(rs);
        return true;
    }
    if (statement.kind != Statement::Call) {
        err = syntaxError(statement.token);
        return false;
    }
    const QString& name = statement.name;
    if (const std::optional<db::Error> tooLong = procedureNameTooLong(name)) {
        err = *tooLong;
        return false;
    }
    const QString key = db::bareProcedureName(name);
    auto it = procedures().find(key);
    if (it == procedures().end()) {
        err = {2812, QStringLiteral("Could not find stored procedure '%1'.").arg(name), QStringLiteral("42000"), true};
        return false;
    }
    {
        QMutexLocker lock(&mutex_);
        executions_[key] += 1;
    }
    const ProcedureInfo& info = it->second;

    const int first = (!params.empty() && params[0].direction == db::Direction::ReturnValue) ? 1 : 0;
    const int given = int(params.size()) - first;
    // The form with the client's count of arguments decides; only when no form has that count
    // is the count itself the error, as with a procedure of one signature.
    const Signature* sig = nullptr;
    QString mismatch;
    int mismatchNumber = 0;
    for (const auto& form : info.forms) {
        if (int(form.size()) != given) continue;
        QString why;
        int number = 0;
        for (int i = 0; i < given && number == 0; ++i) {
            const auto& p = params[size_t(first + i)];
            const auto& f = form[size_t(i)];
            if (p.direction == db::Direction::ReturnValue) {
                number = 201;
                why = QStringLiteral("Parameter %1 of %2 has the wrong direction.").arg(i + 1).arg(name);
            } else if (isOutput(p.direction) && !isOutput(f.direction)) {
                // An output formal passed as input runs the call; its value is not returned.
                number = 8162;
                why = QStringLiteral("The formal parameter \"%1\" was not declared as an OUTPUT parameter, but the actual "
                                     "parameter passed in requested output.").arg(p.name);
            } else if (!converts(p.type, f.type)) {
                number = 206;
                why = QStringLiteral("Operand type clash: %1 is incompatible with %2 (parameter %3 of %4).")
                          .arg(db::typeName(p.type), db::typeName(f.type)).arg(i + 1).arg(name);
            }
        }
        if (number == 0) {
            sig = &form;
            break;
        }
        if (mismatchNumber == 0) {
            mismatchNumber = number;
            mismatch = why;
        }
    }
    if (!sig && mismatchNumber == 0) {
        int next = -1;  // the smallest form that takes more arguments than were given
        for (const auto& form : info.forms)
            if (int(form.size()) > given && (next < 0 || int(form.size()) < next)) next = int(form.size());
        mismatchNumber = next < 0 ? 8144 : 201;
        mismatch = next < 0 ? QStringLiteral("Procedure or function %1 has too many arguments specified.").arg(name)
                            : QStringLiteral("Procedure or function '%1' expects parameter %2, which was not supplied.")
                                  .arg(name)
                                  .arg(given + 1);
    }
    if (!sig) {
        err = {mismatchNumber, mismatch, QStringLiteral("42000"), true};
        return false;
    }
    // Each value the procedure reads is converted into its parameter's type by value, as a
    // server does implicitly (an integer parameter takes a decimal's, a money's or a float's
    // whole part, a float one an integer, a datetime a date's text), within that type's range:
    // a value beyond it is refused before the procedure runs, so none is stored.
    for (int i = 0; i < given; ++i) {
        auto& p = params[size_t(first + i)];
        const auto& f = (*sig)[size_t(i)];
        if (f.direction != db::Direction::Input || db::isText(f.type) || p.value.isNull()) continue;
        QVariant converted;
        if (!db::coerceValue(f.type, 0, p.value, converted, err, p.type)) return false;
        p.value = converted;
    }
    bool failing = false;
    {
        QMutexLocker lock(&mutex_);
        failing = failingProcedures_.contains(key);
    }
    if (failing) {
        err = {50000, QStringLiteral("Error raised in procedure %1.").arg(name), QStringLiteral("42000"), true};
        return false;
    }

    // A procedure runs all or nothing; a read that changes nothing needs no transaction.
    Call call(*this, s, name, params, *sig, first);
    // (Counted on the connection: a row changed by any statement of the call counts.)
    const qint64 changedBefore = rowsChanged(call.db());
    call.setNested(inTransaction || s.inTransaction);
    // A changing procedure takes the write lock before it runs (a SQL Server's would hold its
    // locks from its first statement); inside the client's transaction a procedure the system
    // does not know takes it only at its first change.
    const bool lockFirst = db::procedureWrites(key) && (db::isSystemProcedure(key) || !(inTransaction || s.inTransaction));
    if (s.interrupt) s.interrupt->cut = false;
    std::optional<db::Error> raised;
    try {
        if (lockFirst) call.beginAtomic();
        info.fn(call);
    } catch (const std::exception& e) {
        call.endAtomic(false);
        // Its connection ended under it (TriggersOff): nothing of it stays, and the link is lost.
        if (!sessionDb(s).isOpen()) {
            err = linkFailure(true);
            return false;
        }
        const auto* pe = dynamic_cast<const ProcError*>(&e);
        raised = db::Error{pe ? pe->number : 50000, QString::fromStdString(e.what()), QStringLiteral("42000"), true};
    }
    // The one place a cancel decides a call: one whose work the client's cancel stopped
    // anywhere (a read ended early by it looks like a read that ended) is cancelled, whatever
    // the procedure returned or raised. Nothing it wrote stays, and none of its result sets,
    // return value or outputs, made from what it read before the stop, is answered.
    if (s.interrupt && s.interrupt->cut) {
        call.endAtomic(false);
        const ProcError stop = cancelled();
        err = {stop.number, QString::fromStdString(stop.what()), QStringLiteral("42000"), true};
        return false;
    }
    if (raised) {
        err = *raised;
        // What the procedure sent before its error (a client over the wire has seen it).
        results = std::move(call.results());
        if (columns) *columns = std::move(call.declared());
        return false;
    }
    // Each output leaves as its parameter's type holds it, by the rule its inputs meet: a
    // value beyond the type fails the call, and nothing of it stays.
    for (int i = 0; i < given; ++i) {
        auto& p = params[size_t(first + i)];
        const auto& f = (*sig)[size_t(i)];
        if (!isOutput(p.direction) || !isOutput(f.direction) || db::isText(f.type) || p.value.isNull()) continue;
        // A date alone is a datetime's midnight exactly; it stays a date.
        if (f.type == db::DataType::Date && p.value.typeId() == QMetaType::QDate) {
            QDateTime ignored;
            if (db::toDateTime(p.value, ignored, err)) continue;
            call.endAtomic(false);
            return false;
        }
        QVariant converted;
        if (!db::coerceValue(f.type, 0, p.value, converted, err)) {
            call.endAtomic(false);
            return false;
        }
        p.value = converted;
    }
    if (outputsFit && !outputsFit(params, err)) {
        call.endAtomic(false);
        return false;
    }
    const bool changed = rowsChanged(call.db()) != changedBefore;
    if (changed && s.holdsCommits && call.ownsTransaction()) {
        // Its front commits it once the client has the answer.
        call.leaveOpen();
        s.commitHeld = true;
    } else {
        QString why;
        if (!call.endAtomic(true, &why)) {
            err = commitFailed(why);
            return false;
        }
    }

    QVariant over;
    bool overridden = false;
    {
        QMutexLocker lock(&mutex_);
        if ((failCount_ > 0 && failMode_ == FailMode::AfterServer) || losingProcedures_.contains(key)) {
            if (!losingProcedures_.contains(key)) --failCount_;
            // What it did stays; its answer is lost.
            db::Error ignored;
            settle(s, true, ignored);
            err = linkFailure(true);
            return false;
        }
        const auto o = returnOverrides_.constFind(key);
        if (o != returnOverrides_.constEnd()) {
            overridden = true;
            over = *o;
        }
    }
    if (first == 1) params[0].value = overridden ? over : QVariant(call.returnValue());
    results = std::move(call.results());
    if (columns) *columns = std::move(call.declared());
    s.wrote = changed;
    for (auto& w : call.delivered()) s.onDelivered.push_back(std::move(w));
    return true;
}

bool Server::settle(Session& s, bool commit, db::Error& err)
{
    if (!std::exchange(s.commitHeld, false)) return true;
    QSqlDatabase db = sessionDb(s);
    if (!commit) return db.rollback();
    if (db.commit()) return true;
    err = commitFailed(db.lastError().text());
    db.rollback();
    s.wrote = false;
    return false;
}

} // namespace server
