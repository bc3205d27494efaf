#pragma once
// The platform's window management as a plug-in: the requests the application makes
// of its main window.
#include "engine/plugin_registry.h"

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
};

}  // namespace engine
