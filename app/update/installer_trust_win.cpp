/*
 * Binds the two platform factories to the Win32 signature check and launcher, defining the same
 * functions as the Linux source for a Windows build.
 */
#include "app/update/installer_trust.h"
#include "app/update/win32/authenticode_check.h"
#include "app/update/win32/installer_launcher.h"

namespace lumvale {

std::unique_ptr<InstallerSignatureCheck> makePlatformInstallerCheck(std::string publisher) {
    return std::make_unique<Win32AuthenticodeCheck>(std::move(publisher));
}

std::unique_ptr<InstallerLauncher> makePlatformInstallerLauncher() {
    return std::make_unique<Win32InstallerLauncher>();
}

}  // namespace lumvale
