/*
 * Sends one window message to the title-bar theme or the font callback and ignores others; it
 * returns nothing, so it cannot mark a message as handled.
 */
#include "runner/win32/window_messages.h"

namespace runner::win32 {

void HandleHostWindowMessage(const MSG& message, const std::function<void()>& fontsChanged,
                             DarkModeSetter setDarkMode) {
    switch (message.message) {
        case WM_DWMCOLORIZATIONCOLORCHANGED:
            ApplyTitleBarTheme(message.hwnd, setDarkMode);
            break;
        case WM_FONTCHANGE:
            fontsChanged();
            break;
        default:
            break;
    }
}

}  // namespace runner::win32
