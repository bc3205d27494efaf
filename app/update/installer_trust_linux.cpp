/*
 * Binds the two platform factories to the OpenSSL signature check and the fork-and-exec launcher,
 * so that callers hold only the abstract interfaces.
 */
#include "app/update/installer_trust.h"
#include "app/update/linux_installer_launcher.h"
#include "app/update/openssl_authenticode_check.h"

namespace lumvale {

std::unique_ptr<InstallerSignatureCheck> makePlatformInstallerCheck(std::string publisher) {
    return std::make_unique<OpenSslAuthenticodeCheck>(std::move(publisher));
}

std::unique_ptr<InstallerLauncher> makePlatformInstallerLauncher() {
    return std::make_unique<LinuxInstallerLauncher>();
}

}  // namespace lumvale
