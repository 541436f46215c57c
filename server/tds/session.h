#pragma once
// One client's link, served on its own thread: its messages read in packets, its requests
// (log-in, text batches, calls, transactions, cancels) run on the link's session, and their
// replies sent.

#include "server/server.h"
#include "server/tds/channel.h"
#include "server/tds/spool.h"
#include "server/tds/tls.h"
#include "server/tds/tokens.h"

#include <QString>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <thread>
#include <utility>
#include <vector>

namespace server::tds {

// A link's packet size until its log-in sets its own.
constexpr int kDefaultPacket = 4096;
// A client that leaves bytes of its reply unacknowledged and takes none of them for this
// long loses its link, and its transaction is rolled back.
constexpr std::chrono::milliseconds kSendTimeout{30000};

// Whether a client goes on taking the bytes sent on its link: those its machine has not
// acknowledged are looked at now and then, and it takes none for the send time-out only when
// that count has not gone down, nor the link taken more, meanwhile.
class ReaderPace {
public:
    ReaderPace(int fd, std::chrono::milliseconds timeout);
    // How long to wait before looking again.
    std::chrono::milliseconds step() const { return step_; }
    // False once the client has taken nothing for the time-out; `handed`: the bytes handed
    // to the link so far.
    bool takes(qint64 handed = 0);
    // Bytes are outstanding (its machine has not acknowledged them all).
    bool waiting() const { return unsent_ > 0; }

private:
    int fd_;
    std::chrono::milliseconds timeout_, step_;
    int unsent_ = 0;
    qint64 handed_ = 0;
    std::chrono::steady_clock::time_point since_;
};
// A link that has had no message for this long lets go of what it keeps for its requests.
constexpr std::chrono::milliseconds kIdleRelease{10000};

// How a link's cancel watcher gets its thread and waits for the client's bytes: the
// system's own calls unless a test puts failing ones in their place. `start` throws
// std::system_error when no thread can be had, as std::thread does; `poll` keeps poll's
// contract.
struct WatcherCalls {
    using Start = std::thread (*)(std::function<void()> body);
    using Poll = int (*)(pollfd* fds, nfds_t count, int timeout);
    static std::thread startThread(std::function<void()> body) { return std::thread(std::move(body)); }
    Start start = startThread;
    Poll poll = ::poll;
};

// Where a test holds a call's reply until its client cancels it. Asked at each place where a
// call's result sets end a token (after a set's columns, each of its rows, and its DONE),
// counted from 0 in each call's reply, on the link's thread; true holds the reply there, all
// of it written so far handed to the client, until the cancel, the link's end or the link's
// send time-out. Empty in service.
using ReplyHold = std::function<bool(int place)>;

// A link as the acceptor keeps it; its thread runs the link's session.
struct Link {
    int fd = -1;
    std::thread thread;
    std::atomic<bool> finished{false};
    std::atomic<bool> dropped{false};
    std::atomic<bool> loggedIn{false};
    std::chrono::steady_clock::time_point handshakeEnds;
    std::chrono::milliseconds sendTimeout = kSendTimeout;
    std::chrono::milliseconds idleRelease = kIdleRelease;
    QString address;  // the endpoint the client reached
    QString port;
    quint16 spid = 0;
    quint16 clientPort = 0;  // the client's end of the link
    std::atomic<qint64>* batchCharacters = nullptr;  // the front's count of characters its batches' reading looked at
    std::atomic<qint64>* attentionsAfterReplies = nullptr;  // the front's count of ATTENTIONs that came after their reply
    // The most bytes of a reply this link has held at once, kept by the link's thread.
    std::atomic<qint64> mostReplyHeld{0};
    // The bytes of its replies the link keeps in its spool, not yet handed to the client.
    std::atomic<qint64> spooled{0};
    // 1 while the link's request waits for its client to take the reply so far before its next
    // call or statement begins; 0 otherwise.
    std::atomic<qint64> awaitingReader{0};
    // The tokens of result sets its replies have written, kept by the link's thread.
    std::atomic<qint64> resultTokensWritten{0};
    // The bytes the link keeps for its next requests (their capacity), told by the link's
    // thread after each message and when it lets them go, only when `keptCounted` (for a test:
    // no link counts them in service); -1 until told.
    std::atomic<qint64> kept{-1};
    bool keptCounted = false;
    WatcherCalls watcherCalls;
    ReplyHold replyHold;
};

// Hands the memory that threads have freed back to the system. The allocator keeps it for
// the thread that freed it (or the next that takes its arena) otherwise.
void giveFreedMemoryBack();
// The allocator policy of a server of links, set at its start: large blocks (a request's
// megabyte) are mapped apart and unmapped when freed, and a thread's heap gives back its free
// top beyond 128 KB, as the allocator does by default before it raises both limits to the
// largest block freed (which would keep megabytes in each thread's heap for good).
void keepLittleFreedMemory();

// One client's link, served on its own thread.
class LinkSession {
public:
    LinkSession(Server& server, Link& link, Channel& channel, TlsContext* tls)
        : server_(server), link_(link), io_(&channel), tls_(tls),
          out_(&channel, kDefaultPacket, ::pwrite, [this] { return cancelMayWait(); })
    {
    }

