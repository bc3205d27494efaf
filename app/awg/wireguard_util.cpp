/*
 * Turns the user's wish for a tunnel into ordered native work and keeps P2P, cloud liveness and
 * recovery state in step with it. Starting and disconnecting first change the session state in
 * memory, then queue their native steps, done through VpnRuntime, on one configuration lock. A
 * session counter, raised by starts, disconnects, refusals and stops from outside, tells waiting
 * work whether it still belongs to the session; an operation tracker does the same for a single
 * native call. As the object can go away while a call waits, a lifetime watch is tested before
 * members are touched again.
 */
#include "app/awg/wireguard_util.h"

#include "app/awg/core/awg_log_utils.h"
#include "app/awg/vpn_start_retry_policy.h"
#include "app/utils/logan/crash_reporter.h"
#include "base/async/combinators.h"
#include "base/async/uncaught.h"
#include "tunnel_plugin/tunnel_runtime_error.h"
#include "base/async/elapsed.h"
#include "base/async/error_of.h"

#include <chrono>

namespace lumvale {
namespace {

constexpr base::Duration kConfigurationLockLimit{5000};
constexpr base::Duration kP2PCleanupLimit{3000};
constexpr char kNetworkWaitingOperationId[] = "network-waiting";

}  // namespace

// Failures of an operation whose core is gone: nothing of it may be touched.
void WireGuardUtil::throwIfGone(const base::LifetimeWatch& alive, const std::string& operationId) {
    if (!alive) throw StaleVpnOperationException(operationId);
}

// _deps takes the parameter by move and other members read _deps, so it must stay declared ahead
// of them in the class. The callbacks capture this and must not be called after the object is
// gone. The P2P runtime is made before the cloud liveness object, which is why onCloudPeerFailure
// checks for a null one.
WireGuardUtil::WireGuardUtil(Dependencies dependencies)
    : _deps(std::move(dependencies)),
      _recoveryDiagnostics(_deps.vpn.clock),
      _configurationLock(_deps.vpn.clock),
      _vpnRuntime(_deps.vpn,
                  VpnRuntime::Callbacks{
                      .log = [this](const std::string& line) { printAction(line); },
                      .onNetworkChanged =
                          [this](const std::vector<ConnectivityResult>& results) { _onNativeConnectivityChanged(results); },
                      .onPermissionDenied = [this] { _markPermissionDenied(); },
                      .onVpnStageChanged = [this](VpnStage stage) { _syncVpnStage(stage); },
                      .physicalNetworkAvailable = [this] { return _recoveryNetworkGate.available(); },
                  }) {
    _p2pRuntime = _deps.makeP2P(P2PController::Callbacks{
        .log = [this](const std::string& line) { p2pPrintAction(line); },
        .onActiveChanged =
            [this](bool active) {
                if (_facade.onP2pStatusChanged) _facade.onP2pStatusChanged(active);
            },
        .onRemotePublicIp =
            [this](const std::string& ip) {
                if (_facade.onRemotePublicIpChanged) _facade.onRemotePublicIpChanged(ip);
            },
        .recordCloudHandshake = [this](base::Clock::WallTime time) { _recordCloudHandshake(time); },
        .onCloudPeerFailure =
            [this](const CloudPeerFailureEvent& event) {
                if (_cloudLiveness) base::spawn(_cloudLiveness->handleFailure(event));
            },
        .handleConfigCommand = [this](P2PConfigCommand command) { return _handleP2PConfigCommand(std::move(command)); },
        .onControlChannelChanged =
            [this](bool open, const std::string& mode) {
                if (_facade.onP2pControlChannelChanged) _facade.onP2pControlChannelChanged(open, mode);
            },
        .onRoundFailed = [this] { _captureWindowsPath("p2pRoundFailed"); },
        .readListenPort = [this] { return _readRuntimeListenPortForP2P(); },
        .resolveIpv6Source = _deps.resolveIpv6Source,
        .currentConfigVersion = [this] { return currentConfigVersion; },
        .dataPlaneValidation = false,
    });
    _cloudLiveness = _deps.makeCloudLiveness(cloudLivenessHooks());
    _cloudLivenessReady = true;
    printAction("P2P diagnostics event=appStarted " + _recoveryDiagnostics.snapshot().toLogFields());
}

void WireGuardUtil::printAction(const std::string& line) const { _deps.log("wireguard_util", line); }
void WireGuardUtil::p2pPrintAction(const std::string& line) const { _deps.log("p2p_runtime", line); }

void WireGuardUtil::_logVpnOperation(const VpnOperationToken& token, const std::string& phase,
                                     const VpnOperationLogFields& fields) const {
    printAction(vpnOperationLogLine(token, phase, fields));
}

// Current while the user still wants this session; with the permission check,
// a refusal of this very session reads as "VPN_NOT_AUTHORIZED" instead.
VpnSessionFence WireGuardUtil::sessionFence(int generation, bool withPermissionCheck) const {
    // The members are read only after alive has been tested, because a fence can outlive the
    // object. Raising the counter from 4 to 5 outdates the fences of session 4 at once, without a
    // list of them.
    const base::LifetimeWatch alive = _lifetime.watch();
    auto current = [this, alive, generation] { return alive && _userIntentUp && _vpnSessionCounter == generation; };
    if (!withPermissionCheck) return VpnSessionFence(current);
    // _markPermissionDenied stores the generation and then raises the counter: a refusal of
    // session 4 leaves 4 stored and the counter at 5. A further session call makes it 6, and the
    // refusal no longer answers for session 4.
    return VpnSessionFence(current, [this, alive, generation] {
        return alive && !_userIntentUp && _permissionDeniedGeneration == generation &&
               _vpnSessionCounter == generation + 1;
    });
}

// A plain function, not a coroutine, so the bookkeeping is done before the caller gets its future.
// The lock is requested inside run, once per start, and a repair happens between two starts
// without it. Since run and repair are moved into the wrapper coroutine, their captures live until
// the last start has ended.
base::Future<VpnAppliedConfiguration> WireGuardUtil::startVpn(NetConfig config, std::optional<Connection> connection,
                                                              std::optional<AccessMode> requestedAccessMode) {
    // The session's bookkeeping, in the caller's turn: a newer session call
    // ends this one's waits before any lock is requested.
    const P2PRecoveryDiagnosticsSnapshot session = _recoveryDiagnostics.beginVpnSession();
    printAction("P2P diagnostics event=vpnSessionStarted " + session.toLogFields());
    _userIntentUp = true;
    _recoveryNetworkGate.cancelSession();
    _p2pRuntime->stopScheduling("newVpnSession");
    _p2pRuntime->beginDiagnosticSession(session.vpnSessionHash);
    _lastCloudHandshakeAt.reset();
    _cloudLiveness->startSession();
    _setCloudDataPlaneReady(_recoveryNetworkGate.available(), "vpnSessionStarted");
    _setRecoveryState(std::nullopt, AwgRecoveryPhase::none);
    const int generation = ++_vpnSessionCounter;
    const VpnSessionFence fence = sessionFence(generation, false);
    const base::LifetimeWatch alive = _lifetime.watch();
    _activeRouteTransaction.reset();
    _fastResumeCandidate.reset();
    _controlledRebuildRecoveryIds.clear();

    // Can be called twice, so the captures are copied, not moved on, and requestedAt is read per
    // call: the queue wait of the second start leaves out the first start and the repair.
    auto run = [this, alive, config, connection, requestedAccessMode, generation]() {
        throwIfGone(alive, kVpnSessionCancelledOperationId);
        const auto requestedAt = _deps.vpn.clock.monotonicNow();
        return _configurationLock.synchronized(
            [this, alive, config, connection, requestedAccessMode, generation, requestedAt] {
                // The object may have gone away during the wait for the lock, so the watch is
                // tested again before this is used.
                throwIfGone(alive, kVpnSessionCancelledOperationId);
                return _startVpnUnlocked(config, connection, requestedAccessMode, generation,
                                         StartOptions{.queueWaitMs = base::millisecondsSince(_deps.vpn.clock, requestedAt)});
            },
            kConfigurationLockLimit);
    };
    auto repair = [this, alive, fence]() -> base::Future<void> {
        fence.check();
        printAction("Windows VPN service repair requested");
        co_await fence.run([this] { return _vpnRuntime.repairVpnService(); });
        throwIfGone(alive, kVpnSessionCancelledOperationId);
        printAction("Windows VPN service repair completed; retrying start");
    };
    return runWithWindowsVpnServiceRepair(std::move(run), std::move(repair));
}

// Expects the caller to hold the configuration lock and takes none itself. With commitRuntimeState
// the session's config, ledger and version are replaced; without it, as in a rebuild, they stay as
// they were, and transient failures are not retried here.
base::Future<VpnAppliedConfiguration> WireGuardUtil::_startVpnUnlocked(NetConfig config,
                                                                       std::optional<Connection> connection,
                                                                       std::optional<AccessMode> requestedAccessMode,
                                                                       int generation, StartOptions options) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const VpnSessionFence fence = sessionFence(generation, true);
    // Comes before the state changes, so a start that waited behind a newer session call leaves
    // that session's state alone. An invalid configuration is refused next, also before the
    // current one is overwritten.
    fence.check();
    if (!config.isAvailability()) throw TunnelArgumentError("config", kVpnConfigurationInvalid);
    _vpnStarted = true;
    if (options.commitRuntimeState) {
        // Holds the requested config for now; the receipt's config replaces it once the plug-in
        // reports what it applied.
        _currentConfig = config;
        _configurationWritten = false;
        _nativeRouteRollbackPending = false;
        _currentConnection = connection;
        currentConfigVersion = 0;
        _runtimeConfigLedger.emplace(config.deepCopy());
    }
    const AccessMode stored = _deps.storedAccessMode();
    _accessMode = requestedAccessMode.value_or(stored);
    const std::string modeName = AccessModeUtil::storedName(_accessMode);
    printAction("P2P access mode targetMode=" +
                (requestedAccessMode ? AccessModeUtil::storedName(*requestedAccessMode) : std::string("none")) +
                " storedMode=" + AccessModeUtil::storedName(stored) + " effectiveMode=" + modeName);
    if (options.commitRuntimeState) _p2pRuntime->updateSession(modeName, _currentConfig, _currentConnection);

