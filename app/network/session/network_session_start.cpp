// Starting the tunnel from a network's connection information and waiting for
// its readiness; how every failure of a session becomes its result.
#include "app/awg/bypass/lan_bypass_route_util.h"
#include "app/awg/core/vpn_operation_tracker.h"
#include "app/awg/vpn_start_retry_policy.h"
#include "app/network/session/network_session_coordinator.h"
#include "app/network/session/network_session_reducer.h"
#include "app/network/session/network_session_support.h"
#include "app/utils/logan/logan.h"
#include "base/async/elapsed.h"

#include <algorithm>
#include <array>
#include <utility>

namespace lumvale {

namespace {

using namespace session_support;

// The tunnel text `config` renders to; none when it renders none.
std::optional<std::string> renderedText(const NetConfig& config) {
    try {
        // Rendering can throw. A config that cannot be rendered counts as none, so two configs
        // that both fail compare as equal and _effectiveConnectInfoForAccessMode keeps the
        // original one.
        return config.awgGoConfig();
    } catch (...) {
        return std::nullopt;
    }
}

// Waits for one commit without passing its error on, so the chain goes on after it.
base::Future<void> settled(base::Future<bool> commit) {
    // The error is not lost: _commitSessionInfo hands the same commit to its caller, who still
    // sees it. Were it rethrown here, one failed commit would also end the next one at its wait
    // for the previous link.
    try {
        co_await commit;
    } catch (...) {
    }
}

}  // namespace

// Runs in a fixed order: permission, removal of the running tunnel, adaptation of the config,
// native start, stage readiness, the data-plane check if the policy asks for it, commit, connected
// event. Each wait may outlast this object or the attempt, so the lifetime is checked first, as
// _isCurrent reads members, and then whether a newer attempt has taken over. Failures that have a
// reason go through _fail or _failThenCleanup; an overtaken attempt ends as a stale result.
base::Future<NetworkSessionResult> NetworkSessionCoordinator::_startVpnFromConnectInfo(
    NetworkConnectInfoM info, int attemptId, CompletionPolicy policy, NetworkConnectSource source,
    std::optional<AccessMode> requestedAccessMode) {
    const base::LifetimeWatch alive = _lifetime.watch();
    // _failThenCleanup keeps the cleanup of a refused permission here while it runs. Starting
    // before it has ended would let that cleanup run alongside the new tunnel's start.
    if (const auto& cleanup = _permissionCleanup.current()) {
        co_await *cleanup;
        ensureAlive(alive);
        if (!_isCurrent(attemptId)) co_return _staleResult(attemptId);
    }
    // An exception from the initialization, a time-out included, is not caught here: it goes to
    // the caller instead of becoming a result as the native start's errors do.
    const std::function<base::Future<void>()> initialize = [this] { return ensureRuntimeInitialized(); };
    const base::Future<void> initializing = _withinConnectBudget<void>(attemptId, initialize);
    co_await initializing;
    ensureAlive(alive);
    if (!_isCurrent(attemptId)) co_return _staleResult(attemptId);
    // A missing id becomes an empty string. _persistMembershipLocally then does nothing, and
    // _result keeps the empty id, since a present but empty value does not fall back to the
    // pending network.
    const std::string networkId = info.networkId.value_or("");

    // The permission. A time-out reaches the caller, which reports it as the connect's deadline.
    const std::function<base::Future<std::optional<bool>>()> checkPermission = [this] {
        return base::Future<std::optional<bool>>::value(_runtime.checkVpnPermission());
    };
    // Three answers are possible. True goes on, false is a refusal, and none also goes on to the
    // start, because an empty optional does not compare equal to false.
    std::optional<bool> granted;
    // C++ forbids co_await inside a catch handler, so the exception is kept here and dealt with
    // after the try block, where the steps that follow may wait. The other failures below are
    // carried out the same way.
    std::exception_ptr permissionFailure;
    try {
        const base::Future<std::optional<bool>> checking =
            _withinConnectBudget<std::optional<bool>>(attemptId, checkPermission);
        granted = co_await checking;
    } catch (...) {
        permissionFailure = std::current_exception();
    }
    ensureAlive(alive);
    // Has to come before the next branches, which take any other failure of the check for a
    // refusal; a time-out would otherwise be answered as vpnPermissionDenied.
    if (permissionFailure && isTimeout(permissionFailure)) std::rethrow_exception(permissionFailure);
    if (permissionFailure) {
        Logan::error("NetworkSessionCoordinator: VPN permission check failed: " + describeWithTrace(permissionFailure),
                     kLogTag, /*isWrite=*/true);
    }
    if (permissionFailure || granted == false) {
        // Refused for lack of permission, the network stays joined and active for the next try.
        const base::Future<void> persisting = _persistMembershipLocally(info, networkId);
        co_await persisting;
        ensureAlive(alive);
        if (!_isCurrent(attemptId)) co_return _staleResult(attemptId);
        // An explicit refusal brings neither an error nor a message; both are filled in just when
        // the check itself threw.
        FailureDetails refused{.connectInfo = info, .error = permissionFailure, .networkId = networkId};
        if (permissionFailure) refused.message = base::describeException(permissionFailure);
        // Goes straight to _fail: this attempt has not yet begun a native start, so it has no
        // tunnel of its own to cancel.
        co_return _fail(attemptId, NetworkFailureReason::vpnPermissionDenied, source, std::move(refused));
    }
    if (!_isCurrent(attemptId)) co_return _staleResult(attemptId);

    // Whatever tunnel runs goes first; the user still wants one up.
    const bool up = _isVpnTransportUp();
    std::exception_ptr preStartFailure;
    try {
        const base::Future<void> disconnecting =
            _disconnectWithinBudget("pre-start disconnect", up, /*preserveUserIntent=*/true);
        co_await disconnecting;
    } catch (...) {
        preStartFailure = std::current_exception();
    }
    ensureAlive(alive);
    if (preStartFailure) {
        // The reason stays awgConnectFailed in both cases. The flag decides the event that _fail
        // sends: a disconnect that ran out of time gives a timeout event, one that threw anything
        // else a failed event.
        const bool timedOut = isTimeout(preStartFailure);
        if (timedOut) {
            _logOperationTimeout("pre-start disconnect", preStartFailure, attemptId);
        } else {
            Logan::error("NetworkSessionCoordinator: pre-start disconnect failed: " + describeWithTrace(preStartFailure),
                         kLogTag, /*isWrite=*/true);
        }
        // Carries the unadapted `info`, as the config for the access mode is worked out further
        // down, after the old tunnel is gone.
        const base::Future<NetworkSessionResult> failing =
            _failThenCleanup(attemptId, NetworkFailureReason::awgConnectFailed, networkId, "pre-start disconnect",
                             source,
                             {.connectInfo = info,
                              .error = preStartFailure,
                              .isTimeout = timedOut,
                              .message = base::describeException(preStartFailure)});
        co_return co_await failing;
    }
    if (!_isCurrent(attemptId)) co_return _staleResult(attemptId);

    // The adaptation is synchronous; its value is wrapped in a finished future so that it fits the
    // budget helper. `info` is captured by copy and stays as it was received.
    const std::function<base::Future<NetworkConnectInfoM>()> adapt = [this, info] {
        return base::Future<NetworkConnectInfoM>::value(_effectiveConnectInfoForAccessMode(info));
    };
    const base::Future<NetworkConnectInfoM> adapting = _withinConnectBudget<NetworkConnectInfoM>(attemptId, adapt);
    const NetworkConnectInfoM effective = co_await adapting;
    ensureAlive(alive);
    if (!_isCurrent(attemptId)) co_return _staleResult(attemptId);
    // The screens show the network being connected.
    const base::Future<void> shown = _provider.applyConnectInfo(effective, /*newConnection=*/false);
    // _commitSessionInfo applies the same information again, with saveLocal set, once the tunnel
    // is ready.
    co_await shown;
    ensureAlive(alive);
    if (!_isCurrent(attemptId)) co_return _staleResult(attemptId);
    _emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::awgStartRequested,
                                   .attemptId = attemptId,
                                   .pendingNetworkId = networkId,
                                   .connectInfo = effective,
                                   .source = source,
                                   .diagnosticReason = "awg_start_requested"});
    // Belongs before the native start: _waitForVpnReady and _waitForP2pReady wait on these
    // waiters, and a stage may change while the start is still running. With no waiter in place,
    // _waitWithTimeout fails at once.
    _prepareStageWaiters();

    _logSessionOperation(attemptId, "native_begin");
    // Claimed before the start and not after it, so that a start that times out or throws halfway
    // still has this attempt as its owner when the cleanup runs.
    _nativeOwnerAttemptId = attemptId;
    const auto nativeStartedAt = _clock.monotonicNow();
    // The config, connection and mode are copied into the function, so the start does not depend
    // on this coroutine's locals. Without a netConfig a default-constructed one is passed on.
    const std::function<base::Future<VpnAppliedConfiguration>()> start =
        [this, config = effective.netConfig.value_or(NetConfig{}), connection = firstConnection(effective),
         requestedAccessMode] { return _runtime.startVpn(config, connection, requestedAccessMode); };
    std::exception_ptr startFailure;
    try {
        const base::Future<VpnAppliedConfiguration> starting =
            _withinConnectBudget<VpnAppliedConfiguration>(attemptId, start);
        co_await starting;
    } catch (...) {
        startFailure = std::current_exception();
    }
    ensureAlive(alive);
    // Tested before the other failures because it has its own reason, vpnStartTimeout. Unlike a
    // time-out of the permission check it is answered here, since a native start may have been
    // left half done and needs the cleanup.
    if (startFailure && isTimeout(startFailure)) {
        _logSessionOperation(attemptId, "timeout", {.outcome = "native VPN start", .error = startFailure});
        const base::Future<NetworkSessionResult> failing =
            _failThenCleanup(attemptId, NetworkFailureReason::vpnStartTimeout, networkId, "native VPN start", source,
                             {.connectInfo = effective,
                              .error = startFailure,
                              .isTimeout = true,
                              .message = base::describeException(startFailure)});
        co_return co_await failing;
    }
    if (startFailure) {
        // Another start owns the tunnel service: its tunnel is not ours to clean up.
        if (isVpnStartOwnershipConflict(startFailure)) {
            // Just the ownership mark is dropped. The failure itself is still reported through the
            // branches below, like any other failed start.
            _nativeOwnerAttemptId.reset();
            _logSessionOperation(attemptId, "native_ownership_rejected", {.outcome = "preserved"});
        }
        Logan::error("NetworkSessionCoordinator: AWG start failed: " + describeWithTrace(startFailure), kLogTag,
                     /*isWrite=*/true);
        // The permission can pass the check above and still be refused by the start. The
        // membership is then kept just as in the earlier refusal, and it is saved before the
        // cleanup begins.
        if (_isVpnPermissionError(startFailure)) {
            const base::Future<void> persisting = _persistMembershipLocally(effective, networkId);
            co_await persisting;
            ensureAlive(alive);
            const base::Future<NetworkSessionResult> failing =
                _failThenCleanup(attemptId, NetworkFailureReason::vpnPermissionDenied, networkId, "native VPN start",
                                 source, {.connectInfo = effective, .error = startFailure});
            co_return co_await failing;
        }
        const base::Future<NetworkSessionResult> failing =
            _failThenCleanup(attemptId, NetworkFailureReason::awgConnectFailed, networkId, "native VPN start", source,
                             {.connectInfo = effective,
                              .error = startFailure,
                              .message = windowsVpnStartUserMessage(startFailure)});
        co_return co_await failing;
    }
    // "accepted" means that startVpn returned, not that the tunnel is up; the stage tells that
    // below. If the call takes 800 ms and the stage follows at 2000 ms, runtimeStartMs is 800 here
    // and 2000 in the transport_ready entry, as both count from nativeStartedAt.
    _logSessionOperation(attemptId, "native_complete",
                         {.runtimeStartMs = base::millisecondsSince(_clock, nativeStartedAt), .outcome = "accepted"});
    if (!_isCurrent(attemptId)) co_return _staleResult(attemptId);

    // An empty answer means ready; a value is the reason why the tunnel is not.
    const std::optional<NetworkFailureReason> notReady = co_await _waitForVpnReady();
    ensureAlive(alive);
    if (!_isCurrent(attemptId)) co_return _staleResult(attemptId);
    if (notReady) {
        if (*notReady == NetworkFailureReason::vpnPermissionDenied) {
            const base::Future<void> persisting = _persistMembershipLocally(effective, networkId);
            co_await persisting;
            ensureAlive(alive);
        }
        const base::Future<NetworkSessionResult> failing =
            _failThenCleanup(attemptId, *notReady, networkId, "VPN stage readiness", source,
                             {.connectInfo = effective, .isTimeout = *notReady == NetworkFailureReason::vpnStartTimeout});
        co_return co_await failing;
    }
    _logSessionOperation(attemptId, "transport_ready",
                         {.runtimeStartMs = base::millisecondsSince(_clock, nativeStartedAt),
                          .transportReadyMs = _attemptElapsedMs(attemptId),
                          .outcome = "connected"});

    // Under other policies the session is committed on the tunnel alone, and P2P is watched in the
    // background after the answer.
    if (policy == CompletionPolicy::requireDataPlaneReady) {
        const base::Future<bool> verifying = _waitForVerifiedAppleStartupPath(attemptId);
        const bool verified = co_await verifying;
        ensureAlive(alive);
        if (!_isCurrent(attemptId)) co_return _staleResult(attemptId);
        if (!verified) {
            // The result is built before the cleanup, because _result copies from _state and the
            // cleanup may move that on. The caller gets the result after the cleanup has ended.
            const NetworkSessionResult failed =
                _fail(attemptId, NetworkFailureReason::p2pTimeout, source,
                      {.connectInfo = effective, .isTimeout = true, .networkId = networkId});
            const base::Future<void> cleanup = _cancelAndCleanup(attemptId, "P2P readiness");
            co_await cleanup;
            ensureAlive(alive);
            co_return failed;
        }
    }

    // An access-mode switch stays on the network it had, so it is not committed as a new
    // connection. A false answer means that a newer attempt took over; an error while saving
    // arrives as an exception.
    const base::Future<bool> committing = _commitSessionInfo(
        attemptId, effective, networkId, source != NetworkConnectSource::accessModeSwitch, /*saveActive=*/true);
    const bool committed = co_await committing;
    ensureAlive(alive);
    if (!committed) co_return _staleResult(attemptId);
    const AwgRuntimeState& runtime = _runtime.state();
    // Under requireDataPlaneReady the path was verified above, so the flag is true without asking
    // the runtime. Otherwise one of the two runtime signals is enough. With neither, the session
    // still counts as connected, but is logged as transportOnly and gets a later verification.
    const bool networkReady = policy == CompletionPolicy::requireDataPlaneReady || runtime.p2pConnected == true ||
                              runtime.vpnConnectivityReady == true;
    _logSessionOperation(attemptId, "session_ready", {.outcome = networkReady ? "networkReady" : "transportOnly"});
    _emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::connected,
                                   .attemptId = attemptId,
                                   .activeNetworkId = networkId,
                                   .pendingNetworkId = networkId,
                                   .connectInfo = effective,
                                   .source = source,
                                   .transportConnected = true,
                                   .networkReady = networkReady,
                                   .diagnosticReason = "connected",
                                   .diagnosticDetails = {{"networkId", networkId}}});
    if (!networkReady) _scheduleExternalVpnVerification();
    // Spawned and not awaited, so the caller does not wait for P2P, and its outcome cannot change
    // the result returned here.
    base::spawn(_observeP2pInBackground(attemptId));
    co_return _result(networkId, {.connectInfo = effective});
}

