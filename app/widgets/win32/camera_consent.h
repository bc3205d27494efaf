#pragma once
// Whether Windows lets desktop applications use the camera (Settings, Privacy, Camera).
// Free of Qt.
#include <optional>
#include <string>

namespace lumvale {

enum class CameraConsent { allowed, denied };

// The consent store's "Value" of the camera, for every application and for desktop
// applications; none where no value is stored. Windows allows the camera unless one of
// them says "Deny". Desktop applications cannot ask: the user changes it in Settings.
inline CameraConsent cameraConsentFrom(const std::optional<std::wstring>& everyApp,
                                       const std::optional<std::wstring>& desktopApps) {
    if (everyApp == L"Deny" || desktopApps == L"Deny") return CameraConsent::denied;
    return CameraConsent::allowed;
}

// The consent of the current user, read from the registry.
CameraConsent readCameraConsent();

}  // namespace lumvale
