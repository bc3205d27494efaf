/*
 * Turns the state of a VPN session into what a hub page shows: the code entry, connecting or
 * connected page, the VPN status and the code-entry status. initializeState writes the first state
 * and starts listening; after that each session change runs syncStatus, tunnel events run
 * _handleVpnNetworkChange, and a return to the foreground can ask the system for the real tunnel
 * stage. Their writes go through setUiState, which guards page moves and works out side effects
 * from the state before and after. Coroutines hold a lifetime watch and test it after a suspension
 * before they touch members. onClose stops timers, observers and the session listener.
 */
#include "app/pages/connection/hub/services/hub_start_controller.h"

#include "app/pages/connection/hub/services/hub_start_support.h"
#include "app/utils/logan/crash_reporter.h"
#include "app/utils/logan/logan.h"
#include "base/async/combinators.h"

#include <exception>
#include <utility>

namespace lumvale {

namespace {

using namespace hub_support;

// Code validation and plain disconnecting are left out on purpose: during those phases
// _resolvePageStatus gives no page of its own, so the page on screen stays.
bool isConnectFlowPhase(NetworkSessionPhase phase) {
    return phase == NetworkSessionPhase::joiningNetwork || phase == NetworkSessionPhase::fetchingConfig ||
           phase == NetworkSessionPhase::disconnectingPrevious || phase == NetworkSessionPhase::startingAwg;
}

// The failures of the access-code input, which keeps its page.
bool isAccessCodeInputFailure(NetworkFailureReason reason) {
    // A failed session whose reason falls to the default goes to the connected page in
    // _resolvePageStatus. A new reason that belongs to code entry therefore has to be listed here,
    // or the user is taken off the code page.
    switch (reason) {
        case NetworkFailureReason::invalidCode:
        case NetworkFailureReason::rateLimited:
        case NetworkFailureReason::deviceLimitExceeded:
        case NetworkFailureReason::serverRateLimited:
        case NetworkFailureReason::accessCodeNetworkError:
        case NetworkFailureReason::deviceOffline:
        case NetworkFailureReason::controlPlaneUnavailable:
        case NetworkFailureReason::vpnRouteUnavailable:
        case NetworkFailureReason::controlPlaneTlsFailure:
        case NetworkFailureReason::invalidCodeLocalLock:
        case NetworkFailureReason::alreadyJoinedOtherNetwork:
            return true;
        default:
            return false;
    }
}

}  // namespace

namespace hub_support {

// The type behind an exception_ptr can only be reached by rethrowing it, hence the local try. The
// pointer must not be null, because rethrowing a null one is undefined.
std::string describe(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "unknown error";
    }
}

std::string describeWithStack(const std::exception_ptr& error) {
    return describe(error) + "\n" + CrashReporter::currentStack().value_or("stack unavailable");
}

}  // namespace hub_support

// Members are built in declaration order, and the later ones read _services rather than the
// parameter, which has been moved from by then. _services must stay declared ahead of them. The
// callbacks capture this, so the coordinator and the observers must not call them once the
// controller is gone.
HubStartController::HubStartController(HubStartServices services, QObject* parent)
    : QObject(parent),
      _services(std::move(services)),
      _network(_services.network),
      _policy(_services.security, _services.clock),
      _countdown(_services.clock),
      _pollingCoordinator(_services.clock, [this] { base::spawn(_pollConnectedState()); }, kConnectedPollInterval),
      _deviceIpService(_services.publicAddressHosts, _services.httpLog, _services.clock),
      _networkObservers(_network, _services.connectivity,
                        {.onPhysicalNetworkChange = [this] { _handlePhysicalNetworkChange(); },
                         .onVpnNetworkChange = [this] { _handleVpnNetworkChange(); },
                         .onDeviceOffline = [this] { stopDeviceNetworkIpLoadingForOffline(); },
                         .onDeviceOnline = [this] { _handleDeviceOnline(); }}),
      _pauses(_services.clock) {
    // This runs only the update check and the lifecycle hookup. Session listening and the network
    // observers wait for initializeState.
    onInit();
}

// onClose returns at once when it has already run, so an owner may close the controller early and
// destroy it later.
HubStartController::~HubStartController() { onClose(); }

// ---- UI state ----

const StartUiField<PageStatus>& HubStartController::pageSt() {
    // Built on first use. The field holds no value of its own: reads go to pageStatus() and writes
    // go through setUiState, so the page guard applies. Writing connecting while the connected
    // page is shown, for example, leaves the page as it is.
    if (!_pageSt) {
        _pageSt = std::make_unique<StartUiField<PageStatus>>([this] { return pageStatus(); },
                                                             [this](PageStatus v) { setUiState({.pageStatus = v}); });
    }
    return *_pageSt;
}

