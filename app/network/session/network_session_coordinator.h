#pragma once
// The application's one network session: attempts and their fencing, the
// session state and its listeners, the session operation log, the runtime's
// single-flight initialisation, joining and connecting networks, the tunnel's
// start and readiness, the disconnect and clearing of the current network,
// and how the tunnel runtime's events change the session.
//
// Thread rule: UI thread only, never locked. Operations are fenced by attempt
// ids and `sessionFence`: every step re-checks its attempt after each wait and
// answers a stale result instead of touching the session when a newer attempt
// began. Runtime events arrive between any two steps. A coroutine still
// running when the coordinator is destroyed touches nothing of it afterwards.
// Not guaranteed: that a runtime call abandoned at a limit stops; only the
// wait for it ends.
#include "app/awg/awg_runtime_facade.h"
#include "app/network/session/held_operation.h"
#include "app/network/session/network_provider_port.h"
#include "app/network/session/network_repository.h"
#include "app/network/session/network_session_event.h"
#include "app/network/session/network_session_result.h"
#include "app/network/session/network_session_state.h"
#include "app/network/session/network_session_store.h"
#include "app/network/session/access_mode/access_mode_config_diff.h"
#include "app/network/_models/network_scan_simple_info.h"
#include "app/storage/stores/access_mode_util.h"
#include "base/async/clock.h"
#include "base/async/combinators.h"
#include "base/async/lifetime.h"
#include "base/async/stream.h"
#include "tunnel_plugin/tunnel_runtime_error.h"

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

namespace lumvale {

// What a session result carries besides the session state's own fields.
struct NetworkSessionResultDetails {
    std::optional<NetworkConnectInfoM> connectInfo;
    std::exception_ptr error;
    std::optional<NetworkFailureReason> failureReason;
    std::optional<std::string> message;
    bool requestedConfigurationApplied = true;
    std::optional<VisitCodeInfo> visitCodeInfo;
};
// The optional parts of a session failure.
struct NetworkSessionFailureDetails {
    std::optional<NetworkConnectInfoM> connectInfo;
    std::exception_ptr error;
    bool isTimeout = false;
    std::optional<std::string> message;
    std::optional<std::string> networkId;
    std::optional<VisitCodeInfo> visitCodeInfo;
};

class NetworkSessionCoordinator {
public:
    using Listener = std::function<void()>;
    using ListenerId = std::uint64_t;

    // From the start of an attempt to the end of its connect.
    static constexpr base::Duration kConnectBudget{35000};
    // The runtime initialisation and the disconnect together.
    static constexpr base::Duration kDisconnectBudget{10000};
    static constexpr base::Duration kCancelLimit{10000};
    static constexpr base::Duration kCloudNoticeLimit{10000};
    static constexpr base::Duration kExternalCleanupLimit{10000};
    static constexpr base::Duration kExistingTunnelVerificationLimit{4000};
    static constexpr base::Duration kFirstVerificationPause{1000};
    static constexpr base::Duration kLongestVerificationPause{30000};
    // Readiness after the start was accepted: the connected stage, then the direct path.
    static constexpr base::Duration kVpnReadyLimit{10000};
    static constexpr base::Duration kP2pReadyLimit{30000};
    // The data plane of a started tunnel, probed every 250 ms, each probe at most 4 s.
    static constexpr base::Duration kVerifiedPathLimit{20000};
    static constexpr base::Duration kVerifiedPathPause{250};
    static constexpr base::Duration kVerifiedPathProbeLimit{4000};
    // How many attempts keep their kind and stopwatch.
    static constexpr std::size_t kAttemptsKept = 32;
    // The cloud no longer knows the membership: leaving it succeeded.
    static constexpr std::int64_t kMembershipUnknownCode = 50003134;
    // The device already belongs to a network.
    static constexpr std::int64_t kAlreadyJoinedCode = 50003225;
    static constexpr std::int64_t kInvalidTimestampCode = 50000007;
    static constexpr std::int64_t kRateLimitedCode = 429;
    // An access code is eight letters and digits once normalised.
    static constexpr std::size_t kAccessCodeLength = 8;
    // The cloud refuses a network with one of these when it was removed or stopped.
    static constexpr std::array<std::int64_t, 5> kRemovedOrStoppedCodes{50003042, 50003107, 50003134, 50003145,
                                                                        50003182};
    // Taking over a running tunnel: the runtime's initialisation, then its data plane's verification.
    static constexpr base::Duration kAdoptionInitializationLimit{35000};
    static constexpr base::Duration kAdoptionVerificationLimit{60000};
    // A finished membership refresh answers the next ones for this long.
    static constexpr base::Duration kMembershipRefreshReuse{120000};

