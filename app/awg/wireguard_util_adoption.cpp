// The adoption group of the tunnel runtime core: a tunnel that is already
// running without this process's start becomes the current session. The local
// gRPC server takes the port the running engine expects, the engine's runtime
// tells whether it runs on the cloud relay or on a direct route, and the
// matching configuration is committed (or the cloud-only one restored) before
// P2P starts as after a start.
#include "app/awg/p2p/p2p_route_validation_plan.h"
#include "app/awg/wireguard_util.h"
#include "app/utils/text_util.h"
#include "base/async/combinators.h"
#include "tunnel_plugin/tunnel_runtime_error.h"

namespace lumvale {

namespace {

// The first limit is handed to the configuration lock, the second bounds the read of the engine's
// runtime configuration. The read happens while that lock is held, so an engine that never answers
// must not keep the lock for good.
constexpr base::Duration kAdoptionLockLimit{5000};
constexpr base::Duration kAdoptionReadLimit{2000};
constexpr char kAdoptionCancelled[] = "adoption-cancelled";
constexpr char kAdoptionReadCancelled[] = "adoption-read-cancelled";

}  // namespace

base::Future<void> WireGuardUtil::adoptExternalVpn(NetConfig config, std::optional<Connection> connection,
                                                   AccessMode requestedAccessMode) {
    const base::LifetimeWatch alive = _lifetime.watch();
    // Read before the first suspension. If another session begins while the port read or the lock
    // wait is pending, the counter no longer matches in _adoptUnderLock and the adoption ends
    // there instead of overwriting the newer session.
    const int callerEpoch = _vpnSessionCounter;
    const std::optional<int> port = co_await _vpnRuntime.getBootstrapGrpcPort();
    throwIfGone(alive, kAdoptionCancelled);
    // Without the port the running engine expects, its stream could never reach this process.
    if (!port) throw TunnelStateError("Apple VPN profile has no bootstrap gRPC port.");
    std::function<base::Future<void>()> locked = [this, alive, config, connection, requestedAccessMode, callerEpoch,
                                                  bootstrapPort = *port] {
        // The lock may run this long after it was queued, so the lifetime watch is tested before
        // any member is touched through this.
        throwIfGone(alive, kAdoptionCancelled);
        return _adoptUnderLock(config, connection, requestedAccessMode, callerEpoch, bootstrapPort);
    };
    base::Future<void> adopted = _configurationLock.synchronized(locked, kAdoptionLockLimit);
    co_await adopted;
}

base::Future<void> WireGuardUtil::_adoptUnderLock(NetConfig config, std::optional<Connection> connection,
                                                  AccessMode requestedAccessMode, int callerEpoch, int bootstrapPort) {
    // With a caller epoch of 7, a counter that has since moved to 8 means another session took
    // over, and the call throws before any state is changed.
    if (_vpnSessionCounter != callerEpoch || !_userIntentUp) throw StaleVpnOperationException(kAdoptionCancelled);
    const base::LifetimeWatch alive = _lifetime.watch();
    const std::string port = std::to_string(bootstrapPort);

    // The session's bookkeeping, as a start does it.
    const P2PRecoveryDiagnosticsSnapshot session = _recoveryDiagnostics.beginVpnSession();
    printAction("P2P diagnostics event=externalVpnAdopted bootstrapGrpcPort=" + port + " " + session.toLogFields());
    _userIntentUp = true;
    _recoveryNetworkGate.cancelSession();
    _p2pRuntime->stopScheduling("externalVpnAdoption");
    _p2pRuntime->beginDiagnosticSession(session.vpnSessionHash);
    _lastCloudHandshakeAt.reset();
    _cloudLiveness->startSession();
    _setRecoveryState(std::nullopt, AwgRecoveryPhase::none);
    // From here on the adopted session has its own number: a caller epoch of 7 becomes 8. Work
    // still holding 7 fails its comparison, and the later steps of this adoption must use the new
    // value, not callerEpoch.
    const int epoch = ++_vpnSessionCounter;
    // The route transaction and the resume candidate belong to the earlier session. Clearing the
    // candidate also cancels a fast resume still in flight, because its guard compares the
    // candidate pointer.
    _activeRouteTransaction.reset();
    _fastResumeCandidate.reset();
    _controlledRebuildRecoveryIds.clear();

    _vpnStarted = true;
    _configurationWritten = false;
    _nativeRouteRollbackPending = false;
    _currentConfig = config.deepCopy();
    _currentConnection = connection;
    currentConfigVersion = 0;
    _runtimeConfigLedger.emplace(config.deepCopy());
    // The bookkeeping above has already switched sessions when this throws. Taking _vpnStarted
    // back keeps the liveness watch and the network-change recovery from acting on a tunnel
    // without a usable configuration.
    if (!config.isAvailability()) {
        _vpnStarted = false;
        throw TunnelStateError("External Apple VPN configuration is unavailable.");
    }
    _accessMode = requestedAccessMode;
    _p2pRuntime->updateSession(AccessModeUtil::storedName(_accessMode), _currentConfig, _currentConnection);

    const int bound = co_await _p2pRuntime->prepare(bootstrapPort);
    throwIfGone(alive, kAdoptionCancelled);
    // The engine was started with this port and connects to no other on our word, so a server
    // bound to a different one is a failure, not a fallback.
    if (bound != bootstrapPort) {
        throw TunnelStateError("P2P control server bound " + std::to_string(bound) + " instead of " + port + ".");
    }
    if (!connection) throw TunnelStateError("External Apple VPN connection is unavailable.");
    // Lowered before the runtime is read, so the relay does not count as verified while the path
    // is still unknown.
    _setCloudDataPlaneReady(false, "externalVpnAwaitingPathVerification");
    co_await _adoptAppleRuntimePath(*connection, epoch);
    throwIfGone(alive, kAdoptionCancelled);
    co_await _startP2PIfEnabled();
    throwIfGone(alive, kAdoptionCancelled);
    printAction("External Apple VPN adoption complete bootstrapGrpcPort=" + port);
}

base::Future<void> WireGuardUtil::_adoptAppleRuntimePath(Connection connection, int epoch) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const std::optional<NetConfig> baseline =
        _runtimeConfigLedger ? std::optional<NetConfig>(_runtimeConfigLedger->config()) : _currentConfig;
    base::Future<std::optional<std::string>> read =
        base::timeout(_vpnRuntime.getRuntimeConfiguration(), kAdoptionReadLimit, _deps.vpn.clock);
    const std::optional<std::string> runtime = co_await read;
    throwIfGone(alive, kAdoptionReadCancelled);
    // The read suspends, so the session is compared again: the baseline copied above describes
    // only the session numbered epoch.
    if (_vpnSessionCounter != epoch || !_userIntentUp) throw StaleVpnOperationException(kAdoptionReadCancelled);

