#pragma once
// Keys and certificates made at run time for the stand-ins (never stored in the
// repository): a test certificate authority that issues server certificates for
// chosen host names, and the RSA key pair whose public half the client signs with.
#include <QByteArray>
#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QStringList>

#include <memory>

class QSslServer;
#include <optional>
#include <string>

struct IssuedCertificate {
    QSslCertificate certificate;
    QSslKey privateKey;
};

class TestCertificateAuthority {
public:
    TestCertificateAuthority();
    ~TestCertificateAuthority();
    TestCertificateAuthority(const TestCertificateAuthority&) = delete;
    TestCertificateAuthority& operator=(const TestCertificateAuthority&) = delete;

    // A server certificate for `names` (host names or IP addresses), valid for a day.
    IssuedCertificate issue(const QStringList& names) const;
    const QSslCertificate& certificate() const { return _certificate; }
    QByteArray certificatePem() const { return _certificate.toPem(); }

    // Makes this authority the only root of the process's default TLS
    // configuration: every socket made afterwards trusts what it issued, and
    // nothing else (tests reach no other server).
    void trustProcessWide() const;

private:
    struct Key;
    std::unique_ptr<Key> _key;
    QSslCertificate _certificate;
};

// A TLS listener (not yet listening) that presents `identity` and asks nothing of
// its peers.
std::unique_ptr<QSslServer> tlsServerFor(const IssuedCertificate& identity);

// One authority per process, trusted process-wide on first use (for tests and
// benchmarks that talk to the stand-ins).
const TestCertificateAuthority& sharedTestAuthority();

// An RSA key pair (512 bits, as the control plane's) for the request signature.
class SignatureKeyPair {
public:
    SignatureKeyPair();
    ~SignatureKeyPair();
    SignatureKeyPair(const SignatureKeyPair&) = delete;
    SignatureKeyPair& operator=(const SignatureKeyPair&) = delete;

    QByteArray publicKeyPem() const;
    // The plain text of a Base64 PKCS#1 v1.5 cipher text, or none when it does not decrypt.
    std::optional<std::string> decrypt(const QByteArray& base64) const;

private:
    struct Key;
    std::unique_ptr<Key> _key;
};
