// The verification group of the tunnel runtime core: the wait for a verified
// cloud data plane, the startup check, the configured-path publication and
// the two-probe reachability check of the tunnel target.
#include "app/awg/core/cloud_data_plane_wait.h"
#include "app/awg/core/configured_path.h"
#include "app/awg/wireguard_util.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"

namespace lumvale {

namespace {

constexpr int kTunnelTargetPort = 7890;
// The limit counts for each probe separately, so a check that passes both may take up to 1500 +
// 250 + 1500 = 3250 of the duration's units, while a failed first probe ends it without the pause.
constexpr base::Duration kTargetProbeLimit{1500};
constexpr base::Duration kTargetProbePause{250};

}  // namespace

std::optional<std::vector<AwgRuntimePeerSnapshot>> WireGuardUtil::_validRuntimePeers(
    const std::optional<std::string>& text) {
    return validRuntimePeers(text);
}

// Binds the generic wait to this object: the wait does the verifying, and the callbacks below tell
// it when to give up, where to read the runtime configuration and which handshake was last seen.
// The caller passes the epoch of the session it wants verified. The callbacks may run after this
// object is gone, so each consults the lifetime watch before it touches a member.
base::Future<P2PCloudDataPlaneResult> WireGuardUtil::_waitForCloudDataPlane(
    P2PFallbackCommand fallback, Connection, int epoch, UtcMillis fallbackTime, base::Duration limit,
    bool allowFreshHandshakeWithRuntimeReadback, std::optional<std::string> startupOperationId) {
    const base::LifetimeWatch alive = _lifetime.watch();
    // Used only in the log lines: with a startup operation id they name the startup payload as
    // configuration source, otherwise the full readback and the id "none".
    const std::string source = startupOperationId ? "nativeStartupPayload" : "fullUapi";
    const std::string operation = startupOperationId.value_or("none");
    return waitForVerifiedCloudDataPlane(
        std::move(fallback), fallbackTime, limit,
        CloudDataPlaneWait{
            .cancelled =
                [this, alive, epoch] {
                    // The watch has to stay first: short-circuiting then keeps the member reads
                    // from running on a destroyed object. A session counter that differs from the
                    // epoch means the session being verified is no longer the current one.
                    return !alive || !_recoveryNetworkCurrent() || !_userIntentUp || !_vpnStarted ||
                           _vpnSessionCounter != epoch;
                },
            .readback =
                [this, alive] {
                    // Throws instead of returning an empty configuration, so a vanished owner
                    // shows up as a cancelled session and not as a failed readback.
                    throwIfGone(alive, kVpnSessionCancelledOperationId);
                    return _vpnRuntime.getRuntimeConfiguration();
                },
            .observedHandshake = [this, alive] { return alive ? _lastCloudHandshakeAt : std::nullopt; },
            .log =
                [this, alive, epoch, source, operation](const std::string& line) {
                    if (!alive) return;
                    printAction("Cloud verification build=offline-wait-fix-v1 recoveryId=" + _recoveryId.value_or("none") +
                                " recoveryEpoch=" + std::to_string(epoch) +
                                " sessionHash=" + _recoveryDiagnostics.snapshot().vpnSessionHash +
                                " configVersion=" + std::to_string(currentConfigVersion) +
                                " platform=windows configurationSource=" + source +
                                " startupOperationId=" + operation + " " + line);
                },
            .allowFreshHandshakeWithRuntimeReadback = allowFreshHandshakeWithRuntimeReadback,
        },
        _deps.vpn.clock);
}

void WireGuardUtil::_logCloudDataPlaneResult(const std::string& recoveryId,
                                             const P2PCloudDataPlaneResult& result) const {
    // Stays "unknown" when the details carry no verificationScope entry.
    std::string scope = "unknown";
    for (const auto& [key, value] : result.details) {
        if (key == "verificationScope") scope = value;
    }
    printAction("P2P recovery recoveryId=" + recoveryId + " backendPeerCount=" + std::to_string(result.peerCount) +
                " runtimeReadbackAvailable=" + text_util::boolText(result.readbackAvailable) +
                " runtimeMatches=" + text_util::boolText(result.runtimeMatches) +
                " verificationResult=" + text_util::boolText(result.ready) + " verificationScope=" + scope +
                " freshHandshake=" + text_util::boolText(result.freshHandshake) + " probeSucceeded=" +
                text_util::boolText(result.probeSucceeded) + " durationMs=" + std::to_string(result.elapsedMs) +
                " cancelled=" + text_util::boolText(result.cancelled));
}

void WireGuardUtil::_publishVerifiedConfiguredPath(const NetConfig& config) {
    // A verification can finish after the user has switched the tunnel off; no path is announced
    // then.
    if (!_userIntentUp) return;
    const bool p2p = configuredP2pPeerPresent(config);
    // The address family is asked for only when a P2P peer is present, so a relay path is reported
    // with ipv6 false.
    const bool ipv6 = p2p && configuredP2pPeerUsesIpv6(config);
    printAction(std::string("VPN configured path=") + (p2p ? "p2p" : "relay") + " ipv6=" + (ipv6 ? "true" : "false") +
                " source=verifiedRuntime recoveryEpoch=" + std::to_string(_vpnSessionCounter) +
                " configVersion=" + std::to_string(currentConfigVersion));
    // The listener is optional; the log line above is written either way.
    if (_facade.onConfiguredPathChanged) _facade.onConfiguredPathChanged(p2p, ipv6);
}

// Tries one TCP connection to the target and reports true when it completes without an error. The
// connection is taken by value, so the coroutine's frame keeps its own copy while suspended. With
// rethrowErrors the caller gets the connect error itself instead of false.
base::Future<bool> WireGuardUtil::_probeP2PTarget(Connection connection, base::Duration limit, bool rethrowErrors) {
    const std::string target = text_util::trimmed(connection.target.value_or(""));
    // A missing or blank target counts as unreachable, even with rethrowErrors, and no connection
    // is tried.
    if (target.empty()) co_return false;
    // The failure is taken out of the handler before anything returns: the
    // compiler mishandles a return or rethrow inside a coroutine's handler.
    std::exception_ptr failure;
    try {
        base::Future<void> connecting = _deps.connectTcp(target, kTunnelTargetPort, limit, _deps.vpn.clock);
        co_await connecting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return true;
    if (rethrowErrors) std::rethrow_exception(failure);
    co_return false;
}

// True only when two connects in a row succeed with a pause between them, so a single lucky
// connect is not enough. Errors of either probe count as false, because rethrowErrors is left at
// its default.
base::Future<bool> WireGuardUtil::_probeTunnelTargetConsecutively(Connection connection) {
    const base::LifetimeWatch alive = _lifetime.watch();
    base::Future<bool> first = _probeP2PTarget(connection, kTargetProbeLimit);
    if (!co_await first) co_return false;
    // The object may have been destroyed while the probe was suspended, and the pause timer is a
    // member.
    if (!alive) co_return false;
    const base::Future<void> pause = _pauses.after(kTargetProbePause);
    co_await pause;
    if (!alive) co_return false;
    base::Future<bool> second = _probeP2PTarget(connection, kTargetProbeLimit);
    co_return co_await second;
}

// Probes the tunnel target once after startup and, on success, marks the cloud data plane ready
// and schedules the P2P retry. The result tells whether the target was reachable in the same
// session, not whether this call changed the ready state.
base::Future<bool> WireGuardUtil::verifyStartupCloudDataPlane() {
    // Taken before the first suspension, so that a session change during the probes can be noticed
    // afterwards.
    const int epoch = _vpnSessionCounter;
    const std::optional<Connection> connection = _currentConnection;
    // Reads members through this, so after a suspension it may be called only once the watch has
    // been checked.
    auto recoveryRunning = [this] { return _recoverySingleFlight.isActive() || _recoveryId.has_value(); };
    if (!connection || !_userIntentUp || !_recoveryNetworkGate.available() || recoveryRunning()) co_return false;
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<bool> probed = _probeTunnelTargetConsecutively(*connection);
    const bool reachable = co_await probed;
    // An answer that belongs to an ended session or arrives after the user switched off says
    // nothing about the present tunnel and is dropped.
    if (!alive || _vpnSessionCounter != epoch || !_userIntentUp) co_return false;
    // The gate and the recovery state are checked again because both can change during the probes.
    // If a recovery has started meanwhile, the ready state is left alone, yet the call still
    // returns true for a reachable target.
    if (reachable && !_cloudDataPlaneReady && _recoveryNetworkGate.available() && !recoveryRunning()) {
        _setCloudDataPlaneReady(true, "startupCloudVerified");
        const base::Future<bool> scheduled = _p2pRuntime->scheduleRetryAfterCloudRecovery(true);
        co_await scheduled;
        // Logging needs the object, but the result lives in the coroutine's frame and can still be
        // returned.
        if (!alive) co_return reachable;
    }
    printAction(std::string("Cloud startup verification result=") + (reachable ? "true" : "false"));
    co_return reachable;
}

}  // namespace lumvale
