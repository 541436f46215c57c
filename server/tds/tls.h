#pragma once
// TLS for the TDS front: a server context from a PEM certificate chain and key, and the
// handshake a client carries inside PRELOGIN packets.

#include <QByteArray>
#include <QString>
#include <memory>

namespace server::tds {

class TlsContext {
public:
    // The server's certificate (followed by its chain) and private key, both PEM.
    static std::unique_ptr<TlsContext> create(const QByteArray& certificateChainPem, const QByteArray& keyPem,
                                              QString& why);
    ~TlsContext();
    void* handle() const { return ctx_; }

private:
    TlsContext() = default;
    void* ctx_ = nullptr;
};

} // namespace server::tds
