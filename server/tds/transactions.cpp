// A link's transactions: its transaction requests and the statements that begin or end one.

#include "server/tds/session.h"

namespace server::tds {

bool LinkSession::transaction(const QByteArray& payload)
{
    Reader r(payload);
    skipHeaders(r);
    const quint16 request = r.u16();
    bool again = false;
    if (request == kCommitRequest || request == kRollbackRequest) {
        r.skip(r.u8());  // the transaction's name: its length in bytes, then UTF-16
        again = !r.atEnd() && r.u8() != 0;
    }
    Writer w;
    db::Error err;
    if (!transact(request, again, w, err)) {
        if (isLinkFault(err)) return false;
        writeError(w, err);
        writeDone(w, kDone, kDoneError, 0, 0);
        return send(w.data());
    }
    writeDone(w, kDone, 0, 0, 0);
    return send(w.data());
}

bool LinkSession::transact(quint16 request, bool again, Writer& w, db::Error& err)
{
    // (A transaction the server ended by itself leaves no count behind.)
    if (!session_.inTransaction) trancount_ = 0;
    // Only the outermost BEGIN begins one, and only the outermost COMMIT commits it.
    auto begin = [&] {
        if (trancount_ == 0) {
            if (!server_.beginTransaction(session_, err)) return false;
            ++transactions_;
            envBytes(w, 8, descriptor(transactions_), QByteArray());
            told_.transactionChanged = true;
        }
        ++trancount_;
        return true;
    };
    switch (request) {
    case kBeginRequest:
        return begin();
    case kCommitRequest:
    case kRollbackRequest: {
        const bool commit = request == kCommitRequest;
        if (trancount_ == 0) {
            err = Server::noTransaction(commit);
            return false;
        }
        if (commit && trancount_ > 1) {
            --trancount_;
            return !again || begin();
        }
        // What a commit makes stay is told at once: it waits until the client has every answer
        // before it and the socket takes its own (a client that stops reading loses its link,
        // and the transaction with it).
        const bool writes = commit && session_.inTransaction && session_.writing;
        if (writes && !readyToCommit(w, 0)) {
            err = linkFailure(true);
            return false;
        }
        // A rollback undoes every level at once.
        trancount_ = 0;
        const bool ended = server_.endTransaction(session_, commit, err);
        tailNow_ = writes && ended;
        // A commit that fails rolls the transaction back.
        const quint8 change = commit && ended ? 9 : 10;
        envBytes(w, change, QByteArray(), descriptor(transactions_));
        told_.transactionChanged = true;
        told_.lastEnd = change;
        if (transactions_ == told_.transaction) told_.endOfKnown = change;
        return ended && (!again || begin());
    }
    default:
        err = {8522, QStringLiteral("The transaction request is not supported."), QStringLiteral("42000"), true};
        return false;
    }
}

quint64 LinkSession::openTransaction() const { return trancount_ > 0 && session_.inTransaction ? transactions_ : 0; }

QByteArray LinkSession::descriptor(quint64 transaction) const
{
    QByteArray d(8, '\0');
    quint64 v = (quint64(link_.spid) << 32) | transaction;
    for (int i = 0; i < 8; ++i) d[i] = char((v >> (8 * i)) & 0xFF);
    return d;
}

void LinkSession::tellChangesSinceRequestBegan(Writer& w) const
{
    // Told again if its ENVCHANGE did reach the client: the same change twice is harmless.
    if (told_.databaseChanged) envText(w, 1, session_.catalog, told_.database);
    if (!told_.transactionChanged) return;
    const quint64 now = openTransaction();
    // The transaction the client knew, ended; then the one open now, or the end of the last
    // one the request began and ended (the client may have heard it begin).
    // (One the server ended by itself is told as rolled back.)
    if (told_.transaction != 0 && told_.transaction != now)
        envBytes(w, told_.endOfKnown != 0 ? told_.endOfKnown : 10, QByteArray(), descriptor(told_.transaction));
    if (now != 0)
        envBytes(w, 8, descriptor(now), QByteArray());
    else if (transactions_ != told_.transaction)
        envBytes(w, told_.lastEnd, QByteArray(), descriptor(transactions_));
}

void LinkSession::requestBegins()
{
    told_ = Told{session_.catalog, openTransaction()};
    wholeCall_ = false;
    tailNow_ = false;
}

} // namespace server::tds
