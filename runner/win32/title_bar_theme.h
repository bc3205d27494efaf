#pragma once
// The title bar follows the system's app theme: dark when apps use the dark theme.
#include <windows.h>

#include <optional>

namespace runner::win32 {

// AppsUseLightTheme of the current user; nullopt when it cannot be read as a DWORD.
std::optional<DWORD> ReadAppsUseLightTheme();

using DarkModeSetter = void (*)(HWND window, BOOL dark);
// Sets DWMWA_USE_IMMERSIVE_DARK_MODE (attribute 20).
void SetImmersiveDarkMode(HWND window, BOOL dark);

// Dark mode on when the value is 0, off otherwise; no change when it cannot be read.
void ApplyTitleBarTheme(HWND window, DarkModeSetter setDarkMode = SetImmersiveDarkMode);

}  // namespace runner::win32
