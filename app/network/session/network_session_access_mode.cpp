// The access mode of the running session: the queue of requests, one update
// applied in place through the tunnel runtime when it can be, and the ways
// back to a working session when it cannot.
#include "app/network/session/access_mode/access_mode_routes.h"
#include "app/network/session/network_session_coordinator.h"
#include "app/network/session/network_session_support.h"
#include "app/utils/logan/logan.h"
#include "base/async/elapsed.h"

#include <algorithm>
#include <utility>

namespace lumvale {

namespace {

using namespace session_support;

constexpr char kSupersededMessage[] = "Superseded by a newer network session request";

// Every mode other than internetOnly is sent as "001", so a mode added to the enum would get that
// value without any compile error.
std::string proxyModeOf(AccessMode mode) { return mode == AccessMode::internetOnly ? "002" : "001"; }

std::string statusName(AwgAccessModeUpdateStatus status) {
    return std::string(awgAccessModeUpdateStatusName(status));
}

std::string kindName(AccessModeConfigDiffKind kind) { return std::string(accessModeConfigDiffKindName(kind)); }

// Tells a refusal that concerns the network itself from one that leaves it as it was;
// `_updateAccessModeInScope` keeps a running session only for the second kind.
bool isRemovalCode(std::int64_t code) {
    const auto& codes = NetworkSessionCoordinator::kRemovedOrStoppedCodes;
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

// The first connection with the host routes that the session's start adds to
// the cloud peer (its DNS and tunnel targets) added to its own routes: the
// runtime takes a hot update's routes from the connection, and without these
// an update would drop what a start with the same configuration keeps.
std::optional<Connection> connectionWithServiceRoutes(const NetworkConnectInfoM& requested,
                                                      const NetworkConnectInfoM& effective) {
    std::optional<Connection> connection = firstConnection(effective);
    const std::optional<Peers> asSent = requested.netConfig ? requested.netConfig->getCloudPeer() : std::nullopt;
    const std::optional<Peers> widened = effective.netConfig ? effective.netConfig->getCloudPeer() : std::nullopt;
    // With either form of the cloud peer absent there is no difference to work out, so the
    // connection goes back with its own routes, or as nullopt when there is none.
    if (!connection || !asSent || !widened) return connection;
    using access_mode_routes::InvalidRoute;
    const std::vector<std::string> sent = access_mode_routes::split(asSent->allowedIps, InvalidRoute::keepAsWritten);
    std::vector<std::string> routes = access_mode_routes::split(connection->allowedIps, InvalidRoute::keepAsWritten);
    bool added = false;
    // Adds just what the start's widening brought in, not what the connection lacks. Example: sent
    // A, B; widened A, B, C; connection A. The result is A, C: B was already in the sent peer, so
    // it is skipped although the connection does not have it.
    for (const std::string& route : access_mode_routes::split(widened->allowedIps, InvalidRoute::keepAsWritten)) {
        if (std::find(sent.begin(), sent.end(), route) != sent.end()) continue;
        routes.push_back(route);
        added = true;
    }
    // Rewritten only when something was added, so an unchanged connection keeps its route text
    // exactly as it came.
    if (added) connection->allowedIps = access_mode_routes::joined(routes);
    return connection;
}

void completeAll(std::vector<base::Completer<NetworkSessionResult>>& waiters, const NetworkSessionResult& result) {
    for (auto& waiter : waiters) {
        if (!waiter.isCompleted()) waiter.complete(result);
    }
}

// Clears the restart flag on every way out of a reconnect, unless the
// coordinator went away meanwhile.
class RestartInProgress {
public:
    RestartInProgress(bool& flag, base::LifetimeWatch alive) : _flag(flag), _alive(std::move(alive)) { _flag = true; }
    ~RestartInProgress() {
        if (_alive) _flag = false;
    }
    // A copy's destructor would clear the flag while the reconnect is still running.
    RestartInProgress(const RestartInProgress&) = delete;
    RestartInProgress& operator=(const RestartInProgress&) = delete;

private:
    bool& _flag;
    base::LifetimeWatch _alive;
};

}  // namespace

// ---- The queue ----

std::optional<std::string> NetworkSessionCoordinator::_accessModeNetworkId() const {
    // The cached configuration's id wins over the active one, even when it is an empty string. An
    // empty id then makes `supportsCurrentAccessModeRouteReload` false and an update fail with
    // missingNetworkId.
    if (_cachedConnectInfo && _cachedConnectInfo->networkId) return _cachedConnectInfo->networkId;
    return activeNetworkId();
}

base::Future<NetworkSessionResult> NetworkSessionCoordinator::reloadAccessModeForCurrentNetwork(AccessMode mode) {
    return _enqueueAccessModeUpdate(_accessModeNetworkId(), mode);
}

// Uses the same lookup as `reloadAccessModeForCurrentNetwork`, so the answer concerns the network
// that a reload called now would take. It checks the id only, not the connection or the transport.
bool NetworkSessionCoordinator::supportsCurrentAccessModeRouteReload() const {
    const std::optional<std::string> id = _accessModeNetworkId();
    return id && !id->empty();
}

// Keeps at most one runner per generation and one waiting request behind it. Example: while A
// runs, B waits; when a different C arrives, B's callers are answered as superseded and C takes
// the slot. A request equal to the running one is not merged with it but waits like any other.
base::Future<NetworkSessionResult> NetworkSessionCoordinator::_enqueueAccessModeUpdate(
    std::optional<std::string> networkId, AccessMode mode) {
    const int generation = _accessModeQueueGeneration;
    AccessModeWaiter waiter;
    // The future is taken before the waiter is copied into a list; completing that copy is what
    // answers this caller.
    const base::Future<NetworkSessionResult> answer = waiter.future();
    // No runner, or only one of an older generation, which no longer owns the queue.
    if (_runningAccessModeGeneration != generation) {
        // Claimed before the runner is spawned: a request arriving from then on is queued instead
        // of starting a second runner, and a runner that ends releases a claim that is already in
        // place.
        _runningAccessModeGeneration = generation;
        base::spawn(_runAccessModeUpdateQueue(generation, std::move(networkId), mode, {waiter}));
        return answer;
    }
    if (_queuedAccessModeGeneration == generation && _queuedAccessMode == mode &&
        _queuedAccessModeNetworkId == networkId) {
        // Same generation, mode and network as the waiting request: the caller joins it, and one
        // update answers them all.
        _queuedAccessModeWaiters.push_back(waiter);
        return answer;
    }
    // A different request waited: only the newest one runs next.
    completeAll(_queuedAccessModeWaiters, _supersededAccessModeResult(_queuedAccessModeNetworkId));
    _queuedAccessModeWaiters.clear();
    _queuedAccessMode = mode;
    _queuedAccessModeNetworkId = std::move(networkId);
    _queuedAccessModeGeneration = generation;
    _queuedAccessModeWaiters.push_back(waiter);
    return answer;
}

// Runs one update, answers its callers, then takes the waiting request and repeats until the slot
// is empty or the generation has changed. The parameters are reused as loop variables, so they
// always describe the update in progress.
base::Future<void> NetworkSessionCoordinator::_runAccessModeUpdateQueue(int generation,
                                                                        std::optional<std::string> networkId,
                                                                        AccessMode mode,
                                                                        std::vector<AccessModeWaiter> waiters) {
    const base::LifetimeWatch alive = _lifetime.watch();
    while (true) {
        std::optional<NetworkSessionResult> result;
        std::exception_ptr failure;
        try {
            const base::Future<NetworkSessionResult> updating = _updateAccessMode(networkId, mode);
            result = co_await updating;
        } catch (...) {
            // Kept rather than handled at once, because what the callers are told depends on
            // whether the coordinator is still there and still on this generation, which is
            // checked first.
            failure = std::current_exception();
        }
        // This has to come before any member is read, since the coordinator may have been
        // destroyed during the await. Even a finished result is dropped here, and its callers get
        // the error.
        if (!alive) {
            // Nothing is left to answer for: the callers learn that the session went away.
            for (auto& waiter : waiters) {
                if (!waiter.isCompleted()) waiter.completeError(failure ? failure : std::make_exception_ptr(
                                                                                    StaleVpnOperationException(
                                                                                        "session-replaced")));
            }
            co_return;
        }
        if (result) {
            completeAll(waiters, *result);
        } else if (_runningAccessModeGeneration == generation) {
            // The queue still belongs to this runner, so the exception is a real failure of the
            // update and goes to the callers.
            for (auto& waiter : waiters) {
                if (!waiter.isCompleted()) waiter.completeError(failure);
            }
        } else {
            // The queue was invalidated while the update ran, so its exception is reported as an
            // ordinary superseded result rather than as an error.
            completeAll(waiters, _supersededAccessModeResult(networkId));
        }
        // A newer generation's runner owns the queue now.
        if (_runningAccessModeGeneration != generation) co_return;
        // Nothing is waiting: the claim is released, so that the next request starts a new runner.
        // Without this, later requests would be queued with nobody to run them.
        if (!_queuedAccessMode || _queuedAccessModeGeneration != generation) {
            _runningAccessModeGeneration.reset();
            co_return;
        }
        mode = *_queuedAccessMode;
        networkId = _queuedAccessModeNetworkId;
        // The slot is emptied before the next update starts, so that requests arriving during that
        // update find it free. The `clear` below is needed because a moved-from vector is not
        // guaranteed to be empty.
        waiters = std::move(_queuedAccessModeWaiters);
        _queuedAccessMode.reset();
        _queuedAccessModeNetworkId.reset();
        _queuedAccessModeGeneration.reset();
        _queuedAccessModeWaiters.clear();
    }
}

// Detaches the current runner and answers the waiting callers. Example: a runner of generation 4
// is busy when the count becomes 5. A new request claims 5 and starts its own runner; when the old
// one returns it sees 5 instead of 4 and leaves without touching the slot.
void NetworkSessionCoordinator::_invalidateAccessModeQueue() {
    ++_accessModeQueueGeneration;
    _runningAccessModeGeneration.reset();
    // The running update is not interrupted: its attempt is stale now and answers its own callers.
    completeAll(_queuedAccessModeWaiters, _supersededAccessModeResult(_queuedAccessModeNetworkId));
    _queuedAccessMode.reset();
    _queuedAccessModeNetworkId.reset();
    _queuedAccessModeGeneration.reset();
    _queuedAccessModeWaiters.clear();
    _clearAccessModeTiming();
}

// Describes the session as it stands and not the dropped request. The phase is connected whenever
// the transport is up, whatever the state says, and the id falls back from the request's to the
// pending one and then the active one. `requestedConfigurationApplied` is false, which tells the
// caller that its mode was not put in force.
NetworkSessionResult NetworkSessionCoordinator::_supersededAccessModeResult(
    std::optional<std::string> networkId) const {
    return NetworkSessionResult{
        .phase = _isVpnTransportUp() ? NetworkSessionPhase::connected : _state.phase(),
        .failureReason = _state.failureReason(),
        .message = kSupersededMessage,
        .networkId = networkId                   ? networkId
                     : _state.pendingNetworkId() ? _state.pendingNetworkId()
                                                 : _state.activeNetworkId(),
        .connectInfo = _state.connectInfo(),
        .attemptId = _state.attemptId(),
        .diagnostics = _state.diagnostics(),
        .stale = false,
        .requestedConfigurationApplied = false,
    };
}

// ---- One update ----

base::Future<NetworkSessionResult> NetworkSessionCoordinator::_updateAccessMode(std::optional<std::string> networkId,
                                                                                AccessMode mode) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<void> initializing = ensureRuntimeInitialized();
    co_await initializing;
    ensureAlive(alive);
    // Begun only after initialisation has finished. The id returned here is what the later
    // `_isCurrent` checks use to notice that a newer attempt has taken over.
    const int attemptId =
        _beginAttempt("access_mode_update_requested", NetworkSessionPhase::fetchingConfig,
                      NetworkConnectSource::accessModeSwitch, networkId,
                      {{"targetMode", AccessModeUtil::storedName(mode)}});
    // Timing belongs to one attempt at a time: setting the id here makes `_logAccessModeTiming`
    // drop what an older attempt still reports.
    _accessModeTimingAttemptId = attemptId;
    _accessModeTimingStartedAt = _clock.monotonicNow();
    // Checked after the attempt has begun, so that the failure is recorded under an attempt id of
    // its own.
    if (!networkId || networkId->empty()) {
        co_return _fail(attemptId, NetworkFailureReason::missingNetworkId, NetworkConnectSource::accessModeSwitch);
    }
    const std::string id = *networkId;
    // Access-mode lookups that name no network read this one meanwhile.
    const std::function<base::Future<NetworkSessionResult>()> scoped = [this, attemptId, id, mode] {
        return _updateAccessModeInScope(attemptId, id, mode);
    };
    const base::Future<NetworkSessionResult> updating = _accessModeScope.withNetworkIdAsync(id, scoped);
    co_return co_await updating;
}

// Fetches the configuration for the new mode, compares it with the cached one and lets the runtime
// apply the difference to the live tunnel. The update then ends in one of three ways: the target
// is committed, the previous mode is restored without a restart, or the tunnel is fully restarted.
// After each await it first checks that the coordinator is alive and, before acting further, that
// the attempt is current.
base::Future<NetworkSessionResult> NetworkSessionCoordinator::_updateAccessModeInScope(int attemptId,
                                                                                       std::string networkId,
                                                                                       AccessMode mode) {
    const base::LifetimeWatch alive = _lifetime.watch();
    constexpr NetworkConnectSource source = NetworkConnectSource::accessModeSwitch;
    // Copied before the first await, because the cached value can be replaced while this coroutine
    // is suspended and the ways back need the configuration that was in use at the start.
    const std::optional<NetworkConnectInfoM> previous = _cachedConnectInfo;
    // The mode stored for the network: the one being left.
    const AccessMode previousMode = _store.accessModeFor(networkId);
    if (!_provider.isConnected()) {
        co_return _fail(attemptId, NetworkFailureReason::offline, source, {.networkId = networkId});
    }

    const auto cloudStartedAt = _clock.monotonicNow();
    const base::Future<BaseResponse<NetworkConnectInfoM>> loading = _loadConnectInfo(networkId, proxyModeOf(mode));
    const BaseResponse<NetworkConnectInfoM> reply = co_await loading;
    ensureAlive(alive);
    _logAccessModeTiming(attemptId, "cloudConfigMs", base::millisecondsSince(_clock, cloudStartedAt));
    // A newer attempt began while the cloud was answering, so this configuration must not reach
    // the tunnel any more.
    if (!_isCurrent(attemptId)) co_return _staleResult(attemptId);
    if (!reply.successed() || !reply.data) {
        // A refusal that says nothing about the network keeps a working session as it is.
        if (!isRemovalCode(reply.code) && previous && _hasUsableConfig(*previous) && _isVpnTransportUp()) {
            co_return _preserveConnectedAccessModeAfterCloudFailure(attemptId, networkId, *previous, reply);
        }
        // Reached for a removal code, and for other refusals when there is no usable earlier
        // configuration or the transport is down, so that no working session could be kept.
        co_return _connectFailure(reply, networkId, source, attemptId);
    }
    // A reply can succeed and still carry no usable configuration. The dereference of
    // `target.netConfig` below relies on this check.
    if (!_hasUsableConfig(*reply.data)) {
        co_return _fail(attemptId, NetworkFailureReason::cloudConnectFailed, source,
                        {.message = reply.msg, .networkId = networkId});
    }
    // Compared and applied as a start would run it, with its service routes.
    const NetworkConnectInfoM target = _effectiveConnectInfoForAccessMode(*reply.data);

    // Reads the cache as it is now, after the await, and not the `previous` copy. Without a cached
    // configuration the target is compared with nullopt.
    const AccessModeConfigDiff diff = AccessModeConfigDiffer::compare(
        _cachedConnectInfo ? _cachedConnectInfo->netConfig : std::nullopt, target.netConfig);
    const auto applyStartedAt = _clock.monotonicNow();
    // The reply as sent and its widened form both go to `connectionWithServiceRoutes`, which finds
    // the service routes from the difference between the two.
    const base::Future<AwgAccessModeUpdateResult> applying = _runtime.updateAccessMode(
        *target.netConfig, connectionWithServiceRoutes(*reply.data, target), diff, mode);
    const AwgAccessModeUpdateResult update = co_await applying;
    ensureAlive(alive);
    const std::string status = statusName(update.status);
    TimingDetails applied{{"diff", kindName(diff.kind)}, {"status", status}};
    if (update.configVersion) applied.emplace_back("configVersion", std::to_string(*update.configVersion));
    _logAccessModeTiming(attemptId, "nativeApplyMs", base::millisecondsSince(_clock, applyStartedAt), applied);
    for (const auto& [step, milliseconds] : update.diagnostics) {
        _logAccessModeTiming(attemptId, step, milliseconds, {{"status", status}});
    }
    // The tunnel may already have changed at this point, but a newer attempt owns the session, so
    // nothing is committed or announced for this one.
    if (!_isCurrent(attemptId)) co_return _staleResult(attemptId);

    // `noChange` is a success too: the session info is committed and a connected event sent just
    // as for `updated`, with only the diagnostic reason differing.
    if (update.status == AwgAccessModeUpdateStatus::updated || update.status == AwgAccessModeUpdateStatus::noChange) {
        const base::Future<bool> committing =
            _commitSessionInfo(attemptId, target, networkId, /*newConnection=*/false, /*saveActive=*/false);
        const bool committed = co_await committing;
        ensureAlive(alive);
        // The event follows the commit, so an attempt whose commit was refused never announces
        // itself as connected.
        if (!committed) co_return _staleResult(attemptId);
        _emitEvent(NetworkSessionEvent{
            .type = NetworkSessionEventType::connected,
            .attemptId = attemptId,
            .activeNetworkId = networkId,
            .pendingNetworkId = networkId,
            .connectInfo = target,
            .source = source,
            .transportConnected = true,
            .networkReady = true,
            .diagnosticReason = update.status == AwgAccessModeUpdateStatus::updated ? "access_mode_hot_updated"
                                                                                    : "access_mode_no_change",
            .diagnosticDetails = {{"networkId", networkId}, {"diff", kindName(diff.kind)}}});
        _logAccessModeUiComplete(attemptId);
        co_return _result(networkId, {.connectInfo = target});
    }
    // The runtime already reported the tunnel's recovery as failed: nothing more is tried.
    if (_recoveryFailedAttemptId == attemptId) {
        co_return _result(networkId, {.failureReason = NetworkFailureReason::awgConnectFailed,
                                      .requestedConfigurationApplied = false});
    }
    // Example: `rolledBack` with a usable previous configuration restores in place; `rolledBack`
    // without one goes on to the full reconnect, as does any other status left at this point,
    // whether or not there is a previous configuration.
    const bool previousUsable = previous && _hasUsableConfig(*previous);
    if ((update.status == AwgAccessModeUpdateStatus::rolledBack || update.status == AwgAccessModeUpdateStatus::failed) &&
        previousUsable) {
        const base::Future<NetworkSessionResult> restoring =
            _restorePreviousAccessModeInPlace(attemptId, networkId, *previous, previousMode, update);
        co_return co_await restoring;
    }
    Logan::code("Access mode hot update " + status + "; diff=" + kindName(diff.kind) + "; using full reconnect",
                /*isWrite=*/true, kLogTag);
    const base::Future<NetworkSessionResult> reconnecting =
        _reconnectForAccessMode(attemptId, networkId, target, mode, previous, previousMode);
    co_return co_await reconnecting;
}

// Starts the tunnel anew with the target and, if that does not connect, starts it again with the
// previous mode under the same attempt. The returned result stays that of the target's start: a
// successful recovery does not turn it into a connected one.
base::Future<NetworkSessionResult> NetworkSessionCoordinator::_reconnectForAccessMode(
    int attemptId, std::string networkId, NetworkConnectInfoM target, AccessMode mode,
    std::optional<NetworkConnectInfoM> previous, AccessMode previousMode) {
    const base::LifetimeWatch alive = _lifetime.watch();
    // Lives until the coroutine ends, so the flag covers the recovery start as well as the first
    // one.
    const RestartInProgress restarting(_accessModeRestartInProgress, alive);
    // Replaced before the start. If the start fails and a usable previous configuration exists,
    // `_restorePreviousAccessMode` overwrites it again.
    _cachedConnectInfo = target;
    const base::Future<NetworkSessionResult> starting = _startVpnFromConnectInfo(
        target, attemptId, CompletionPolicy::transportReady, NetworkConnectSource::accessModeSwitch, mode);
    NetworkSessionResult result = co_await starting;
    ensureAlive(alive);
    // With a newer attempt in charge the recovery is skipped, as it would start a tunnel that
    // attempt did not ask for.
    if (result.phase != NetworkSessionPhase::connected && _isCurrent(attemptId) && previous &&
        _hasUsableConfig(*previous)) {
        const base::Future<void> restoring = _restorePreviousAccessMode(attemptId, networkId, *previous, previousMode);
        co_await restoring;
        ensureAlive(alive);
        result.requestedConfigurationApplied = false;
    }
    co_return result;
}

// Asks the cloud again for the old mode's configuration and prefers that to the copy in hand. A
// refused or unusable reply, or an attempt that is no longer current, gives back `previous`
// unchanged, so the caller has a configuration to go on with in those cases.
base::Future<NetworkConnectInfoM> NetworkSessionCoordinator::_previousAccessModeConfig(int attemptId,
                                                                                       std::string networkId,
                                                                                       NetworkConnectInfoM previous,
                                                                                       AccessMode previousMode) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<BaseResponse<NetworkConnectInfoM>> loading =
        _loadConnectInfo(std::move(networkId), proxyModeOf(previousMode));
    const BaseResponse<NetworkConnectInfoM> reply = co_await loading;
    ensureAlive(alive);
    if (_isCurrent(attemptId) && reply.successed() && reply.data && _hasUsableConfig(*reply.data)) {
        // A fresh reply has to be widened like the target was; `previous` comes from the session's
        // cache and is returned as it is.
        co_return _effectiveConnectInfoForAccessMode(*reply.data);
    }
    co_return previous;
}

