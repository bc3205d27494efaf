/*
 * Runs the life of one VPN network session: starting attempts, disconnecting, dropping a network,
 * and turning runtime events into session state. Each request opens a numbered attempt in
 * _beginAttempt, and its events go through _emitEvent and the reducer to _emit, which updates the
 * provider and then the listeners. Events carrying the id of an older attempt are dropped there,
 * so a slow coroutine cannot overwrite a newer request. Coroutines take a lifetime watch before
 * they wait, and must check it, and often _isCurrent too, before touching members again. Runtime
 * events enter through _handleRuntimeEvent, which also completes the stage waiters that a connect
 * waits on.
 */
#include "app/network/session/network_session_coordinator.h"

#include "app/awg/core/vpn_operation_tracker.h"
#include "app/network/session/network_session_reducer.h"
#include "app/network/session/network_session_support.h"
#include "app/utils/logan/logan.h"
#include "base/async/elapsed.h"
#include "base/async/uncaught.h"
#include "engine/platform_exception.h"
#include "tunnel_plugin/encodable_json.h"

#include <QString>

#include <algorithm>
#include <chrono>
#include <utility>

namespace lumvale {

namespace {

using namespace session_support;

// Joins several lambdas into one callable, so that std::visit can pick the handler by the type of
// the event held in the variant.
template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};
// Lets Overloaded{...} be written around lambdas, whose types cannot be spelled out as template
// arguments.
template <class... F>
Overloaded(F...) -> Overloaded<F...>;

// A stage that is not down need not be up: _onVpnStage handles stages that are neither as a third
// case.
bool isDownStage(VpnStage stage) {
    return stage == VpnStage::disconnected || stage == VpnStage::userDisconnected ||
           stage == VpnStage::noConnection || stage == VpnStage::exiting;
}

// The stage's bare name ("userDisconnected"), as diagnostic labels carry it.
std::string stageLabel(VpnStage stage) {
    const std::string name = vpnStageName(stage);
    const std::string prefix = "VpnStage.";
    // rfind with position 0 matches only at the very start, so "VpnStage.connected" gives
    // "connected", and a name without the prefix comes back whole.
    return name.rfind(prefix, 0) == 0 ? name.substr(prefix.size()) : name;
}

// Going through QString changes the case of whole Unicode characters, where a byte-wise tolower
// would miss the multi-byte ones in UTF-8 text.
std::string lower(const std::string& text) { return QString::fromStdString(text).toLower().toStdString(); }
std::string upper(const std::string& text) { return QString::fromStdString(text).toUpper().toStdString(); }

// Lowers the running-disconnect count on every way out, unless the owner went away.
class DisconnectCount {
public:
    // Holds a reference to the owner's counter, which is why the lifetime watch has to come along
    // with it.
    DisconnectCount(int& count, base::LifetimeWatch alive) : _count(count), _alive(std::move(alive)) { ++_count; }
    ~DisconnectCount() {
        // A coroutine holding this object can end after the coordinator is gone. The counter is
        // then freed memory, so it is left alone.
        if (_alive) --_count;
    }
    // A copy would lower the count a second time for a single increment.
    DisconnectCount(const DisconnectCount&) = delete;
    DisconnectCount& operator=(const DisconnectCount&) = delete;

private:
    int& _count;
    base::LifetimeWatch _alive;
};

}  // namespace

// The session starts from the network id that the store remembers, before an attempt has been
// made. Runtime events arrive through the single subscription held in _runtimeEvents.
NetworkSessionCoordinator::NetworkSessionCoordinator(NetworkProviderPort& provider, NetworkRepository& repository,
                                                     NetworkSessionStore& store, AwgRuntimeFacade& runtime,
                                                     AccessModeScope& accessModeScope, base::Clock& clock)
    : _provider(provider),
      _repository(repository),
      _store(store),
      _runtime(runtime),
      _accessModeScope(accessModeScope),
      _clock(clock),
      _state(NetworkSessionState::initial(store.activeNetworkId())),
      _runtimeEvents(runtime.events().listen([this](const AwgEvent& event) { _handleRuntimeEvent(event); })) {}

// Releases coroutines still waiting on a stage: they resume with a failure reason instead of
// waiting for an event that can no longer be delivered. Waiters that are empty or already
// completed are skipped by _complete.
NetworkSessionCoordinator::~NetworkSessionCoordinator() {
    for (StageWaiter* waiter : {&_vpnReadyWaiter, &_p2pReadyWaiter, &_controlChannelWaiter}) {
        _complete(*waiter, NetworkFailureReason::awgConnectFailed);
    }
}

// The session state wins over the store, which only fills in while the state has no id.
std::optional<std::string> NetworkSessionCoordinator::activeNetworkId() const {
    return _state.activeNetworkId() ? _state.activeNetworkId() : _store.activeNetworkId();
}

NetworkSessionCoordinator::ListenerId NetworkSessionCoordinator::addListener(Listener listener) {
    // Ids only count upwards, so the id of a removed listener is not handed out again and a late
    // removeListener cannot hit a newer one.
    const ListenerId id = ++_nextListenerId;
    _listeners.emplace(id, std::move(listener));
    return id;
}

void NetworkSessionCoordinator::removeListener(ListenerId id) { _listeners.erase(id); }

// ---- Attempts, events and the session log ----

