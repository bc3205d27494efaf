#pragma once
// The system-tray plug-in over `QSystemTrayIcon` with a `QMenu`.
#include "engine/plugins/tray_plugin.h"

#include <QObject>

#include <memory>

class QMenu;
class QSystemTrayIcon;

namespace lumvale {

// The icon exists from the first `setIcon` until `destroy`; the menu is the plug-in's
// own and opens only when asked (`popUpContextMenu`), so a right press is reported like
// the left one. Entry ids count up from 1 over the plug-in's life.
//
// Thread rule: UI thread. Not guaranteed: a system without a tray host (offscreen,
// a bare X server) fails `setIcon`; where the tray host goes away later the icon is
// silently gone.
class QtTrayPlugin final : public QObject, public engine::TrayPlugin {
    Q_OBJECT

public:
    QtTrayPlugin();
    ~QtTrayPlugin() override;

    base::Future<void> setIcon(std::string path) override;
    base::Future<void> setToolTip(std::string text) override;
    base::Future<std::vector<int>> setContextMenu(std::vector<MenuItem> items) override;
    void popUpContextMenu() override;
    base::Future<void> destroy() override;
    void setListener(engine::TrayListener* listener) override { _listener = listener; }

private:
    std::unique_ptr<QSystemTrayIcon> _icon;
    std::unique_ptr<QMenu> _menu;
    engine::TrayListener* _listener = nullptr;
    int _nextId = 1;
};

}  // namespace lumvale
