/*
 * Packs the arguments of a tunnel start or a route update into the plug-in channel's argument
 * structs and hands back the channel's future unchanged. Both turn the bypass targets into maps
 * first; a start also carries the local gRPC port, while an update carries a configuration version
 * and the excluded routes instead.
 */
#include "app/awg/vpn/wireguard_client.h"

namespace lumvale {
namespace {

// Keeps the order of the targets; no targets give an empty list, not a missing argument.
engine::EncodableList targetMaps(const std::vector<BypassTarget>& targets) {
    engine::EncodableList maps;
    for (const BypassTarget& target : targets) maps.emplace_back(target.toMap());
    return maps;
}

}  // namespace

base::Future<engine::EncodableValue> WireGuardClient::startVpn(const std::vector<BypassTarget>& bypassTargets,
                                                               int grpcPort, const std::string& operationId,
                                                               const std::string& serverAddress,
                                                               const std::string& wgQuickConfig) {
    // Designated initialisers have to follow the declaration order of the channel's struct, so a
    // field moved there must be moved here too.
    return _channel.startVpn({.bypassTargets = targetMaps(bypassTargets),
                              .grpcPort = grpcPort,
                              .serverAddress = serverAddress,
                              .wgQuickConfig = wgQuickConfig,
                              .operationId = operationId});
}

// excludedRoutes is taken by value so that its strings can be moved into excludeApiIps, the
// channel's name for the same list.
base::Future<engine::EncodableValue> WireGuardClient::updateVpn(const std::vector<BypassTarget>& bypassTargets,
                                                                std::int64_t configVersion,
                                                                std::vector<std::string> excludedRoutes,
                                                                const std::string& operationId,
                                                                const std::string& serverAddress,
                                                                const std::string& wgQuickConfig) {
    return _channel.updateVpn({.bypassTargets = targetMaps(bypassTargets),
                               .configVersion = configVersion,
                               .excludeApiIps = std::move(excludedRoutes),
                               .serverAddress = serverAddress,
                               .wgQuickConfig = wgQuickConfig,
                               .operationId = operationId});
}

}  // namespace lumvale
