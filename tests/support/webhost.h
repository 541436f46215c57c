#pragma once
// A small web server on 127.0.0.1 for the tests of the program's HTTPS requests. It serves
// from a thread of its own: the program's requests hold the caller's thread until their
// answer is in.

#include <QByteArray>
#include <QStringList>
#include <memory>

namespace testenv {

class TestCa;

// One answer of the server.
struct Answer {
    int status = 200;
    QByteArray body{};
    int delayMs = 0;        // before the answer
    int blockSize = 0;      // 0: the body in one write
    int gapMs = 0;          // pause between blocks
    qint64 announced = -2;  // Content-Length sent: -2 the body's size, -1 none
    int cutAfter = -1;      // close the connection after this many body bytes
    bool silent = false;    // read the request and never answer
};

class WebHost {
public:
    // HTTPS with a certificate for 127.0.0.1 issued by `ca`; plain HTTP without one, which
    // answers anything that is not an HTTP request (a TLS greeting) with a 400, as web
    // servers do.
    explicit WebHost(const TestCa* ca);
    ~WebHost();
    WebHost(const WebHost&) = delete;
    WebHost& operator=(const WebHost&) = delete;

    QString host() const;  // "127.0.0.1:port"
    // Answers are given in the order queued; the last one repeats. None queued: 404.
    void queue(const Answer& a);
    // From now on this answer to every request.
    void answer(const Answer& a);
    // "GET /path" for each request read, in order.
    QStringList requests() const;

private:
    class Worker;
    std::unique_ptr<Worker> worker_;
};

} // namespace testenv