const StartUiField<ChatCodeStatus>& HubStartController::chatStatu() {
    if (!_chatStatu) {
        _chatStatu = std::make_unique<StartUiField<ChatCodeStatus>>(
            [this] { return chatStatus(); }, [this](ChatCodeStatus v) { setUiState({.chatStatus = v}); });
    }
    return *_chatStatu;
}

const StartUiField<VpnConnectStatus>& HubStartController::vpnStatu() {
    if (!_vpnStatu) {
        _vpnStatu = std::make_unique<StartUiField<VpnConnectStatus>>(
            [this] { return vpnStatus(); }, [this](VpnConnectStatus v) { setUiState({.vpnStatus = v}); });
    }
    return *_vpnStatu;
}

PageStatus HubStartController::_guardPageStatusTransition(PageStatus current,
                                                          std::optional<PageStatus> requested) const {
    // A running network operation wins over everything, even over a write that asks for no page.
    // Any setUiState call during the operation therefore lands on the code page.
    if (_isNetworkOperationRunning) return PageStatus::inputCode;
    if (!requested) return current;
    // The connecting page is entered only from the code page.
    if (*requested == PageStatus::connecting && current != PageStatus::inputCode) return current;
    return *requested;
}

// Stores the merged state and emits the signal first, then runs the side effects from the local
// before and after copies. Those copies keep the comparison right even if a slot changes the state
// again during the signal.
void HubStartController::setUiState(const StartConnectionUiState::Changes& changes) {
    const StartConnectionUiState before = _uiState;
    const bool wasConnectedPage = before.pageStatus() == PageStatus::connected;
    const bool wasSuspended = isSuspendedVpnStatus(before.vpnStatus());

    const PageStatus page = _guardPageStatusTransition(before.pageStatus(), changes.pageStatus);
    std::optional<ChatCodeStatus> chat = changes.chatStatus;
    // While the lock holds, whatever chat status was asked for is replaced. Code that wants to
    // show normal again has to lift the lock before it writes.
    if (isAccessCodeLocked()) chat = ChatCodeStatus::rateLimited;
    const StartConnectionUiState after = before.copyWith({.pageStatus = page,
                                                          .chatStatus = chat,
                                                          .vpnStatus = changes.vpnStatus,
                                                          .p2pConnected = changes.p2pConnected,
                                                          .p2pIpv6 = changes.p2pIpv6});

    // An acknowledgement belongs to one suspended status: it goes with any change, and
    // with every disconnected write even when nothing else changes.
    if (after.vpnStatus() != before.vpnStatus() || after.vpnStatus() == VpnConnectStatus::disconnected) {
        isSuspendedAcknowledged = false;
    }
    // An equal state ends here with no signal, no address refresh and no polling update. Callers
    // that need the polling gate checked regardless call _syncConnectedPollingGate themselves.
    if (after == before) return;

    _uiState = after;
    emit uiStateChanged();

    if (after.p2pConnected() != before.p2pConnected()) {
        Logan::code(std::string("Hub configured path=") + (after.p2pConnected() ? "p2p" : "relay") +
                        " vpnStatus=" + std::string(vpnConnectStatusName(after.vpnStatus())),
                    false, kTag);
    }

    const VpnConnectStatus from = before.vpnStatus();
    const VpnConnectStatus to = after.vpnStatus();
    const bool statusChanged = from != to;
    const bool isSuspended = isSuspendedVpnStatus(to);
    const bool becameSuspended = !wasSuspended && isSuspended;
    const bool leftSuspended = wasSuspended && !isSuspended;
    const bool leftConnectedPage = wasConnectedPage && after.pageStatus() != PageStatus::connected;
    // The three flags overlap but none covers the others. Connecting to serverDown sets only
    // transitionEnded, connected to serverDown sets only connectionLost, and disconnecting to
    // disconnected sets both settled and transitionEnded. Connected to disconnecting sets none, so
    // the address waits for the end of the change.
    const bool settled =
        statusChanged && (to == VpnConnectStatus::connected || to == VpnConnectStatus::disconnected);
    const auto inTransition = [](VpnConnectStatus s) {
        return s == VpnConnectStatus::connecting || s == VpnConnectStatus::disconnecting;
    };
    const bool transitionEnded = inTransition(from) && !inTransition(to);
    const bool connectionLost =
        from == VpnConnectStatus::connected && (to == VpnConnectStatus::serverDown ||
                                                to == VpnConnectStatus::outOfData ||
                                                to == VpnConnectStatus::removedFromNetwork);
    // Reaching the connected page in mid-transition does not count; the refresh then comes from
    // transitionEnded once the status comes to rest.
    const bool enteredConnectedPageSettled =
        !wasConnectedPage && after.pageStatus() == PageStatus::connected && !inTransition(to);

    if (becameSuspended) _stopDeviceNetworkIpRefreshForSuspendedVpn();
    // The refresh at the end of this method clears the flag if it can start now. Otherwise the
    // flag stays set and the refresh remains owed.
    if (leftSuspended) _pendingDeviceNetworkIpRefresh = true;

    // Leaving the connected page resets the address in every case. On that page a finished status
    // change resets it too, except during an access-mode switch or around a suspended status. This
    // has to come before the refresh below, which passes on whether the address is empty.
    if (leftConnectedPage ||
        (after.pageStatus() == PageStatus::connected && !_accessModeUpdatingTarget && !isSuspended && !leftSuspended &&
         (settled || transitionEnded || connectionLost))) {
        resetDeviceNetworkIp();
    }

    const auto endsATestRun = [](VpnConnectStatus s) {
        return s == VpnConnectStatus::connected || s == VpnConnectStatus::disconnected ||
               s == VpnConnectStatus::serverDown || s == VpnConnectStatus::outOfData;
    };
    // Both ends of the change count, so connected to disconnecting already invalidates the
    // results, and disconnecting to disconnected does so again. Connecting to disconnecting
    // touches neither end and leaves them alone.
    if (statusChanged && (endsATestRun(from) || endsATestRun(to))) _invalidateConnectionTests();

    if (_canRefreshDeviceNetworkIp() &&
        (enteredConnectedPageSettled || leftSuspended || settled || transitionEnded || connectionLost)) {
        _pendingDeviceNetworkIpRefresh = false;
        base::spawn(refreshDeviceNetworkIp(_deviceNetworkIp.isEmpty()));
    }

    _syncConnectedPollingGate();
}

