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
    auto begin = [&] {
        if (!server_.beginTransaction(session_, err)) return false;
        ++transactions_;
        envBytes(w, 8, descriptor(), QByteArray());
        return true;
    };
    switch (request) {
    case kBeginRequest:
        return begin();
    case kCommitRequest:
    case kRollbackRequest: {
        const bool commit = request == kCommitRequest;
        if (!session_.inTransaction) {
            err = Server::noTransaction(commit);
            return false;
        }
        const QByteArray before = descriptor();
        if (!server_.endTransaction(session_, commit, err)) {
            envBytes(w, 10, QByteArray(), before);
            return false;
        }
        envBytes(w, commit ? 9 : 10, QByteArray(), before);
        return !again || begin();
    }
    default:
        err = {8522, QStringLiteral("The transaction request is not supported."), QStringLiteral("42000"), true};
        return false;
    }
}

QByteArray LinkSession::descriptor() const
{
    QByteArray d(8, '\0');
    quint64 v = (quint64(link_.spid) << 32) | transactions_;
    for (int i = 0; i < 8; ++i) d[i] = char((v >> (8 * i)) & 0xFF);
    return d;
}

} // namespace server::tds
