/*
 * Prepares the window in one step and shows it in a second, so that the first frame can be ready
 * before the window appears.
 */
#include "app/provider/main_window_settings.h"

namespace lumvale {

void MainWindowSettings::apply(engine::WindowManagerPlugin& window) {
    window.setPreventClose(true);
    window.setTitleBarHidden();
    // Full screen, maximised and minimised are left first, so that the size and centring below act
    // on a window in its normal state.
    if (window.isFullScreen()) window.leaveFullScreen();
    if (window.isMaximized()) window.unmaximize();
    if (window.isMinimized()) window.restore();
    window.setSize(kWidth, kHeight);
    window.centerOnPointerScreen();
    window.setMinimumSize(kWidth, kHeight);
    window.setMaximumSize(kWidth, kHeight);
    window.setBackgroundColor(kBackground);
    window.setSkipTaskbar(false);
}

void MainWindowSettings::showAfterFirstFrame(engine::WindowManagerPlugin& window) {
    window.setSkipTaskbar(false);
    window.show();
    window.focus();
}

}  // namespace lumvale