// The id in the connect info wins, and the active network is the fallback. With neither, the
// result is empty and the cache calls receive no id.
std::optional<std::string> HubStartController::_connectionTestNetworkId() const {
    const std::optional<NetworkConnectInfoM> current = _network.connectInfoM();
    if (current && current->networkId) return current->networkId;
    return _network.activeNetworkId();
}

void HubStartController::_invalidateConnectionTests() {
    // Either test service may be absent. The running tests are told before the stored results are
    // cleared, and the id is read once so that both caches are cleared for the same network.
    if (_services.dnsLeakTest) _services.dnsLeakTest->invalidateForConnectionChange();
    if (_services.speedTest) _services.speedTest->invalidateForConnectionChange();
    const std::optional<std::string> networkId = _connectionTestNetworkId();
    // Both stores' writes run side by side; nobody waits for them.
    base::spawn(_services.networkStore.clearDnsLeakTestCacheForConnectionChange(networkId));
    base::spawn(_services.networkStore.clearSpeedTestCacheForConnectionChange(networkId));
}

// ---- Observable fields ----

void HubStartController::setSideMenuOpen(bool open) {
    // The setters in this section share this shape: an equal value returns before the signal, so
    // repeated writes from syncStatus cause no notifications, and the value is stored before the
    // signal, so a slot reads the new one.
    if (_isSideMenuOpen == open) return;
    _isSideMenuOpen = open;
    emit isSideMenuOpenChanged();
}

bool HubStartController::isNetworkIpVisible() const {
    // The saved setting is read once, on first use. Later calls answer from the cached value,
    // which toggleNetworkIpVisibility keeps current.
    if (!_isNetworkIpVisible) _isNetworkIpVisible = _services.settings.networkIpVisible();
    return *_isNetworkIpVisible;
}

void HubStartController::setTypedAccessCode(const QString& code) {
    if (_typedAccessCode == code) return;
    _typedAccessCode = code;
    emit typedAccessCodeChanged();
}

void HubStartController::setFocusedCodeCell(int cell) {
    if (_focusedCodeCell == cell) return;
    _focusedCodeCell = cell;
    emit focusedCodeCellChanged();
}

void HubStartController::setDeviceNetworkIp(const QString& ip) {
    if (_deviceNetworkIp == ip) return;
    _deviceNetworkIp = ip;
    emit deviceNetworkIpChanged();
}

void HubStartController::setDeviceNetworkIpLoading(bool loading) {
    if (_isDeviceNetworkIpLoading == loading) return;
    _isDeviceNetworkIpLoading = loading;
    emit isDeviceNetworkIpLoadingChanged();
}

void HubStartController::setCountdownSeconds(int seconds) {
    if (_countdownSeconds == seconds) return;
    _countdownSeconds = seconds;
    emit countdownSecondsChanged();
}

void HubStartController::setAccessMode(AccessMode mode) {
    if (_accessMode == mode) return;
    _accessMode = mode;
    emit accessModeChanged();
}

void HubStartController::setAccessModeUpdatingTarget(std::optional<AccessMode> mode) {
    if (_accessModeUpdatingTarget == mode) return;
    _accessModeUpdatingTarget = mode;
    emit accessModeUpdatingTargetChanged();
}

void HubStartController::setAddingNetwork(bool adding) {
    if (_isAddingNetwork == adding) return;
    _isAddingNetwork = adding;
    emit isAddingNetworkChanged();
}