int NetworkSessionCoordinator::_beginAttempt(const std::string& diagnosticReason, NetworkSessionPhase phase,
                                             NetworkConnectSource source, std::optional<std::string> pendingNetworkId,
                                             base::Json diagnosticDetails) {
    // A network switch starts afresh, so verification retries scheduled for the former tunnel must
    // not fire into it.
    if (source == NetworkConnectSource::networkSwitch) _clearExternalVpnVerificationRetry();
    // The phase asked for decides the intent: disconnecting or removed means down, fetching a
    // configuration or validating an access code means up. Other phases leave the intent as it
    // was.
    if (phase == NetworkSessionPhase::disconnecting || phase == NetworkSessionPhase::removed) {
        _setUserIntent(false);
    } else if (phase == NetworkSessionPhase::fetchingConfig || phase == NetworkSessionPhase::validatingAccessCode) {
        _setUserIntent(true);
    }
    // Any other request makes the waiting access-mode updates obsolete.
    if (source != NetworkConnectSource::accessModeSwitch) _invalidateAccessModeQueue();
    // Ids grow by one per attempt. The connectRequested event below is the only type that
    // _emitEvent accepts under an id other than the current one, which is how a new attempt takes
    // over.
    const int attemptId = ++_attemptCounter;
    // The phase is tested before the source, so a disconnect is logged as "stop" even if it came
    // from an access-mode switch.
    _operationType = phase == NetworkSessionPhase::disconnecting             ? "stop"
                     : source == NetworkConnectSource::accessModeSwitch ? "update"
                                                                         : "start";
    // The record has to exist before the event goes out and the first log line is written, because
    // the type and the elapsed time are looked up in it.
    _attempts[attemptId] = AttemptRecord{.type = _operationType, .startedAt = _clock.monotonicNow()};
    while (_attempts.size() > kAttemptsKept) _attempts.erase(_attempts.begin());
    _emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::connectRequested,
                                   .attemptId = attemptId,
                                   .phase = phase,
                                   .pendingNetworkId = std::move(pendingNetworkId),
                                   .source = source,
                                   .diagnosticReason = diagnosticReason,
                                   .diagnosticDetails = std::move(diagnosticDetails)});
    _logSessionOperation(attemptId, "begin");
    return attemptId;
}

// Returns false, with state and listeners untouched, when the event belongs to an attempt that has
// been replaced.
bool NetworkSessionCoordinator::_emitEvent(NetworkSessionEvent event) {
    if (event.type != NetworkSessionEventType::connectRequested && event.attemptId != _state.attemptId()) return false;
    _emit(NetworkSessionReducer::reduce(event, _state));
    return true;
}

// The order matters to listeners: by the time they are called, both the state here and the
// provider's status are already the new ones.
void NetworkSessionCoordinator::_emit(NetworkSessionState state) {
    _state = std::move(state);
    _provider.setStatus(_state.legacyStatus());
    // A listener may add or remove listeners: call the ones present now.
    const auto listeners = _listeners;
    // Since the loop walks a copy, a listener removed by an earlier one in the same round is still
    // called this once.
    for (const auto& [id, listener] : listeners) listener();
}

// Gives a caller whose attempt was replaced a snapshot of the session as it is now, under the
// caller's own old attempt id. The session itself is not changed, and stale tells the caller that
// the phase and failure belong to someone else's attempt.
NetworkSessionResult NetworkSessionCoordinator::_staleResult(int attemptId) {
    _logSessionOperation(attemptId, "stale", {.outcome = "suppressed"});
    return NetworkSessionResult{
        .phase = _state.phase(),
        .failureReason = _state.failureReason(),
        .message = "Ignored stale network session attempt " + std::to_string(attemptId),
        .networkId = _state.pendingNetworkId() ? _state.pendingNetworkId() : _state.activeNetworkId(),
        .connectInfo = _state.connectInfo(),
        .attemptId = attemptId,
        .diagnostics = _state.diagnostics(),
        .stale = true,
        .requestedConfigurationApplied = false,
    };
}

void NetworkSessionCoordinator::_logSessionOperation(int attemptId, const std::string& step,
                                                     const SessionLogFields& fields) const {
    // A record may have been dropped once more than kAttemptsKept attempts exist. The line then
    // carries the type of the latest operation and an elapsed time of 0.
    const auto attempt = _attempts.find(attemptId);
    std::string line = "VPN session platform=windows type=" +
                       (attempt == _attempts.end() ? _operationType : attempt->second.type) +
                       " attemptId=" + std::to_string(attemptId) + " phase=" + step +
                       " elapsedMs=" + std::to_string(_attemptElapsedMs(attemptId));
    // Unset measurements are left out of the line altogether; a cancelMs of 120 adds "
    // cancelMs=120", and a measured 0 is still printed.
    const auto add = [&line](const char* name, const std::optional<std::int64_t>& value) {
        if (value) line += std::string(" ") + name + "=" + std::to_string(*value);
    };
    add("runtimeStartMs", fields.runtimeStartMs);
    add("transportReadyMs", fields.transportReadyMs);
    add("p2pReadyMs", fields.p2pReadyMs);
    add("p2pWaitMs", fields.p2pWaitMs);
    add("cancelMs", fields.cancelMs);
    add("cleanupMs", fields.cleanupMs);
    if (fields.outcome) line += " outcome=" + *fields.outcome;
    // Only the type name of the error is put in this line, not its message.
    if (fields.error) line += " error=" + errorTypeName(fields.error);
    Logan::code(line, /*isWrite=*/true, kLogTag);
}

void NetworkSessionCoordinator::_logOperationTimeout(const std::string& label, std::exception_ptr error,
                                                     int attemptId) const {
    _logSessionOperation(attemptId, "timeout", {.outcome = label, .error = std::move(error)});
}

std::int64_t NetworkSessionCoordinator::_attemptElapsedMs(int attemptId) const {
    const auto attempt = _attempts.find(attemptId);
    if (attempt == _attempts.end()) return 0;
    return base::millisecondsSince(_clock, attempt->second.startedAt);
}

// ---- Intent, waiters, runtime initialisation ----

void NetworkSessionCoordinator::_setUserIntent(bool up) {
    // The flag is kept here as well as in the runtime, and the two are set together. The retry
    // test and the configured-path handler read this copy.
    _userIntentUp = up;
    _runtime.setUserIntent(up);
}