    void run();
    // Whether a request or reply of the link took much memory (a message of 64 KB or more, a
    // reply of more packets than it holds back): its end should give that memory back.
    bool tookMuchMemory() const { return heavy_; }

private:
    // What a read of the link gave: a whole message; a whole message the client gave up
    // before its end, by marking its last packet to be ignored (Ignored) or by an ATTENTION
    // between its packets (Interrupted), neither of which runs; a packet of a message not yet
    // ended (without waiting only: more may have arrived); part of one, all that had arrived
    // (kept for the next read); or the end of the link (closed, or a message that breaks the
    // rules).
    enum class Read { Message, Ignored, Interrupted, Packet, Partial, Closed };
    // The next message, waiting for it: Message, Ignored, Interrupted or Closed.
    Read readMessage(quint8& type, QByteArray& payload);
    // Reads on into the message begun; without `wait` only what has arrived. A message read
    // whole is swapped into `payload`, given empty, whose buffer takes the next message's bytes.
    Read pull(bool wait, quint8& type, QByteArray& payload);
    // Waits for the client's next bytes; false when it has left its last reply untaken (none
    // of it acknowledged) for the send time-out, as a client that stopped reading.
    bool awaitInput();
    bool send(const QByteArray& payload, quint8 type = kReply);
    // How drain() meets a cancel: the request stops waiting at it (Cancel: the request ends
    // there); the spool's bytes go whole whatever comes (Whole); or the cancel cuts them (End:
    // the reply is framed whole).
    enum class Wait { Cancel, Whole, End };
    // Hands the spool's packets to the client as it takes them, until it is empty (with `room`,
    // until the socket takes more at once too). While it waits for the client it lets the link
    // go, so the watcher reads a cancel meanwhile, and wakes at it. False when the link fails:
    // its client took nothing for the send time-out.
    bool drain(std::unique_lock<std::mutex>& hold, Wait until, bool room = false);
    // Waits, the link let go, until the socket takes more, the watcher reads a cancel (when
    // `toCancel`), or a look at the client's pace: false once it has taken nothing for the send
    // time-out.
    bool awaitTaking(ReaderPace& pace, bool toCancel);
    // Before a request's next call or statement: all the reply before it, its last bytes too,
    // is handed to the link and the socket has taken it, as a server whose sends block would
    // have sent it, and takes more at once (so a short answer leaves whole as soon as it is
    // written). So a client that stops reading stops the request there, its cancel stops
    // every call not yet begun, and a client reading as it goes has each call's answer whole
    // before the next begins. Before a call known to only read (`whole` false), which neither
    // writes nor waits for a lock, the last packets of the reply so far (fewer than
    // readyToSend's) may stay with it, and the spool's bytes need only have left: a request of
    // thousands of such calls is not sent a packet and a wait a call. False when the link
    // fails; true too when a cancel came.
    bool awaitReader(Writer& w, bool whole = true);
    // A call of this procedure is known to only read.
    static bool onlyReads(const QString& procedure);
    // The next call or statement of the request begins: nothing of its answer is kept whole.
    void nextStep()
    {
        wholeCall_ = false;
        tailNow_ = false;
    }
    // Before a call's or a transaction's writes are committed (Session::commitHeld): all the
    // reply but its last `tail` bytes is handed to the link and the socket has taken it, and
    // the socket takes more at once. The commit is then answered at once (tailNow_): a client
    // that stops reading loses its link with the writes undone, never with them committed and
    // untold. False when the link fails.
    bool readyToCommit(Writer& w, qsizetype tail);
    // The watcher has bytes to read that may be a cancel: bytes arrived that begin a message
    // (or go on with an ATTENTION). Those of a message begun otherwise cancel nothing, and a
    // client that keeps sending them holds back no reply. Under linkUse_.
    bool cancelMayWait() const;
    // The link ends because its watcher cannot watch it (no thread, or its wait failed).
    void watcherFailed(const char* what);
    // The acknowledgement of a client's ATTENTION: a message of its own, after the whole
    // reply of the request it cancelled, so the client can tell the two apart.
    bool acknowledgeAttention();
    // Ends a request the client's cancel cut short, or gave up before its end (nothing of it
    // runs): a DONE marked as an error after what `w` holds, sent (or the end of the reply the
    // cancel cut, already sent).
    bool endCancelled(Writer& w);
    // Sends the whole packets of what a reply has written so far, none marked as its last,
    // and keeps the rest in `w`: the client reads the first rows of a long result while
    // the next are written, as SQL Server streams its results; with `all`, the rest too, in a
    // packet of its own. Called where `w` ends a token.
    bool sendSoFar(Writer& w, bool all = false);
    // Whether a reply holds enough to send some of it (sendSoFar sends nothing before).
    bool readyToSend(const Writer& w) const;
    // The reply's unsent bytes end a token `at` bytes into them, more of the message to
    // follow: a place to cut it. (Never the message's own end: a DONE after the message's
    // last would put the client out of step.)
    void tokenEnds(qsizetype at);
    // The client cancelled the reply under way: it gets the rest of the token it has the
    // start of, or all of it when the running call wrote (wholeCall_), then the end of the cut
    // reply (endCutReply), and nothing else of the reply; a reply of which only its last token
    // is left goes on whole. Under linkUse_.
    // Of a reply not yet framed whole, `unsent` its bytes not framed yet (`ends`: the reply's
    // last):
    bool cutReply(const QByteArray& unsent, bool ends);
    // Of a reply framed whole (the spool holds its last packet):
    bool cutFramedReply();
    // Wakes a wait for the reader at the watcher's cancel (or the link's end).
    void cancelCame();
    // The end of a cut reply after `rest`: the state the request left the session in, its
    // database and its transaction (tellChangesSinceRequestBegan: the client may have been cut
    // off from their ENVCHANGEs, and must not lose track of them), then a DONE marked as an error.
    bool endCutReply(QByteArray rest);
    bool writePackets(const char* data, qsizetype size, quint8 type, bool last);
    // Where a result set ends a token: sends what is ready, and stops the rows once the reply
    // is cut.
    AfterToken tokenWritten(Writer& w);
    TokenWritten streaming()
    {
        // (Chosen once a reply: a link no test holds asks nothing at each token.)
        if (!link_.replyHold) return [this](Writer& w) { return tokenWritten(w); };
        return [this, place = 0](Writer& w) mutable { return link_.replyHold(place++) ? holdReply(w) : tokenWritten(w); };
    }
    // Hands the client all `w` holds and waits for its cancel (or the link's end), the watcher
    // reading meanwhile; what the reply writes after it is cut. For a test's ReplyHold.
    AfterToken holdReply(Writer& w);

