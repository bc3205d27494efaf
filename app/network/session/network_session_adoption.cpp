// Taking over a tunnel that is up without the session's own start (after a
// restart of the application, say), reading the tunnel's status again, and a
// new direct-path negotiation once the device's network came back.
#include "app/network/session/network_session_coordinator.h"
#include "app/network/session/network_session_support.h"
#include "app/utils/logan/logan.h"

#include <utility>

namespace lumvale {

using namespace session_support;

// ---- Adoption ----

base::Future<bool> NetworkSessionCoordinator::_adoptExternalVpn() {
    // A switch that has not connected yet owns whatever tunnel is up.
    if (_state.source() == NetworkConnectSource::networkSwitch && _state.phase() != NetworkSessionPhase::connected) {
        // The refusal is an already resolved false, so no attempt is begun and the switch keeps
        // its own attempt number. Once the switch reaches connected, a later call gets past this
        // test.
        return base::Future<bool>::value(false);
    }
    // A running adoption is shared only while its attempt is still the current one. After a newer
    // attempt has begun, the old operation can no longer finish as adopted, so a fresh one is held
    // instead of handing out a result bound to be false.
    if (_externalAdoption.running() && _externalAdoptionAttemptId == _state.attemptId()) {
        return *_externalAdoption.current();
    }
    const std::string networkId = activeNetworkId().value_or("");
    // A saved-network connect for the same network is already bringing this tunnel into the
    // session. Adopting beside it would begin another attempt and turn that connect stale, so its
    // outcome is translated into the answer here. An empty id skips this and is refused by the
    // core.
    if (!networkId.empty() && _savedNetworkConnect.running() && _savedNetworkConnectId == networkId) {
        return _adoptedBySavedNetworkConnect(networkId, *_savedNetworkConnect.current());
    }
    // Written before the core is called, so the core's later write of its own attempt number is
    // the one that stands. Until then this number lets a repeated call join while the core still
    // waits for the runtime.
    _externalAdoptionAttemptId = _state.attemptId();
    base::Future<bool> adoption = _externalAdoption.hold(_adoptExternalVpnCore());
    // The held operation lets go of it first; an unconfirmed data plane is then verified again later.
    adoption.onComplete([this, alive = _lifetime.watch()](const base::Future<bool>&) {
        if (alive) _scheduleExternalVpnVerification();
    });
    return adoption;
}

// Turns the outcome of a connect into the yes or no of an adoption. The result tells how the
// connect ended, while the session state is read after the wait. If the connect ended as connected
// but the session has since moved to another network, or its data plane is not ready, the answer
// is false.
base::Future<bool> NetworkSessionCoordinator::_adoptedBySavedNetworkConnect(
    std::string networkId, base::Future<NetworkSessionResult> connect) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const NetworkSessionResult result = co_await connect;
    ensureAlive(alive);
    co_return result.phase == NetworkSessionPhase::connected && _state.activeNetworkId() == networkId &&
        _state.networkReady() && _isVpnTransportUp();
}