// While this is true, syncStatus and _handleVpnNetworkChange return at once. Session changes
// skipped in that time are not replayed when the flag is cleared here.
void HubStartController::setNetworkOperationRunning(bool running) {
    if (_isNetworkOperationRunning == running) return;
    _isNetworkOperationRunning = running;
    emit isNetworkOperationRunningChanged();
}

void HubStartController::setIncomingAccessCode(std::optional<HubIncomingAccessCode> code) {
    if (_incomingAccessCode == code) return;
    _incomingAccessCode = std::move(code);
    emit incomingAccessCodeChanged();
}

void HubStartController::setPayUrl(const QString& url) {
    if (_payUrl == url) return;
    _payUrl = url;
    emit payUrlChanged();
}

// ---- Lifecycle ----

void HubStartController::onInit() {
    base::spawn(checkForUpdates());
    if (_services.lifecycle) {
        _lifecycleConnection = connect(_services.lifecycle, &AppLifecycle::stateChanged, this,
                                       &HubStartController::didChangeAppLifecycleState);
    }
}

base::Future<void> HubStartController::checkForUpdates() {
    const base::LifetimeWatch alive = _lifetime.watch();
    // Without a frame hook there is no update check at all, since the check must not start before
    // a frame has passed.
    if (!_services.nextFrame) co_return;
    const base::Future<void> frame = _services.nextFrame();
    co_await frame;
    // The controller may have been destroyed during the wait. The watch is a local and has to be
    // tested first, because the other two conditions read members.
    if (!alive || _isClosed || !_services.updateCheck) co_return;
    const base::Future<void> checked = _services.updateCheck(false);
    co_await checked;
}

// A page given by the caller wins; otherwise a non-empty active network id opens the connected
// page and a missing or empty one the code page. With a saved network and an idle session, the
// result is the connected page with the status disconnected, written in one step so that no other
// status shows on it.
void HubStartController::initializeState(std::optional<PageStatus> pageUI) {
    const std::optional<std::string> activeNetworkId = _network.activeNetworkId();
    const PageStatus page = pageUI.value_or(nonEmpty(activeNetworkId) ? PageStatus::connected : PageStatus::inputCode);
    const bool live = _network.sessionState().phase() == NetworkSessionPhase::connected && _network.isVpnTransportUp();
    if (page == PageStatus::connected && !live) {
        setUiState({.pageStatus = page, .vpnStatus = VpnConnectStatus::disconnected});
    } else {
        setUiState({.pageStatus = page});
    }
    setCountdownSeconds(kCountdownIdleSeconds);
    // The stored lock has to be restored before canSubmit is asked, otherwise a restart would
    // forget a lock that is still running.
    _policy.restorePersistedLock();
    if (!_policy.canSubmit()) {
        setUiState({.chatStatus = ChatCodeStatus::rateLimited});
        startCountdown();
    }
    base::spawn(_network.initialize());
    _syncAccessModeForNetwork(activeNetworkId);
    // listenSessionStatus reads the current state before it subscribes, so anything the initialize
    // call above has already changed is picked up.
    listenSessionStatus();
    _networkObservers.start();
}

void HubStartController::onClose() {
    if (_isClosed) return;
    // Set before any clean-up, so a repeated call returns and a coroutine that resumes later sees
    // the controller as closed.
    _isClosed = true;
    // A running manual connect stops touching the state.
    ++_manualConnectSequence;
    resetDeviceNetworkIp();
    _countdown.stop();
    _pollingCoordinator.stop();
    _holdReconnectOnConnectedPage = false;
    _networkObservers.dispose();
    // The listener captures a bare this, so it must be taken out of the network service before the
    // controller goes away.
    if (_sessionListener) _network.removeSessionListener(*_sessionListener);
    _sessionListener.reset();
    _isListeningSession = false;
    disconnect(_lifecycleConnection);
}

void HubStartController::didChangeAppLifecycleState(AppLifecycleState::Value state) {
    switch (state) {
        case AppLifecycleState::resumed:
            onAppBecameForeground();
            break;
        // Inactive changes nothing, so polling carries on through it.
        case AppLifecycleState::inactive:
            break;
        case AppLifecycleState::detached:
        case AppLifecycleState::hidden:
        case AppLifecycleState::paused:
            onAppEnteredBackground();
            break;
    }
}

void HubStartController::onAppEnteredBackground() {
    // The background states can follow one another, for example hidden and then paused; only the
    // first one does any work.
    if (!_isAppInForeground) return;
    _isAppInForeground = false;
    _lastTransportConnected.reset();
    stopConnectedStaPolling();
}