void NetworkSessionCoordinator::_prepareStageWaiters() {
    // An old waiter is completed before it is replaced; otherwise a coroutine from the former
    // attempt would lose the waiter it depends on and never resume with a result.
    for (StageWaiter* waiter : {&_vpnReadyWaiter, &_p2pReadyWaiter, &_controlChannelWaiter}) {
        _complete(*waiter, NetworkFailureReason::awgConnectFailed);
        waiter->emplace();
    }
    // An open channel reported for the former attempt must not count for the new one.
    _controlChannelOpen = false;
}

// An empty reason means the stage was reached, a value says why it was not. The first outcome
// stands: later calls on a completed waiter do nothing, so event handlers may call this freely.
void NetworkSessionCoordinator::_complete(StageWaiter& waiter, std::optional<NetworkFailureReason> reason) {
    if (waiter && !waiter->isCompleted()) waiter->complete(reason);
}

base::Future<void> NetworkSessionCoordinator::ensureRuntimeInitialized() {
    // Callers that arrive during the initialisation, or after it succeeded, share the one future,
    // so the runtime is initialised once.
    if (_runtimeInitialization) return *_runtimeInitialization;
    // Kept for good once it succeeded; a failed one is dropped so that the next call tries again.
    base::Future<void> initialization = _runtime.initialize();
    // Stored before the callback is attached, so that a failure finds the future in place and can
    // drop it.
    _runtimeInitialization = initialization;
    initialization.onComplete([this, alive = _lifetime.watch()](const base::Future<void>& done) {
        if (alive && done.hasError()) _runtimeInitialization.reset();
    });
    return initialization;
}

// Either source is enough: the runtime's own stage, or the transport flag that the session state
// last recorded.
bool NetworkSessionCoordinator::_isVpnTransportUp() const {
    return isUpStage(_runtime.state().vpnStage) || _state.transportConnected();
}

// An id that is empty or holds only spaces counts as no network.
bool NetworkSessionCoordinator::_hasActiveNetwork() const {
    const std::optional<std::string> id = activeNetworkId();
    return id && !QString::fromStdString(*id).trimmed().isEmpty();
}

// ---- Connect budget, connection information, permission tests ----

base::Duration NetworkSessionCoordinator::_remainingConnectBudget(int attemptId) const {
    // Time already used by the attempt is taken off the budget, and an overrun gives zero instead
    // of a negative duration. An attempt without a record counts as 0 ms old and so gets the full
    // budget.
    return std::max(base::Duration::zero(), kConnectBudget - base::Duration(_attemptElapsedMs(attemptId)));
}

base::Future<BaseResponse<NetworkConnectInfoM>> NetworkSessionCoordinator::_loadConnectInfo(
    std::string networkId, std::optional<std::string> proxyMode) {
    const base::LifetimeWatch alive = _lifetime.watch();
    if (const auto& notice = _cloudDisconnectNotice.current()) {
        // Asking for a new connection before the notice has ended could let the cloud handle the
        // old disconnect after the new connect. The wait cannot fail or hang because of the cloud:
        // _notifyCloudDisconnected has a time limit and catches errors.
        co_await *notice;
        ensureAlive(alive);
    }
    co_return co_await _repository.connectNetwork(std::move(networkId), std::move(proxyMode));
}

base::Future<BaseResponse<NetworkConnectInfoM>> NetworkSessionCoordinator::_loadConnectInfoWithinBudget(
    int attemptId, std::string networkId) {
    // The closure owns a copy of the id, since this function returns its future without waiting
    // and its parameter is gone by then.
    const std::function<base::Future<BaseResponse<NetworkConnectInfoM>>()> load = [this, networkId] {
        return _loadConnectInfo(networkId);
    };
    return _withinConnectBudget<BaseResponse<NetworkConnectInfoM>>(attemptId, load);
}

// A configuration is usable only if it has an interface section and also a connection string that
// is not empty; either one alone is not enough to start a tunnel.
bool NetworkSessionCoordinator::_hasUsableConfig(const NetworkConnectInfoM& info) {
    return info.netConfig && info.netConfig->updInterface && info.connectionInfo &&
           !info.connectionInfo->connection.empty();
}

// Searches for substrings regardless of case, so "Access Denied" matches through "denied".
bool NetworkSessionCoordinator::_looksLikePermissionDenied(const std::string& text) {
    const std::string lowered = lower(text);
    for (const char* word : {"permission", "denied", "not authorized", "authorization", "nevpnerrordomain code=5"}) {
        if (lowered.find(word) != std::string::npos) return true;
    }
    // The words above do not cover this code: "vpn_not_authorized" has an underscore where "not
    // authorized" has a space, and it does not contain "authorization".
    return upper(text).find("VPN_NOT_AUTHORIZED") != std::string::npos;
}

bool NetworkSessionCoordinator::_isVpnPermissionError(const std::variant<std::string, std::exception_ptr>& error) {
    // Plain text is tested directly; only an exception needs unpacking. A null exception pointer
    // counts as no permission error.
    if (const auto* text = std::get_if<std::string>(&error)) return _looksLikePermissionDenied(*text);
    const std::exception_ptr& failure = std::get<std::exception_ptr>(error);
    if (!failure) return false;
    // Rethrowing is the standard way to get at the typed exception behind an exception_ptr, here
    // to read the separate fields of a PlatformException.
    try {
        std::rethrow_exception(failure);
    } catch (const engine::PlatformException& platform) {
        std::string details;
        if (const auto* detailText = platform.details().getIf<std::string>()) {
            details = *detailText;
        } else if (!platform.details().isNull()) {
            // Structured details are turned into JSON text, so that a telling word nested inside
            // them is found too.
            details = jsonFromEncodable(platform.details()).dump();
        }
        // The spaces keep the end of one field and the start of the next from running together
        // into a false match.
        if (_looksLikePermissionDenied(platform.code() + " " + platform.message().value_or("") + " " + details)) {
            return true;
        }
    } catch (...) {
    }
    // Reached by other exception types, and by a PlatformException whose fields held none of the
    // words; the general description gets the last say.
    return _looksLikePermissionDenied(base::describeException(failure));
}

