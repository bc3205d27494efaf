/*
 * Reads the current user's two camera consent values from the registry and lets cameraConsentFrom
 * combine them. A failed read becomes nullopt, which counts as allowed.
 */
#include "app/widgets/win32/camera_consent.h"

#include <windows.h>

#include <vector>

namespace lumvale {
namespace {

constexpr wchar_t kWebcam[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\webcam";
constexpr wchar_t kWebcamDesktop[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\CapabilityAccessManager\\ConsentStore\\webcam\\NonPackaged";

std::optional<std::wstring> readValue(const wchar_t* key) {
    DWORD bytes = 0;
    if (RegGetValueW(HKEY_CURRENT_USER, key, L"Value", RRF_RT_REG_SZ, nullptr, nullptr, &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // The first call reports the size in bytes, so it is converted to elements; the extra zeroed
    // one keeps the text terminated.
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
    if (RegGetValueW(HKEY_CURRENT_USER, key, L"Value", RRF_RT_REG_SZ, nullptr, text.data(), &bytes) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    // Building from the pointer stops at the first null, so the padding cannot spoil the
    // comparison with "Deny".
    return std::wstring(text.data());
}

}  // namespace

CameraConsent readCameraConsent() { return cameraConsentFrom(readValue(kWebcam), readValue(kWebcamDesktop)); }

}  // namespace lumvale