// Brings the session's record back to the previous mode after the runtime's update did not go
// through, without starting the tunnel. The attempt is checked after the fetch and again through
// the commit, because a newer one can begin during either await.
base::Future<NetworkSessionResult> NetworkSessionCoordinator::_restorePreviousAccessModeInPlace(
    int attemptId, std::string networkId, NetworkConnectInfoM previous, AccessMode previousMode,
    AwgAccessModeUpdateResult update) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<NetworkConnectInfoM> loading =
        _previousAccessModeConfig(attemptId, networkId, std::move(previous), previousMode);
    const NetworkConnectInfoM restored = co_await loading;
    ensureAlive(alive);
    if (!_isCurrent(attemptId)) co_return _staleResult(attemptId);
    const base::Future<bool> committing =
        _commitSessionInfo(attemptId, restored, networkId, /*newConnection=*/false, /*saveActive=*/false);
    const bool committed = co_await committing;
    ensureAlive(alive);
    if (!committed) co_return _staleResult(attemptId);
    base::Json details{{"networkId", networkId}, {"status", statusName(update.status)}};
    if (update.error) details["error"] = base::describeException(update.error);
    // The runtime has rolled the tunnel back already; only the session follows.
    _emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::connected,
                                   .attemptId = attemptId,
                                   .activeNetworkId = networkId,
                                   .pendingNetworkId = networkId,
                                   .connectInfo = restored,
                                   .source = NetworkConnectSource::accessModeSwitch,
                                   .transportConnected = true,
                                   .networkReady = _state.networkReady(),
                                   .diagnosticReason = "access_mode_update_rolled_back",
                                   .diagnosticDetails = std::move(details)});
    _logAccessModeUiComplete(attemptId);
    // The session is described as working with the restored configuration, while
    // `requestedConfigurationApplied` tells the caller that the mode asked for is not in force.
    co_return _result(networkId, {.connectInfo = restored, .requestedConfigurationApplied = false});
}

