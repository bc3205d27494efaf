#pragma once
// The application's one network session: attempts and their fencing, the
// session state and its listeners, the session operation log, the runtime's
// single-flight initialisation, the readiness waiters, the connect budget,
// the disconnect and clearing of the current network, and how the tunnel
// runtime's events change the session.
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
#include "base/async/clock.h"
#include "base/async/combinators.h"
#include "base/async/lifetime.h"
#include "base/async/stream.h"
#include "tunnel_plugin/tunnel_runtime_error.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <variant>

namespace lumvale {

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
    // How many attempts keep their kind and stopwatch.
    static constexpr std::size_t kAttemptsKept = 32;
    // The cloud no longer knows the membership: leaving it succeeded.
    static constexpr std::int64_t kMembershipUnknownCode = 50003134;

    // Subscribes to the runtime's events for its whole life; every argument
    // must outlive the coordinator.
    NetworkSessionCoordinator(NetworkProviderPort& provider, NetworkRepository& repository, NetworkSessionStore& store,
                              AwgRuntimeFacade& runtime, base::Clock& clock);
    NetworkSessionCoordinator(const NetworkSessionCoordinator&) = delete;
    NetworkSessionCoordinator& operator=(const NetworkSessionCoordinator&) = delete;

    const NetworkSessionState& state() const { return _state; }
    // The state's active network, else the stored one.
    std::optional<std::string> activeNetworkId() const;

    // Initialises the runtime once per process; a failed run is tried again
    // by the next call.
    base::Future<void> ensureRuntimeInitialized();

    // Takes the tunnel down; a call while one runs shares it. Its errors
    // (the 10 s budget's time-out among them) reach the caller.
    base::Future<void> disconnectCurrent(std::optional<std::string> networkId = std::nullopt);
    // Disconnects and leaves the network in the cloud and locally; false when
    // the cloud refused and nothing local changed.
    base::Future<bool> clearCurrentNetwork(std::optional<std::string> networkId = std::nullopt);
    // Disconnects and drops the network locally, asking the cloud nothing;
    // false when another attempt began meanwhile.
    base::Future<bool> clearCurrentNetworkLocalOnly(std::optional<std::string> networkId = std::nullopt);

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
    bool _isVpnTransportUp() const;
    bool _hasActiveNetwork() const;

    base::Duration _remainingConnectBudget(int attemptId) const;
    // Runs `operation` with what is left of the attempt's connect budget as its
    // limit; a replaced attempt fails with the stale error "session-replaced".
    template <class T>
    base::Future<T> _withinConnectBudget(int attemptId, std::function<base::Future<T>()> operation);

    base::Future<BaseResponse<NetworkConnectInfoM>> _loadConnectInfo(std::string networkId,
                                                                     std::optional<std::string> proxyMode = std::nullopt);
    static bool _hasUsableConfig(const NetworkConnectInfoM& info);
    static bool _isVpnPermissionError(const std::variant<std::string, std::exception_ptr>& error);
    static bool _looksLikePermissionDenied(const std::string& text);

    bool _canRetryExternalAdoption() const;
    // Verifies a tunnel the session runs without confirmed readiness again after a
    // pause of 1 s doubling to at most 30 s; stops once the session is ready.
    void _scheduleExternalVpnVerification();
    base::Future<void> _verifyExistingTunnel(int attemptId);
    void _clearExternalVpnVerificationRetry();

    base::Future<void> _disconnectWithinBudget(std::string label, bool notifyBackCloudNode = false,
                                               bool preserveUserIntent = false);
    base::Future<void> _cancelActiveOperation(int attemptId, std::string label);
    base::Future<void> _cancelAndCleanup(int attemptId, std::string label);
    base::Future<void> _notifyCloudDisconnected(std::string networkId);
    base::Future<void> _cleanupAfterExternalSystemDisconnect(int attemptId);

    void _handleRuntimeEvent(const AwgEvent& event);

    NetworkProviderPort& _provider;
    NetworkRepository& _repository;
    NetworkSessionStore& _store;
    AwgRuntimeFacade& _runtime;
    base::Clock& _clock;

    NetworkSessionState _state;
    int _attemptCounter = 0;
    std::string _operationType = "start";
    std::map<int, std::string> _operationTypeByAttempt;
    std::map<int, base::Clock::MonotonicTime> _stopwatchByAttempt;
    int _sessionFence = 0;
    int _disconnectsRunning = 0;
    bool _userIntentUp = false;
    std::optional<int> _nativeOwnerAttemptId;
    std::optional<int> _recoveryFailedAttemptId;
    HeldOperation<void> _permissionCleanup;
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

private:
    void _onVpnStage(VpnStage stage, int attemptId);
    void _fenceSystemDisconnect(VpnStage stage, int attemptId);
    base::Future<void> _disconnectCurrent(std::optional<std::string> networkId);
    base::Future<void> _disconnectAndMaybeWaitForStableState(bool notify, bool preserve);
    // The storage and screen steps of leaving a network; false when the
    // coordinator went away meanwhile.
    base::Future<bool> _forgetNetworkLocally(std::string networkId);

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

}  // namespace lumvale
