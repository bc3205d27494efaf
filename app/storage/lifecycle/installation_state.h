#pragma once

namespace lumvale {

// What a start-up finds on the disk.
enum class InstallationState { freshInstall, legacyUpgrade, normalLaunch, corruptedInstall };

}  // namespace lumvale
