#pragma once
// Where "Go Settings" of the scan page leads on this desktop.
#include <optional>
#include <string>

namespace lumvale {

// The address of the system's camera privacy settings, or none where the desktop has no
// such page (the camera needs no permission there).
std::optional<std::string> cameraSettingsAddress();

}  // namespace lumvale
