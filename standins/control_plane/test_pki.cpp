/*
 * Makes elliptic-curve certificates and an RSA key pair in memory with OpenSSL, and passes the
 * certificates and their keys to Qt as PEM text, a form both libraries read. The authority signs
 * itself when constructed; each issued certificate then gets a new key of its own and the
 * authority's signature. Owning pointers free the OpenSSL objects. A failed check throws
 * std::runtime_error, while decryption reports failure as an empty optional.
 */
#include "standins/control_plane/test_pki.h"

#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslServer>
#include <QSslSocket>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <stdexcept>
#include <string>

namespace {

// The free function is a template argument, so the deleter has no state and the pointers need no
// function passed when they are made.
template <class T, void (*Free)(T*)>
struct Deleter {
    void operator()(T* p) const { Free(p); }
};
using PKey = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using Cert = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using Bio = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using PKeyCtx = std::unique_ptr<EVP_PKEY_CTX, Deleter<EVP_PKEY_CTX, EVP_PKEY_CTX_free>>;

void require(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("Test PKI: ") + what + " failed");
}

// Copies the bytes out, because the memory belongs to the BIO and goes away with the caller's Bio.
QByteArray bioBytes(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, static_cast<qsizetype>(size));
}

// Zero bits selects the P-256 curve: ("EC", 0) makes a P-256 key and ("RSA", 512) a 512-bit RSA
// key. The cast to size_t matters because the OpenSSL function is variadic and reads exactly that
// type from its arguments.
PKey generateKey(const char* algorithm, unsigned bits) {
    EVP_PKEY* key = bits ? EVP_PKEY_Q_keygen(nullptr, nullptr, algorithm, static_cast<size_t>(bits))
                         : EVP_PKEY_Q_keygen(nullptr, nullptr, algorithm, "P-256");
    require(key != nullptr, "key generation");
    return PKey(key);
}

// The context names the issuer and the subject for values computed from them: "hash" digests the
// subject's public key, and "keyid" takes the issuer's subject key identifier. So the public key
// must be set before this is called, and the authority needs its own identifier before it issues
// anything.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    require(ext != nullptr, "certificate extension");
    // X509_add_ext stores a copy, so the extension made here still has to be freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Answers an unsigned certificate without an issuer. The caller sets the issuer and the extensions
// and signs last, since the signature covers all of them.
Cert newCertificate(EVP_PKEY* key, const char* commonName) {
    Cert cert(X509_new());
    require(cert != nullptr, "certificate allocation");
    // Version numbers are stored from zero, so 2 means X.509 v3, the version that allows
    // extensions.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16];
    require(RAND_bytes(serial, sizeof serial) == 1, "serial number");
    // Clearing the top bit (0xff becomes 0x7f) keeps the encoded serial within 16 bytes; DER would
    // otherwise put a zero byte in front to keep the number positive.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Starting an hour in the past lets a peer whose clock runs a little behind accept the
    // certificate at once.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    return cert;
}

QByteArray pemOf(X509* cert) {
    Bio bio(BIO_new(BIO_s_mem()));
    require(PEM_write_bio_X509(bio.get(), cert) == 1, "certificate encoding");
    return bioBytes(bio.get());
}

QByteArray privateKeyPem(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()));
    require(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) == 1, "key encoding");
    return bioBytes(bio.get());
}

}  // namespace

struct TestCertificateAuthority::Key {
    PKey key;
    Cert cert;
};

