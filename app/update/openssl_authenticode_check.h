#pragma once
// The Authenticode check of a held installer with OpenSSL: the image digest
// recomputed over the held bytes must equal the signed one, the PKCS#7
// signature must verify, its one signer must chain to a trust anchor and be
// meant for code signing, and the signer's common name must be the publisher
// (equal, not merely contained).
//
// Thread rule: one thread at a time. Not guaranteed: revocation (no CRL or OCSP
// is fetched); a time stamp does not extend an expired certificate.
#include "app/update/installer_trust.h"
#include "app/update/pe_authenticode.h"

#include <openssl/types.h>

#include <memory>
#include <string>

namespace lumvale {

class OpenSslAuthenticodeCheck final : public InstallerSignatureCheck {
public:
    // Trust anchors: the system's store, read at the first check (a store that cannot
    // be read refuses every installer).
    explicit OpenSslAuthenticodeCheck(std::string publisher);
    // Trust anchors: the PEM certificates of `anchorsFile` alone.
    OpenSslAuthenticodeCheck(std::string publisher, const std::string& anchorsFile);
    ~OpenSslAuthenticodeCheck() override;

    std::optional<std::string> refusal(const HeldInstaller& installer) const override;
    // The same check over any image's bytes.
    std::optional<std::string> refusalOf(const PeByteSource& image) const;

private:
    struct Anchors;
    // The anchors' store; none when the system's cannot be read.
    X509_STORE* anchorStore() const;

    std::string _publisher;
    mutable std::unique_ptr<Anchors> _anchors;
};

}  // namespace lumvale
