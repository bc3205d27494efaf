#pragma once
// Opening an address in the program the desktop opens it with (the default browser for
// web addresses), awaited: the screens that open addresses wait for the answer.
#include "base/async/future.h"

#include <QUrl>

namespace engine {
class UrlLauncherPlugin;
}

namespace lumvale {

// Thread rule: UI thread. Not guaranteed: that the browser shows the page; only the
// launch is answered. A launch may fail with an exception, which callers handle.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // True when the address was handed to the external program.
    virtual base::Future<bool> launch(const QUrl& address) = 0;
};

// The launcher over the platform's URL-launcher plug-in; without a plug-in (a host that
// has none) every launch answers false.
class PluginUrlLauncher final : public UrlLauncher {
public:
    explicit PluginUrlLauncher(engine::UrlLauncherPlugin* plugin) : _plugin(plugin) {}
    base::Future<bool> launch(const QUrl& address) override;

private:
    engine::UrlLauncherPlugin* _plugin;
};

}  // namespace lumvale