    const VpnOperationToken token = _operationTracker.begin("start");
    const std::string id = token.operationId;
    const auto startedAt = _deps.vpn.clock.monotonicNow();
    _logVpnOperation(token, "native_begin", {.queueWaitMs = options.queueWaitMs});

    // Kept outside the try because C++ allows no co_await in a handler, and the retry below has to
    // await.
    std::exception_ptr failure;
    try {
        // The lifetime test has to come before the tracker is read through this; the fence carries
        // its own watch and can be asked first.
        auto ensureCurrent = [this, alive, fence, id] {
            fence.check();
            throwIfGone(alive, id);
            _operationTracker.throwIfStale(id);
        };
        // A rebuild's start must not reach the plug-in on a network its recovery pass no longer owns.
        auto beforeNativeStart = [this, ensureCurrent, commit = options.commitRuntimeState] {
            ensureCurrent();
            if (!commit && !_recoveryNetworkCurrent()) throw StaleVpnOperationException(kNetworkWaitingOperationId);
        };
        auto prepareGrpcPort = [this, alive, fence, token]() -> base::Future<int> {
            const auto preparedAt = _deps.vpn.clock.monotonicNow();
            const int port = co_await fence.run([this] { return _p2pRuntime->prepare(); });
            throwIfGone(alive, token.operationId);
            _logVpnOperation(token, "bridge_ready", {.p2pPrepareMs = base::millisecondsSince(_deps.vpn.clock, preparedAt)});
            co_return port;
        };
        const std::optional<VpnAppliedConfiguration> receipt = co_await fence.run([&] {
            return _vpnRuntime.startVpn(config, id, ensureCurrent, beforeNativeStart, prepareGrpcPort);
        });
        throwIfGone(alive, id);
        const std::int64_t nativeMs = base::millisecondsSince(_deps.vpn.clock, startedAt);
        _operationTracker.throwIfStale(id);
        // No receipt means the system refused the tunnel. _markPermissionDenied has then outdated
        // this session, so the fence check after the handler reports the refusal in place of this
        // error. A receipt with another id belongs to another operation and is not accepted
        // either.
        if (!receipt || receipt->operationId != id) throw TunnelStateError(kVpnReceiptUnavailable);
        if (options.commitRuntimeState) {
            _currentConfig = receipt->config;
            _runtimeConfigLedger.emplace(receipt->config.deepCopy());
            _p2pRuntime->updateSession(modeName, _currentConfig, _currentConnection);
        }
        _logVpnOperation(token, "transport_ready", {.nativeExecutionMs = nativeMs, .outcome = "applied"});
        // Finished before P2P starts, so that a P2P error landing in the handler is not logged as
        // the failure of this native start.
        _operationTracker.finish(id);
        if (options.startP2PAfterVpn) {
            const auto p2pAt = _deps.vpn.clock.monotonicNow();
            const bool accepted = co_await fence.run([this] { return _startP2PIfEnabled(); });
            throwIfGone(alive, id);
            _logVpnOperation(token, "p2p_started",
                             {.p2pStartMs = base::millisecondsSince(_deps.vpn.clock, p2pAt), .outcome = accepted ? "accepted" : "skipped"});
        }
        co_return *receipt;
    } catch (...) {
        failure = std::current_exception();
    }