// Works on its own copy of the information. Without a netConfig there is nothing to route and the
// copy goes back unchanged.
NetworkConnectInfoM NetworkSessionCoordinator::_effectiveConnectInfoForAccessMode(NetworkConnectInfoM info) const {
    if (!info.netConfig) return info;
    // The hosts the tunnel itself relies on: the target of each connection, then the DNS of the
    // config and that of its interface. Absent values are passed along as empty entries.
    std::vector<std::optional<std::string>> hosts;
    if (info.connectionInfo) {
        for (const Connection& connection : info.connectionInfo->connection) hosts.push_back(connection.target);
    }
    hosts.push_back(info.netConfig->dns);
    hosts.push_back(info.netConfig->updInterface ? info.netConfig->updInterface->dns : std::nullopt);
    NetConfig routed = LanBypassRouteUtil::withTunnelServiceRoutes(*info.netConfig, hosts);
    // The rendered texts are compared, not the objects. Added routes that do not alter the tunnel
    // text leave the original config in place and log nothing.
    if (renderedText(routed) != renderedText(*info.netConfig)) {
        Logan::code("Access mode tunnel service routes added for split config", /*isWrite=*/true, kLogTag);
        info.netConfig = std::move(routed);
    }
    return info;
}

// Commits of one attempt run one after another in the order of the calls. If attempt 5 commits
// twice, the second waits for the first; the first commit of attempt 6 begins a fresh chain and
// does not wait for those of attempt 5, which stop at their next _isCurrent check.
base::Future<bool> NetworkSessionCoordinator::_commitSessionInfo(int attemptId, NetworkConnectInfoM info,
                                                                 std::string networkId, bool newConnection,
                                                                 bool saveActive) {
    if (_commitChainAttemptId != attemptId) {
        _commitChainAttemptId = attemptId;
        _commitChain = base::completed();
    }
    base::Future<bool> commit = _runCommit(_commitChain, attemptId, std::move(info), std::move(networkId),
                                           newConnection, saveActive);
    // The next commit waits for this wrapper, which swallows the error, while the caller gets the
    // commit itself and with it the error.
    _commitChain = settled(commit);
    return commit;
}

