#pragma once
// Blocking HTTPS GETs: short text answers (the server discovery) and bodies streamed to a
// receiver (the launcher download). Only https addresses are asked and certificates are
// always checked. The request runs on a thread of its own while the caller's thread waits
// without processing events: no timer, click or window of the program runs in the middle
// of the caller's sequence. Only the caller's own progress callback runs meanwhile.

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <functional>

class QSslCertificate;

namespace http {

struct Response {
    bool answered = false;  // a complete response arrived (whatever its status)
    int status = 0;         // the HTTP status; 0 when no response arrived
    QByteArray body;        // the body, when no sink took it
    qint64 received = 0;    // body bytes received
    qint64 expected = -1;   // the announced length ("Content-Length"); -1 when none or not a number
    QString error;          // why no complete response arrived (unreachable host, TLS failure, time-out)
};

// Receives a streamed body on the request's own thread: `start` once when the response's
// head is in, then `block` for each piece of the body as it arrives. A non-empty text
// returned by either aborts the request with that text as its error.
struct Sink {
    std::function<QString(int status, qint64 expected)> start;
    std::function<QString(const QByteArray& block)> block;
};

// Progress of a streamed response, called on the caller's thread: once when the response
// starts (received 0) and after each block.
using Progress = std::function<void(qint64 received, qint64 expected)>;

struct Request {
    QUrl address;
    int timeoutMs = 0;     // bound on the whole request; 0: none
    int inactivityMs = 0;  // bound on each wait for data; 0: none
    // Set: the body goes to the sink as it arrives, and a redirection is an answer of its
    // own (what is written is what the address named). Unset: the body is collected.
    Sink sink;
    Progress progress;     // only with a sink
};

// "https://" + host + path for a host setting of the form name or name:port. Invalid (empty
// URL) when the setting is empty or holds anything beyond a host and port.
QUrl httpsUrl(const QString& host, const QString& path);

// GETs the address without a body and returns once the request has ended.
Response get(const Request& request);
// A short answer, collected in full within `timeoutMs`.
Response get(const QUrl& address, int timeoutMs);

namespace test {
// Trusts one more certificate (a test server's own CA) on top of the system's.
void trustCertificate(const QSslCertificate& certificate);
void clearTrusted();
}

} // namespace http
