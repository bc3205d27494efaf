// On Linux the tunnel plug-in's stand-in serves the plug-in's channels.
#include "base/async/clock.h"
#include "engine/plugins/tunnel_plugin_channels.h"
#include "runner/native_plugins.h"
#include "standins/tunnel_engine/tunnel_plugin_standin.h"

namespace runner {

NativePlugin TunnelPlugin() {
    return {engine::tunnel_plugin::kRegistrarName, [](engine::Engine& engine) -> std::unique_ptr<engine::Plugin> {
                return std::make_unique<lumvale::standin::TunnelPluginStandin>(engine.platformMessenger(),
                                                                               base::clock());
            }};
}

}  // namespace runner