// False means that a newer attempt took over, not that nothing happened: what was cached, applied
// or saved before the check that noticed it is not undone. Stopping between the steps keeps an
// overtaken attempt from going on to write its network as the active one.
base::Future<bool> NetworkSessionCoordinator::_runCommit(base::Future<void> previous, int attemptId,
                                                         NetworkConnectInfoM info, std::string networkId,
                                                         bool newConnection, bool saveActive) {
    const base::LifetimeWatch alive = _lifetime.watch();
    co_await previous;
    ensureAlive(alive);
    // The attempt may have been overtaken while this commit stood in the chain; it then leaves the
    // cached information alone.
    if (!_isCurrent(attemptId)) co_return false;
    _cachedConnectInfo = info;
    const base::Future<void> applied = _provider.applyConnectInfo(std::move(info), newConnection, /*saveLocal=*/true);
    co_await applied;
    ensureAlive(alive);
    if (!_isCurrent(attemptId)) co_return false;
    if (saveActive) {
        const base::Future<void> saved = _store.saveActiveNetworkId(networkId);
        co_await saved;
        ensureAlive(alive);
        if (!_isCurrent(attemptId)) co_return false;
    }
    co_return true;
}

// Keeps the network joined and active when the tunnel was refused. It does not go through the
// commit chain and leaves _cachedConnectInfo as it is, since no session came up.
base::Future<void> NetworkSessionCoordinator::_persistMembershipLocally(NetworkConnectInfoM info,
                                                                        std::string networkId) {
    // Without an id there is no network to mark active, and the information is not applied either.
    if (networkId.empty()) co_return;
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<void> applied = _provider.applyConnectInfo(std::move(info), false, /*saveLocal=*/true);
    co_await applied;
    ensureAlive(alive);
    const base::Future<void> saved = _store.saveActiveNetworkId(networkId);
    co_await saved;
}