// The recovery for a failed full reconnect, where the tunnel itself must be started again. It
// returns nothing: how the recovery went is only logged here, and the caller marks its own result
// as not applied.
base::Future<void> NetworkSessionCoordinator::_restorePreviousAccessMode(int attemptId, std::string networkId,
                                                                         NetworkConnectInfoM previous,
                                                                         AccessMode previousMode) {
    if (!_isCurrent(attemptId)) co_return;
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<NetworkConnectInfoM> loading =
        _previousAccessModeConfig(attemptId, networkId, std::move(previous), previousMode);
    const NetworkConnectInfoM restored = co_await loading;
    ensureAlive(alive);
    const std::string modeName = AccessModeUtil::storedName(previousMode);
    Logan::code("Target access mode failed; restoring " + modeName, /*isWrite=*/true, kLogTag);
    // `_reconnectForAccessMode` left the failed target in the cache; it is replaced before the
    // start so that the cache matches what is being started.
    _cachedConnectInfo = restored;
    const base::Future<NetworkSessionResult> starting =
        _startVpnFromConnectInfo(restored, attemptId, CompletionPolicy::transportReady,
                                 NetworkConnectSource::accessModeSwitch, previousMode);
    const NetworkSessionResult result = co_await starting;
    ensureAlive(alive);
    if (result.phase == NetworkSessionPhase::connected) {
        Logan::code("Previous access mode recovery succeeded mode=" + modeName, /*isWrite=*/true, kLogTag);
    } else {
        // A result without a failure reason is logged with nothing after the colon.
        Logan::error("Previous access mode recovery failed: " +
                         (result.failureReason ? networkFailureReasonName(*result.failureReason) : std::string()),
                     kLogTag, /*isWrite=*/true);
    }
}

