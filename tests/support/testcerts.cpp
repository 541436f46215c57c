#include "support/testcerts.h"

#include <QHostAddress>
#include <QtGlobal>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

namespace testenv {

namespace {

EVP_PKEY* newKey()
{
    EVP_PKEY* key = EVP_EC_gen("P-256");
    if (!key) qFatal("no test key");
    return key;
}

QByteArray pemOf(X509* cert)
{
    BIO* b = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(b, cert);
    char* data = nullptr;
    const long n = BIO_get_mem_data(b, &data);
    QByteArray out(data, int(n));
    BIO_free(b);
    return out;
}

QByteArray pemOf(EVP_PKEY* key)
{
    BIO* b = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(b, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    const long n = BIO_get_mem_data(b, &data);
    QByteArray out(data, int(n));
    BIO_free(b);
    return out;
}

void addExtension(X509* cert, X509* issuer, int nid, const QByteArray& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.constData());
    if (!ext) qFatal("bad test certificate extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

X509* newCertificate(EVP_PKEY* key, const QString& commonName, X509* issuer, EVP_PKEY* issuerKey, bool ca,
                     const QStringList& hostNames, int fromDays, int toDays)
{
    static long serial = 1000;
    X509* cert = X509_new();
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), ++serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), long(fromDays) * 86400);
    X509_gmtime_adj(X509_getm_notAfter(cert), long(toDays) * 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    const QByteArray cn = commonName.toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(cn.constData()), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    X509* signer = issuer ? issuer : cert;
    addExtension(cert, signer, NID_basic_constraints, ca ? "critical,CA:TRUE" : "critical,CA:FALSE");
    addExtension(cert, signer, NID_key_usage, ca ? "critical,keyCertSign,cRLSign" : "critical,digitalSignature,keyAgreement");
    addExtension(cert, signer, NID_subject_key_identifier, "hash");
    if (issuer) addExtension(cert, signer, NID_authority_key_identifier, "keyid:always");
    if (!ca) {
        addExtension(cert, signer, NID_ext_key_usage, "serverAuth");
        QStringList alt;
        // An address is named as one: clients match it only against address entries.
        for (const QString& h : hostNames)
            alt << (QHostAddress(h).isNull() ? QStringLiteral("DNS:") : QStringLiteral("IP:")) + h;
        if (!alt.isEmpty()) addExtension(cert, signer, NID_subject_alt_name, alt.join(QLatin1Char(',')).toUtf8());
    }
    if (!X509_sign(cert, issuerKey ? issuerKey : key, EVP_sha256())) qFatal("the test certificate cannot be signed");
    return cert;
}

} // namespace

TestCa::TestCa(const QString& name)
{
    EVP_PKEY* key = newKey();
    key_ = key;
    cert_ = newCertificate(key, name, nullptr, nullptr, true, {}, -1, 365);
}

TestCa::~TestCa()
{
    X509_free(static_cast<X509*>(cert_));
    EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

QByteArray TestCa::certificatePem() const { return pemOf(static_cast<X509*>(cert_)); }

KeyPair TestCa::issue(const QStringList& hostNames, int fromDays, int toDays) const
{
    EVP_PKEY* key = newKey();
    X509* cert = newCertificate(key, hostNames.value(0, QStringLiteral("server")), static_cast<X509*>(cert_),
                                static_cast<EVP_PKEY*>(key_), false, hostNames, fromDays, toDays);
    KeyPair out{pemOf(cert) + certificatePem(), pemOf(key)};
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}

} // namespace testenv