// Runs one adoption from the runtime's initialization to the verdict. Errors of the initialization
// reach the caller, while those of the adoption itself are logged and become false. No way out of
// here takes the tunnel down.
base::Future<bool> NetworkSessionCoordinator::_adoptExternalVpnCore() {
    const base::LifetimeWatch alive = _lifetime.watch();
    // Waiting for the runtime can take long enough for the user to start something else. With 7
    // remembered and 8 current after the wait, the adoption gives up before beginning an attempt
    // that would push 8 aside.
    const int rememberedAttemptId = _state.attemptId();
    const std::string networkId = activeNetworkId().value_or("");
    if (networkId.empty()) co_return false;
    // A tunnel left by a stopped or exhausted network, or one never confirmed,
    // is not adopted on configuration the cloud may since have changed.
    const std::optional<NetworkFailureReason> failure = _state.failureReason();
    // Worked out before _beginAttempt moves the session to fetchingConfig, because afterwards the
    // phase would no longer tell how the previous attempt stood. An idle session without a failure
    // gives false and may use the cache, while a connected session that is not network-ready gives
    // true and asks the cloud.
    const bool preferCloud =
        failure == NetworkFailureReason::serverStopped || failure == NetworkFailureReason::outOfData ||
        (_state.phase() == NetworkSessionPhase::connected && !_state.networkReady());

    // Its errors are the caller's.
    const base::Future<void> initializing =
        base::timeout(ensureRuntimeInitialized(), kAdoptionInitializationLimit, _clock);
    co_await initializing;
    ensureAlive(alive);
    if (!_isCurrent(rememberedAttemptId)) co_return false;

    const int attemptId =
        _beginAttempt("external_apple_vpn_adoption_requested", NetworkSessionPhase::fetchingConfig,
                      NetworkConnectSource::savedNetwork, networkId, networkDetails(networkId));
    // Beginning the attempt changed the session's attempt number, so the adoption's number has to
    // follow. Otherwise a second call would take this running adoption for a stale one and start
    // another beside it.
    _externalAdoptionAttemptId = attemptId;
    _prepareStageWaiters();
    // The screens show the tunnel as connected while it is being verified.
    _emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::connected,
                                   .attemptId = attemptId,
                                   .activeNetworkId = networkId,
                                   .pendingNetworkId = networkId,
                                   .source = NetworkConnectSource::savedNetwork,
                                   .transportConnected = true,
                                   .networkReady = false,
                                   .checkingConnectivity = true,
                                   .p2pConnected = false,
                                   .diagnosticReason = "external_apple_vpn_verifying",
                                   .diagnosticDetails = networkDetails(networkId)});

    bool adopted = false;
    std::exception_ptr error;
    try {
        const base::Future<bool> adopting = _adoptWithConfiguration(attemptId, networkId, preferCloud);
        adopted = co_await adopting;
    } catch (...) {
        // Only stored here, because what happens to it depends on whether the coordinator still
        // exists, and that is tested first.
        error = std::current_exception();
    }
    // Covers a coordinator that went away during the wait, whether the adoption returned or threw.
    // Neither the log call nor the member call below is reached then.
    if (!alive) co_return false;
    if (error) {
        Logan::error("NetworkSessionCoordinator: external Apple VPN adoption failed: " + describeWithTrace(error),
                     kLogTag, /*isWrite=*/true);
        // The connected event above announced a running connectivity check. After a failure
        // nothing in this adoption would end it, so the flag is taken back while the tunnel stays
        // up.
        _clearAdoptionCheck(attemptId);
        co_return false;
    }
    co_return adopted;
}