TestCertificateAuthority::TestCertificateAuthority() : _key(std::make_unique<Key>()) {
    _key->key = generateKey("EC", 0);
    _key->cert = newCertificate(_key->key.get(), "Lumvale Test CA");
    // Issuer and subject are the same name, which makes this a self-signed root.
    X509_set_issuer_name(_key->cert.get(), X509_get_subject_name(_key->cert.get()));
    addExtension(_key->cert.get(), _key->cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(_key->cert.get(), _key->cert.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
    addExtension(_key->cert.get(), _key->cert.get(), NID_subject_key_identifier, "hash");
    require(X509_sign(_key->cert.get(), _key->key.get(), EVP_sha256()) > 0, "CA signature");
    _certificate = QSslCertificate(pemOf(_key->cert.get()), QSsl::Pem);
}

TestCertificateAuthority::~TestCertificateAuthority() = default;

IssuedCertificate TestCertificateAuthority::issue(const QStringList& names) const {
    require(!names.isEmpty(), "certificate without names");
    PKey key = generateKey("EC", 0);
    Cert cert = newCertificate(key.get(), names.first().toUtf8().constData());
    X509_set_issuer_name(cert.get(), X509_get_subject_name(_key->cert.get()));
    QStringList alternatives;
    for (const QString& name : names) {
        alternatives << (QHostAddress(name).isNull() ? QStringLiteral("DNS:") : QStringLiteral("IP:")) + name;
    }
    addExtension(cert.get(), _key->cert.get(), NID_subject_alt_name, alternatives.join(',').toStdString());
    addExtension(cert.get(), _key->cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), _key->cert.get(), NID_ext_key_usage, "serverAuth");
    addExtension(cert.get(), _key->cert.get(), NID_authority_key_identifier, "keyid");
    require(X509_sign(cert.get(), _key->key.get(), EVP_sha256()) > 0, "certificate signature");
    return IssuedCertificate{QSslCertificate(pemOf(cert.get()), QSsl::Pem),
                             QSslKey(privateKeyPem(key.get()), QSsl::Ec, QSsl::Pem)};
}

void TestCertificateAuthority::trustProcessWide() const {
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates({_certificate});
    QSslConfiguration::setDefaultConfiguration(configuration);
}

const TestCertificateAuthority& sharedTestAuthority() {
    static const TestCertificateAuthority authority;
    // The comma expression gives the void call a value, so a static can hold it and the call runs
    // once, after the authority exists, even when several threads arrive together.
    static const bool trusted = (authority.trustProcessWide(), true);
    (void)trusted;
    return authority;
}

struct SignatureKeyPair::Key {
    PKey key;
};

SignatureKeyPair::SignatureKeyPair() : _key(std::make_unique<Key>()) { _key->key = generateKey("RSA", 512); }

SignatureKeyPair::~SignatureKeyPair() = default;

QByteArray SignatureKeyPair::publicKeyPem() const {
    Bio bio(BIO_new(BIO_s_mem()));
    require(PEM_write_bio_PUBKEY(bio.get(), _key->key.get()) == 1, "public key encoding");
    return bioBytes(bio.get());
}

std::optional<std::string> SignatureKeyPair::decrypt(const QByteArray& base64) const {
    // Strict decoding: a character outside the Base64 alphabet gives none instead of being
    // skipped.
    const auto decoded = QByteArray::fromBase64Encoding(base64, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    const QByteArray& cipher = decoded.decoded;
    PKeyCtx ctx(EVP_PKEY_CTX_new(_key->key.get(), nullptr));
    if (!ctx || EVP_PKEY_decrypt_init(ctx.get()) <= 0 ||
        EVP_PKEY_CTX_set_rsa_padding(ctx.get(), RSA_PKCS1_PADDING) <= 0) {
        return std::nullopt;
    }
    const auto* in = reinterpret_cast<const unsigned char*>(cipher.constData());
    size_t length = 0;
    // Without an output buffer the call only answers the largest size the plain text can have, 64
    // bytes for the 512-bit key. The second call sets the real length, and the string is cut to
    // it.
    if (EVP_PKEY_decrypt(ctx.get(), nullptr, &length, in, static_cast<size_t>(cipher.size())) <= 0) return std::nullopt;
    std::string plain(length, '\0');
    if (EVP_PKEY_decrypt(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &length, in,
                         static_cast<size_t>(cipher.size())) <= 0) {
        return std::nullopt;
    }
    plain.resize(length);
    return plain;
}

std::unique_ptr<QSslServer> tlsServerFor(const IssuedCertificate& identity) {
    auto server = std::make_unique<QSslServer>();
    // Copies the process default as it is at this moment; later changes to the default do not
    // reach this server.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(identity.certificate);
    configuration.setPrivateKey(identity.privateKey);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    server->setSslConfiguration(configuration);
    return server;
}