// ---- Waits ----

base::Future<std::optional<NetworkFailureReason>> NetworkSessionCoordinator::_waitWithTimeout(
    const StageWaiter& waiter, base::Duration limit, NetworkFailureReason reason) {
    // No waiter means that nothing could end the wait, so the step fails at once with its own
    // reason.
    if (!waiter) co_return reason;
    const base::Future<std::optional<NetworkFailureReason>> ready = waiter->future();
    const base::Duration budget = _remainingConnectBudget(_state.attemptId());
    // The attempt's budget ends first: that is the connect's own deadline.
    const bool budgetFirst = budget < limit;
    // With a limit of 20 s and 5 s of budget left, the wait ends after 5 s and answers `timeout`;
    // with 30 s left it ends after 20 s and answers `reason`. When both are equal the step's own
    // reason is given, as the comparison is strict.
    const base::Future<std::optional<NetworkFailureReason>> bounded =
        base::timeout(ready, budgetFirst ? budget : limit, _clock);
    try {
        // Passes on what the waiter was completed with, which may itself be a failure reason.
        // Exceptions other than the time-out go through to the caller.
        co_return co_await bounded;
    } catch (const base::TimeoutException&) {
    }
    co_return budgetFirst ? NetworkFailureReason::timeout : reason;
}

