// The cloud liveness group of the tunnel runtime core: when the liveness
// watch may act, its probe and recovery hooks, the newest cloud-peer
// handshake, and the route-path capture after failed rounds and probes.
#include "app/awg/wireguard_util.h"
#include "app/tool/windows_path_diagnostics.h"
#include "app/utils/text_util.h"
#include "base/async/uncaught.h"

#include <chrono>

namespace lumvale {

CloudLivenessController::Callbacks WireGuardUtil::cloudLivenessHooks() {
    return CloudLivenessController::Callbacks{
        .isEnabled = [this] { return _isCloudLivenessEnabled(); },
        .log = [this](const std::string& line) { printAction(line); },
        .probe =
            [this] {
                if (!_currentConnection) return base::Future<bool>::value(false);
                return _probeTunnelTargetConsecutively(*_currentConnection);
            },
        .recover = [this](AwgRecoveryRequest request) { return _handleCloudLivenessRecovery(std::move(request)); },
        .sessionGeneration = [this] { return std::int64_t{_vpnSessionCounter}; },
    };
}

std::optional<NetConfig> WireGuardUtil::effectiveConfig() const {
    if (_runtimeConfigLedger) return _runtimeConfigLedger->config();
    return _currentConfig;
}

bool WireGuardUtil::_isCloudLivenessEnabled() const {
    if (!_recoveryNetworkGate.available() || !_userIntentUp || !_vpnStarted) return false;
    if (_p2pRuntime->state() == P2PControllerState::p2pActive) return false;
    if (_recoverySingleFlight.isActive() || _recoveryId || _recoveryPhase != AwgRecoveryPhase::none) return false;
    const std::optional<NetConfig> config = effectiveConfig();
    if (!config || !config->peers) return false;
    const Peers* cloudPeer = nullptr;
    for (const Peers& peer : *config->peers) {
        if (peer.isP2p) continue;
        if (cloudPeer) return false;  // more than one peer could be the relay
        cloudPeer = &peer;
    }
    if (!cloudPeer) return false;
    const std::string routes = cloudPeer->allowedIps.value_or("");
    for (const std::string_view route : text_util::split(routes, ',')) {
        if (!text_util::trimmed(route).empty()) return true;
    }
    return false;
}

base::Future<bool> WireGuardUtil::_handleCloudLivenessRecovery(AwgRecoveryRequest) {
    // Rebuilding on a probe failure would drop a tunnel the relay may still
    // carry; a direct path found by the next round is the better way out.
    _p2pRuntime->hintRetry("cloudReachability", false);
    printAction("Cloud liveness decision=retainTunnel failureClass=availability");
    _captureWindowsPath("cloudProbeFailed");
    return base::Future<bool>::value(false);
}

void WireGuardUtil::_recordCloudHandshake(base::Clock::WallTime time) {
    // Kept at the precision the cloud verification compares handshakes in.
    const UtcMillis observed = std::chrono::floor<std::chrono::milliseconds>(time);
    if (_lastCloudHandshakeAt && observed <= *_lastCloudHandshakeAt) return;
    _lastCloudHandshakeAt = observed;
    const auto micros = std::chrono::duration_cast<std::chrono::microseconds>(time.time_since_epoch()).count();
    printAction("P2P recovery cloudHandshakeObserved=true observedAtMicros=" + std::to_string(micros));
    if (_cloudLivenessReady) _cloudLiveness->recordCloudHandshake(time);
}

void WireGuardUtil::_captureWindowsPath(const std::string& reason) {
    WindowsPathDiagnostics* diagnostics = _deps.pathCapture.diagnostics;
    if (!diagnostics || !_userIntentUp || !_recoveryNetworkGate.available()) return;
    const int epoch = _vpnSessionCounter;
    const int revision = _recoveryNetworkGate.networkRevision();
    const std::optional<NetConfig> config = effectiveConfig();
    const std::optional<Peers> cloudPeer = config ? config->getCloudPeer() : std::nullopt;
    // Trimmed as the probes trim it: the capture takes only a bare address.
    std::optional<std::string> tunnelTarget;
    if (_currentConnection && _currentConnection->target) tunnelTarget = text_util::trimmed(*_currentConnection->target);
    const base::LifetimeWatch alive = _lifetime.watch();
    base::spawn(diagnostics->capture(WindowsPathCaptureRequest{
        .apiHost = _deps.pathCapture.apiHost(),
        .apiIps = _deps.pathCapture.apiIps(),
        .cloudEndpoint = cloudPeer ? cloudPeer->endPoint : std::nullopt,
        .configVersion = currentConfigVersion,
        .isCurrent =
            [this, alive, epoch, revision] {
                return alive && _userIntentUp && _recoveryNetworkGate.available() && _vpnSessionCounter == epoch &&
                       _recoveryNetworkGate.networkRevision() == revision;
            },
        .networkRevision = revision,
        .readRuntimeConfiguration =
            [this, alive] {
                throwIfGone(alive, kVpnSessionCancelledOperationId);
                return _vpnRuntime.getRuntimeConfiguration();
            },
        .reason = reason,
        .sessionCounter = epoch,
        .tunnelTarget = tunnelTarget,
    }));
}

}  // namespace lumvale
