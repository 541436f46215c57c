// A link's text batches.

#include "server/tds/session.h"

#include "server/statements.h"

#include <QSysInfo>

namespace server::tds {

bool LinkSession::batch(const QByteArray& payload)
{
    Reader r(payload);
    skipHeaders(r);
    QString text;
    TextFault fault = TextFault::None;
    const char* at = payload.constData() + r.pos();
    if (QSysInfo::ByteOrder == QSysInfo::LittleEndian && r.remaining() % 2 == 0 && quintptr(at) % alignof(QChar) == 0) {
        // The message's UTF-16LE is the text's own form here: the text is read where it lies
        // in the message, which outlives it (the batch's statements are places in it).
        // (A lone surrogate in it is the reading's error.)
        text = QString::fromRawData(reinterpret_cast<const QChar*>(at), r.remaining() / 2);
    } else {
        fault = readUtf16(QByteArray::fromRawData(at, r.remaining()), text);
    }

    Writer& w = newReply();
    if (fault == TextFault::OddLength) {
        // A stray byte is not dropped to run the rest: nothing of the batch runs.
        writeError(w, notUtf16Error(describe(fault)));
        writeDone(w, kDone, kDoneError, 0, 0);
        return send(w.data());
    }
    // The text is read as a statement runs, watching for the client's cancel: a batch the
    // cancel (or the link's end) cuts short while it is read runs nothing.
    const Batch& parsed = kept_.batch;
    if (!watched([&] { readBatch(text, kept_.batch, &interrupt_.requested); })) return false;
    if (link_.batchCharacters) *link_.batchCharacters += parsed.visited;
    if (attention_ || parsed.stopped) return endCancelled(w);
    if (parsed.error) {
        // Nothing of a batch the server cannot read in full is run.
        writeError(w, *parsed.error);
        writeDone(w, kDone, kDoneError, 0, 0);
        return send(w.data());
    }
    auto single = [&](const QVariant& v) {
        db::Recordset rs(QStringList{QString()});
        rs.addRow({v});
        writeResultSet(w, rs, nullptr, kDone, {}, !noCount_);
    };
    auto failWith = [&](const db::Error& err) {
        writeError(w, err);
        writeDone(w, kDone, kDoneError, 0, 0);
        return false;
    };
    bool lost = false;  // a transaction's end found the link broken
    // Answers a statement that needs no call; false when it fails, its error written.
    auto answer = [&](const Statement& statement) {
        switch (statement.kind) {
        case Statement::TextSize:
            writeDone(w, kDone, kDoneMore, 0xBE, 0);
            break;
        case Statement::Option:
            if (statement.name == QLatin1String("NOCOUNT")) {
                noCount_ = statement.on;
            } else if (!statement.on) {
                // The server behaves by each of these options ON, and cannot otherwise.
                return failWith({1934, QStringLiteral("SET %1 OFF is not supported: this server always runs with %1 ON.")
                                           .arg(statement.name),
                                 QStringLiteral("42000"), true});
            }
            writeDone(w, kDone, kDoneMore, 0xBE, 0);
            break;
        case Statement::Begin:
        case Statement::Commit:
        case Statement::Rollback: {
            db::Error err;
            const quint16 request = statement.kind == Statement::Begin    ? kBeginRequest
                                    : statement.kind == Statement::Commit ? kCommitRequest
                                                                          : kRollbackRequest;
            if (!transact(request, false, w, err)) {
                lost = isLinkFault(err);
                return failWith(err);
            }
            writeDone(w, kDone, kDoneMore, 0, 0);
            break;
        }
        case Statement::Spid:
            single(int(link_.spid));
            break;
        case Statement::TranCount:
            single(session_.inTransaction ? trancount_ : 0);
            break;
        case Statement::One:
            single(1);
            break;
        case Statement::Use: {
            const QString& name = statement.name;
            // (Its query is prepared once for the link: a batch may hold tens of thousands.)
            if (!catalogQuery_) catalogQuery_ = Server::catalogQuery(server_.sessionDb(session_));
            if (!Server::hasCatalogIn(*catalogQuery_, name))
                return failWith({911, QStringLiteral("Database '%1' does not exist. Make sure that the name is entered correctly.").arg(name),
                                 QStringLiteral("42000"), true});
            const QString before = session_.catalog;
            session_.catalog = name;
            told_.databaseChanged = true;
            envText(w, 1, name, before);
            writeInfo(w, 5701, QStringLiteral("Changed database context to '%1'.").arg(name));
            writeDone(w, kDone, kDoneMore, 0, 0);
            break;
        }
        case Statement::Now:
        case Statement::Call:
            break;
        }
        return true;
    };
    auto needsCall = [](Statement::Kind kind) { return kind == Statement::Now || kind == Statement::Call; };
    // Each statement in turn, made where the one before was: its texts are copied only where
    // they differ.
    Statement statement{Statement::Call, {}, {}};
    for (size_t next = 0; next < parsed.size();) {
        const bool call = needsCall(parsed.kind(next));
        if (call) parsed.build(next, statement);
        // A step begins once the answers before it have left (a client that stops reading
        // stops the batch here), and the client's cancel cuts the rest of the batch short.
        // (The clock and a call known to only read wait for less: awaitReader.)
        const bool whole = !call || (statement.kind == Statement::Call && !onlyReads(statement.name));
        if (next > 0 && !awaitReader(w, whole)) return false;
        if (attention_) return endCancelled(w);
        nextStep();
        if (call) {
            // The server runs these itself: the clock, and a call without parameters.
            db::ParameterList params;
            db::Error err;
            ++next;
            switch (runStatement(statement, params, kDone, w, err)) {
            case Outcome::LinkLost: return false;
            case Outcome::Cancelled: return endCancelled(w);
            case Outcome::Failed:
                writeError(w, err);
                writeDone(w, kDone, kDoneError, 0, 0);
                return send(w.data());
            case Outcome::Ran: break;
            }
            continue;
        }
        // The statements up to the next call are answered watching for the cancel too: tens
        // of thousands of them stop at it, or at the link's end. Their answers leave as a
        // call's rows do, a few packets at a time: the step ends when they fill them, and
        // they are sent between steps, the watcher holding off while they are written. A
        // COMMIT ends the step, its answer sent at once (transact).
        bool failed = false;
        if (!watched([&] {
                for (; next < parsed.size() && !needsCall(parsed.kind(next)) && !interrupt_.requested && !readyToSend(w);) {
                    parsed.build(next++, statement);
                    if (!answer(statement)) {
                        failed = true;
                        break;
                    }
                    if (statement.kind == Statement::Commit) break;
                }
            }))
            return false;
        if (failed) return !lost && send(w.data());
        if (!sendSoFar(w, tailNow_)) return false;
    }
    writeDone(w, kDone, 0, 0, 0);
    return send(w.data());
}

} // namespace server::tds
