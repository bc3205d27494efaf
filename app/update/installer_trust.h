#pragma once
// What decides whether a held installer may run, and what starts it. The
// platform's own forms are made by makePlatformInstallerCheck and
// makePlatformInstallerLauncher (one source per OS); tests hand in others.
#include "app/update/held_installer.h"

#include <memory>
#include <optional>
#include <string>

namespace lumvale {

// Thread rule: the caller's thread; no state between calls.
class InstallerSignatureCheck {
public:
    virtual ~InstallerSignatureCheck() = default;
    // None when the held bytes carry a valid Authenticode signature that chains
    // to a trusted root and whose signer's common name is the publisher;
    // otherwise why not. Reads only through `installer`.
    virtual std::optional<std::string> refusal(const HeldInstaller& installer) const = 0;
};

// Thread rule: the caller's thread.
class InstallerLauncher {
public:
    virtual ~InstallerLauncher() = default;
    // Starts the held file as a detached process without arguments; returns once
    // it has started (nothing waits for it). Throws when it cannot be started.
    virtual void start(const HeldInstaller& installer) = 0;
};

// The publisher the installer's signer must name: the build setting LUMVALE_UPDATE_PUBLISHER.
std::string updatePublisher();

// Authenticode through the platform's trust (the system's roots), for `publisher`.
std::unique_ptr<InstallerSignatureCheck> makePlatformInstallerCheck(std::string publisher);
std::unique_ptr<InstallerLauncher> makePlatformInstallerLauncher();

}  // namespace lumvale