// Keeps the running session when the cloud refused the new configuration. The tunnel has not been
// touched, so the previous info is cached again and a connected event repeats the current
// readiness and p2p values from the state. It never awaits, so the caller's liveness and attempt
// checks still hold throughout.
NetworkSessionResult NetworkSessionCoordinator::_preserveConnectedAccessModeAfterCloudFailure(
    int attemptId, const std::string& networkId, const NetworkConnectInfoM& previous, const ResponseEnvelope& reply) {
    _cachedConnectInfo = previous;
    _emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::connected,
                                   .attemptId = attemptId,
                                   .activeNetworkId = networkId,
                                   .pendingNetworkId = networkId,
                                   .connectInfo = previous,
                                   .source = NetworkConnectSource::accessModeSwitch,
                                   .transportConnected = true,
                                   .networkReady = _state.networkReady(),
                                   .p2pConnected = _state.p2pConnected(),
                                   .p2pIpv6 = _state.p2pIpv6(),
                                   .diagnosticReason = "access_mode_cloud_config_failed_preserved",
                                   .diagnosticDetails = {{"code", reply.code}, {"networkId", networkId}}});
    _logAccessModeUiComplete(attemptId);
    // The caller gets cloudConnectFailed with the cloud's message although the event said
    // connected: the request failed, the session did not.
    return _result(networkId, {.connectInfo = previous,
                               .failureReason = NetworkFailureReason::cloudConnectFailed,
                               .message = reply.msg,
                               .requestedConfigurationApplied = false});
}