// Looks at the current stage before waiting, because the tunnel may have reached it during the
// start. A stage of denied or authenticating is answered at once as a refused permission; any
// other stage but connected waits for the waiter, up to kVpnReadyLimit or the end of the attempt's
// budget.
base::Future<std::optional<NetworkFailureReason>> NetworkSessionCoordinator::_waitForVpnReady() {
    const std::optional<VpnStage> stage = _runtime.state().vpnStage;
    if (stage == VpnStage::connected) return base::Future<std::optional<NetworkFailureReason>>::value(std::nullopt);
    if (stage == VpnStage::denied || stage == VpnStage::authenticating) {
        return base::Future<std::optional<NetworkFailureReason>>::value(NetworkFailureReason::vpnPermissionDenied);
    }
    return _waitWithTimeout(_vpnReadyWaiter, kVpnReadyLimit, NetworkFailureReason::vpnStartTimeout);
}

base::Future<std::optional<NetworkFailureReason>> NetworkSessionCoordinator::_waitForP2pReady() {
    const AwgRuntimeState& runtime = _runtime.state();
    // Either signal is enough, and one that is already there is answered without the waiter.
    if (runtime.p2pConnected == true || runtime.vpnConnectivityReady == true) {
        return base::Future<std::optional<NetworkFailureReason>>::value(std::nullopt);
    }
    return _waitWithTimeout(_p2pReadyWaiter, kP2pReadyLimit, NetworkFailureReason::p2pTimeout);
}