// Picks a configuration, hands the running tunnel to the runtime, waits for proof that the data
// plane works, saves the session and then reports it network-ready. The order matters: readiness
// is claimed only after both the verification and the commit succeeded, and each wait is followed
// by a test that the attempt is still current.
base::Future<bool> NetworkSessionCoordinator::_adoptWithConfiguration(int attemptId, std::string networkId,
                                                                      bool preferCloud) {
    const base::LifetimeWatch alive = _lifetime.watch();
    std::optional<NetworkConnectInfoM> config = preferCloud ? std::nullopt : _cachedConnectInfoFor(networkId);
    // Remembered separately because config holds a value on both paths later. It decides whether
    // the commit counts as a new connection, what source the event names and whether a cloud
    // refresh follows.
    const bool fromCache = config.has_value();
    if (fromCache) {
        config = _effectiveConnectInfoForAccessMode(*config);
        Logan::code("NetworkSessionCoordinator: external Apple VPN adopting cached configuration before cloud refresh",
                    /*isWrite=*/true, kLogTag);
    } else {
        const base::Future<BaseResponse<NetworkConnectInfoM>> loading =
            _loadConnectInfoWithinBudget(attemptId, networkId);
        const BaseResponse<NetworkConnectInfoM> reply = co_await loading;
        ensureAlive(alive);
        // A superseded attempt leaves without clearing the check, since the flag may by now belong
        // to the newer attempt.
        if (!_isCurrent(attemptId)) co_return false;
        // The tests run from left to right, so the payload is dereferenced only once it is known
        // to exist. A successful reply whose configuration is unusable counts as no configuration.
        if (!reply.successed() || !reply.data || !_hasUsableConfig(*reply.data)) {
            Logan::code("NetworkSessionCoordinator: external Apple VPN cloud refresh unavailable; retaining the system "
                        "tunnel without claiming readiness",
                        /*isWrite=*/true, kLogTag);
            _clearAdoptionCheck(attemptId);
            co_return false;
        }
        config = _effectiveConnectInfoForAccessMode(*reply.data);
    }
    // Loading from the cloud may outlast the tunnel or the attempt. The runtime must not be told
    // to adopt a tunnel that has gone down meanwhile.
    if (!_isCurrent(attemptId) || !_isVpnTransportUp()) {
        _clearAdoptionCheck(attemptId);
        co_return false;
    }

    // Captures copies, so the callable does not depend on this coroutine's variables. A
    // configuration without a network part is passed on as a default NetConfig, and the access
    // mode is read when the callable runs, not when it is built.
    const std::function<base::Future<void>()> adopt = [this, config, networkId] {
        return _runtime.adoptExternalVpn(config->netConfig.value_or(NetConfig{}), firstConnection(*config),
                                         _store.accessModeFor(networkId));
    };
    const base::Future<void> adopting = _withinConnectBudget<void>(attemptId, adopt);
    co_await adopting;
    ensureAlive(alive);
    if (!_isCurrent(attemptId)) co_return false;

    // The runtime accepting the tunnel does not yet show that traffic passes. The wait has its own
    // limit, and running into a negative answer is an ordinary outcome handled below, not an
    // error.
    const base::Future<bool> verifying =
        _waitForVerifiedAppleStartupPath(attemptId, true, {}, kAdoptionVerificationLimit);
    const bool verified = co_await verifying;
    ensureAlive(alive);
    if (!_isCurrent(attemptId)) co_return false;
    if (!verified) {
        // The tunnel stays up; the existing-tunnel verification takes over.
        _emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::p2pStageChanged,
                                       .attemptId = attemptId,
                                       .networkReady = false,
                                       .p2pConnected = false,
                                       .diagnosticReason = "external_apple_vpn_data_plane_unavailable",
                                       .diagnosticDetails = networkDetails(networkId)});
        Logan::code("NetworkSessionCoordinator: external Apple VPN data plane unavailable; retaining the system tunnel",
                    /*isWrite=*/true, kLogTag);
        _clearAdoptionCheck(attemptId);
        co_return false;
    }

    // A cached configuration is committed as the same connection and a freshly loaded one as a new
    // connection, hence the negated flag.
    const base::Future<bool> committing =
        _commitSessionInfo(attemptId, *config, networkId, /*newConnection=*/!fromCache, /*saveActive=*/true);
    const bool committed = co_await committing;
    ensureAlive(alive);
    if (!committed) {
        _clearAdoptionCheck(attemptId);
        co_return false;
    }
    base::Json details = networkDetails(networkId);
    details["configurationSource"] = fromCache ? "cache" : "cloud";
    _emitRunningTunnelConnected(attemptId, networkId, *config, /*networkReady=*/true, "external_apple_vpn_adopted",
                                std::move(details));
    // Started after the connected event, because the refresh gives up unless the session is in the
    // connected phase. It runs detached, so the adoption's caller does not wait for the cloud.
    if (fromCache) base::spawn(_refreshCloudConfigAfterCachedIosStart(attemptId, networkId));
    _clearAdoptionCheck(attemptId);
    co_return true;
}

// Shared by the adoption and by the later cloud refresh. It states that the transport is connected
// without testing it, so callers look at the tunnel beforehand. For the direct path, a value set
// by the runtime wins: runtime false with session true reports false, while runtime unset with
// session true reports true.
void NetworkSessionCoordinator::_emitRunningTunnelConnected(int attemptId, const std::string& networkId,
                                                            const NetworkConnectInfoM& info, bool networkReady,
                                                            std::string reason, base::Json details) {
    // The path the runtime verified, else what the session knew.
    const AwgRuntimeState& runtime = _runtime.state();
    _emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::connected,
                                   .attemptId = attemptId,
                                   .activeNetworkId = networkId,
                                   .pendingNetworkId = networkId,
                                   .connectInfo = info,
                                   .source = NetworkConnectSource::savedNetwork,
                                   .transportConnected = true,
                                   .networkReady = networkReady,
                                   .p2pConnected = runtime.configuredP2p.value_or(_state.p2pConnected()),
                                   .p2pIpv6 = runtime.configuredP2pIpv6.value_or(_state.p2pIpv6()),
                                   .diagnosticReason = std::move(reason),
                                   .diagnosticDetails = std::move(details)});
}