// ---- Timing ----

void NetworkSessionCoordinator::_logAccessModeTiming(int attemptId, const std::string& step,
                                                     std::int64_t milliseconds, const TimingDetails& details) const {
    // Drops lines from an attempt that no longer owns the timing, and all lines once the timing
    // has been cleared.
    if (_accessModeTimingAttemptId != attemptId) return;
    std::string line = "Access mode timing " + step + "=" + std::to_string(milliseconds) +
                       "ms attempt=" + std::to_string(attemptId);
    // Example: step nativeApplyMs, 85 milliseconds, attempt 7 and the detail configVersion 3 give
    // "Access mode timing nativeApplyMs=85ms attempt=7 configVersion=3".
    for (const auto& [key, value] : details) line += " " + key + "=" + value;
    Logan::code(line, /*isWrite=*/true, kLogTag);
}

// Nothing on this platform waits for a fresh handshake after an access-mode
// change, so the update's timing is complete once the screens have it.
void NetworkSessionCoordinator::_logAccessModeUiComplete(int attemptId) {
    // Logging needs the attempt id that `_clearAccessModeTiming` resets, so the total is written
    // first. A second call for the same attempt finds no start time and does nothing.
    if (!_accessModeTimingStartedAt || _accessModeTimingAttemptId != attemptId) return;
    _logAccessModeTiming(attemptId, "uiCompleteMs", base::millisecondsSince(_clock, *_accessModeTimingStartedAt));
    _clearAccessModeTiming();
}

// Both fields go together: a start time left without its attempt id would belong to no attempt.
void NetworkSessionCoordinator::_clearAccessModeTiming() {
    _accessModeTimingAttemptId.reset();
    _accessModeTimingStartedAt.reset();
}

}  // namespace lumvale