// Probes the cloud path again and again until a probe succeeds or the time is up. A stop request,
// a newer attempt or a tunnel that is no longer up ends it early with false. A probe that fails or
// times out is merely logged, and the next round tries again.
base::Future<bool> NetworkSessionCoordinator::_waitForVerifiedAppleStartupPath(int attemptId,
                                                                               bool acceptControlChannelReady,
                                                                               std::function<bool()> stopWaiting,
                                                                               std::optional<base::Duration> timeout) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Duration limit = std::min(timeout.value_or(kVerifiedPathLimit), _remainingConnectBudget(attemptId));
    const auto startedAt = _clock.monotonicNow();
    // Worked out anew at each call from the fixed start. With a limit of 10 s, 7 s after the start
    // 3 s are left, and both the probe and the pause are cut to that.
    const auto left = [&] { return limit - base::Duration(base::millisecondsSince(_clock, startedAt)); };
    const auto stopped = [&] { return stopWaiting && stopWaiting(); };
    // Without acceptControlChannelReady this stays false, so that a successful probe is the sole
    // way to true.
    const auto pathReady = [&] {
        return acceptControlChannelReady && (_controlChannelOpen || _runtime.state().p2pConnected == true);
    };
    while (left() > base::Duration::zero()) {
        if (stopped() || !_isCurrent(attemptId)) co_return false;
        if (pathReady()) co_return true;
        if (!isUpStage(_runtime.state().vpnStage)) co_return false;
        bool answered = false;
        std::exception_ptr probeFailure;
        const base::Future<bool> probe =
            base::timeout(_runtime.verifyStartupCloudDataPlane(), std::min(kVerifiedPathProbeLimit, left()), _clock);
        try {
            answered = co_await probe;
        } catch (...) {
            probeFailure = std::current_exception();
        }
        // Comes before anything that touches members, as the object may have gone during the
        // probe. Here that is answered with false instead of an exception.
        if (!alive) co_return false;
        if (answered) co_return true;
        if (probeFailure) {
            Logan::error(std::string("NetworkSessionCoordinator: Apple startup cloud probe failed: ") +
                             base::describeException(probeFailure),
                         kLogTag, /*isWrite=*/true);
        }
        // The probe may have taken a while, so both conditions are read again before pausing. The
        // stop is asked first and wins over a path that has become ready.
        if (stopped()) co_return false;
        if (pathReady()) co_return true;
        const base::Duration rest = left();
        if (rest <= base::Duration::zero()) break;
        co_await base::delay(std::min(kVerifiedPathPause, rest), _clock);
        if (!alive) co_return false;
    }
    // The time is up, or there was none to begin with. A control channel or P2P path that came up
    // during the last pause still counts.
    co_return pathReady();
}