void HubStartController::onAppBecameForeground() {
    // The lock may have run out while the app was away, so the code entry is brought up to date
    // before anything else.
    syncAccessCodeLock();
    const bool wasInForeground = _isAppInForeground;
    _isAppInForeground = true;
    if (!wasInForeground && _isHubPageVisible) spawnDiscarding(_network.refreshJoinedMemberships());
    const bool transportConnected = _network.sessionState().transportConnected();
    // A repeated resume with the same transport state has nothing to check. Coming back from the
    // background always passes, because wasInForeground is then false, and an empty
    // _lastTransportConnected equals neither true nor false.
    if (wasInForeground && _lastTransportConnected == transportConnected) return;
    _lastTransportConnected = transportConnected;
    _requestSystemVpnReconcile(true);
}

void HubStartController::onHubPageCovered() {
    // The flag also makes a running _refreshVpnStatusAndReconcile drop its result, and makes a
    // return to the foreground skip the membership refresh, which onHubPageRevealed then does.
    _isHubPageVisible = false;
    stopConnectedStaPolling();
}

void HubStartController::onHubPageRevealed() {
    _isHubPageVisible = true;
    spawnDiscarding(_network.refreshJoinedMemberships());
    resumeConnectedPolling();
}

void HubStartController::closeModal() { setSideMenuOpen(false); }

void HubStartController::toggleNetworkIpVisibility() {
    // Reading through isNetworkIpVisible loads the saved setting first if need be, so the first
    // toggle flips the stored choice. The signal does not wait for the save.
    _isNetworkIpVisible = !isNetworkIpVisible();
    emit isNetworkIpVisibleChanged();
    base::spawn(_services.settings.saveNetworkIpVisible(*_isNetworkIpVisible));
}

void closeHubOverlaysBeforeReturn(QObject* registered) {
    // qobject_cast gives null for a null pointer or another type, and the call then does nothing.
    if (auto* hub = qobject_cast<HubStartController*>(registered)) hub->closeModal();
}

// ---- Following the session ----

void HubStartController::listenSessionStatus() {
    if (_isListeningSession) return;
    _isListeningSession = true;
    syncStatus();
    _sessionListener = _network.addSessionListener([this] { syncStatus(); });
}

bool HubStartController::_isSessionConnectFlowActive(const NetworkSessionState& state) const {
    // A connected phase with its transport up counts as active too, so a late disconnected reading
    // cannot knock the status back from connecting.
    return isConnectFlowPhase(state.phase()) || state.legacyStatus() == NetworkStatus::connecting ||
           (state.phase() == NetworkSessionPhase::connected && state.transportConnected());
}

VpnConnectStatus HubStartController::_resolveHubVpnStatus(const NetworkSessionState& state) const {
    // The first test is needed because two empty optionals compare equal: without it, a session
    // with no network would pass as the one being removed. Once the tunnel of that network is
    // down, the clean-up shows as disconnected rather than disconnecting.
    const bool ownRemovalCleanup = _removingNetworkId &&
                                   (state.activeNetworkId() == _removingNetworkId ||
                                    state.pendingNetworkId() == _removingNetworkId) &&
                                   state.phase() == NetworkSessionPhase::disconnecting &&
                                   !state.transportConnected() && !_network.isVpnTransportUp();
    if (ownRemovalCleanup) return VpnConnectStatus::disconnected;
    // These three reasons come before the phase and the tunnel state, so a session that is out of
    // data shows that even while its transport is still up.
    if (state.failureReason() == NetworkFailureReason::outOfData) return VpnConnectStatus::outOfData;
    if (state.failureReason() == NetworkFailureReason::serverStopped) return VpnConnectStatus::serverDown;
    if (state.failureReason() == NetworkFailureReason::removedOrStopped) return VpnConnectStatus::removedFromNetwork;
    // The phase and the live tunnel together outrank legacyStatus: with no failure and both up,
    // the answer is connected even if legacyStatus still says connecting.
    if (!state.failureReason() && state.phase() == NetworkSessionPhase::connected && _network.isVpnTransportUp()) {
        return VpnConnectStatus::connected;
    }
    // There is no default, so a compiler can warn when NetworkStatus gains a value that is not
    // handled here.
    switch (state.legacyStatus()) {
        case NetworkStatus::connected:
            return VpnConnectStatus::connected;
        case NetworkStatus::connecting:
            return VpnConnectStatus::connecting;
        case NetworkStatus::disconnecting:
            return VpnConnectStatus::disconnecting;
        case NetworkStatus::disconnected:
        case NetworkStatus::stop:
        case NetworkStatus::remove:
        case NetworkStatus::cloudError:
        case NetworkStatus::denied:
        case NetworkStatus::localError:
            break;
    }
    return VpnConnectStatus::disconnected;
}

