#pragma once
// The main window as the application starts it: hidden, closing refused, without the
// system's title bar, fixed at 800 × 620, centred on the pointer's screen, with its
// background and a taskbar button; and its showing after the first frame.
#include "engine/plugins/window_manager_plugin.h"

#include <cstdint>

namespace lumvale {

struct MainWindowSettings {
    static constexpr int kWidth = 800;
    static constexpr int kHeight = 620;
    static constexpr std::uint32_t kBackground = 0xFFF4F9FD;

    // Refuses closing, then applies the settings in this order: no title bar; full
    // screen, maximised and minimised each left; the size; centred; the minimum and
    // maximum size (both the size, so it cannot be resized); the background; a taskbar
    // button. The window's visibility is left as it is.
    static void apply(engine::WindowManagerPlugin& window);
    // After the first frame: the taskbar button, shown, focused.
    static void showAfterFirstFrame(engine::WindowManagerPlugin& window);
};

}  // namespace lumvale