    // Subscribes to the runtime's events for its whole life; every argument
    // must outlive the coordinator.
    NetworkSessionCoordinator(NetworkProviderPort& provider, NetworkRepository& repository, NetworkSessionStore& store,
                              AwgRuntimeFacade& runtime, AccessModeScope& accessModeScope, base::Clock& clock);
    // Readiness waits still running end at once, not at their limits.
    ~NetworkSessionCoordinator();
    NetworkSessionCoordinator(const NetworkSessionCoordinator&) = delete;
    NetworkSessionCoordinator& operator=(const NetworkSessionCoordinator&) = delete;

    const NetworkSessionState& state() const { return _state; }
    // The state's active network, else the stored one.
    std::optional<std::string> activeNetworkId() const;

    // Initialises the runtime once per process; a failed run is tried again
    // by the next call.
    base::Future<void> ensureRuntimeInitialized();

    // Validates the code, then joins and connects its network as one attempt.
    base::Future<NetworkSessionResult> connectByAccessCode(std::string code);
    // Joins the code's network without connecting it: no attempt, no session event.
    base::Future<NetworkSessionResult> addNetworkByAccessCode(std::string code);
    base::Future<NetworkSessionResult> connectByQr(std::optional<NetworkScanSimpleInfo> payload);
    // Two calls for one network while the first runs share its result.
    base::Future<NetworkSessionResult> connectSavedNetwork(std::string networkId);
    base::Future<NetworkSessionResult> switchToNetwork(std::string networkId);
    // The stored active network's membership, else the first joined network,
    // which then becomes the stored active network.
    base::Future<std::optional<NetworkConnectInfoM>> resolveExistingMembership();

    // Takes the tunnel down; a call while one runs shares it. Its errors
    // (the 10 s budget's time-out among them) reach the caller.
    base::Future<void> disconnectCurrent(std::optional<std::string> networkId = std::nullopt);
    // Disconnects and leaves the network in the cloud and locally; false when
    // the cloud refused and nothing local changed.
    base::Future<bool> clearCurrentNetwork(std::optional<std::string> networkId = std::nullopt);
    // Disconnects and drops the network locally, asking the cloud nothing;
    // false when another attempt began meanwhile.
    base::Future<bool> clearCurrentNetworkLocalOnly(std::optional<std::string> networkId = std::nullopt);

    // Reads the tunnel's stage from the runtime and hands it to the session as
    // a runtime report of it.
    base::Future<std::optional<VpnStage>> refreshVpnStatus();
    // Asks for a new direct-path negotiation while the session runs on the
    // relay; false when none was started (one already runs, no relay session,
    // a direct path is up or the relay's data plane is unconfirmed).
    base::Future<bool> retryP2pForCurrentRelay();

    // The cloud's joined list; stored and shown only when nothing changed the
    // session or the memberships meanwhile. On success the data is the shown list.
    base::Future<BaseResponse<std::vector<NetworkConnectInfoM>>> loadJoinedMemberships(
        std::optional<HttpCancelToken> cancelToken = std::nullopt);
    // True when the cloud answered with a list. Shared while one runs; a
    // finished one answers for kMembershipRefreshReuse unless `force`.
    base::Future<bool> refreshJoinedMemberships(bool force = false);
    bool canRemoveSavedNetwork(const std::string& networkId) const;
    base::Future<bool> removeSavedNetwork(std::string networkId);
    base::Future<bool> renameSavedNetwork(std::string networkId, std::string name);
    // Why the current network went away, as the cloud tells it; none when the
    // answer came too late or says nothing new.
    base::Future<std::optional<NetworkFailureReason>> refreshDisconnectReason();
    // The payment page of the active network's plan; none on a refusal. A
    // "payUrl" that is not text fails with TolvarFormatError.
    base::Future<std::optional<std::string>> getPayUrl();

