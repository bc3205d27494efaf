#pragma once
// Starts a held installer on Windows: the path the held handle leads to
// (GetFinalPathNameByHandleW, so the name cannot be swapped: others may not
// rename or replace the file while it is held) as the explicit program, with a
// quoted command line and no arguments; an installer that asks for elevation
// goes through the shell, which shows the elevation prompt. Nothing waits for it.
// Qt-free.
//
// Thread rule: any thread. Not guaranteed: what the installer does once started.
#include "app/update/installer_trust.h"

namespace lumvale {

class Win32InstallerLauncher final : public InstallerLauncher {
public:
    // Throws std::system_error when the installer cannot be started.
    void start(const HeldInstaller& installer) override;
};

}  // namespace lumvale