// An empty result means the page stays as it is. Joining a network with a pending id gives
// connecting, a failure with outOfData gives the connected page, and a failure with invalidCode
// gives nothing.
std::optional<PageStatus> HubStartController::_resolvePageStatus(const NetworkSessionState& state) const {
    const NetworkSessionPhase phase = state.phase();
    const bool activeConnectAttempt = nonEmpty(state.pendingNetworkId()) || nonEmpty(_network.activeNetworkId());
    if (phase == NetworkSessionPhase::idle && !activeConnectAttempt && !state.transportConnected() &&
        _network.joinedNetworkCount() == 0) {
        return PageStatus::inputCode;
    }
    // This has to come before the connecting case below, so that a reconnect started from the hub
    // stays there.
    if (_holdReconnectOnConnectedPage && isConnectFlowPhase(phase)) return PageStatus::connected;
    // The second part covers a switch between networks: while the old transport is still up, the
    // hub stays in place instead of giving way to the connecting page.
    if (phase == NetworkSessionPhase::connected ||
        (state.transportConnected() &&
         (phase == NetworkSessionPhase::disconnectingPrevious || phase == NetworkSessionPhase::startingAwg) &&
         activeConnectAttempt)) {
        return PageStatus::connected;
    }
    if (activeConnectAttempt && isConnectFlowPhase(phase)) return PageStatus::connecting;
    if (phase == NetworkSessionPhase::failed &&
        (!state.failureReason() || !isAccessCodeInputFailure(*state.failureReason()))) {
        return PageStatus::connected;
    }
    return std::nullopt;
}

bool HubStartController::_shouldSuppressTransientDisconnectWhileConnecting(VpnConnectStatus shown,
                                                                            VpnConnectStatus next,
                                                                            const NetworkSessionState& state) const {
    // While fetchingConfig runs, legacyStatus may still say disconnected, which resolves to
    // disconnected. With connecting already on screen, the callers keep it there and avoid a
    // flicker.
    return shown == VpnConnectStatus::connecting && next == VpnConnectStatus::disconnected &&
           _isSessionConnectFlowActive(state);
}

bool HubStartController::_shouldPreserveConnectedAccessModeUi() const {
    const NetworkSessionState& state = _network.sessionState();
    // Switching the access mode takes the session through the connect phases again. During that
    // time the hub keeps showing connected and the tunnel events are ignored.
    return _accessModeUpdatingTarget && state.source() == NetworkConnectSource::accessModeSwitch &&
           pageStatus() == PageStatus::connected && isConnectFlowPhase(state.phase());
}

bool HubStartController::_shouldHoldHubReconnectConnecting(VpnConnectStatus status) const {
    return _holdReconnectOnConnectedPage && pageStatus() == PageStatus::connected &&
           isConnectFlowPhase(_network.sessionState().phase()) &&
           (status == VpnConnectStatus::disconnected || status == VpnConnectStatus::disconnecting ||
            status == VpnConnectStatus::connecting);
}

void HubStartController::syncStatus() {
    if (_isNetworkOperationRunning) return;
    // Copied, so that the reads of state below see one snapshot even if a signal sent on the way
    // moves the session on.
    const NetworkSessionState state = _network.sessionState();
    _syncDeviceNetworkIpNetworkContext(_deviceNetworkContextId(state));
    std::optional<std::string> scoped = trimmedNonEmpty(state.activeNetworkId());
    if (!scoped) scoped = trimmedNonEmpty(state.pendingNetworkId());
    _syncAccessModeForNetwork(scoped);
    // A disconnect in progress controls the status and page itself; only the address context and
    // the access mode above still follow the session.
    if (_isDisconnecting) return;

    if (state.source() == NetworkConnectSource::accessCode && nonEmpty(state.pendingNetworkId()) &&
        state.phase() != NetworkSessionPhase::validatingAccessCode) {
        _retryNetworkId = state.pendingNetworkId();
    }
    const std::optional<PageStatus> page = _resolvePageStatus(state);
    const bool wasConnectedPage = pageStatus() == PageStatus::connected;
    // The code page comes back only when the session is idle and no joined network is left, so
    // what belonged to the old network is dropped: the remembered ids, the typed code, the mode
    // and the address.
    if (page == PageStatus::inputCode && wasConnectedPage) {
        _retryNetworkId.reset();
        _existingNetworkId.reset();
        setTypedAccessCode(QString());
        setFocusedCodeCell(0);
        _holdReconnectOnConnectedPage = false;
        _resetAccessModeSelection();
        resetDeviceNetworkIp();
    }
    const VpnConnectStatus previous = vpnStatus();
    VpnConnectStatus next = _resolveHubVpnStatus(state);
    // A connected result waits as connecting until _notifyConnectionSuccessAfterRingSettles
    // commits it. The access-mode rule below comes later and can turn it back to connected.
    if (_connectRingPending && next == VpnConnectStatus::connected) next = VpnConnectStatus::connecting;
    if (_shouldPreserveConnectedAccessModeUi()) {
        next = VpnConnectStatus::connected;
    } else if (_shouldHoldHubReconnectConnecting(next)) {
        next = VpnConnectStatus::connecting;
    }
    if (_shouldSuppressTransientDisconnectWhileConnecting(previous, next, state)) next = VpnConnectStatus::connecting;
    // The removed status stays until the hub is back on the code page.
    if (previous == VpnConnectStatus::removedFromNetwork && page != PageStatus::inputCode) {
        next = VpnConnectStatus::removedFromNetwork;
    }
    // The status is written before the page. setUiState judges an arrival on the connected page by
    // the status it finds there, so the reverse order would judge it by the old one.
    setUiState({.vpnStatus = next, .p2pConnected = state.p2pConnected(), .p2pIpv6 = state.p2pIpv6()});
    if (onVpnStatusAlert && _shouldNotifyVpnStatusChanged(next, previous)) onVpnStatusAlert(next);

    if (page) {
        const bool heldOnConnectedPage =
            _holdReconnectOnConnectedPage && *page == PageStatus::connecting && pageStatus() == PageStatus::connected;
        if (!heldOnConnectedPage) setUiState({.pageStatus = *page});
        // wasConnectedPage was read before the writes, so the timer starts on arrival and not on
        // each sync.
        if (*page == PageStatus::connected && !wasConnectedPage) startConnectedStaTimer();
        // The hold covers a single attempt and ends once that attempt connects or fails.
        if ((state.phase() == NetworkSessionPhase::connected || state.phase() == NetworkSessionPhase::failed) &&
            *page == PageStatus::connected) {
            _holdReconnectOnConnectedPage = false;
        }
    }
    _refreshDeviceNetworkIpAfterNetworkChangeIfReady();
}

