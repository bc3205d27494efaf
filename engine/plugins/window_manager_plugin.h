#pragma once
// The platform's window management as a plug-in: the requests the application makes
// of its main window.
#include "engine/plugin_registry.h"

#include <cstdint>
#include <functional>

namespace engine {

class WindowManagerPlugin : public Plugin {
public:
    static constexpr char kRegistrarName[] = "WindowManagerPlugin";

    virtual void minimize() = 0;
    // Asks the window to close, as the system's close button does: the window's close
    // event decides, so a window that refuses closing stays.
    virtual void close() = 0;
    // Moves the window with the pointer now pressed on it, until the pointer is released.
    virtual void startDragging() = 0;
    virtual void hide() = 0;
    virtual void show() = 0;
    virtual void focus() = 0;

    // While prevented, a request to close the window (its close button, `close`) leaves
    // it open and is reported to the close listener instead.
    virtual void setPreventClose(bool prevent) = 0;
    // Called on the UI thread for each close request refused; empty: none.
    virtual void setCloseListener(std::function<void()> listener) = 0;
    // No system title bar and no system window buttons.
    virtual void setTitleBarHidden() = 0;
    virtual bool isFullScreen() const = 0;
    virtual void leaveFullScreen() = 0;
    virtual bool isMaximized() const = 0;
    virtual void unmaximize() = 0;
    virtual bool isMinimized() const = 0;
    virtual void restore() = 0;
    // Sizes in logical pixels.
    virtual void setSize(int width, int height) = 0;
    virtual void setMinimumSize(int width, int height) = 0;
    virtual void setMaximumSize(int width, int height) = 0;
    // Centres the window in the available area of the screen under the pointer, or of
    // the primary screen when none is.
    virtual void centerOnPointerScreen() = 0;
    // 0xAARRGGBB.
    virtual void setBackgroundColor(std::uint32_t argb) = 0;
    // Whether the window goes without a taskbar button.
    virtual void setSkipTaskbar(bool skip) = 0;
};

}  // namespace engine
