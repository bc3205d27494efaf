/*
 * Gives the tunnel runtime one typed entry to the plug-in channel. Start and update convert their
 * bypass targets before the call; the other methods pass their arguments on and return the
 * channel's own future or stream, so results and errors arrive as the channel produced them. No
 * state is kept between calls, so ordering and stale checks are left to the caller.
 */
#pragma once
// A thin wrapper of the tunnel plug-in channel for the native tunnel runtime:
// turns bypass targets into the plug-in's maps and forwards each call. The
// channel adds the fixed arguments (provider identifier, service name).
#include "app/awg/bypass/bypass_target.h"
#include "tunnel_plugin/tunnel_plugin_channel.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

// Holds the channel by reference and does not own it: the channel must outlive the client, and a
// client cannot be pointed at another one later.
class WireGuardClient {
public:
    explicit WireGuardClient(TunnelPluginChannel& channel) : _channel(channel) {}

    base::Future<void> initialize() { return _channel.initialize(); }
    // Yields the plug-in's raw reply; reading a receipt out of it is left to the caller.
    base::Future<engine::EncodableValue> startVpn(const std::vector<BypassTarget>& bypassTargets, int grpcPort,
                                                  const std::string& operationId, const std::string& serverAddress,
                                                  const std::string& wgQuickConfig);
    base::Future<engine::EncodableValue> updateVpn(const std::vector<BypassTarget>& bypassTargets,
                                                   std::int64_t configVersion, std::vector<std::string> excludedRoutes,
                                                   const std::string& operationId, const std::string& serverAddress,
                                                   const std::string& wgQuickConfig);
    // A missing operation id is passed on as an empty optional, not replaced by a made-up one.
    base::Future<void> stopVpn(const std::optional<std::string>& operationId, bool preserveUserIntent = false) {
        return _channel.stopVpn(operationId, preserveUserIntent);
    }
    base::Future<VpnStage> stage() { return _channel.stage(); }
    base::Future<void> cancelOperation(const std::string& operationId) { return _channel.cancelOperation(operationId); }
    base::Future<std::optional<std::string>> getRuntimeConfiguration() { return _channel.getRuntimeConfiguration(); }
    base::Future<std::optional<int>> getRuntimeListenPort() { return _channel.getRuntimeListenPort(); }
    base::Future<std::optional<int>> getBootstrapGrpcPort() { return _channel.getBootstrapGrpcPort(); }
    base::Future<VpnUpdateCapabilities> getCapabilities() { return _channel.getCapabilities(); }
    base::Future<void> repairVpnService() { return _channel.repairVpnService(); }
    base::Stream<VpnStage> vpnStageSnapshot() { return _channel.vpnStageSnapshot(); }

private:
    TunnelPluginChannel& _channel;
};

}  // namespace lumvale
