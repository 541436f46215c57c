// A link's calls: its RPC messages, and the statements run for the client.

#include "server/tds/session.h"

#include "platform/db/procedures.h"
#include "server/statements.h"

#include <algorithm>
#include <cmath>
#include <functional>

namespace server::tds {

bool LinkSession::rpc(const QByteArray& payload)
{
    // Read whole before any request runs: a message that breaks off after its first requests
    // ends the link with none of them done.
    readRpc(payload, kept_.requests);
    const std::vector<RpcRequest>& requests = kept_.requests;
    Writer& w = newReply();
    // The calls of a message mostly name one procedure: its statement is made once for them.
    Statement statement{Statement::Call, QString(), QString()};
    for (size_t i = 0; i < requests.size(); ++i) {
        // A request begins once the replies before it have left (a client that stops reading
        // stops the message here), and the client's cancel stops those not yet begun.
        const RpcRequest& next = requests[i];
        if (i > 0 && !awaitReader(w, next.noExec || next.byNumber || !onlyReads(next.name))) return false;
        if (attention_) return endCancelled(w);
        nextStep();
        // A request that fails is answered with its error and the next one runs, as a
        // SQL Server does with the errors that end a statement only.
        switch (call(requests[i], i + 1 < requests.size() ? kDoneMore : 0, w, statement)) {
        case Outcome::LinkLost: return false;
        case Outcome::Cancelled: return endCancelled(w);
        case Outcome::Ran:
        case Outcome::Failed: break;
        }
    }
    return send(w.data());
}

bool LinkSession::onlyReads(const QString& procedure) { return !db::procedureWrites(procedure); }

LinkSession::Outcome LinkSession::call(const RpcRequest& request, quint16 more, Writer& w, Statement& statement)
{
    auto refuse = [&](const db::Error& err, const QString& procedure) {
        writeError(w, err, procedure);
        writeDone(w, kDoneProc, kDoneError | more, 0, 0);
        return Outcome::Failed;
    };
    if (request.noExec) {
        // The client sent it not to run (0xFE after it): it is answered as a call that cannot
        // run, and the next one runs.
        return refuse({8199, QStringLiteral("The call was not executed: the client marked it not to run."),
                       QStringLiteral("42000"), true},
                      request.name);
    }
    if (request.byNumber) {
        // The system procedures by number (prepared statements and the like) are not served.
        return refuse({2812, QStringLiteral("Could not find stored procedure '%1'.").arg(request.procedureId),
                       QStringLiteral("42000"), true},
                      QString());
    }
    const QString& name = request.name;
    // A parameter the stream cannot carry as sent: 8016 for its name, its text or its type's
    // length, 8023 for a value that is no instance of its type.
    auto badParameter = [](int number, size_t ordinal, const QString& parameter, const QString& why) {
        return db::Error{number,
                         QStringLiteral("The incoming tabular data stream (TDS) remote procedure call (RPC) protocol stream is incorrect. "
                                        "Parameter %1 (\"%2\"): %3.")
                             .arg(ordinal).arg(parameter, why),
                         QStringLiteral("42000"), true};
    };
    auto notUtf16 = [&](size_t ordinal, const QString& parameter, const char* what, TextFault fault) {
        return badParameter(8016, ordinal, parameter,
                            QStringLiteral("%1 is not valid UTF-16 (%2)").arg(QLatin1String(what), describe(fault)));
    };
    // A name longer than a name may be, or one that is not whole characters, and a text that
    // would be stored altered (a stray byte dropped, a lone surrogate) are refused with the
    // call: no reply would hold them as sent. So are a decimal whose declared length cannot
    // hold its precision (an output would be cut to it), a float that is no number (NaN) or
    // infinite, and a date or time outside its type's form (24:00, a day past the last): no
    // value outside its type is stored or returned.
    for (size_t i = 0; i < request.parameters.size(); ++i) {
        const RpcParameter& p = request.parameters[i];
        if (p.name.size() > kMaxIdentifier) return refuse(identifierTooLong(p.name), name);
        if (!p.name.isValidUtf16()) return refuse(notUtf16(i + 1, p.name, "the name", TextFault::LoneSurrogate), name);
        if (p.fault != TextFault::None) return refuse(notUtf16(i + 1, p.name, "the text", p.fault), name);
        if ((p.type.type == DecimalN || p.type.type == NumericN) && !decimalLengthHolds(p.type))
            return refuse(badParameter(8016, i + 1, p.name,
                                       QStringLiteral("a decimal of %1 bytes cannot hold its precision of %2 digits")
                                           .arg(p.type.maxLength).arg(p.type.precision)),
                          name);
        if (p.notInstance)
            return refuse(badParameter(8023, i + 1, p.name,
                                       QStringLiteral("the supplied value is not a valid instance of data type %1")
                                           .arg(typeName(nullableType(p.type)))),
                          name);
        if (p.value.typeId() == QMetaType::Double && !std::isfinite(p.value.toDouble()))
            return refuse(badParameter(8023, i + 1, p.name,
                                       QStringLiteral("the supplied value is not a valid instance of data type float")),
                          name);
    }
    // (In the link's list, emptied: its room is used again call after call.)
    db::ParameterList& params = kept_.params;
    params.clear();
    params.reserve(request.parameters.size() + 1);
    params.push_back(db::Parameter{QStringLiteral("@RETURN_VALUE"), db::DataType::Integer, db::Direction::ReturnValue, 0, {}});
    for (const RpcParameter& in : request.parameters) {
        db::Parameter p;
        p.name = in.name;
        p.value = in.value;
        p.type = dataTypeOf(in.type, p.size);
        // A money converts into an integer rounded, where a decimal's exact text goes toward zero.
        if ((in.type.type == Money || in.type.type == Money4 || in.type.type == MoneyN) && !in.value.isNull())
            p.value = moneyValue(in.value.toString());
        p.direction = (in.status & 0x01) ? db::Direction::Output : db::Direction::Input;
        params.push_back(p);
    }

    db::Error err;
    if (statement.token.isNull() || statement.token != name)
        statement = Statement{Statement::Call, name.trimmed(), name};
    // An output its declared type cannot hold fails the call, with none of the outputs sent
    // and nothing it changed kept: they are written before it is committed.
    Writer outputs;
    const auto fit = [&](const db::ParameterList& ran, db::Error& e) {
        for (size_t i = 1; i < ran.size(); ++i)
            if (ran[i].direction == db::Direction::Output
                && !writeReturnValue(outputs, quint16(i - 1), ran[i].name, request.parameters[i - 1].type, ran[i].value, e))
                return false;
        return true;
    };
    // (By reference, as runStatement passes its work.)
    const Outcome ran = runStatement(statement, params, kDoneInProc, w, err, std::ref(fit));
    if (ran == Outcome::Failed) return refuse(err, name);
    if (ran != Outcome::Ran) return ran;
    // A return value outside the procedure's contract (Null) is not sent: the client reads Null.
    if (!params[0].value.isNull()) writeReturnStatus(w, params[0].value.toInt());
    w.bytes(outputs.data());
    // What it changed is committed before its DONEPROC, which tells the client it stays.
    switch (commitCall(w, 0, err)) {
    case Outcome::Ran: break;
    case Outcome::Failed: return refuse(err, name);
    default: return Outcome::LinkLost;
    }
    writeDone(w, kDoneProc, more, 0, 0);
    return Outcome::Ran;
}

LinkSession::Outcome LinkSession::runStatement(const Statement& statement, db::ParameterList& params, quint8 doneToken,
                                               Writer& w, db::Error& err, const Server::OutputCheck& outputsFit)
{
    // A pending failure before the server closes the link unread.
    if (server_.takeFailBefore()) return Outcome::LinkLost;
    std::vector<db::RecordsetPtr> results;
    std::vector<std::vector<Column>> declared;
    bool ok = false;
    const auto execute = [&] { ok = server_.execute(session_, statement, params, results, err, false, &declared, outputsFit); };
    // (By reference: a function of its size would be copied to the heap for each statement.)
    if (!watched(std::ref(execute))) {
        undoCall();
        return Outcome::LinkLost;
    }
    if (!ok && isLinkFault(err)) return Outcome::LinkLost;  // the answer is lost with the link
    if (!ok && attention_) return Outcome::Cancelled;
    // What a call wrote stays: its answer goes whole, a cancel or not.
    wholeCall_ = ok && session_.wrote;
    const AfterToken written = writeResults(w, results, declared, doneToken, streaming(), !noCount_);
    // (A set written ends with its DONE.)
    const bool sets = std::any_of(results.begin(), results.end(), [](const db::RecordsetPtr& rs) { return rs && !rs->columns().isEmpty(); });
    freeResultsAndTrimHeap(results);
    if (written != AfterToken::GoOn) {
        undoCall();
        return written == AfterToken::Fail ? Outcome::LinkLost : Outcome::Cancelled;
    }
    if (!ok) return Outcome::Failed;
    // A batch's call commits here, before the DONE of its last set; an RPC's once its outputs
    // are written (call()).
    return doneToken == kDone ? commitCall(w, sets ? kDoneBytes : 0, err) : Outcome::Ran;
}

LinkSession::Outcome LinkSession::commitCall(Writer& w, qsizetype tail, db::Error& err)
{
    if (!session_.commitHeld) return Outcome::Ran;
    if (!readyToCommit(w, tail)) {
        undoCall();
        return Outcome::LinkLost;
    }
    if (server_.settle(session_, true, err)) {
        tailNow_ = true;
        return Outcome::Ran;
    }
    wholeCall_ = false;
    w.data().chop(tail);
    unsentEnds_.clear();
    return Outcome::Failed;
}

void LinkSession::undoCall()
{
    db::Error ignored;
    server_.settle(session_, false, ignored);
}

void LinkSession::freeResultsAndTrimHeap(std::vector<db::RecordsetPtr>& results)
{
    // The allocator keeps what a thread frees for that thread's later use: each link would go
    // on holding the most its requests ever took. The memory of large sets (values of 32 bytes
    // each, and their texts: 4 MB and more) goes back to the system at once; giving it back
    // costs a few milliseconds, little beside the time such a set takes.
    constexpr size_t kLargeCells = 128 * 1024;
    size_t cells = 0;
    for (const auto& rs : results)
        if (rs) cells += rs->rowCount() * size_t(rs->columns().size());
    results.clear();
    if (cells >= kLargeCells) giveFreedMemoryBack();
}

} // namespace server::tds