    bool prelogin(const QByteArray& payload);
    bool handshake();
    bool login(const QByteArray& payload);
    bool batch(const QByteArray& payload);
    bool rpc(const QByteArray& payload);
    bool transaction(const QByteArray& payload);
    // The transaction requests: begin, commit, rollback.
    static constexpr quint16 kBeginRequest = 5, kCommitRequest = 7, kRollbackRequest = 8;
    // Begins a transaction, or commits or rolls it back (then, when `again`, begins the next),
    // for a transaction request or a batch's statement alike, counted as @@TRANCOUNT counts:
    // a BEGIN inside one adds a level, a COMMIT takes one away and commits at the outermost,
    // a ROLLBACK undoes them all. The ENVCHANGEs of a transaction begun or ended are written
    // to `w`. False, with `err`, when it cannot.
    bool transact(quint16 request, bool again, Writer& w, db::Error& err);
    // The number of the transaction open on the session (its descriptor's); 0 when none is.
    quint64 openTransaction() const;
    // How a statement run for the client ended: it ran, it failed with an error to send, the
    // client's cancel cut it short (the request ends with endCancelled), or the link is lost.
    enum class Outcome { Ran, Failed, Cancelled, LinkLost };
    // One request of an RPC message: its reply (or its refusal) written, ended by a DONEPROC
    // with `more` when further requests of the message follow. `statement`: the call before's,
    // made again only for a call of another name.
    Outcome call(const RpcRequest& request, quint16 more, Writer& w, Statement& statement);
    // Runs the clock or a call on the link's session, watching for the client's cancel, and
    // writes the result sets it gave, each ended by `doneToken`; a call that wrote is
    // answered whole, whatever a cancel cuts (wholeCall_), what it changed committed once its
    // answer is the client's (commitCall).
    Outcome runStatement(const Statement& statement, db::ParameterList& params, quint8 doneToken, Writer& w,
                         db::Error& err, const Server::OutputCheck& outputsFit = {});
    // Commits what the running call changed, held for its answer, once readyToCommit: Ran when
    // it is committed (or nothing was held), Failed with `err` when the commit fails (the
    // `tail` is dropped from `w`: the caller answers the failure), LinkLost when the link fails
    // first (nothing stays).
    Outcome commitCall(Writer& w, qsizetype tail, db::Error& err);
    // Undoes what the running call changed, held for its answer: the call fails.
    void undoCall();
    // Frees a request's result sets once they are written out (what the client has yet to
    // take is in the spool), and hands the memory of large ones back to the system.
    void freeResultsAndTrimHeap(std::vector<db::RecordsetPtr>& results);
    // Runs a step of a request while the link is read for the client's ATTENTION, which stops
    // it at its next step; false when the link closed meanwhile. The first step of a request
    // arms the link's watcher, which reads on until the request ends (endWatch).
    bool watched(const std::function<void()>& request);
    // What a read of the link gave, acted on; true once the request's watch is over.
    bool over(Read got, quint8 type, QByteArray& payload);
    // The watcher's thread: it reads the link while a request is armed and waits between.
    void watch();
    // The request has written its reply: the watcher lets the link go until the next.
    void endWatch();
    // Ends the watcher's thread with the link.
    void stopWatcher();
    QByteArray descriptor(quint64 transaction) const;
    // A request begins: what the client has been told of the session's state is the state now,
    // and nothing of its reply is kept whole yet.
    void requestBegins();
    // The ENVCHANGEs that bring a client told of the state before the request, and of any part
    // of the request's changes, to the state now: a cut reply may have dropped some of them.
    void tellChangesSinceRequestBegan(Writer& w) const;
    // The failure of a request that found the link broken: its answer is lost with the link.
    static bool isLinkFault(const db::Error& e) { return e.sqlState == QLatin1String("08S01"); }