// ---- Existing-tunnel verification retries ----

bool NetworkSessionCoordinator::_canRetryExternalAdoption() const {
    // True while the user wants the tunnel and the session counts as connected, yet nothing has
    // shown that traffic gets through. An attempt whose internal recovery failed is excluded, but
    // a later attempt has another id and may retry. The conditions are tested on scheduling, when
    // the timer fires and after the verification, because they can change during each wait.
    return _userIntentUp && _recoveryFailedAttemptId != _state.attemptId() &&
           _state.phase() == NetworkSessionPhase::connected && !_state.networkReady() && !_state.p2pConnected() &&
           _runtime.state().p2pConnected != true && _isVpnTransportUp();
}

void NetworkSessionCoordinator::_scheduleExternalVpnVerification() {
    // A pending timer is left alone, so that repeated calls do not start parallel chains of
    // retries.
    if (!_canRetryExternalAdoption() || _externalVerificationTimer.isActive()) return;
    // The pause doubles with each retry: factor 1 at count 0, 2 at count 1, 8 at count 3, and 32
    // from count 5 on, still cut to kLongestVerificationPause. The clamp keeps the shift small
    // however far the counter runs.
    const int doublings = std::clamp(_externalVerificationRetries, 0, 5);
    const base::Duration pause = std::min(kFirstVerificationPause * (1 << doublings), kLongestVerificationPause);
    ++_externalVerificationRetries;
    const int attemptId = _state.attemptId();
    // A fired one-shot is no longer active, which is what "no timer pending" reads.
    _externalVerificationTimer = _clock.oneShot(pause, [this, attemptId] {
        if (_isCurrent(attemptId) && _canRetryExternalAdoption()) base::spawn(_verifyExistingTunnel(attemptId));
    });
}

base::Future<void> NetworkSessionCoordinator::_verifyExistingTunnel(int attemptId) {
    const base::LifetimeWatch alive = _lifetime.watch();
    bool verified = false;
    std::exception_ptr failure;
    try {
        // A timeout, an error and a plain "not verified" all lead to another try, as long as the
        // attempt is current and the retry conditions hold. Only the thrown ones are logged.
        const base::Future<bool> verification =
            base::timeout(_runtime.verifyStartupCloudDataPlane(), kExistingTunnelVerificationLimit, _clock);
        verified = co_await verification;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    if (failure) {
        Logan::code("Existing VPN verification failed type=" + errorTypeName(failure), /*isWrite=*/true, kLogTag);
    } else if (verified && _isCurrent(attemptId) && _canRetryExternalAdoption()) {
        // Setting networkReady is what makes _canRetryExternalAdoption fail, and so ends the chain
        // at the call below.
        _emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::p2pStageChanged,
                                       .attemptId = attemptId,
                                       .networkReady = true,
                                       .diagnosticReason = "existing_tunnel_communication_verified"});
    }
    // Stops by itself once the session is ready.
    if (_isCurrent(attemptId)) _scheduleExternalVpnVerification();
}

// Resetting the count as well makes the next chain begin with the shortest pause again.
void NetworkSessionCoordinator::_clearExternalVpnVerificationRetry() {
    _externalVerificationTimer.cancel();
    _externalVerificationRetries = 0;
}

// ---- Disconnect and clearing ----

base::Future<void> NetworkSessionCoordinator::disconnectCurrent(std::optional<std::string> networkId) {
    // Every call fences: a connect waiting meanwhile gives up instead of reconnecting afterwards.
    ++_sessionFence;
    // A second caller joins the disconnect already running. Its networkId is not used then, and no
    // second attempt is opened.
    if (const auto& running = _disconnectInFlight.current()) return *running;
    _savedNetworkConnect.forget();
    _savedNetworkConnectId.reset();
    return _disconnectInFlight.hold(_disconnectCurrent(std::move(networkId)));
}

base::Future<void> NetworkSessionCoordinator::_disconnectCurrent(std::optional<std::string> networkId) {
    const base::LifetimeWatch alive = _lifetime.watch();
    _clearExternalVpnVerificationRetry();
    // Without an id from the caller or the session this is empty, and then no cloud notice is sent
    // at the end.
    const std::string id = networkId ? *networkId : activeNetworkId().value_or("");
    // This copy and the transport flag must be read before _beginAttempt, which replaces the
    // state. The copy is what gets restored if the disconnect times out.
    const NetworkSessionState before = _state;
    const bool transportUp = _isVpnTransportUp();
    const int attemptId = _beginAttempt("disconnect_requested", NetworkSessionPhase::disconnecting,
                                        NetworkConnectSource::manualRetry, id, {{"networkId", id}});
    try {
        const base::Future<void> disconnecting = _disconnectWithinBudget("manual disconnect", transportUp, false);
        co_await disconnecting;
    } catch (const base::TimeoutException&) {
        if (!alive) throw;
        _logOperationTimeout("manual disconnect", std::current_exception(), attemptId);
        // Spawned and not awaited, so the caller learns of the timeout without first sitting
        // through the cancellation as well.
        base::spawn(_cancelActiveOperation(attemptId, "manual disconnect"));
        // The screens show the session as it was before the disconnect.
        if (_isCurrent(attemptId)) _emit(before.copyWith({.attemptId = attemptId}));
        // The caller must see the timeout: clearCurrentNetwork, for one, then stops before it
        // removes anything.
        throw;
    }
    // A newer attempt owns the session now; reporting "disconnected" or dropping its cached
    // connection information would disturb it.
    if (!alive || !_isCurrent(attemptId)) co_return;
    _cachedConnectInfo.reset();
    _emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::disconnected,
                                   .attemptId = attemptId,
                                   .diagnosticReason = "disconnected",
                                   .diagnosticDetails = {{"networkId", id}}});
    _logSessionOperation(attemptId, "terminal", {.outcome = "disconnected"});
    // The next request for connection information waits for this notice.
    if (!id.empty()) _cloudDisconnectNotice.hold(_notifyCloudDisconnected(id));
}