    throwIfGone(alive, id);
    const auto current = _operationTracker.current();
    // Closed only if it is still the current one: the failure of this operation must not end a
    // newer one.
    if (current && current->operationId == id) {
        const bool stale = base::isErrorOf<StaleVpnOperationException>(failure);
        _logVpnOperation(token, stale ? "stale" : "terminal",
                         {.outcome = stale ? "suppressed" : "failed", .error = failure});
        _operationTracker.finish(id);
    }
    printAction(std::string(" Failed to start :") + base::describeException(failure) + "\n" +
                CrashReporter::currentStack().value_or("stack unavailable"));
    fence.check();
    if (!(options.commitRuntimeState && options.retryTransientStart && shouldRetryVpnStart(failure))) {
        std::rethrow_exception(failure);
    }
    // Calls stopVpn, not disconnect: disconnect would ask for the lock this start already holds
    // and raise the session counter, which would outdate this very retry.
    co_await fence.run([this] { return stopVpn(false); });
    co_await fence.run([this] { return _p2pRuntime->stopGrpcServerFast(); });
    co_await fence.run([this] { return wireguardInitialize(); });
    throwIfGone(alive, id);
    // Limits the retry to one: the second pass finds the flag false and rethrows its failure. The
    // queue wait is cleared because the first pass has logged it.
    options.retryTransientStart = false;
    options.queueWaitMs = 0;
    co_return co_await _startVpnUnlocked(config, connection, requestedAccessMode, generation, options);
}