    Server& server_;
    Link& link_;
    Channel* io_;
    TlsContext* tls_;
    std::unique_ptr<Channel> secured_;
    server::Session session_;
    bool loggedIn_ = false;
    bool preloginSeen_ = false;
    int packetSize_ = kDefaultPacket;
    quint8 packetId_ = 1;
    quint64 transactions_ = 0;  // the transactions begun on the link, each numbered by it
    int trancount_ = 0;         // @@TRANCOUNT: the BEGINs of the transaction open not yet committed
    bool noCount_ = false;  // SET NOCOUNT ON: DONEs carry no row count
    bool heavy_ = false;  // a request or reply of the link took much memory
    Interrupt interrupt_;
    int wake_[2] = {-1, -1};  // tells the watcher that the link ends
    int cancelWake_ = -1;     // tells a wait for the reader that a cancel came (an eventfd)
    // The link's cancel watcher: one thread for the link, started with its first request.
    // It reads the link only while a request is armed and only holding `linkUse_`, which the
    // request holds for each write: the two never use the stream at once (a TLS link's reads
    // and writes share one SSL object, and its reads make the socket non-blocking).
    std::thread watcher_;
    std::mutex linkUse_;
    std::condition_variable armedChanged_;
    std::condition_variable watcherRead_;  // the watcher has read what had arrived
    bool reading_ = false;       // the watcher reads the link (under linkUse_)
    bool quit_ = false;          // the link ends: the watcher's thread too (under linkUse_)
    bool requestWatched_ = false;  // the running request armed the watcher (the link's thread only)
    std::atomic<bool> closed_{false};     // the link ended during a request
    std::atomic<bool> attention_{false};  // an ATTENTION arrived for the request: acknowledge it
    // The cancelled request's reply has its end, cut or sent whole (none of it had left when
    // the cancel came): the cancel changes nothing more of it. Under linkUse_.
    bool replyHandled_ = false;
    // The session's state the client knew when the request began, and what of it the request
    // changed, for the end of a cut reply.
    struct Told {
        QString database;
        quint64 transaction = 0;  // 0: none open
        bool databaseChanged = false;
        bool transactionChanged = false;
        quint8 endOfKnown = 0;    // the ENVCHANGE (9 or 10) that ended `transaction`
        quint8 lastEnd = 0;       // that of the last transaction ended
    } told_;
    qint64 framed_ = 0;  // the bytes of the message under way put in packets so far
    // The running call changed rows: its answer is kept whole, whatever a cancel cuts, so a cut
    // never tells a client less than what stays written. (The answers before it are the
    // client's already: a step begins once they are on the socket.)
    bool wholeCall_ = false;
    // The running step's writes are committed: the rest of its answer (its last token) goes
    // to the link at once, past the spool and whatever the client sends meanwhile.
    bool tailNow_ = false;
    // Where tokens end in the reply's bytes not yet framed: at most one a packet's room (the
    // first in it), so the framed ones tell where each packet's first token ends.
    std::vector<qsizetype> unsentEnds_;
    // Another message read during a request, served after it. Set by the watcher; read by
    // the request's thread only once the watcher has let the link go.
    struct Early {
        quint8 type;
        QByteArray payload;
        Read read;  // Message, Ignored or Interrupted
    };
    std::optional<Early> early_;
    // What the link keeps from one request to the next, so a request of the shape of the one
    // before touches no fresh memory. Emptied, never freed, between requests; all let go once
    // the link has had no message for its idle time (Link::idleRelease), and with the link.
    struct Kept {
        QByteArray request;  // the message served
        QByteArray inbound;  // the message being read (in_), its payload so far
        Batch batch;         // the statements of a batch
        std::vector<RpcRequest> requests;  // the requests of an RPC message
        db::ParameterList params;          // the parameters of the call under way
        Writer reply;        // the reply's bytes not yet framed
        QByteArray framing;  // the packets framed from them

