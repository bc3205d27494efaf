/*
 * Reads one registry value of the current user and turns every failure into none.
 */
#include "app/theme/win32/apps_theme_setting.h"

#include <windows.h>

namespace lumvale {

std::optional<unsigned long> readAppsUseLightTheme(const wchar_t* key) {
    DWORD value = 0;
    DWORD size = sizeof value;
    // The type flag makes the call fail for a value that is not a DWORD, so `value` is returned
    // only when filled.
    if (RegGetValueW(HKEY_CURRENT_USER, key, L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &value, &size) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

}  // namespace lumvale