// Gives false, which the start logs as skipped, when the user no longer wants the tunnel or it is
// not marked started; otherwise the P2P runtime's own answer.
base::Future<bool> WireGuardUtil::_startP2PIfEnabled() {
    if (!_userIntentUp || !_vpnStarted) return base::Future<bool>::value(false);
    return _p2pRuntime->start();
}

base::Future<void> WireGuardUtil::wireguardInitialize() { return _vpnRuntime.initialize(); }

base::Future<void> WireGuardUtil::startP2P() { return base::withoutResult(_startP2PIfEnabled()); }

// A request for true is dropped while no physical network is available; false always passes. The
// P2P runtime is told even when nothing changed, and only a change is logged.
void WireGuardUtil::_setCloudDataPlaneReady(bool ready, const std::string& reason) {
    if (ready && !_recoveryNetworkGate.available()) return;
    const bool changed = _cloudDataPlaneReady != ready;
    _cloudDataPlaneReady = ready;
    _p2pRuntime->setCloudDataPlaneReady(ready);
    if (changed) printAction(std::string("Cloud data plane ready=") + (ready ? "true" : "false") + " reason=" + reason);
}

// Without a noted revision an available network is enough. With one, the revisions must match: 3
// noted against 4 at the gate means the network changed since, and the answer is false.
bool WireGuardUtil::_recoveryNetworkCurrent() const {
    if (!_recoveryNetworkGate.available()) return false;
    return !_recoveryNetworkRevision || *_recoveryNetworkRevision == _recoveryNetworkGate.networkRevision();
}

