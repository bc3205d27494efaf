// The plug-ins whose Linux form differs from the product's: the network
// facilities read Linux's own interfaces, sharing has no share sheet to open, and the tunnel plug-in's stand-in
// serves the tunnel plug-in's channels.
#include "base/async/clock.h"
#include "engine/plugins/tunnel_plugin_channels.h"
#include "engine/plugins/share_plugin.h"
#include "plugins/connectivity/linux_connectivity_plugin.h"
#include "plugins/share/linux_share_plugin.h"
#include "runner/native_plugins.h"
#include "standins/tunnel_engine/engine_standin.h"
#include "standins/tunnel_engine/tunnel_plugin_standin.h"

namespace runner {

NativePlugin ConnectivityPlugin() {
    return {engine::ConnectivityPlugin::kRegistrarName,
            [](engine::Engine&) -> std::unique_ptr<engine::Plugin> { return std::make_unique<LinuxConnectivityPlugin>(); }};
}

NativePlugin SharePlugin() {
    return {engine::SharePlugin::kRegistrarName,
            [](engine::Engine&) -> std::unique_ptr<engine::Plugin> { return std::make_unique<lumvale::LinuxSharePlugin>(); }};
}

namespace {

// The tunnel plug-in's stand-in with the simulated engine behind it, which
// connects back to the application's loopback stream on every start. The
// plug-in goes first, so no call reaches an engine already gone.
class StandinTunnelPlugin final : public engine::Plugin {
public:
    explicit StandinTunnelPlugin(engine::BinaryMessenger& messenger) : _plugin(messenger, base::clock(), &_engine) {}

private:
    lumvale::standin::EngineStandin _engine;
    lumvale::standin::TunnelPluginStandin _plugin;
};

}  // namespace

NativePlugin TunnelPlugin() {
    return {engine::tunnel_plugin::kRegistrarName, [](engine::Engine& engine) -> std::unique_ptr<engine::Plugin> {
                return std::make_unique<StandinTunnelPlugin>(engine.platformMessenger());
            }};
}

}  // namespace runner
