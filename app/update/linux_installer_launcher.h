#pragma once
// Starts a held file on Linux: a detached process (its own session, reparented
// away so that no zombie is left) that executes the held descriptor itself, so
// what runs is what was opened and checked, whatever the name leads to by then.
// The program gets no arguments beyond its name.
//
// Thread rule: any thread. Not guaranteed: a program that needs an interpreter
// (a script) cannot be run this way, as its descriptor closes on execution.
#include "app/update/installer_trust.h"

namespace lumvale {

class LinuxInstallerLauncher final : public InstallerLauncher {
public:
    // Throws std::system_error when the program cannot be executed.
    void start(const HeldInstaller& installer) override;
};

}  // namespace lumvale