void WireGuardUtil::_setRecoveryState(std::optional<std::string> recoveryId, AwgRecoveryPhase phase) {
    _recoveryId = std::move(recoveryId);
    _recoveryPhase = phase;
    if (_facade.onRecoveryStateChanged) _facade.onRecoveryStateChanged(_recoveryId, _recoveryPhase, _userIntentUp);
}

base::Future<void> WireGuardUtil::cancelActiveOperation() {
    const std::optional<VpnOperationToken> token = _operationTracker.current();
    if (!token) co_return;
    const base::LifetimeWatch alive = _lifetime.watch();
    _logVpnOperation(*token, "cancel_requested");
    const auto startedAt = _deps.vpn.clock.monotonicNow();
    std::exception_ptr failure;
    try {
        co_await _operationTracker.cancelCurrent(
            [this](const std::string& id) { return _vpnRuntime.cancelOperation(id); });
    } catch (...) {
        failure = std::current_exception();
    }
    // The object went away during the cancel: a failure still reaches the caller, but nothing is
    // logged, since logging goes through this.
    if (!alive) {
        if (failure) std::rethrow_exception(failure);
        co_return;
    }
    _logVpnOperation(*token, "cancel_complete",
                     {.nativeExecutionMs = base::millisecondsSince(_deps.vpn.clock, startedAt),
                      .outcome = failure ? "failed" : "cancelled",
                      .error = failure});
    if (failure) std::rethrow_exception(failure);
}

// Stops the native tunnel and leaves the lock, the session counter and the user's intent to the
// caller, which lets both the start's retry and the disconnect use it while they hold the lock. A
// stale or failed stop is logged and rethrown.
base::Future<void> WireGuardUtil::stopVpn(bool preserveUserIntent) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const VpnOperationToken token = _operationTracker.begin("stop");
    const auto startedAt = _deps.vpn.clock.monotonicNow();
    _logVpnOperation(token, "native_begin");
    std::exception_ptr failure;
    try {
        co_await _vpnRuntime.stopVpn(token.operationId, preserveUserIntent);
        throwIfGone(alive, token.operationId);
        _operationTracker.throwIfStale(token.operationId);
        _logVpnOperation(token, "terminal",
                         {.nativeExecutionMs = base::millisecondsSince(_deps.vpn.clock, startedAt), .outcome = "disconnected"});
        _operationTracker.finish(token.operationId);
        co_return;
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive) {
        const bool stale = base::isErrorOf<StaleVpnOperationException>(failure);
        _logVpnOperation(token, stale ? "stale" : "terminal",
                         {.nativeExecutionMs = base::millisecondsSince(_deps.vpn.clock, startedAt),
                          .outcome = stale ? "suppressed" : "failed",
                          .error = failure});
        _operationTracker.finish(token.operationId);
    }
    std::rethrow_exception(failure);
}

// The counter is raised even when preserveUserIntent is set, so fenced work of the old session is
// outdated either way; the flag decides whether the intent and _vpnStarted survive.
base::Future<void> WireGuardUtil::disconnect(bool notifyPeer, bool preserveUserIntent) {
    // The session ends in memory at once; the native steps follow under the lock.
    if (!preserveUserIntent) _userIntentUp = false;
    _recoveryNetworkGate.cancelSession();
    _lastCloudHandshakeAt.reset();
    _cloudLiveness->stop();
    std::string reason = preserveUserIntent ? "internalDisconnect" : "userDisconnect";
    _setCloudDataPlaneReady(false, reason);
    _p2pRuntime->stopScheduling(reason);
    _setRecoveryState(std::nullopt, AwgRecoveryPhase::none);
    const int generation = ++_vpnSessionCounter;
    _activeRouteTransaction.reset();
    _fastResumeCandidate.reset();
    if (!preserveUserIntent) _vpnStarted = false;
    const auto requestedAt = _deps.vpn.clock.monotonicNow();
    const base::LifetimeWatch alive = _lifetime.watch();
    return _configurationLock.synchronized(
        [this, alive, notifyPeer, preserveUserIntent, generation, reason, requestedAt] {
            throwIfGone(alive, kVpnSessionCancelledOperationId);
            return _disconnectUnderLock(notifyPeer, preserveUserIntent, generation, reason, requestedAt);
        },
        kConfigurationLockLimit);
}

