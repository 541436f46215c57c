#pragma once
// The stand-in on the network: a TDS 7.4 front that answers as a SQL Server, so the
// program's real data path (ODBC, FreeTDS, TDS over TCP) reaches the stand-in's
// procedures. Every link is served on its own thread with its own SQLite connection, so
// two clients' transactions never mix; the network switches of the server act on the
// links' sockets.

#include "server/server.h"
#include "server/tds/session.h"
#include "server/tds/tls.h"

#include <QString>
#include <chrono>
#include <memory>

namespace server::tds {

class Front final : public LinkFront {
public:
    explicit Front(Server& server);
    ~Front() override;
    Front(const Front&) = delete;
    Front& operator=(const Front&) = delete;

    // Listens on host:port (port 0: a free port). False with `why` set when it cannot.
    bool listen(const QString& host, quint16 port, QString& why);
    // Closes the listener and every link, and waits for their threads.
    void stop();
    // The links offer TLS with this server certificate (set before listening); without it
    // they offer none, and a client that requires encryption goes away.
    void setTls(std::unique_ptr<TlsContext> tls);

    // A link must be logged in this long after it connects, or it is closed.
    void setHandshakeTimeout(std::chrono::milliseconds timeout);
    // A link whose client leaves bytes of its reply unacknowledged and takes none of them for
    // this long is closed, its transaction rolled back (for the links that connect after it
    // is set).
    void setSendTimeout(std::chrono::milliseconds timeout);
    // A link that has had no message for this long lets go of the memory it keeps for its
    // requests (for the links that connect after it is set).
    void setIdleRelease(std::chrono::milliseconds idle);
    // How the links' cancel watchers get their threads and wait (for the links that connect
    // after it is set).
    void setWatcherCalls(WatcherCalls calls);
    // Where the links' calls hold their replies, for a test (the links that connect after it
    // is set).
    void setReplyHold(ReplyHold hold);
    // Whether the links tell the bytes they keep for their next requests (kept()), for a test
    // (the links that connect after it is set): no link counts them otherwise.
    void setKeptCounted(bool counted);
    // The links served at once; a client over the limit is answered with an error and its
    // link closed.
    void setMaxLinks(int links);
    static int defaultMaxLinks();

    QString host() const;
    quint16 port() const;
    // Links served at the moment.
    int linkCount() const;
    // The characters the reading of the links' text batches has looked at, all together: a
    // reading that a cancel stops looks at fewer than its text holds.
    qint64 batchCharactersRead() const;
    // The ATTENTIONs that reached the links once the whole reply of the request they were
    // sent for had been handed (or with no request under way), all together: each is
    // acknowledged alone, after that reply, and changes nothing of it.
    qint64 attentionsAfterReplies() const;
    // The most bytes of a reply a link has held in memory at once: a reply leaves a few
    // packets at a time as it is written, so this stays small however long it is. Of the
    // link whose client's end is at `clientPort` (-1 when the front holds no such link: it
    // keeps an ended link's figure until the listener lets the link go).
    qint64 mostReplyHeld(quint16 clientPort) const;
    // The bytes of its replies that link keeps spooled, not yet handed to its client (-1 as
    // above).
    qint64 spooled(quint16 clientPort) const;
    // Whether that link's request waits for its client to take the reply so far before its
    // next call or statement begins (false as well when there is no such link).
    bool awaitsReader(quint16 clientPort) const;
    // The tokens of result sets (their columns, rows and DONEs) that link's replies have
    // written: a reply that a cancel cuts writes no more of its rows (-1 as above).
    qint64 resultTokensWritten(quint16 clientPort) const;
    // The bytes that link keeps for its next requests, as it last told them (-1 as above, and
    // for a link that has told none: it has served no message yet, or does not count them).
    qint64 kept(quint16 clientPort) const;

    int dropLinks(const QString& address, const QString& port) override;

private:
    struct State;
    std::unique_ptr<State> d_;
};

} // namespace server::tds