base::Future<void> NetworkSessionCoordinator::_notifyCloudDisconnected(std::string networkId) {
    const base::LifetimeWatch alive = _lifetime.watch();
    try {
        // The notice is best effort. An error or timeout ends up in the log, and the future still
        // completes normally for those who wait on it.
        co_await base::timeout(_repository.disconnectNetwork(std::move(networkId)), kCloudNoticeLimit, _clock);
    } catch (...) {
        if (alive) {
            Logan::code("VPN cloud disconnect notification failed type=" + errorTypeName(std::current_exception()),
                        /*isWrite=*/true, kLogTag);
        }
    }
}

base::Future<bool> NetworkSessionCoordinator::clearCurrentNetwork(std::optional<std::string> networkId) {
    const base::LifetimeWatch alive = _lifetime.watch();
    // The id is fixed before the disconnect, since the steps after it must all work on the same
    // network even if the session's active id changes meanwhile.
    const std::string id = networkId ? *networkId : activeNetworkId().value_or("");
    co_await disconnectCurrent(id);
    if (!alive) co_return false;
    if (!id.empty()) {
        const SdwanService::Response reply = co_await _repository.removeNetwork(id);
        if (!alive) co_return false;
        // A refused removal returns with the local data intact, so the request can be repeated.
        // kMembershipUnknownCode is the exception: it passes as removed, because otherwise the
        // local copy could not be cleared.
        if (!reply.successed() && reply.code != kMembershipUnknownCode) co_return false;
    }
    if (!co_await _forgetNetworkLocally(id)) co_return false;
    // The id is set to an empty string and not just left out, because fields left out of copyWith
    // keep their value.
    _emit(_state.copyWith(
        {.activeNetworkId = "", .clearFailure = true, .clearPending = true, .clearConnectInfo = true}));
    co_return true;
}

base::Future<bool> NetworkSessionCoordinator::clearCurrentNetworkLocalOnly(std::optional<std::string> networkId) {
    // Unlike clearCurrentNetwork, this does not ask the repository to remove the network, and a
    // disconnect that times out does not stop the cleanup. Other errors from the disconnect do
    // leave the function.
    const base::LifetimeWatch alive = _lifetime.watch();
    const std::string id = networkId ? *networkId : activeNetworkId().value_or("");
    const bool transportUp = _isVpnTransportUp();
    const int attemptId = _beginAttempt("local_cleanup_requested", NetworkSessionPhase::disconnecting,
                                        NetworkConnectSource::manualRetry, id, {{"networkId", id}});
    std::exception_ptr timedOut;
    try {
        const base::Future<void> disconnecting =
            _disconnectWithinBudget("local cleanup disconnect", transportUp, false);
        co_await disconnecting;
    } catch (const base::TimeoutException&) {
        // Kept for use after the handler, because C++ does not allow co_await inside a catch block
        // and the cleanup that follows has to wait.
        timedOut = std::current_exception();
    }
    if (!alive) co_return false;
    if (timedOut) {
        // The network is dropped all the same: the cloud no longer lists it.
        _logOperationTimeout("local cleanup disconnect", timedOut, attemptId);
        base::spawn(_cancelActiveOperation(attemptId, "local cleanup disconnect"));
    }
    if (!_isCurrent(attemptId)) co_return false;
    // The check for the current attempt is repeated, as forgetting the network waits several times
    // and a new attempt may begin in between. Its state must not be overwritten with idle.
    if (!co_await _forgetNetworkLocally(id) || !_isCurrent(attemptId)) co_return false;
    // The flags are cleared by hand because no disconnected event is emitted on this path; after a
    // timeout the state could still show the transport as connected.
    _emit(_state.copyWith({.attemptId = attemptId,
                           .phase = NetworkSessionPhase::idle,
                           .activeNetworkId = "",
                           .transportConnected = false,
                           .networkReady = false,
                           .p2pConnected = false,
                           .clearFailure = true,
                           .clearPending = true,
                           .clearConnectInfo = true}));
    co_return true;
}

base::Future<bool> NetworkSessionCoordinator::_forgetNetworkLocally(std::string networkId) {
    // The watch is checked after each wait, because the next step uses members again. A false
    // result means that the coordinator is gone; storage errors reach the caller as exceptions.
    const base::LifetimeWatch alive = _lifetime.watch();
    co_await _dropFromStoredNetworks(networkId);
    if (!alive) co_return false;
    co_await _store.clearActiveNetworkId();
    if (!alive) co_return false;
    co_await _store.clearNetworkScopedData(networkId);
    if (!alive) co_return false;
    co_await _store.markCurrentDeviceRemoved();
    if (!alive) co_return false;
    _cachedConnectInfo.reset();
    // Told not to notify, since the current network state is cleared only in the step after this
    // one.
    co_await _provider.removeLocalNetworkById(networkId, /*notify=*/false);
    if (!alive) co_return false;
    _provider.clearCurrentNetworkState();
    co_return true;
}