    // Applies `mode` to the running session's network (the cached connection
    // information's, else the active one), in place when the runtime can. One
    // update runs and one waits; a connect, switch or disconnect answers the
    // waiting callers with the superseded result. Not applied unless the
    // result's `requestedConfigurationApplied` holds.
    base::Future<NetworkSessionResult> reloadAccessModeForCurrentNetwork(AccessMode mode);
    // Whether there is a network whose access mode could be reloaded.
    bool supportsCurrentAccessModeRouteReload() const;

    // Whether the tunnel is up, by the runtime's stage or the session's own record.
    bool _isVpnTransportUp() const;
    // Takes a tunnel that is up without the session's start over as the
    // session; it never stops that tunnel. Shared per attempt.
    base::Future<bool> _adoptExternalVpn();

    // Called synchronously after every replacement of the state.
    ListenerId addListener(Listener listener);
    void removeListener(ListenerId id);

protected:
    // The optional words of a session log line, written in this order.
    struct SessionLogFields {
        std::optional<std::int64_t> runtimeStartMs;
        std::optional<std::int64_t> transportReadyMs;
        std::optional<std::int64_t> p2pReadyMs;
        std::optional<std::int64_t> p2pWaitMs;
        std::optional<std::int64_t> cancelMs;
        std::optional<std::int64_t> cleanupMs;
        std::optional<std::string> outcome;
        std::exception_ptr error;  // written as its type name
    };
    // A readiness waiter: completes with no reason when ready.
    using StageWaiter = std::optional<base::Completer<std::optional<NetworkFailureReason>>>;
    // What a connect waits for after the connected stage. Waiting for the direct
    // path, for the control channel or for a fresh handshake has no caller here.
    enum class CompletionPolicy { requireDataPlaneReady, transportReady };
    struct NetworkConnectRequest {
        NetworkConnectSource source;
        std::optional<std::string> networkId;
    };
    using ResultDetails = NetworkSessionResultDetails;
    using FailureDetails = NetworkSessionFailureDetails;

    int _beginAttempt(const std::string& diagnosticReason, NetworkSessionPhase phase, NetworkConnectSource source,
                      std::optional<std::string> pendingNetworkId = std::nullopt,
                      base::Json diagnosticDetails = base::Json::object());
    bool _emitEvent(NetworkSessionEvent event);
    void _emit(NetworkSessionState state);
    NetworkSessionResult _staleResult(int attemptId);
    void _logSessionOperation(int attemptId, const std::string& step, const SessionLogFields& fields = {}) const;
    void _logOperationTimeout(const std::string& label, std::exception_ptr error, int attemptId) const;
    std::int64_t _attemptElapsedMs(int attemptId) const;
    bool _isCurrent(int attemptId) const { return _state.attemptId() == attemptId; }

    void _setUserIntent(bool up);
    void _prepareStageWaiters();
    static void _complete(StageWaiter& waiter, std::optional<NetworkFailureReason> reason);
    bool _hasActiveNetwork() const;

    base::Duration _remainingConnectBudget(int attemptId) const;
    // Runs `operation` with what is left of the attempt's connect budget as its
    // limit; a replaced attempt fails with the stale error "session-replaced".
    template <class T>
    base::Future<T> _withinConnectBudget(int attemptId, std::function<base::Future<T>()> operation);

    base::Future<BaseResponse<NetworkConnectInfoM>> _loadConnectInfo(std::string networkId,
                                                                     std::optional<std::string> proxyMode = std::nullopt);
    base::Future<BaseResponse<NetworkConnectInfoM>> _loadConnectInfoWithinBudget(int attemptId, std::string networkId);
    static bool _hasUsableConfig(const NetworkConnectInfoM& info);
    static bool _isVpnPermissionError(const std::variant<std::string, std::exception_ptr>& error);
    static bool _looksLikePermissionDenied(const std::string& text);

    bool _canRetryExternalAdoption() const;
    // Verifies a tunnel the session runs without confirmed readiness again after a
    // pause of 1 s doubling to at most 30 s; stops once the session is ready.
    void _scheduleExternalVpnVerification();
    base::Future<void> _verifyExistingTunnel(int attemptId);
    void _clearExternalVpnVerificationRetry();