        // The message has been served: nothing of it stays but the room it took (its calls'
        // values go now). The larger buffer of the two reads the next message, unless that
        // message has begun in `inbound`.
        void served(bool nextBegun);
        // Between messages only: no message has begun in `inbound`.
        void letGo();
        qint64 bytes() const;

    private:
        // Every buffer above, once: what is let go and what is counted.
        template <class Self, class F>
        static void each(Self& self, F f)
        {
            f(self.request);
            f(self.inbound);
            f(self.batch);
            f(self.requests);
            f(self.params);
            f(self.reply);
            f(self.framing);
        }
    } kept_;
    std::chrono::steady_clock::time_point idleSince_;  // when the link's last message was served
    // What that message's serving used is kept: it has been served, the next is not read yet,
    // and the idle time has not let it go.
    bool keeping_ = false;
    // The query that finds a database a USE names, prepared at the link's first USE.
    std::optional<QSqlQuery> catalogQuery_;
    // The reply's writer, emptied for a new request.
    Writer& newReply();
    // The message has been served: what the link keeps is emptied for the next.
    void requestServed();
    // The end of what the link keeps: the memory is freed, and handed back to the system when
    // the link took much.
    void letGoOfKeptMemory();
    // The message being read: its current packet's header as far as it came (or the next
    // packet's, read with the current one's last bytes), whether that packet's header has
    // been taken, its bytes and what is left of them, the room for the next header after
    // them (its payload so far is kept_.inbound), and the bytes of its packets, headers
    // included.
    struct Inbound {
        char header[8] = {};
        int headerRead = 0;
        bool inPacket = false;
        int packetBytes = 0;
        int packetLeft = 0;
        int ahead = 0;
        bool lastPacket = false;
        quint8 type = 0;             // the type of the message's first packet
        bool interrupting = false;   // the packet is an ATTENTION among the message's packets
        bool attended = false;       // an ATTENTION came among them
        int received = 0;
        // Some of a message has come (its first header in part, at least).
        bool begun() const { return headerRead > 0 || received > 0; }
    } in_;
    Outgoing out_;
};

} // namespace server::tds
