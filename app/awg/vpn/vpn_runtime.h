#pragma once
// The only driver of the native tunnel plug-in: prepares a start (addresses
// outside the tunnel, LAN ranges, the local gRPC port), renders the tunnel
// configuration text with LAN captures and firewall-bypass lines, starts the
// tunnel, reads back the receipt of what it applied and proves that the
// control plane is still reachable outside the tunnel; also stops, reads,
// updates routes, repairs and cancels, and reports stages and connectivity
// changes to its owner.
//
// UI thread only. It takes no lock: its owner serialises starts and updates
// and fences them with ensureCurrent. It keeps no state of a start between
// calls; the network-change counter is its only long-lived value. A call
// still running when the runtime is destroyed ends with a stale error.
#include "app/awg/bypass/bypass_target.h"
#include "app/awg/bypass/lan_bypass_route_util.h"
#include "app/awg/vpn/native_vpn_update_exception.h"
#include "app/awg/vpn/vpn_applied_configuration.h"
#include "app/awg/vpn/vpn_startup_preparation.h"
#include "app/awg/vpn/wireguard_client.h"
#include "app/network/_models/net_config.h"
#include "base/async/clock.h"
#include "base/async/lifetime.h"
#include "base/async/stream.h"
#include "app/network/network_connectivity.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

inline constexpr int kDefaultVpnGrpcPort = 51150;
inline constexpr char kWindowsHealthCheckFailed[] = "Windows VPN health check failed; stopped VPN to recover network.";

// "[a, b]": how lists appear in the runtime's log lines.
std::string bracketList(const std::vector<std::string>& items);

// "<key>=<value>" of the service's startup timing in a start reply, or none.
std::optional<std::string> windowsServiceStartupTimingFields(const engine::EncodableValue& reply);

class VpnRuntime {
public:
    // What the runtime uses besides the plug-in channel.
    struct Dependencies {
        TunnelPluginChannel& channel;
        NetworkConnectivity& connectivity;
        LanBypassRouteUtil& lanRoutes;
        base::Clock& clock;
        // Targets after a refresh of the maintenance hosts, and with the cached addresses.
        std::function<base::Future<std::vector<BypassTarget>>(NetConfig)> maintenanceTargets;
        std::function<std::vector<BypassTarget>(const NetConfig&)> cachedMaintenanceTargets;
        // Reaches port 443 of one of the addresses outside the tunnel.
        std::function<base::Future<bool>(std::vector<std::string>)> probeTcpEndpoints;
        // The firewall-state dump; fails only when it could not run at all.
        std::function<base::Future<void>(std::vector<std::string>)> dumpFirewallState;
    };

    struct Callbacks {
        std::function<void(const std::string&)> log;
        std::function<void(const std::vector<ConnectivityResult>&)> onNetworkChanged;
        std::function<void()> onPermissionDenied;
        std::function<void(VpnStage)> onVpnStageChanged;
        std::function<bool()> physicalNetworkAvailable;
    };

    VpnRuntime(Dependencies dependencies, Callbacks callbacks);
    VpnRuntime(const VpnRuntime&) = delete;
    VpnRuntime& operator=(const VpnRuntime&) = delete;

    base::Future<void> initialize();
    bool checkVpnPermission() const { return true; }  // Windows asks for no consent

    // The receipt, or none when the system refused the tunnel (onPermissionDenied was called).
    base::Future<std::optional<VpnAppliedConfiguration>> startVpn(NetConfig config, std::string operationId,
                                                                  std::function<void()> ensureCurrent,
                                                                  std::function<void()> beforeNativeStart,
                                                                  std::function<base::Future<int>()> prepareGrpcPort);
    base::Future<void> stopVpn(std::optional<std::string> operationId, bool preserveUserIntent = false);
    base::Future<std::optional<VpnStage>> getStatus();
    base::Future<void> cancelOperation(const std::string& operationId) { return _client.cancelOperation(operationId); }
    base::Future<std::optional<std::string>> getRuntimeConfiguration() { return _client.getRuntimeConfiguration(); }
    base::Future<std::optional<int>> getRuntimeListenPort() { return _client.getRuntimeListenPort(); }
    base::Future<std::optional<int>> getBootstrapGrpcPort() { return _client.getBootstrapGrpcPort(); }
    base::Future<void> repairVpnService() { return _client.repairVpnService(); }
    // All five false when the plug-in cannot answer.
    base::Future<VpnUpdateCapabilities> getCapabilities();
    // Route-only update; throws NativeVpnUpdateException when the plug-in refuses it.
    base::Future<void> updateVpn(std::function<void()> ensureCurrent, NetConfig config, std::int64_t configVersion,
                                 std::string operationId);

    std::int64_t networkChangeCounter() const { return _networkChangeCounter; }

    // The tunnel configuration text: LAN captures for default-route peers,
    // then one "FirewallBypass = " line per target.
    base::Future<std::string> _windowsWgQuickConfig(NetConfig config, std::vector<BypassTarget> targets,
                                                    bool allowStaleLanCidrs = false, bool forceRefreshLanCidrs = true,
                                                    std::optional<std::vector<std::string>> lanCidrs = std::nullopt);

private:
    base::Future<VpnStartupPreparation> _prepareStartup(const NetConfig& config, const std::string& operationId,
                                                        std::function<void()> ensureCurrent,
                                                        std::function<base::Future<int>()> prepareGrpcPort);
    base::Future<std::optional<VpnAppliedConfiguration>> _startWindowsVpnWithBypass(
        NetConfig config, int grpcPort, std::string operationId, VpnStartupPreparation preparation,
        std::string serverAddress, std::function<void()> ensureCurrent, std::function<void()> beforeNativeStart);
    base::Future<VpnAppliedConfiguration> _verifyStartedTunnel(VpnAppliedConfiguration receipt,
                                                               std::vector<std::string> bypassIps,
                                                               std::vector<BypassTarget> targets,
                                                               std::string operationId,
                                                               std::function<void()> ensureCurrent);
    base::Future<bool> _verifyWindowsBypassHealth(std::vector<BypassTarget> targets);
    base::Future<void> _rollbackWindowsVpn(std::string operationId);
    void _handleNetworkChange(const std::vector<ConnectivityResult>& kinds);
    void log(const std::string& line) const;

    Dependencies _deps;
    Callbacks _callbacks;
    WireGuardClient _client;
    std::int64_t _networkChangeCounter = 0;
    std::optional<std::vector<ConnectivityResult>> _lastConnectivity;
    base::StreamSubscription _stageSubscription;
    base::StreamSubscription _connectivitySubscription;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