    base::Future<NetworkSessionResult> _connectNetwork(NetworkConnectRequest request,
                                                       std::optional<int> attemptId = std::nullopt);
    base::Future<NetworkSessionResult> _connectNetworkInternal(NetworkConnectRequest request, int attemptId);
    base::Future<NetworkSessionResult> _connectNetworkWithAccessMode(int attemptId, std::string networkId,
                                                                     NetworkConnectRequest request);
    static NetworkFailureReason _accessCodeFailureReason(const ResponseEnvelope& reply);
    static VisitCodeInfo _extractVisitCodeResponse(const BaseResponse<VisitCodeInfo>& reply);
    base::Future<void> _cleanupFailedNetworkSwitch(int attemptId);

    base::Future<NetworkSessionResult> _startVpnFromConnectInfo(
        NetworkConnectInfoM info, int attemptId, CompletionPolicy policy, NetworkConnectSource source,
        std::optional<AccessMode> requestedAccessMode = std::nullopt);
    NetworkConnectInfoM _effectiveConnectInfoForAccessMode(NetworkConnectInfoM info) const;
    // Commits of one attempt run one after another; false when the attempt was
    // overtaken before or during the commit.
    base::Future<bool> _commitSessionInfo(int attemptId, NetworkConnectInfoM info, std::string networkId,
                                          bool newConnection, bool saveActive);
    base::Future<void> _persistMembershipLocally(NetworkConnectInfoM info, std::string networkId);
    base::Future<std::optional<NetworkFailureReason>> _waitForVpnReady();
    base::Future<std::optional<NetworkFailureReason>> _waitForP2pReady();
    // The waiter's reason, `reason` past `limit`, or `timeout` when the
    // attempt's budget ends first.
    base::Future<std::optional<NetworkFailureReason>> _waitWithTimeout(const StageWaiter& waiter, base::Duration limit,
                                                                       NetworkFailureReason reason);
    base::Future<bool> _waitForVerifiedAppleStartupPath(int attemptId, bool acceptControlChannelReady = true,
                                                        std::function<bool()> stopWaiting = {},
                                                        std::optional<base::Duration> timeout = std::nullopt);
    base::Future<void> _observeP2pInBackground(int attemptId);

    NetworkSessionResult _fail(int attemptId, NetworkFailureReason reason, NetworkConnectSource source,
                               FailureDetails details = {});
    base::Future<NetworkSessionResult> _failThenCleanup(int attemptId, NetworkFailureReason reason,
                                                        std::string networkId, std::string step,
                                                        NetworkConnectSource source, FailureDetails details = {});
    NetworkSessionResult _connectFailure(const ResponseEnvelope& reply, std::string networkId,
                                         NetworkConnectSource source, int attemptId);
    NetworkSessionResult _result(std::optional<std::string> networkId, ResultDetails details = {}) const;

    base::Future<void> _disconnectWithinBudget(std::string label, bool notifyBackCloudNode = false,
                                               bool preserveUserIntent = false);
    base::Future<void> _cancelActiveOperation(int attemptId, std::string label);
    base::Future<void> _cancelAndCleanup(int attemptId, std::string label);
    base::Future<void> _notifyCloudDisconnected(std::string networkId);
    base::Future<void> _cleanupAfterExternalSystemDisconnect(int attemptId);

    void _handleRuntimeEvent(const AwgEvent& event);

    base::Future<bool> _adoptExternalVpnCore();
    std::optional<NetworkConnectInfoM> _cachedConnectInfoFor(const std::string& networkId) const;
    base::Future<void> _refreshCloudConfigAfterCachedIosStart(int attemptId, std::string networkId);
    base::Future<std::optional<VpnStage>> _refreshVpnStatusCore();