    const std::optional<P2PAdoptionBaseline> adoption = resolveP2PAdoptionBaseline(baseline, runtime);
    if (!adoption) throw TunnelStateError("External Apple VPN runtime route ownership is unavailable.");
    printAction("External Apple VPN runtime baseline routeOwner=" +
                std::string(p2pAdoptionRouteOwnerName(adoption->routeOwner())) +
                " requiresRestore=" + text_util::boolText(adoption->p2pPeerPresent()));

    // Three cases follow. If the direct route owns the traffic, the running configuration is
    // committed as it is. If the cloud owns it and no direct peer exists, the cloud configuration
    // is committed without writing to the engine. If the cloud owns it but a direct peer remains,
    // the engine is rewritten and checked.
    if (adoption->routeOwner() == P2PAdoptionRouteOwner::p2p) {
        // The engine runs a direct route: keep it, with the cloud routing as its rollback baseline.
        const NetConfig effective = adoption->effectiveConfig();
        _activeRouteTransaction = adoption->createRouteTransaction(connection, _p2PVpnSessionId(connection),
                                                                   _p2pRuntime->negotiationGeneration());
        _runtimeConfigLedger.emplace(adoption->cloudConfig());
        _commitP2PRuntimeConfig(effective, connection);
        if (const std::optional<Peers> direct = effective.getP2pPeer()) _p2pRuntime->adoptActivePeer(*direct);
        co_return;
    }
    const NetConfig cloudOnly = adoption->cloudConfig();
    if (!adoption->p2pPeerPresent()) {
        _commitP2PRuntimeConfig(cloudOnly, connection);
        co_return;
    }

    // A leftover direct peer without routes: write the cloud-only configuration and prove it.
    _setCloudDataPlaneReady(false, "externalVpnCloudRestore");
    // Taken before the write, so the verification gets a moment that precedes the change. Read
    // after the await, it could be later than a handshake the write itself brought about.
    const UtcMillis fallbackTime = utcNow();
    const GrpcConfigUpdateResult written =
        co_await _applyP2PConfigUapi(GrpcConfigUpdateScope::full, P2PRouteValidationPlan::buildFullUapi(cloudOnly));
    throwIfGone(alive, kAdoptionReadCancelled);
    // A failed write does not throw here. Its result and error code go into the verification, and
    // an unverified outcome leads to the recovery below.
    const bool verified = co_await _verifyCloudRollbackAfterApply(cloudOnly, connection, written.success,
                                                                  written.errorCode, epoch, fallbackTime);
    throwIfGone(alive, kAdoptionReadCancelled);
    if (verified) {
        _activeRouteTransaction.reset();
        _fastResumeCandidate.reset();
        co_return;
    }
    const AwgRecoveryRequest request{.recoveryId = "adopt-" + std::to_string(epoch),
                                     .source = AwgRecoverySource::p2pFallback,
                                     .trigger = "adoptionCloudRestoreUnverified",
                                     .sessionId = _p2PVpnSessionId(connection),
                                     .sessionGeneration = epoch};
    const P2PRecoveryResult restored = co_await _restoreConfigurationAfterFailure(request, cloudOnly);
    throwIfGone(alive, kAdoptionReadCancelled);
    // The exception passes through _adoptUnderLock to the caller of adoptExternalVpn, so P2P is
    // not started on a baseline that was never confirmed.
    if (!restored.success) throw TunnelStateError("External Apple VPN cloud baseline restore was not verified.");
}

}  // namespace lumvale