base::Future<void> NetworkSessionCoordinator::_dropFromStoredNetworks(std::string networkId) {
    // Edits a copy of the stored list and writes the whole list back. An id that is not in it
    // leaves the contents the same.
    std::vector<NetworkConnectInfoM> joined = _store.localNetworks();
    std::erase_if(joined, [&](const NetworkConnectInfoM& network) { return network.networkId == networkId; });
    return _store.saveLocalNetworks(std::move(joined));
}

base::Future<void> NetworkSessionCoordinator::_disconnectWithinBudget(std::string label, bool notifyBackCloudNode,
                                                                      bool preserveUserIntent) {
    const base::LifetimeWatch alive = _lifetime.watch();
    // While a disconnect of our own runs, its tunnel-down stages do not fence the session.
    const DisconnectCount counted(_disconnectsRunning, alive);
    // Initialisation and disconnect share one budget. With a budget of 10,000 ms, an
    // initialisation of 3,000 ms would leave 7,000 ms for the disconnect, and an overrun leaves
    // zero.
    const auto startedAt = _clock.monotonicNow();
    co_await base::timeout(ensureRuntimeInitialized(), kDisconnectBudget, _clock);
    if (!alive) co_return;
    const base::Duration left = std::max(base::Duration::zero(),
                                         kDisconnectBudget - base::Duration(base::millisecondsSince(_clock, startedAt)));
    // Held in its own variable so that its outcome can still be read after the timeout wrapper has
    // given up on it.
    const base::Future<void> disconnecting =
        _disconnectAndMaybeWaitForStableState(notifyBackCloudNode, preserveUserIntent);
    std::exception_ptr failure;
    try {
        co_await base::timeout(disconnecting, left, _clock);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) co_return;
    // A disconnect that ended by the deadline keeps its own outcome.
    if (disconnecting.isCompleted()) co_return disconnecting.result();
    // The label names the operation, giving a message that begins with, say, "manual disconnect
    // exceeded".
    throw base::TimeoutException(kDisconnectBudget,
                                 label + " exceeded " + std::to_string(kDisconnectBudget.count()) + "ms");
}

// Windows needs no wait for a stable down stage after a disconnect, so there is none here.
base::Future<void> NetworkSessionCoordinator::_disconnectAndMaybeWaitForStableState(bool notify, bool preserve) {
    // The preserving call is for cleaning up after an attempt while the user still wants the
    // network. The plain one is for a disconnect that was asked for.
    return preserve ? _runtime.disconnectPreservingUserIntent(notify) : _runtime.disconnect(notify);
}

base::Future<void> NetworkSessionCoordinator::_cancelActiveOperation(int attemptId, std::string label) {
    // The runtime call takes no attempt id, so on behalf of a replaced attempt it would cancel the
    // newer attempt's work.
    if (!_isCurrent(attemptId)) co_return;
    const base::LifetimeWatch alive = _lifetime.watch();
    _logSessionOperation(attemptId, "cancel_requested");
    const auto startedAt = _clock.monotonicNow();
    std::exception_ptr failure;
    try {
        co_await base::timeout(_runtime.cancelActiveOperation(), kCancelLimit, _clock);
    } catch (...) {
        // Failures are logged below and not passed on, which lets callers spawn this without
        // handling a result.
        failure = std::current_exception();
    }
    if (!alive) co_return;
    if (!failure) {
        _logSessionOperation(attemptId, "cancel_complete",
                             {.cancelMs = base::millisecondsSince(_clock, startedAt), .outcome = "cancelled"});
    } else if (isTimeout(failure)) {
        _logOperationTimeout(label + " cancellation", failure, attemptId);
    } else {
        Logan::error("NetworkSessionCoordinator: " + label + " cancellation failed: " + describeWithTrace(failure),
                     kLogTag, /*isWrite=*/true);
    }
}