    // ---- Access-mode update ----
    using AccessModeWaiter = base::Completer<NetworkSessionResult>;
    std::optional<std::string> _accessModeNetworkId() const;
    base::Future<NetworkSessionResult> _enqueueAccessModeUpdate(std::optional<std::string> networkId,
                                                                AccessMode mode);
    base::Future<void> _runAccessModeUpdateQueue(int generation, std::optional<std::string> networkId,
                                                 AccessMode mode, std::vector<AccessModeWaiter> waiters);
    void _invalidateAccessModeQueue();
    NetworkSessionResult _supersededAccessModeResult(std::optional<std::string> networkId) const;
    base::Future<NetworkSessionResult> _updateAccessMode(std::optional<std::string> networkId, AccessMode mode);
    // The update's steps once its network is in the access-mode scope.
    base::Future<NetworkSessionResult> _updateAccessModeInScope(int attemptId, std::string networkId, AccessMode mode);
    base::Future<NetworkSessionResult> _reconnectForAccessMode(int attemptId, std::string networkId,
                                                               NetworkConnectInfoM target, AccessMode mode,
                                                               std::optional<NetworkConnectInfoM> previous,
                                                               AccessMode previousMode);
    base::Future<NetworkSessionResult> _restorePreviousAccessModeInPlace(int attemptId, std::string networkId,
                                                                         NetworkConnectInfoM previous,
                                                                         AccessMode previousMode,
                                                                         AwgAccessModeUpdateResult update);
    base::Future<void> _restorePreviousAccessMode(int attemptId, std::string networkId, NetworkConnectInfoM previous,
                                                  AccessMode previousMode);
    // The previous mode's configuration from the cloud when it answers in time
    // with a usable one, else `previous`.
    base::Future<NetworkConnectInfoM> _previousAccessModeConfig(int attemptId, std::string networkId,
                                                                NetworkConnectInfoM previous, AccessMode previousMode);
    NetworkSessionResult _preserveConnectedAccessModeAfterCloudFailure(int attemptId, const std::string& networkId,
                                                                       const NetworkConnectInfoM& previous,
                                                                       const ResponseEnvelope& reply);
    using TimingDetails = std::vector<std::pair<std::string, std::string>>;
    void _logAccessModeTiming(int attemptId, const std::string& step, std::int64_t milliseconds,
                              const TimingDetails& details = {}) const;
    void _logAccessModeUiComplete(int attemptId);
    void _clearAccessModeTiming();

    bool _membershipChangeInProgress() const;
    base::Future<bool> _refreshJoinedMembershipsCore();
    // The reply's "info" map: the raw body's, else the typed payload's own.
    template <class T>
    static std::optional<base::Json> _extractInfoMap(const BaseResponse<T>& reply);

    NetworkProviderPort& _provider;
    NetworkRepository& _repository;
    NetworkSessionStore& _store;
    AwgRuntimeFacade& _runtime;
    AccessModeScope& _accessModeScope;
    base::Clock& _clock;

    // The kind and start of one attempt.
    struct AttemptRecord {
        std::string type;
        base::Clock::MonotonicTime startedAt;
    };