// Ends the check that the adoption announced and leaves the other fields as they are, so it makes
// no claim of readiness. It does nothing for a superseded attempt, for a tunnel that is down or
// when no check is flagged, so calling it twice emits once at most.
void NetworkSessionCoordinator::_clearAdoptionCheck(int attemptId) {
    if (_isCurrent(attemptId) && _isVpnTransportUp() && _state.checkingConnectivity()) {
        _emit(_state.copyWith({.checkingConnectivity = false}));
    }
}

// Looks at the configuration held in memory first and then at the stored networks in their order.
// An unusable entry does not end the search, so a broken copy in memory can still be made up for
// by a stored one.
std::optional<NetworkConnectInfoM> NetworkSessionCoordinator::_cachedConnectInfoFor(
    const std::string& networkId) const {
    // A cached record without an id never equals the wanted one, so it is passed over like a
    // record of another network.
    if (_cachedConnectInfo && _cachedConnectInfo->networkId == networkId && _hasUsableConfig(*_cachedConnectInfo)) {
        return _cachedConnectInfo;
    }
    for (const NetworkConnectInfoM& joined : _store.localNetworks()) {
        if (joined.networkId == networkId && _hasUsableConfig(joined)) return joined;
    }
    return std::nullopt;
}

// Brings the saved configuration up to date after a start from the cache. It runs detached with
// nobody to receive an exception, so failures are caught and logged here and the session stays as
// it was.
base::Future<void> NetworkSessionCoordinator::_refreshCloudConfigAfterCachedIosStart(int attemptId,
                                                                                    std::string networkId) {
    const base::LifetimeWatch alive = _lifetime.watch();
    std::exception_ptr error;
    try {
        // Not tied to the attempt's connect budget as the adoption's own load is, since the
        // session is already connected when this runs.
        const base::Future<BaseResponse<NetworkConnectInfoM>> loading = _loadConnectInfo(networkId);
        const BaseResponse<NetworkConnectInfoM> reply = co_await loading;
        ensureAlive(alive);
        // The user may have disconnected or moved on while the cloud answered. Committing then
        // would save this network as the active one again.
        if (!_isCurrent(attemptId) || _state.phase() != NetworkSessionPhase::connected) co_return;
        if (reply.successed() && reply.data && _hasUsableConfig(*reply.data)) {
            const NetworkConnectInfoM refreshed = _effectiveConnectInfoForAccessMode(*reply.data);
            if (!_isCurrent(attemptId)) co_return;
            const base::Future<bool> committing =
                _commitSessionInfo(attemptId, refreshed, networkId, /*newConnection=*/false, /*saveActive=*/true);
            const bool committed = co_await committing;
            ensureAlive(alive);
            // The running tunnel keeps the configuration it was adopted with.
            if (committed && _isCurrent(attemptId) && _state.phase() == NetworkSessionPhase::connected &&
                _state.transportConnected() && _isVpnTransportUp()) {
                // The readiness passed on below is the session's present one, not a fixed true. If
                // the data plane was lost since the adoption, this event does not hide it.
                base::Json details = networkDetails(networkId);
                details["liveTunnelPreserved"] = true;
                _emitRunningTunnelConnected(attemptId, networkId, refreshed, _state.networkReady(),
                                            "ios_cached_cloud_refresh_saved", std::move(details));
            }
            // Reached too when the commit was refused or the tunnel dropped during it. No event is
            // sent then, because the deferred one below is meant for a reply that brought no
            // usable configuration.
            co_return;
        }
        Logan::code("NetworkSessionCoordinator: iOS cached startup cloud refresh unavailable; preserving Relay session",
                    /*isWrite=*/true, kLogTag);
        base::Json details = networkDetails(networkId);
        details["code"] = reply.code;
        _emitEvent(NetworkSessionEvent{.type = NetworkSessionEventType::p2pStageChanged,
                                       .attemptId = attemptId,
                                       .diagnosticReason = "ios_cached_cloud_refresh_deferred",
                                       .diagnosticDetails = std::move(details)});
    } catch (...) {
        error = std::current_exception();
    }
    // An end caused by the coordinator's own destruction is not logged as a failed refresh.
    if (alive && error) {
        Logan::error("NetworkSessionCoordinator: iOS cached startup cloud refresh failed: " + describeWithTrace(error),
                     kLogTag, /*isWrite=*/true);
    }
}