// Reports how P2P turned out after the session was answered as connected. It logs and emits, and
// does not fail the session or take the tunnel down.
base::Future<void> NetworkSessionCoordinator::_observeP2pInBackground(int attemptId) {
    if (!_isCurrent(attemptId)) co_return;
    const base::LifetimeWatch alive = _lifetime.watch();
    const auto startedAt = _clock.monotonicNow();
    const std::optional<NetworkFailureReason> reason = co_await _waitForP2pReady();
    // `alive` stands first so that _isCurrent is not called on a destroyed object. It returns
    // quietly, as a spawned task has no caller to take an exception.
    if (!alive || !_isCurrent(attemptId)) co_return;
    // The first figure counts from the start of the attempt, the second just this wait. If P2P
    // comes 9 s into the attempt and 3 s after this began, they are 9000 and 3000.
    const SessionLogFields timing{.p2pReadyMs = _attemptElapsedMs(attemptId),
                                  .p2pWaitMs = base::millisecondsSince(_clock, startedAt)};
    if (!reason) {
        SessionLogFields ready = timing;
        ready.outcome = "connected";
        _logSessionOperation(attemptId, "p2p_ready", ready);
    } else if (*reason == NetworkFailureReason::p2pTimeout || *reason == NetworkFailureReason::timeout) {
        // The relay carries the session on.
        Logan::code("NetworkSessionCoordinator: P2P readiness timed out; keeping the VPN transport connected on the "
                    "degraded path",
                    /*isWrite=*/true, kLogTag);
        SessionLogFields preserved = timing;
        preserved.outcome = "transport_preserved";
        _logSessionOperation(attemptId, "p2p_timeout", preserved);
        // Sent as a change of the P2P stage, not as the timeout or failed event with which _fail
        // ends an attempt.
        _emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::p2pStageChanged,
                                       .attemptId = attemptId,
                                       .diagnosticReason = "p2p_timeout_degraded",
                                       .diagnosticDetails = {{"reason", networkFailureReasonName(*reason)}}});
    }
}

// ---- Failures and results ----

NetworkSessionResult NetworkSessionCoordinator::_fail(int attemptId, NetworkFailureReason reason,
                                                      NetworkConnectSource source, FailureDetails details) {
    // The event goes out before _result reads _state, so that the answer shows the session after
    // the failure. Turning the two around would return the phase from before it.
    base::Json diagnostics{{"reason", networkFailureReasonName(reason)}};
    if (details.networkId) diagnostics["networkId"] = *details.networkId;
    _emitEvent(NetworkSessionEvent{
        .type = details.isTimeout ? NetworkSessionEventType::timeout : NetworkSessionEventType::failed,
        .attemptId = attemptId,
        .failureReason = reason,
        .message = details.message,
        .pendingNetworkId = details.networkId,
        .connectInfo = details.connectInfo,
        .source = source,
        .diagnosticReason = details.isTimeout ? "timeout" : "failed",
        .diagnosticDetails = std::move(diagnostics)});
    _logSessionOperation(attemptId, details.isTimeout ? "timeout" : "terminal",
                         {.outcome = networkFailureReasonName(reason), .error = details.error});
    return _result(details.networkId, {.connectInfo = std::move(details.connectInfo),
                                       .error = details.error,
                                       .failureReason = reason,
                                       .message = std::move(details.message),
                                       .visitCodeInfo = std::move(details.visitCodeInfo)});
}

// The reason decides the order. A refused permission is cleaned up first and reported afterwards;
// other failures are reported first, and their cleanup is awaited or left running depending on the
// source. An attempt that is already overtaken emits nothing and cleans up nothing.
base::Future<NetworkSessionResult> NetworkSessionCoordinator::_failThenCleanup(int attemptId,
                                                                               NetworkFailureReason reason,
                                                                               std::string networkId, std::string step,
                                                                               NetworkConnectSource source,
                                                                               FailureDetails details) {
    if (!_isCurrent(attemptId)) co_return _staleResult(attemptId);
    const base::LifetimeWatch alive = _lifetime.watch();
    details.networkId = networkId;
    // A refused permission is cleaned up before it is answered, and the next
    // connect waits for that cleanup.
    if (reason == NetworkFailureReason::vpnPermissionDenied) {
        _clearExternalVpnVerificationRetry();
        _permissionCleanupAttemptId = attemptId;
        const base::Future<void> cleanup = _permissionCleanup.hold(_cancelAndCleanup(attemptId, step));
        std::exception_ptr cleanupFailure;
        try {
            co_await cleanup;
        } catch (...) {
            cleanupFailure = std::current_exception();
        }
        ensureAlive(alive);
        // During the wait a newer attempt may have entered its own id, which must stay. The mark
        // is cleared before the rethrow, so that a failed cleanup does not leave it behind.
        if (_permissionCleanupAttemptId == attemptId) _permissionCleanupAttemptId.reset();
        if (cleanupFailure) std::rethrow_exception(cleanupFailure);
        if (!_isCurrent(attemptId)) co_return _staleResult(attemptId);
    }
    // The text of an operation that was overtaken is removed before _fail copies it into the event
    // and the result. The error itself is kept for the log.
    if (isErrorOf<StaleVpnOperationException>(details.error)) details.message.reset();
    const NetworkSessionResult failed = _fail(attemptId, reason, source, std::move(details));
    if (reason != NetworkFailureReason::vpnPermissionDenied && _isCurrent(attemptId)) {
        const base::Future<void> cleanup = _cancelAndCleanup(attemptId, step);
        // A switch must not leave the old network's tunnel behind, and an
        // access-mode reconnect may start the previous mode next: both wait.
        if (source == NetworkConnectSource::networkSwitch || source == NetworkConnectSource::accessModeSwitch) {
            co_await cleanup;
            ensureAlive(alive);
        } else {
            // For the other sources the caller has its answer at once, while the tunnel is taken
            // down in the background.
            base::spawn(cleanup);
        }
    }
    co_return failed;
}

