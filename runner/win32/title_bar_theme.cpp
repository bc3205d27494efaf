/*
 * Reads the current user's app theme from the registry and hands the result to a setter that
 * changes the window's title bar. The setter is a parameter, so a caller can put its own function
 * in place of the DWM call.
 */
#include "runner/win32/title_bar_theme.h"

#include <dwmapi.h>

namespace runner::win32 {
namespace {
constexpr DWORD kUseImmersiveDarkMode = 20;
constexpr wchar_t kPersonalizeKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
constexpr wchar_t kAppsUseLightTheme[] = L"AppsUseLightTheme";
}  // namespace

std::optional<DWORD> ReadAppsUseLightTheme() {
    DWORD value = 0;
    DWORD size = sizeof value;
    // RRF_RT_REG_DWORD makes a value of another type fail instead of being copied.
    if (RegGetValueW(HKEY_CURRENT_USER, kPersonalizeKey, kAppsUseLightTheme, RRF_RT_REG_DWORD, nullptr, &value,
                     &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

void SetImmersiveDarkMode(HWND window, BOOL dark) {
    DwmSetWindowAttribute(window, kUseImmersiveDarkMode, &dark, sizeof dark);
}

void ApplyTitleBarTheme(HWND window, DarkModeSetter setDarkMode) {
    const std::optional<DWORD> light = ReadAppsUseLightTheme();
    if (!light) return;
    setDarkMode(window, *light == 0 ? TRUE : FALSE);
}

}  // namespace runner::win32
