#pragma once
// The main window's system messages that the host acts on itself; everything
// else is left to Qt.
#include "runner/win32/title_bar_theme.h"

#include <windows.h>

#include <functional>

namespace runner::win32 {

// WM_DWMCOLORIZATIONCOLORCHANGED re-applies the title-bar theme;
// WM_FONTCHANGE calls `fontsChanged`.
void HandleHostWindowMessage(const MSG& message, const std::function<void()>& fontsChanged,
                             DarkModeSetter setDarkMode = SetImmersiveDarkMode);

}  // namespace runner::win32