NetworkSessionResult NetworkSessionCoordinator::_connectFailure(const ResponseEnvelope& reply, std::string networkId,
                                                                NetworkConnectSource source, int attemptId) {
    // A switch target that is not the active network was never ours to mark removed.
    const bool removed =
        std::find(kRemovedOrStoppedCodes.begin(), kRemovedOrStoppedCodes.end(), reply.code) !=
            kRemovedOrStoppedCodes.end() &&
        (source != NetworkConnectSource::networkSwitch || activeNetworkId() == networkId);
    // Suppose the reply carries a removed code. On a switch to B while A is active it gives
    // cloudConnectFailed and a failed event; on a switch to the active network, or with another
    // source, it gives removedOrStopped and cloudRemoved.
    const NetworkFailureReason reason =
        removed ? NetworkFailureReason::removedOrStopped : NetworkFailureReason::cloudConnectFailed;
    _emitEvent(NetworkSessionEvent{.type = removed ? NetworkSessionEventType::cloudRemoved : NetworkSessionEventType::failed,
                                   .attemptId = attemptId,
                                   .failureReason = reason,
                                   .message = reply.msg,
                                   .pendingNetworkId = networkId,
                                   .source = source,
                                   .diagnosticReason = "cloud_connect_failed",
                                   .diagnosticDetails = {{"code", reply.code}, {"networkId", networkId}}});
    return _result(networkId, {.failureReason = reason, .message = reply.msg});
}

// What the caller passes in comes first, and gaps are filled from _state. The phase, attempt id
// and diagnostics come from _state alone, so an event that should show in the result has to be
// emitted before this is called.
NetworkSessionResult NetworkSessionCoordinator::_result(std::optional<std::string> networkId,
                                                        ResultDetails details) const {
    NetworkSessionResult result{.phase = _state.phase(),
                                .failureReason = details.failureReason ? details.failureReason : _state.failureReason(),
                                .error = details.error,
                                .networkId = networkId               ? networkId
                                             : _state.pendingNetworkId() ? _state.pendingNetworkId()
                                                                          : _state.activeNetworkId(),
                                .connectInfo = details.connectInfo ? details.connectInfo : _state.connectInfo(),
                                .visitCodeInfo = std::move(details.visitCodeInfo),
                                .attemptId = _state.attemptId(),
                                .diagnostics = _state.diagnostics(),
                                .stale = false,
                                .requestedConfigurationApplied = details.requestedConfigurationApplied};
    // A reason that has its own screen text needs no message, and the result then carries none,
    // even if one was passed in.
    if (!result.failureReason || !networkFailureHasScreenText(*result.failureReason)) {
        result.message = details.message ? details.message : _state.message();
    }
    // Has to run last, on the message chosen above. A message that reads as a refused permission
    // replaces whatever reason was set and is then dropped, so that callers can go by the reason
    // alone.
    if (looksLikeVpnPermissionFailureMessage(result.message)) {
        result.failureReason = NetworkFailureReason::vpnPermissionDenied;
        result.message.reset();
    }
    return result;
}

}  // namespace lumvale
