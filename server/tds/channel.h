#pragma once
// A link's byte stream: the socket itself, or TLS records on it after the handshake.

#include <QtGlobal>

struct ssl_st;

namespace server::tds {

class Channel {
public:
    explicit Channel(int fd) : fd_(fd) {}
    virtual ~Channel() = default;
    Channel(const Channel&) = delete;
    Channel& operator=(const Channel&) = delete;

    // Up to n bytes of what has arrived (0 when nothing has, without waiting); -1 when the
    // link closed or failed.
    virtual int read(char* p, int n);
    // All n bytes; false when the link closed or its client took none of them within the
    // socket's send time-out.
    virtual bool writeAll(const char* p, int n);
    // The socket takes more bytes now, without waiting for the client to read.
    bool writable() const;
    // How many bytes a write surely takes now without waiting (0 when that is not known).
    qsizetype room() const;

protected:
    int fd_;
};

// The stream after the TLS handshake: TDS packets inside TLS records on the socket. It owns
// the TLS session.
class TlsChannel final : public Channel {
public:
    TlsChannel(int fd, ssl_st* ssl) : Channel(fd), ssl_(ssl) {}
    ~TlsChannel() override;
    int read(char* p, int n) override;
    bool writeAll(const char* p, int n) override;

private:
    ssl_st* ssl_;
};

} // namespace server::tds