// Corrects only the VPN status after a tunnel event and leaves page moves to syncStatus.
void HubStartController::_handleVpnNetworkChange() {
    if (_isNetworkOperationRunning || _isDisconnecting) return;
    if (_shouldPreserveConnectedAccessModeUi()) return;
    const VpnConnectStatus shown = vpnStatus();
    // A tunnel event says nothing about why the service ended, so it must not replace these three
    // statuses.
    if (shown == VpnConnectStatus::outOfData || shown == VpnConnectStatus::removedFromNetwork ||
        shown == VpnConnectStatus::serverDown) {
        return;
    }
    const NetworkSessionState& state = _network.sessionState();
    if (isBusinessFailure(state.failureReason())) return;
    const VpnConnectStatus next = _resolveHubVpnStatus(state);
    if (_shouldSuppressTransientDisconnectWhileConnecting(shown, next, state)) return;
    if ((_connectRingPending && next == VpnConnectStatus::connected) || _shouldHoldHubReconnectConnecting(next)) {
        if (shown != VpnConnectStatus::connecting) setUiState({.vpnStatus = VpnConnectStatus::connecting});
        return;
    }
    // Connected is not shown ahead of its page; syncStatus writes it along with the page move.
    if (next == VpnConnectStatus::connected && pageStatus() != PageStatus::connected) return;
    setUiState({.vpnStatus = next});
}

// Server down and removed alert once per attempt, other changes every time. In attempt 7,
// connected to serverDown alerts, back to connecting alerts, and a second serverDown does not;
// attempt 8 starts with an empty set.
bool HubStartController::_shouldNotifyVpnStatusChanged(VpnConnectStatus next, VpnConnectStatus previous) {
    if (next == previous) return false;
    const int attemptId = _network.sessionState().attemptId();
    if (_alertAttemptId != attemptId) {
        _alertAttemptId = attemptId;
        _alertedStatuses.clear();
    }
    if (next == VpnConnectStatus::serverDown || next == VpnConnectStatus::removedFromNetwork) {
        return _alertedStatuses.insert(next).second;
    }
    return true;
}

bool HubStartController::_canCommitConnectedRingAndToast() const {
    return _connectRingPending &&
           (vpnStatus() == VpnConnectStatus::connecting || vpnStatus() == VpnConnectStatus::connected) &&
           _network.isVpnTransportUp() && !isBusinessFailure(_network.sessionState().failureReason());
}

base::Future<void> HubStartController::_notifyConnectionSuccessAfterRingSettles() {
    if (!_canCommitConnectedRingAndToast()) co_return;
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<void> frame = _services.nextFrame ? _services.nextFrame() : base::completed();
    co_await frame;
    // A frame has passed, in which the tunnel may have dropped or a failure arrived, so the whole
    // condition is tested again before success is announced.
    if (!alive || _isClosed || !_canCommitConnectedRingAndToast()) co_return;
    setUiState({.vpnStatus = VpnConnectStatus::connected});
    _connectRingPending = false;
    _services.toasts.showSuccess(_services.texts.translate("connection_connectedToast"));
}

