#pragma once
// The Authenticode check of a held installer through the platform's trust
// (WinVerifyTrust with the generic Authenticode policy over the whole chain,
// reading through the held handle), then the signer's common name, which must
// equal the publisher (not merely contain it). Qt-free.
//
// Thread rule: any thread; no state between calls. Not guaranteed: a revocation
// server that cannot be reached fails the check as the system's policy decides.
#include "app/update/installer_trust.h"

#include <string>

namespace lumvale {

class Win32AuthenticodeCheck final : public InstallerSignatureCheck {
public:
    explicit Win32AuthenticodeCheck(std::string publisher) : _publisher(std::move(publisher)) {}

    std::optional<std::string> refusal(const HeldInstaller& installer) const override;

private:
    std::string _publisher;
};

}  // namespace lumvale
