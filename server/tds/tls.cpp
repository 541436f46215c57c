#include "server/tds/tls.h"

#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

namespace server::tds {

namespace {
QString lastSslError()
{
    const unsigned long e = ERR_get_error();
    char buf[256] = {};
    ERR_error_string_n(e, buf, sizeof buf);
    ERR_clear_error();
    return QString::fromLatin1(buf);
}
} // namespace

std::unique_ptr<TlsContext> TlsContext::create(const QByteArray& chainPem, const QByteArray& keyPem, QString& why)
{
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    if (!ctx) {
        why = lastSslError();
        return nullptr;
    }
    std::unique_ptr<TlsContext> out(new TlsContext);
    out->ctx_ = ctx;
    // TLS 1.2 at most and no session tickets: nothing may follow the handshake while the
    // client still expects it inside PRELOGIN packets.
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_max_proto_version(ctx, TLS1_2_VERSION);
    SSL_CTX_set_options(ctx, SSL_OP_NO_TICKET);

    BIO* certs = BIO_new_mem_buf(chainPem.constData(), int(chainPem.size()));
    X509* leaf = PEM_read_bio_X509(certs, nullptr, nullptr, nullptr);
    bool ok = leaf && SSL_CTX_use_certificate(ctx, leaf) == 1;
    X509_free(leaf);
    while (ok) {
        X509* extra = PEM_read_bio_X509(certs, nullptr, nullptr, nullptr);
        if (!extra) break;
        if (SSL_CTX_add_extra_chain_cert(ctx, extra) != 1) {
            X509_free(extra);
            ok = false;
        }
    }
    BIO_free(certs);
    ERR_clear_error();  // the end of the chain reads as an error
    if (!ok) {
        why = QStringLiteral("the certificate cannot be read");
        return nullptr;
    }
    BIO* keyBio = BIO_new_mem_buf(keyPem.constData(), int(keyPem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    BIO_free(keyBio);
    ok = key && SSL_CTX_use_PrivateKey(ctx, key) == 1 && SSL_CTX_check_private_key(ctx) == 1;
    EVP_PKEY_free(key);
    if (!ok) {
        why = QStringLiteral("the key cannot be read or does not match the certificate: ") + lastSslError();
        return nullptr;
    }
    return out;
}

TlsContext::~TlsContext()
{
    if (ctx_) SSL_CTX_free(static_cast<SSL_CTX*>(ctx_));
}

} // namespace server::tds