// Only one reconcile runs at a time. Requests made during a run merge into one follow-up, which
// resumes polling if any of them asked for it: false and then true give a single further run with
// true.
void HubStartController::_requestSystemVpnReconcile(bool resumePolling) {
    if (_systemVpnReconcileOperation) {
        _systemVpnReconcileQueued = true;
        _systemVpnReconcileResumePolling = _systemVpnReconcileResumePolling || resumePolling;
        return;
    }
    base::spawn(_runSystemVpnReconcile(resumePolling));
}

base::Future<void> HubStartController::_runSystemVpnReconcile(bool resumePolling) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const int run = ++_reconcileRuns;
    _systemVpnReconcileOperation = run;
    const base::Future<void> reconciled = _refreshVpnStatusAndReconcile(resumePolling);
    co_await reconciled;
    // The slot is released only if it still carries this run's number, so a run that has been
    // replaced leaves the newer one alone.
    if (!alive || _systemVpnReconcileOperation != run) co_return;
    _systemVpnReconcileOperation.reset();
    // The slot and both flags are cleared before the new request; with the slot still taken, the
    // request would only queue itself again.
    const bool queued = std::exchange(_systemVpnReconcileQueued, false);
    const bool resume = std::exchange(_systemVpnReconcileResumePolling, false);
    if (queued && !_isClosed) _requestSystemVpnReconcile(resume);
}

base::Future<void> HubStartController::_refreshVpnStatusAndReconcile(bool resumePolling) {
    if (pageStatus() != PageStatus::connected) {
        _syncConnectedPollingGate();
        co_return;
    }
    const base::LifetimeWatch alive = _lifetime.watch();
    std::exception_ptr failure;
    try {
        const base::Future<std::optional<VpnStage>> refreshed = _network.refreshVpnStatus();
        const std::optional<VpnStage> stage = co_await refreshed;
        if (!alive || _isClosed) co_return;
        const NetworkSessionState& state = _network.sessionState();
        _lastTransportConnected = state.transportConnected();
        if (!_isHubPageVisible || !_isAppInForeground) co_return;
        // An in-between stage counts as up only while the session itself is connected: reconnect
        // with a connected phase passes, reconnect with an idle one does not. A missing stage
        // matches nothing and counts as down.
        const bool stillUp =
            stage == VpnStage::connected ||
            (state.phase() == NetworkSessionPhase::connected &&
             (stage == VpnStage::reconnect || stage == VpnStage::connecting || stage == VpnStage::preparing ||
              stage == VpnStage::waitingConnection || stage == VpnStage::disconnecting ||
              stage == VpnStage::authenticating));
        if (!stillUp) {
            setUiState({.vpnStatus = VpnConnectStatus::disconnected, .p2pConnected = false});
            // Called explicitly because setUiState returns early when the status was already
            // disconnected, and the gate would then go unchecked.
            _syncConnectedPollingGate();
            co_return;
        }
    } catch (...) {
        // Kept for after the try, so the lifetime check comes before the logging and the polling
        // decision. Catching it also lets _runSystemVpnReconcile carry on and free its slot.
        failure = std::current_exception();
    }
    if (!alive || _isClosed) co_return;
    if (failure) {
        // The check failed: polling goes on as if it had passed.
        Logan::error("StartLogic: failed to refresh VPN state on foreground: " + describeWithStack(failure), kTag);
    }
    if (resumePolling && _isHubPageVisible && _isAppInForeground) resumeConnectedPolling();
}

// ---- The access-code lock ----

bool HubStartController::syncAccessCodeLock() {
    // Returns true while codes are refused. If the lock has ended but the page still shows it, the
    // countdown is finished here.
    if (_policy.canSubmit()) {
        if (chatStatus() == ChatCodeStatus::rateLimited) _finishCountdown();
        return false;
    }
    setUiState({.chatStatus = ChatCodeStatus::rateLimited});
    startCountdown();
    return true;
}

void HubStartController::startCountdown() {
    // The seconds left come from the policy on request, so this class keeps no end time of its
    // own.
    _countdown.start([this] { _finishCountdown(); }, [this](int seconds) { setCountdownSeconds(seconds); },
                     [this] { return _policy.remainingLockSeconds(); });
}

void HubStartController::_finishCountdown() {
    // The policy comes first: setUiState turns any chat status into rateLimited while the lock
    // holds, so the normal written next would be lost.
    _policy.recordSuccess();
    setUiState({.chatStatus = ChatCodeStatus::normal});
    setFocusedCodeCell(0);
    _countdown.stop();
    setCountdownSeconds(kCountdownIdleSeconds);
}

QString HubStartController::formattedTime() const {
    // Minutes are not padded and seconds take two digits: 125 gives 2:05 and 3600 gives 60:00.
    return QStringLiteral("%1:%2").arg(_countdownSeconds / 60).arg(_countdownSeconds % 60, 2, 10, QLatin1Char('0'));
}

}  // namespace lumvale