base::Future<void> NetworkSessionCoordinator::_cancelAndCleanup(int attemptId, std::string label) {
    // Only an attempt that issued a native start has anything to clean up.
    if (_nativeOwnerAttemptId != attemptId) co_return;
    const base::LifetimeWatch alive = _lifetime.watch();
    // Started before the cancellation, so cleanupMs covers both the cancelling and the disconnect.
    const auto startedAt = _clock.monotonicNow();
    const base::Future<void> cancelling = _cancelActiveOperation(attemptId, label);
    co_await cancelling;
    // Checked again after the wait: the disconnect below would otherwise tear down the tunnel of
    // an attempt begun in the meantime.
    if (!alive || !_isCurrent(attemptId)) co_return;
    std::exception_ptr failure;
    try {
        // The user's intent stays as it is, since this clears up after an attempt and is not a
        // stop that the user asked for.
        const base::Future<void> disconnecting =
            _disconnectWithinBudget(label + " cleanup", false, /*preserveUserIntent=*/true);
        co_await disconnecting;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    if (!failure) {
        _logSessionOperation(attemptId, "cleanup_complete",
                             {.cleanupMs = base::millisecondsSince(_clock, startedAt),
                              .outcome = "disconnected"});
    } else if (isTimeout(failure)) {
        _logOperationTimeout(label + " cleanup", failure, attemptId);
    } else {
        Logan::error("NetworkSessionCoordinator: " + label + " cleanup failed: " + describeWithTrace(failure), kLogTag,
                     /*isWrite=*/true);
    }
}

base::Future<void> NetworkSessionCoordinator::_cleanupAfterExternalSystemDisconnect(int attemptId) {
    // Only one such cleanup runs at a time; a further call returns without doing or logging
    // anything.
    if (_externalDisconnectCleanupRunning) co_return;
    const base::LifetimeWatch alive = _lifetime.watch();
    _externalDisconnectCleanupRunning = true;
    std::exception_ptr failure;
    try {
        co_await base::timeout(_runtime.disconnectPreservingUserIntent(false), kExternalCleanupLimit, _clock);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    // Reset after success and failure alike, or no later cleanup would ever run. It comes after
    // the lifetime check because it writes to a member.
    _externalDisconnectCleanupRunning = false;
    if (failure) {
        Logan::error("NetworkSessionCoordinator: external VPN disconnect cleanup failed: " + describeWithTrace(failure),
                     kLogTag, /*isWrite=*/true);
    } else {
        _logSessionOperation(attemptId, "external_disconnect_cleanup", {.outcome = "completed"});
    }
}

// ---- Runtime events ----

void NetworkSessionCoordinator::_handleRuntimeEvent(const AwgEvent& event) {
    // Runtime events carry no attempt id, so they are credited to the attempt that is current when
    // they arrive.
    const int attemptId = _state.attemptId();
    const NetworkSessionPhase phase = _state.phase();
    // During a switch, only events of the switch's own native start count.
    if (_state.source() == NetworkConnectSource::networkSwitch &&
        !(_nativeOwnerAttemptId == attemptId && phase != NetworkSessionPhase::failed &&
          phase != NetworkSessionPhase::removed)) {
        // Returning here also keeps the waiters untouched, so a late stage from the old tunnel
        // cannot complete a wait that belongs to the switch. Once the switch has failed or its
        // network was removed, its own events are ignored too.
        return;
    }
    // Builds an event with only the id and the reason; each handler then fills in just the fields
    // that its runtime event tells something about.
    const auto p2pStage = [this, attemptId](std::string reason) {
        return NetworkSessionEvent{.type = NetworkSessionEventType::p2pStageChanged,
                                   .attemptId = attemptId,
                                   .diagnosticReason = std::move(reason)};
    };
    // std::visit needs a handler for every type the event can hold, so a newly added event type
    // fails to compile until it is handled, even if by an empty lambda as at the end.
    std::visit(
        Overloaded{
            [&](const AwgRecoveryFailed& failed) {
                // Bars this attempt from further verification retries; the mark loses its effect
                // once a new attempt has a new id.
                _recoveryFailedAttemptId = attemptId;
                _clearExternalVpnVerificationRetry();
                const base::Json details{{"recoveryId", failed.recoveryId}};
                if (failed.tunnelStopped) {
                    _emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::disconnected,
                                                   .attemptId = attemptId,
                                                   .diagnosticReason = "internal_rebuild_failed_tunnel_stopped",
                                                   .diagnosticDetails = details});
                    return;
                }
                // The tunnel is still up here, so two events go out: the first withdraws network
                // and P2P readiness, the second marks the session as failed. With a stopped tunnel
                // the single disconnected event above is enough.
                NetworkSessionEvent unavailable = p2pStage("internal_recovery_data_plane_unavailable");
                unavailable.networkReady = false;
                unavailable.p2pConnected = false;
                unavailable.diagnosticDetails = details;
                _emitEvent(std::move(unavailable));
                _emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::failed,
                                               .attemptId = attemptId,
                                               .failureReason = NetworkFailureReason::awgConnectFailed,
                                               .diagnosticReason = "internal_recovery_failed",
                                               .diagnosticDetails = details});
            },
            [&](const AwgRuntimeErrorOccurred& occurred) {
                // Only the VPN waiter tells a refused permission from a general failure; the other
                // two get the general reason. The session state is not changed here, so a
                // coroutine waiting on a stage is what learns of the error.
                _complete(_vpnReadyWaiter, _isVpnPermissionError(occurred.error)
                                               ? NetworkFailureReason::vpnPermissionDenied
                                               : NetworkFailureReason::awgConnectFailed);
                _complete(_p2pReadyWaiter, NetworkFailureReason::awgConnectFailed);
                _complete(_controlChannelWaiter, NetworkFailureReason::awgConnectFailed);
            },
            [&](const AwgVpnStageChanged& changed) { _onVpnStage(changed.stage, attemptId); },
            [&](const AwgP2pRemotePublicIpChanged& changed) {
                NetworkSessionEvent learnt = p2pStage("p2p_remote_public_ip_updated");
                learnt.remotePublicIp = changed.publicIp;
                _emitEvent(std::move(learnt));
            },
            [&](const AwgP2pControlChannelChanged& changed) {
                // The flag follows both opening and closing, but only opening completes the
                // waiter. A closed channel is not a failure, so the wait goes on.
                _controlChannelOpen = changed.open;
                if (changed.open) _complete(_controlChannelWaiter, std::nullopt);
                Logan::code(std::string("P2P control channel connected=") + (changed.open ? "true" : "false") +
                                " mode=" + (changed.accessModeName.empty() ? "unknown" : changed.accessModeName),
                            /*isWrite=*/false, kLogTag);
            },
            [&](const AwgConfiguredPathChanged& changed) {
                // A path published before the intent or the session moved on is no longer ours.
                if (!_userIntentUp || changed.revision != _runtime.state().configuredPathRevision) return;
                NetworkSessionEvent path = p2pStage(changed.p2p ? "configured_path_p2p" : "configured_path_relay");
                path.p2pConnected = changed.p2p;
                // Stays false for a relayed path even if the event reports IPv6: p2p=false with
                // ipv6=true gives false.
                path.p2pIpv6 = changed.p2p && changed.ipv6;
                _emitEvent(std::move(path));
                Logan::code(std::string("VPN configured path=") + (changed.p2p ? "p2p" : "relay") +
                                " ipv6=" + (changed.ipv6 ? "true" : "false") +
                                " revision=" + std::to_string(changed.revision) +
                                " attemptId=" + std::to_string(attemptId),
                            /*isWrite=*/false, kLogTag);
            },
            [&](const AwgP2pStatusChanged& changed) {
                if (changed.connected) _clearExternalVpnVerificationRetry();
                // An access-mode restart drops P2P for a while as a matter of course. The event
                // then carries only its reason and leaves networkReady unset, so that the session
                // is not reported as unready.
                if (_accessModeRestartInProgress && !changed.connected) {
                    _emitEvent(p2pStage("p2p_disconnected_access_mode_restart"));
                } else {
                    NetworkSessionEvent status = p2pStage(changed.connected ? "p2p_connected" : "p2p_disconnected");
                    // Only networkReady is set here; p2pConnected comes from the configured-path
                    // event.
                    status.networkReady = changed.connected;
                    _emitEvent(std::move(status));
                }
                // A lost connection does not fail the waiter, since P2P may still come up within
                // the time allowed.
                if (changed.connected) _complete(_p2pReadyWaiter, std::nullopt);
            },
            [](const AwgPhysicalNetworkChanged&) {},
        },
        event);
}

