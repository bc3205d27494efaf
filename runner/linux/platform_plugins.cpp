// The plug-ins whose Linux form differs from the product's: the network
// facilities read Linux's own interfaces, sharing has no share sheet to open, and the tunnel plug-in's stand-in
// serves the tunnel plug-in's channels (over a real tunnel when the data plane's client namespace is named).
#include "base/async/clock.h"
#include "engine/plugins/tunnel_plugin_channels.h"
#include "engine/plugins/share_plugin.h"
#include "plugins/connectivity/linux_connectivity_plugin.h"
#include "plugins/share/linux_share_plugin.h"
#include "runner/native_plugins.h"
#include "standins/data_plane/client_tunnel.h"
#include "standins/tunnel_engine/engine_standin.h"
#include "standins/tunnel_engine/tunnel_plugin_standin.h"

#include <cstdio>
#include <exception>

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
// connects back to the application's loopback stream on every start. Started
// inside a data-plane run's client namespace and told so (scripts/run.sh does
// both), the engine also drives a real tunnel there, so the client's traffic
// crosses it. The plug-in goes first, so no call reaches an engine already
// gone, and the engine before the tunnel it drives.
class StandinTunnelPlugin final : public engine::Plugin {
public:
    StandinTunnelPlugin(engine::BinaryMessenger& messenger, std::unique_ptr<lumvale::standin::RealTunnel> tunnel)
        : _tunnel(std::move(tunnel)), _engine({}, _tunnel.get()), _plugin(messenger, base::clock(), &_engine) {}

private:
    std::unique_ptr<lumvale::standin::RealTunnel> _tunnel;
    lumvale::standin::EngineStandin _engine;
    lumvale::standin::TunnelPluginStandin _plugin;
};

// The real tunnel the environment asks for; none (a simulated engine alone)
// when it asks for none or names no usable data plane, which is said.
std::unique_ptr<lumvale::standin::RealTunnel> realTunnelFromEnvironment() {
    try {
        return lumvale::standin::ClientTunnel::fromEnvironment();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "lumvale: %s: %s; the tunnel carries no traffic\n",
                     lumvale::standin::ClientTunnel::kNamespaceVariable, e.what());
        return nullptr;
    }
}

}  // namespace

NativePlugin TunnelPlugin() {
    return {engine::tunnel_plugin::kRegistrarName, [](engine::Engine& engine) -> std::unique_ptr<engine::Plugin> {
                return std::make_unique<StandinTunnelPlugin>(engine.platformMessenger(), realTunnelFromEnvironment());
            }};
}

}  // namespace runner
