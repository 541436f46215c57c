#pragma once
// A slow link for a test: a TCP proxy on loopback in front of a server, on a thread of its
// own. Each direction passes its bytes on a set delay after they came, in order, as a link
// with that latency; and the server's answers can be held back altogether until let go, as a
// server that takes its time, so a case knows that a call waits for as long as it needs.
#include <QByteArray>
#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

namespace testenv {

class DelayProxy {
public:
    // Listens on a free port of listenHost; each link it takes is carried to host:port. The
    // program takes no server address with a 0 in it, so one it logs in to is not 127.0.0.1.
    DelayProxy(const QString& host, quint16 port, int delayMs = 0, const QString& listenHost = QStringLiteral("127.0.0.1"));
    ~DelayProxy();
    DelayProxy(const DelayProxy&) = delete;
    DelayProxy& operator=(const DelayProxy&) = delete;

    quint16 port() const;
    QString portText() const { return QString::number(port()); }
    // Each direction's delay, in milliseconds, for the bytes that come from now on.
    void setDelay(int ms);
    // While on, nothing the server sends reaches its client: it is kept, in order, and passed
    // on once this is off again.
    void holdReplies(bool on);
    // Bytes the server sent that wait, held or delayed, and those its clients have sent so far.
    std::int64_t waitingReplyBytes() const;
    std::int64_t requestBytes() const;
    // Every byte its servers have sent, in the order it read them (for a test that reads what
    // the client was told, on one link).
    QByteArray replied() const;
    // Closes both ends of every link it carries, what waits in them dropped, as a network that
    // fails; while `refuse` is on, new links are closed as soon as they come.
    void cut();
    void refuseLinks(bool refuse);

private:
    struct State;
    std::unique_ptr<State> s_;
};

} // namespace testenv