void NetworkSessionCoordinator::_onVpnStage(VpnStage stage, int attemptId) {
    const bool down = isDownStage(stage);
    const AwgRuntimeState& runtime = _runtime.state();
    // A down report that the runtime has since overtaken with an up stage is old news.
    if (down && isUpStage(runtime.vpnStage)) return;
    // Down stages are expected while an access-mode restart or an internal recovery rebuilds the
    // tunnel. Such a shielded stage must neither end the session nor mark the transport as lost.
    const bool restartDown = down && _accessModeRestartInProgress;
    const bool shielded = runtime.internalRecoveryActive() || restartDown;
    const NetworkSessionPhase phase = _state.phase();
    // Tells whether a lost tunnel would matter to this session: it is connected, stopped or
    // suspended, is adopting an existing tunnel, or issued the native start itself and is neither
    // idle nor failed. A disconnect by the user counts in every phase.
    const bool sessionHoldsTunnel = phase == NetworkSessionPhase::connected || phase == NetworkSessionPhase::stopped ||
                                    phase == NetworkSessionPhase::suspended || _externalAdoption.running() ||
                                    (_nativeOwnerAttemptId == attemptId && phase != NetworkSessionPhase::idle &&
                                     phase != NetworkSessionPhase::failed) ||
                                    stage == VpnStage::userDisconnected;
    // The session is fenced only for a down stage that nothing here explains: no shield, no
    // disconnect of our own and no permission cleanup. The rest is reported as an ordinary stage
    // change.
    if (down && !shielded && _disconnectsRunning == 0 && !_permissionCleanup.running() && sessionHoldsTunnel) {
        _fenceSystemDisconnect(stage, attemptId);
        return;
    }

    // Unset means that the stage says nothing about the transport. That is so for a shielded down
    // stage, and for a stage neither up nor down while the session is connected; before the
    // session is connected, such a stage counts as not up.
    std::optional<bool> transportConnected;
    if (isUpStage(stage)) {
        transportConnected = true;
    } else if (down) {
        if (!shielded) transportConnected = false;
    } else if (phase != NetworkSessionPhase::connected) {
        transportConnected = false;
    }
    // The suffix tells an expected drop from a real one, as in
    // "vpn_stage_disconnected_access_mode_restart". If a restart and a recovery overlap, only the
    // restart is named.
    std::string reason = "vpn_stage_" + stageLabel(stage);
    if (restartDown) {
        reason += "_access_mode_restart";
    } else if (down && runtime.internalRecoveryActive()) {
        reason += "_internal_rebuild";
    }
    _emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::vpnStageChanged,
                                   .attemptId = attemptId,
                                   .transportConnected = transportConnected,
                                   .diagnosticReason = std::move(reason)});

    switch (stage) {
        case VpnStage::connected:
            // A tunnel that has just come up gets its verification retries from the shortest pause
            // again.
            _externalVerificationRetries = 0;
            _complete(_vpnReadyWaiter, std::nullopt);
            break;
        case VpnStage::denied:
        case VpnStage::authenticating:
            // Authenticating ends the wait in the same way as denied: both are reported as missing
            // VPN permission.
            _complete(_vpnReadyWaiter, NetworkFailureReason::vpnPermissionDenied);
            break;
        case VpnStage::waitingConnection:
            _complete(_vpnReadyWaiter, NetworkFailureReason::awgConnectFailed);
            break;
        // Down stages complete no waiter here, so a down report seen early in a connect does not
        // fail it. If the session held the tunnel, _fenceSystemDisconnect has already released the
        // waiters.
        default:
            break;
    }
}

// The tunnel went down outside the session's control: end the session where it stands.
void NetworkSessionCoordinator::_fenceSystemDisconnect(VpnStage stage, int attemptId) {
    // Raised first, so that a connect resumed by the steps below finds that the session has moved
    // on.
    ++_sessionFence;
    _clearExternalVpnVerificationRetry();
    // Must come before _beginAttempt: _cancelActiveOperation returns at once for an id that is no
    // longer current.
    base::spawn(_cancelActiveOperation(attemptId, "system VPN disconnect"));
    for (StageWaiter* waiter : {&_vpnReadyWaiter, &_p2pReadyWaiter, &_controlChannelWaiter}) {
        _complete(*waiter, NetworkFailureReason::awgConnectFailed);
    }
    // Opening a disconnecting attempt sets the user's intent to down and makes later events of the
    // old attempt stale. The source is carried over from the state, with manualRetry as the
    // fallback.
    const int fenced = _beginAttempt("system_disconnect_fenced_session", NetworkSessionPhase::disconnecting,
                                     _state.source().value_or(NetworkConnectSource::manualRetry), activeNetworkId());
    // Sent under the new id, as the old one would now be dropped by _emitEvent.
    _emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::disconnected,
                                   .attemptId = fenced,
                                   .diagnosticReason = "vpn_transport_disconnected"});
    // A stop by the user outside the application leaves nothing of ours to clean up.
    if (stage != VpnStage::userDisconnected) base::spawn(_cleanupAfterExternalSystemDisconnect(fenced));
}

}  // namespace lumvale