    NetworkSessionState _state;
    int _attemptCounter = 0;
    std::string _operationType = "start";
    std::map<int, AttemptRecord> _attempts;  // the newest kAttemptsKept
    int _sessionFence = 0;
    int _disconnectsRunning = 0;
    bool _userIntentUp = false;
    std::optional<int> _nativeOwnerAttemptId;
    std::optional<int> _recoveryFailedAttemptId;
    std::optional<int> _permissionCleanupAttemptId;
    HeldOperation<void> _permissionCleanup;
    HeldOperation<void> _failedSwitchCleanup;
    StageWaiter _vpnReadyWaiter;
    StageWaiter _p2pReadyWaiter;
    StageWaiter _controlChannelWaiter;
    bool _controlChannelOpen = false;
    std::optional<NetworkConnectInfoM> _cachedConnectInfo;
    HeldOperation<bool> _externalAdoption;
    HeldOperation<NetworkSessionResult> _savedNetworkConnect;
    std::optional<std::string> _savedNetworkConnectId;
    bool _externalDisconnectCleanupRunning = false;
    base::Timer _externalVerificationTimer;
    int _externalVerificationRetries = 0;
    // Set by the access-mode update while it restarts the tunnel.
    bool _accessModeRestartInProgress = false;
    std::optional<base::Future<void>> _runtimeInitialization;
    HeldOperation<void> _disconnectInFlight;
    HeldOperation<void> _cloudDisconnectNotice;
    base::Future<void> _commitChain = base::completed();
    std::optional<int> _commitChainAttemptId;
    int _membershipLoadSequence = 0;
    int _membershipChangesInProgress = 0;
    std::optional<int> _externalAdoptionAttemptId;
    bool _p2pRetryRunning = false;
    HeldOperation<bool> _membershipRefreshInFlight;
    std::optional<base::Clock::MonotonicTime> _lastMembershipRefreshAt;
    std::optional<bool> _lastMembershipRefreshResult;
    int _disconnectReasonSequence = 0;
    // The access-mode queue: one runner per generation, one waiting request.
    int _accessModeQueueGeneration = 0;
    std::optional<int> _runningAccessModeGeneration;
    std::optional<AccessMode> _queuedAccessMode;
    std::optional<std::string> _queuedAccessModeNetworkId;
    std::optional<int> _queuedAccessModeGeneration;
    std::vector<AccessModeWaiter> _queuedAccessModeWaiters;
    // The access-mode update whose timing is logged, and when it began.
    std::optional<int> _accessModeTimingAttemptId;
    std::optional<base::Clock::MonotonicTime> _accessModeTimingStartedAt;

private:
    // The adoption's steps from its configuration on; errors reach the core.
    base::Future<bool> _adoptWithConfiguration(int attemptId, std::string networkId, bool preferCloud);
    // The session connected on a tunnel it did not start, with `info` as its configuration.
    void _emitRunningTunnelConnected(int attemptId, const std::string& networkId, const NetworkConnectInfoM& info,
                                     bool networkReady, std::string reason, base::Json details);
    // Ends an adoption's connectivity check, for its attempt only.
    void _clearAdoptionCheck(int attemptId);
    base::Future<bool> _adoptedBySavedNetworkConnect(std::string networkId, base::Future<NetworkSessionResult> connect);
    base::Future<NetworkSessionResult> _resultAfterAdoption(std::string networkId, base::Future<bool> adoption);

    void _onVpnStage(VpnStage stage, int attemptId);
    void _fenceSystemDisconnect(VpnStage stage, int attemptId);
    base::Future<void> _disconnectCurrent(std::optional<std::string> networkId);
    base::Future<void> _disconnectAndMaybeWaitForStableState(bool notify, bool preserve);
    // The storage and screen steps of leaving a network; false when the
    // coordinator went away meanwhile.
    base::Future<bool> _forgetNetworkLocally(std::string networkId);
    // Stores the joined list without the network.
    base::Future<void> _dropFromStoredNetworks(std::string networkId);
    base::Future<bool> _runCommit(base::Future<void> previous, int attemptId, NetworkConnectInfoM info,
                                  std::string networkId, bool newConnection, bool saveActive);

    std::map<ListenerId, Listener> _listeners;
    ListenerId _nextListenerId = 0;
    base::Lifetime _lifetime;
    base::StreamSubscription _runtimeEvents;
};

template <class T>
base::Future<T> NetworkSessionCoordinator::_withinConnectBudget(int attemptId,
                                                                std::function<base::Future<T>()> operation) {
    if (!_isCurrent(attemptId)) throw StaleVpnOperationException("session-replaced");
    const base::Duration remaining = _remainingConnectBudget(attemptId);
    if (remaining <= base::Duration::zero()) {
        throw base::TimeoutException(kConnectBudget, "VPN connection budget exhausted");
    }
    co_return co_await base::timeout(operation(), remaining, _clock);
}

template <class T>
std::optional<base::Json> NetworkSessionCoordinator::_extractInfoMap(const BaseResponse<T>& reply) {
    if (reply.response) {
        const base::Json& body = reply.response->data;
        if (body.is_object() && body.contains("info") && body["info"].is_object()) return body["info"];
    }
    // Only an untyped payload can be a map of its own.
    if constexpr (std::is_same_v<T, base::Json>) {
        if (reply.data && reply.data->is_object()) {
            const base::Json& data = *reply.data;
            if (data.contains("info") && data["info"].is_object()) return data["info"];
            return data;
        }
    }
    return std::nullopt;
}

}  // namespace lumvale
