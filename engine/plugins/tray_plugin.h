#pragma once
// The platform's system-tray icon as a plug-in: its icon, tooltip and menu, and the
// presses and menu choices on it.
#include "base/async/future.h"
#include "engine/plugin_registry.h"

#include <string>
#include <vector>

namespace engine {

// What the tray reports, on the UI thread.
class TrayListener {
public:
    virtual ~TrayListener() = default;
    virtual void onTrayIconMouseDown() {}
    virtual void onTrayIconRightMouseDown() {}
    // `id`: what `setContextMenu` gave the chosen entry.
    virtual void onTrayMenuItemClick(int id) { (void)id; }
};

class TrayPlugin : public Plugin {
public:
    static constexpr char kRegistrarName[] = "TrayPlugin";

    struct MenuItem {
        std::string label;  // none for a separator
        bool separator = false;
        bool enabled = true;
    };

    // Shows the icon from the image file at `path`; fails where the system has no tray
    // or the file is no image.
    virtual base::Future<void> setIcon(std::string path) = 0;
    virtual base::Future<void> setToolTip(std::string text) = 0;
    // Replaces the menu; completes with the entries' ids, in order.
    virtual base::Future<std::vector<int>> setContextMenu(std::vector<MenuItem> items) = 0;
    // Opens the menu at the pointer.
    virtual void popUpContextMenu() = 0;
    // Removes the icon and its menu.
    virtual base::Future<void> destroy() = 0;

    // Null: none. The listener must outlive its registration.
    virtual void setListener(TrayListener* listener) = 0;
};

}  // namespace engine
