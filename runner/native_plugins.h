#pragma once
// The platform plug-ins the host registers for the application.
#include "engine/engine.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace runner {

struct NativePlugin {
    std::string registrarName;
    std::function<std::unique_ptr<engine::Plugin>(engine::Engine& engine)> create;
};

// The product's plug-ins in registration order: network connectivity, file
// selector, secure storage, permissions, screen information, sharing,
// system-tray icon and menu, URL launcher, window management, and the tunnel
// plug-in. Each joins the list, at its place, with the code that first uses it.
const std::vector<NativePlugin>& NativePlugins();

// The network facilities of this platform (first in the list).
NativePlugin ConnectivityPlugin();
// The share sheet of this platform. On Linux, where the desktop has none, every
// share fails as the platform's refusal.
NativePlugin SharePlugin();
// The tunnel plug-in of this platform (last in the list). On Linux, where the
// product's plug-in does not exist, its stand-in takes the place.
NativePlugin TunnelPlugin();

void RegisterNativePlugins(engine::Engine& engine, const std::vector<NativePlugin>& plugins = NativePlugins());

}  // namespace runner