// Waits for an adoption on behalf of a connect request. The yes or no is dropped on purpose: the
// result is read from the session state, which also describes an adoption that did not succeed. An
// exception from the adoption goes on to the caller.
base::Future<NetworkSessionResult> NetworkSessionCoordinator::_resultAfterAdoption(std::string networkId,
                                                                                   base::Future<bool> adoption) {
    const base::LifetimeWatch alive = _lifetime.watch();
    co_await adoption;
    ensureAlive(alive);
    co_return _result(networkId);
}

// ---- Status refresh and P2P retry ----

base::Future<std::optional<VpnStage>> NetworkSessionCoordinator::refreshVpnStatus() {
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<void> initializing = ensureRuntimeInitialized();
    // Errors of the initialization go to the caller, and no status is read in that case.
    co_await initializing;
    ensureAlive(alive);
    // A further adoption step here, for a tunnel a platform service retains
    // across a restart of its own, has no use on this platform.
    const base::Future<std::optional<VpnStage>> refreshing = _refreshVpnStatusCore();
    co_return co_await refreshing;
}

base::Future<std::optional<VpnStage>> NetworkSessionCoordinator::_refreshVpnStatusCore() {
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<std::optional<VpnStage>> reading = _runtime.getStatus();
    const std::optional<VpnStage> stage = co_await reading;
    ensureAlive(alive);
    // No value means that no stage could be read, which is different from a tunnel that is down.
    // The session state is left untouched.
    if (!stage) co_return stage;
    // Exactly as if the runtime had reported the stage itself.
    _handleRuntimeEvent(AwgVpnStageChanged{*stage});
    const bool down = *stage == VpnStage::disconnected || *stage == VpnStage::userDisconnected ||
                      *stage == VpnStage::noConnection;
    // Looked at after the stage was handled, so the extra event is sent only if the direct path is
    // still marked as connected. A reading of disconnected with that mark set yields two events,
    // any stage outside the three above yields one.
    if (down && _state.p2pConnected()) _handleRuntimeEvent(AwgP2pStatusChanged{false});
    co_return stage;
}

base::Future<bool> NetworkSessionCoordinator::retryP2pForCurrentRelay() {
    // Tested before the first wait, so a call without a connected session over a live tunnel costs
    // no initialization.
    if (_p2pRetryRunning || !_hasActiveNetwork() || _state.phase() != NetworkSessionPhase::connected ||
        !_isVpnTransportUp()) {
        co_return false;
    }
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<void> initializing = ensureRuntimeInitialized();
    co_await initializing;
    ensureAlive(alive);
    // Either side knowing of a direct path is enough to leave it alone. The runtime's value may be
    // unset, and comparing with true counts that as not connected.
    if (_state.p2pConnected() || _runtime.state().p2pConnected == true) co_return false;
    if (!_runtime.cloudDataPlaneReady()) {
        Logan::code("NetworkSessionCoordinator: skip P2P retry while cloud data plane is unavailable",
                    /*isWrite=*/true, kLogTag);
        co_return false;
    }
    // Set after the early returns, so none of them has to reset it. From here on, success and
    // failure both pass the reset below.
    _p2pRetryRunning = true;
    Logan::code("NetworkSessionCoordinator: retry P2P after device network online", /*isWrite=*/true, kLogTag);
    std::exception_ptr error;
    try {
        const base::Future<void> starting = _runtime.startP2P();
        co_await starting;
    } catch (...) {
        // Held back so that the running flag is cleared on the same path for success and failure.
        // If it stayed set, later retries would be refused.
        error = std::current_exception();
    }
    if (!alive) co_return false;
    _p2pRetryRunning = false;
    if (error) {
        Logan::error("NetworkSessionCoordinator: P2P retry failed: " + describeWithTrace(error), kLogTag,
                     /*isWrite=*/true);
        co_return false;
    }
    // Means that the start went through without an error, not that a direct path exists. That
    // shows later in the session or runtime state.
    co_return true;
}

}  // namespace lumvale
