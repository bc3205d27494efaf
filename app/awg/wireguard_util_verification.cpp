// The verification group of the tunnel runtime core: the configured-path
// publication and the two-probe reachability check of the tunnel target.
#include "app/awg/core/configured_path.h"
#include "app/awg/wireguard_util.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"

namespace lumvale {
namespace {

constexpr int kTunnelTargetPort = 7890;
constexpr base::Duration kTargetProbeLimit{1500};
constexpr base::Duration kTargetProbePause{250};

}  // namespace

void WireGuardUtil::_publishVerifiedConfiguredPath(const NetConfig& config) {
    if (!_userIntentUp) return;
    const bool p2p = configuredP2pPeerPresent(config);
    const bool ipv6 = p2p && configuredP2pPeerUsesIpv6(config);
    printAction(std::string("VPN configured path=") + (p2p ? "p2p" : "relay") + " ipv6=" + (ipv6 ? "true" : "false") +
                " source=verifiedRuntime recoveryEpoch=" + std::to_string(_vpnSessionCounter) +
                " configVersion=" + std::to_string(currentConfigVersion));
    if (_facade.onConfiguredPathChanged) _facade.onConfiguredPathChanged(p2p, ipv6);
}

base::Future<bool> WireGuardUtil::_probeTunnelTargetConsecutively(Connection connection) {
    const std::string target = text_util::trimmed(connection.target.value_or(""));
    if (target.empty()) co_return false;
    base::Clock& clock = _deps.vpn.clock;
    const auto connect = _deps.connectTcp;
    if (!co_await connect(target, kTunnelTargetPort, kTargetProbeLimit, clock)) co_return false;
    co_await base::delay(kTargetProbePause, clock);
    co_return co_await connect(target, kTunnelTargetPort, kTargetProbeLimit, clock);
}

base::Future<bool> WireGuardUtil::verifyStartupCloudDataPlane() {
    const int epoch = _vpnSessionCounter;
    const std::optional<Connection> connection = _currentConnection;
    auto recoveryRunning = [this] { return _recoverySingleFlight.isActive() || _recoveryId.has_value(); };
    if (!connection || !_userIntentUp || !_recoveryNetworkGate.available() || recoveryRunning()) co_return false;
    const base::LifetimeWatch alive = _lifetime.watch();
    const bool reachable = co_await _probeTunnelTargetConsecutively(*connection);
    if (!alive || _vpnSessionCounter != epoch || !_userIntentUp) co_return false;
    if (reachable && !_cloudDataPlaneReady && _recoveryNetworkGate.available() && !recoveryRunning()) {
        _setCloudDataPlaneReady(true, "startupCloudVerified");
        co_await _p2pRuntime->scheduleRetryAfterCloudRecovery(true);
        if (!alive) co_return reachable;
    }
    printAction(std::string("Cloud startup verification result=") + (reachable ? "true" : "false"));
    co_return reachable;
}

}  // namespace lumvale