base::Future<void> WireGuardUtil::_disconnectUnderLock(bool notifyPeer, bool preserveUserIntent, int generation,
                                                       std::string reason, base::Clock::MonotonicTime requestedAt) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const std::int64_t queueWaitMs = base::millisecondsSince(_deps.vpn.clock, requestedAt);
    printAction("P2P diagnostics event=vpnSessionSummary reason=" + reason + " " +
                _recoveryDiagnostics.snapshot().toLogFields());
    co_await flushAwgLogs(_deps.flushLog, _deps.vpn.clock);
    // Flushing the log can suspend, so both the object and the session may have moved on. A
    // missing object ends the disconnect without an error.
    if (!alive) co_return;
    printAction("VPN operation platform=windows type=disconnect phase=lock_acquired queueWaitMs=" +
                std::to_string(queueWaitMs));
    if (_vpnSessionCounter != generation) co_return;  // a newer session call owns the tunnel

    // P2P's wind-down never holds up the user's stop.
    try {
        co_await base::timeout(_p2pRuntime->prepareDisconnect(notifyPeer), kP2PCleanupLimit, _deps.vpn.clock);
    } catch (...) {
        if (!alive) co_return;
        printAction("P2P cleanup failed; honoring user stop type=" + errorTypeName(std::current_exception()));
    }
    if (!alive) co_return;
    // Tested again because P2P's clean-up may have taken up to its limit, time enough for a new
    // session call; the native stop is then left out.
    if (_vpnSessionCounter == generation) {
        co_await stopVpn(preserveUserIntent);
        if (!alive) co_return;
    }
    // If a second disconnect raised the counter, the intent is down and P2P is still wound up
    // here. If a new start raised it, the intent is up again and P2P belongs to that session, so
    // it is left alone.
    if (_vpnSessionCounter == generation || !_userIntentUp) co_await _p2pRuntime->finishDisconnect();
}

// Stages other than userDisconnected change no session state here and go straight to the facade.
// For that one the state is cleared first, so the facade's handler finds the session already ended
// when it is told.
void WireGuardUtil::_syncVpnStage(VpnStage stage) {
    if (stage == VpnStage::userDisconnected) {
        // The tunnel was stopped outside the application: the session is over.
        _userIntentUp = false;
        _fastResumeCandidate.reset();
        _vpnStarted = false;
        ++_vpnSessionCounter;
        _recoveryNetworkGate.cancelSession();
        _lastCloudHandshakeAt.reset();
        _cloudLiveness->stop();
        _setCloudDataPlaneReady(false, "systemUserDisconnect");
        _p2pRuntime->stopScheduling("systemUserDisconnect");
        _setRecoveryState(std::nullopt, AwgRecoveryPhase::none);
        base::spawn(_p2pRuntime->killIsolate());
        printAction("VPN lifecycle event=userDisconnected action=cancelRecovery");
    }
    if (_facade.onVpnStageChanged) _facade.onVpnStageChanged(stage);
}

// Going up only sets the flag. Going down ends the session in memory: the counter rises, so fenced
// work becomes outdated, but no native stop is sent from here.
void WireGuardUtil::setUserIntent(bool up) {
    _userIntentUp = up;
    if (up) return;
    _fastResumeCandidate.reset();
    _vpnStarted = false;
    ++_vpnSessionCounter;
    _recoveryNetworkGate.cancelSession();
    _p2pRuntime->stopScheduling("sessionIntentDown");
    _cloudLiveness->stop();
}

void WireGuardUtil::_markPermissionDenied() {
    // Must precede the increment, or the fence of the refused session would not recognise the
    // refusal.
    _permissionDeniedGeneration = _vpnSessionCounter;
    _userIntentUp = false;
    _fastResumeCandidate.reset();
    _vpnStarted = false;
    ++_vpnSessionCounter;
    _recoveryNetworkGate.cancelSession();
    // Told last, so a handler that starts a new session is not undone by the lines above.
    if (_facade.onRuntimeError) _facade.onRuntimeError(kVpnNotAuthorized);
}

}  // namespace lumvale
