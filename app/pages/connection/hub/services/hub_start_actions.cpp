// The hub controller's network actions: the power button's connect (single flight,
// fenced by its sequence) and disconnect, switching and removing joined networks,
// cleaning up a removed network, the business-status check behind the status alerts,
// the suspended acknowledgement and the plan's purchase page.
#include "app/pages/connection/hub/services/hub_start_controller.h"
#include "app/pages/connection/hub/services/hub_start_support.h"
#include "app/utils/logan/logan.h"
#include "app/utils/logan/logan_error_summary.h"
#include "base/async/combinators.h"

#include <utility>

namespace lumvale {

namespace {

using namespace hub_support;

// The status a business failure of the session shows.
std::optional<VpnConnectStatus> businessStatusOf(const std::optional<NetworkFailureReason>& reason) {
    // The three reasons listed here are the ones with a status of their own. Any other reason, and
    // an absent one, gives nullopt, which callers read as "no business failure": a connect then
    // falls through to its next branch, and the status check looks at the transport instead.
    if (reason == NetworkFailureReason::outOfData) return VpnConnectStatus::outOfData;
    if (reason == NetworkFailureReason::serverStopped) return VpnConnectStatus::serverDown;
    if (reason == NetworkFailureReason::removedOrStopped) return VpnConnectStatus::removedFromNetwork;
    return std::nullopt;
}

}  // namespace

// ---- Connect ----

base::Future<void> HubStartController::startConnection() {
    // A tap during a running network operation gets a finished future and starts nothing, so the
    // caller can await the result either way.
    if (_isNetworkOperationRunning) return base::completed();
    // A second tap joins the running connect.
    if (_manualConnectOperation) return *_manualConnectOperation;
    // The number is raised before the coroutine starts, because the coroutine compares itself with
    // it after its waits. If this connect is 7, a disconnect makes the counter 8, and connect 7
    // stops at its next check without touching the UI.
    const int sequence = ++_manualConnectSequence;
    const base::LifetimeWatch alive = _lifetime.watch();
    base::Future<void> running = _startConnectionInternal(sequence);
    // Stored before the completion callback is attached, so that a connect which finishes very
    // early still finds the value it has to clear.
    _manualConnectOperation = running;
    running.onComplete([this, alive, sequence](const base::Future<void>&) {
        // Still the kept one: no disconnect or close made it stale meanwhile.
        if (alive && _manualConnectSequence == sequence) _manualConnectOperation.reset();
    });
    return running;
}

// A quick answer from what is already known, with no wait. The connectivity controller is
// preferred, and the network service stands in when the hub was given none.
bool HubStartController::_isDeviceKnownOffline() const {
    if (_services.connectivity) return _services.connectivity->isOffline();
    return !_network.isConnected();
}

base::Future<bool> HubStartController::_isDeviceOnlineNow() {
    // The connectivity controller outlives the hub's controller; nothing of `this` is read after the wait.
    if (DeviceConnectivityController* connectivity = _services.connectivity) {
        // The result of the refresh is not used on this path. The controller's own state is read
        // after the wait, so the answer matches what the rest of the hub sees.
        const base::Future<bool> refreshed = connectivity->refreshConnectivity();
        co_await refreshed;
        co_return !connectivity->isOffline();
    }
    const base::Future<bool> refreshed = _network.refreshConnectivity();
    co_return co_await refreshed;
}

// Without a navigator context nothing is shown. Being offline goes through the warning callback,
// which may be unset, while other failures go to the failure toast.
void HubStartController::_showManualConnectionFailure(bool offline) {
    if (!_hasNavigatorContext()) return;
    if (offline) {
        if (_services.showWarning) _services.showWarning(_services.texts.translate("base_noNetworkBannerTip"));
    } else {
        _services.toasts.showFailure(_services.texts.translate("connection_connectFailed"));
    }
}

// Runs one connect attempt from the choice of network to the final status. After each wait it
// checks that it is still the current attempt and, if not, returns without resetting any flags:
// the disconnect that replaced it has already reset them, and a newer connect may have set them
// again for itself.
base::Future<void> HubStartController::_startConnectionInternal(int sequence) {
    const base::LifetimeWatch alive = _lifetime.watch();
    const auto current = [&] { return alive && _isManualConnectCurrent(sequence); };

    // The active network comes first. The retry id is used when there is no active id or it is
    // empty, so a connect can still be tried after the session has lost its network. With neither,
    // the page settles on disconnected and no request is made.
    std::optional<std::string> networkId = _network.activeNetworkId();
    if (!nonEmpty(networkId)) networkId = _retryNetworkId;
    if (!nonEmpty(networkId)) {
        setUiState({.pageStatus = PageStatus::connected,
                    .chatStatus = ChatCodeStatus::normal,
                    .vpnStatus = VpnConnectStatus::disconnected});
        co_return;
    }
    const auto showOffline = [this] {
        setUiState({.pageStatus = PageStatus::connected, .vpnStatus = VpnConnectStatus::disconnected});
        _showManualConnectionFailure(/*offline=*/true);
    };

    // The check happens once, at one of two points. A device believed offline is asked again
    // before the UI changes, so the page does not flash "connecting" just to take it back. A
    // device believed online shows "connecting" first and is checked a frame later, so the tap
    // gets an immediate response.
    const bool preChecked = _isDeviceKnownOffline();
    if (preChecked) {
        const base::Future<bool> checking = _isDeviceOnlineNow();
        const bool online = co_await checking;
        if (!current()) co_return;
        if (!online) {
            _holdReconnectOnConnectedPage = false;
            showOffline();
            co_return;
        }
    }

    // Both values are read before the status is overwritten below. They decide later whether the
    // connected page is kept during a reconnect and whether the success notice is due.
    const bool fromConnectedPage = pageStatus() == PageStatus::connected;
    const bool fromDisconnected = vpnStatus() == VpnConnectStatus::disconnected;
    // While this is set, the business-status check does not set the status to connected, so it
    // cannot get ahead of the ring. It is set just for a connect that starts from disconnected.
    _connectRingPending = fromDisconnected;
    _holdReconnectOnConnectedPage = fromConnectedPage;
    if (fromConnectedPage) {
        setUiState({.vpnStatus = VpnConnectStatus::connecting});
    } else {
        setUiState({.pageStatus = PageStatus::connecting, .vpnStatus = VpnConnectStatus::connecting});
    }

    // Gives the page one frame to draw the connecting state before the work begins. Without a
    // frame hook a completed future takes its place and the steps stay the same.
    const base::Future<void> frame = _services.nextFrame ? _services.nextFrame() : base::completed();
    co_await frame;
    if (!current()) co_return;

    if (!preChecked) {
        const base::Future<bool> checking = _isDeviceOnlineNow();
        const bool online = co_await checking;
        if (!current()) co_return;
        if (!online) {
            _holdReconnectOnConnectedPage = false;
            // The early check above runs before this flag is raised, so that path has just the
            // hold to release. Here the connect has begun visibly and both must go.
            _connectRingPending = false;
            showOffline();
            co_return;
        }
    }

    // Stays false on every outcome but one: the session is still reconnecting when the call
    // returns. Then the hold must outlive this method, or the next session phase could move the
    // user off the connected page.
    bool keepHold = false;
    std::exception_ptr failure;
    try {
        Logan::code("StartLogic: connect saved network through session", false, kTag);
        const base::Future<bool> connecting = _network.connectSavedNetwork(*networkId);
        const bool connected = co_await connecting;
        if (!current()) co_return;
        const NetworkSessionState& state = _network.sessionState();
        // This failure gets a toast in addition to the status, which the branches below still
        // choose. It is not one of the business reasons, so it ends as connecting or disconnected.
        if (!connected && state.failureReason() == NetworkFailureReason::cloudConnectFailed) {
            _showManualConnectionFailure();
        }
        if (connected) {
            // The status is resolved from the session rather than set to connected outright, since
            // a network can be joined and still be limited. The poll starts next, and the business
            // check runs alongside without delaying the success notice.
            setUiState({.pageStatus = PageStatus::connected, .vpnStatus = _resolveHubVpnStatus(state)});
            startConnectedStaTimer();
            _refreshBusinessStatusAfterConnect();
            if (fromDisconnected) {
                const base::Future<void> settled = _notifyConnectionSuccessAfterRingSettles();
                co_await settled;
                if (!current()) co_return;
            }
        } else if (const std::optional<VpnConnectStatus> business = businessStatusOf(state.failureReason())) {
            // The old status has to be taken before the update, because the alert decision
            // compares the two. Read afterwards, both would be the same.
            const VpnConnectStatus previous = vpnStatus();
            setUiState({.pageStatus = PageStatus::connected, .vpnStatus = *business});
            if (onVpnStatusAlert && _shouldNotifyVpnStatusChanged(*business, previous)) onVpnStatusAlert(*business);
        } else if (fromConnectedPage && _isSessionConnectFlowActive(state)) {
            // The session still reconnects: the connected page keeps showing it.
            setUiState({.pageStatus = PageStatus::connected, .vpnStatus = VpnConnectStatus::connecting});
            keepHold = true;
        } else {
            setUiState({.pageStatus = PageStatus::connected, .vpnStatus = VpnConnectStatus::disconnected});
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Covers the exception path as well: an error from an attempt that a disconnect has replaced
    // is dropped, with no log entry, toast or status change.
    if (!current()) co_return;
    if (failure) {
        Logan::error("StartLogic: manual connect failed: " + describeWithStack(failure), kTag);
        setUiState({.pageStatus = PageStatus::connected, .vpnStatus = VpnConnectStatus::disconnected});
        _showManualConnectionFailure();
    }
    _connectRingPending = false;
    if (!keepHold) _holdReconnectOnConnectedPage = false;
}

void HubStartController::_refreshBusinessStatusAfterConnect() { base::spawn(_checkBusinessStatus()); }

// Swallows and logs every exception. After a connect it is spawned with nobody awaiting it, and in
// the poll a failed check must not keep the exit-IP refresh that follows from running.
base::Future<void> HubStartController::_checkBusinessStatus() {
    try {
        const base::Future<void> checked = getVPNDisconnectedInfo();
        co_await checked;
    } catch (...) {
        Logan::code("VPN business status refresh failed type=" + LoganErrorSummary::typeName(std::current_exception()),
                    false, kTag);
    }
}

// ---- Disconnect ----

base::Future<void> HubStartController::disconnectVPNAction() {
    if (_isDisconnecting) co_return;
    _isDisconnecting = true;
    // Raising the sequence makes a running connect stale, and dropping its future lets the next
    // tap start a new one instead of joining the old. The ring and hold flags are reset here
    // because the stale connect will not do it.
    ++_manualConnectSequence;
    _manualConnectOperation.reset();
    _connectRingPending = false;
    _holdReconnectOnConnectedPage = false;
    if (vpnStatus() != VpnConnectStatus::disconnecting) setUiState({.vpnStatus = VpnConnectStatus::disconnecting});

    const base::LifetimeWatch alive = _lifetime.watch();
    std::exception_ptr failure;
    try {
        const base::Future<void> disconnecting = appDisconnectVPN();
        co_await disconnecting;
        if (alive && !_isClosed) {
            // The transport decides the outcome, not the mere return of the call. If it is still
            // up, the button goes back to connected and the failure is shown. This also covers a
            // call that did nothing because a network operation was running.
            if (_network.isVpnTransportUp()) {
                setUiState({.vpnStatus = VpnConnectStatus::connected});
                _services.toasts.showFailure(_services.texts.translate("connection_disconnectFailed"));
            } else {
                setUiState({.vpnStatus = VpnConnectStatus::disconnected});
                const base::Future<void> frame = _services.nextFrame ? _services.nextFrame() : base::completed();
                co_await frame;
                // Everything is checked again after the frame. A connect begun in that moment has
                // changed the status or raised the transport, and a "disconnected" toast would
                // then contradict the page.
                if (alive && !_isClosed && !_network.isVpnTransportUp() &&
                    vpnStatus() == VpnConnectStatus::disconnected) {
                    _services.toasts.showSuccess(_services.texts.translate("connection_disconnectedToast"));
                }
            }
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    if (failure) {
        Logan::error("StartLogic: native VPN disconnect failed: " + describeWithStack(failure), kTag);
        if (!_isClosed) {
            // After an exception the transport may be in either state, so the status follows it,
            // while the failure toast is shown in both cases.
            setUiState({.vpnStatus = _network.isVpnTransportUp() ? VpnConnectStatus::connected
                                                                 : VpnConnectStatus::disconnected});
            _services.toasts.showFailure(_services.texts.translate("connection_disconnectFailed"));
        }
    }
    // Reached after success and after failure, because the exception was held back above.
    // Otherwise one failed disconnect would block later ones.
    _isDisconnecting = false;
}

// Returns a finished future while a network operation runs, so the caller has to look at the
// transport to learn whether anything was disconnected.
base::Future<void> HubStartController::appDisconnectVPN() {
    if (_isNetworkOperationRunning) return base::completed();
    return _network.disconnectCurrentNetwork();
}

// ---- Switch, remove, clean up ----

base::Future<bool> HubStartController::switchNetwork(std::string networkId) {
    if (_isNetworkOperationRunning) co_return false;
    const NetworkSessionState& state = _network.sessionState();
    // Choosing the network already in use counts as success without a reconnect, but just when the
    // session is connected, reports the network ready and the transport is up. If one of these is
    // missing, the switch runs again for the same id.
    if (_network.activeNetworkId() == networkId && state.phase() == NetworkSessionPhase::connected &&
        state.networkReady() && _network.isVpnTransportUp()) {
        co_return true;
    }
    setUiState({.pageStatus = PageStatus::connected,
                .chatStatus = ChatCodeStatus::normal,
                .vpnStatus = VpnConnectStatus::connecting});
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<bool> switching = _network.switchToNetwork(networkId);
    // Read after the switch was called, so that a number changed by the call itself does not count
    // as a newer attempt. If the call moves it from 4 to 5, then 5 is kept, and a later 6 makes
    // this result stale: it returns false and leaves the page to the newer attempt.
    const int attemptId = _network.sessionState().attemptId();
    const bool connected = co_await switching;
    if (!alive || _isClosed || _network.sessionState().attemptId() != attemptId) co_return false;
    if (!connected) {
        setUiState({.pageStatus = PageStatus::connected, .vpnStatus = VpnConnectStatus::disconnected});
        _services.toasts.showFailure(_services.texts.translate("connection_changeConnectionFailed"));
        co_return false;
    }
    setUiState({.pageStatus = PageStatus::connected, .vpnStatus = VpnConnectStatus::connected});
    startConnectedStaTimer();
    co_return true;
}

base::Future<bool> HubStartController::removeSavedNetwork(std::string networkId) {
    if (_isNetworkOperationRunning || _removingNetworkId) co_return false;
    // Worked out before the wait, since the removal can change which network is active. It later
    // decides whether the hub returns to the code page.
    const bool isActive = _network.activeNetworkId() == networkId;
    // Its session's disconnect then shows disconnected rather than disconnecting.
    if (isActive) _removingNetworkId = networkId;
    const base::LifetimeWatch alive = _lifetime.watch();
    bool removed = false;
    std::exception_ptr failure;
    try {
        const base::Future<bool> removing = _network.removeSavedNetwork(networkId);
        removed = co_await removing;
    } catch (...) {
        failure = std::current_exception();
    }
    // When the controller is gone, a caught exception is not passed on and the caller gets false.
    if (!alive) co_return removed;
    if (!failure && !_isClosed) {
        if (!removed) {
            _services.toasts.showFailure(_services.texts.translate("connection_leaveNetworkFailed"));
        } else if (isActive) {
            _resetAfterCurrentNetworkRemoved();
        }
    }
    // Cleared before the rethrow, so a failed removal does not block the next one.
    _removingNetworkId.reset();
    if (failure) std::rethrow_exception(failure);
    co_return removed;
}

// Forgets what belonged to the removed network: the add flow, the retry and existing ids, the
// typed code and the access mode. The retry id matters most, since a later connect without an
// active network would otherwise go back to the removed one. The UI state is set last, so
// listeners see the other fields already reset.
void HubStartController::_resetAfterCurrentNetworkRemoved() {
    setAddingNetwork(false);
    keepConnectedPage = false;
    _vpnStatusBeforeAdd.reset();
    _retryNetworkId.reset();
    _existingNetworkId.reset();
    setTypedAccessCode(QString());
    setFocusedCodeCell(0);
    _resetAccessModeSelection();
    setUiState({.pageStatus = PageStatus::inputCode,
                .chatStatus = ChatCodeStatus::normal,
                .vpnStatus = VpnConnectStatus::disconnected});
}

base::Future<void> HubStartController::clearConfig(std::optional<std::string> networkId, bool localOnly) {
    if (_isNetworkOperationRunning) co_return;
    // Must be worked out before the reset below, which changes the status to disconnected.
    const bool removedCleanup = localOnly && vpnStatus() == VpnConnectStatus::removedFromNetwork;
    // An id passed in wins over the active network. With neither, an empty string is passed on.
    const std::string id = networkId.value_or(_network.activeNetworkId().value_or(""));
    if (removedCleanup) {
        // The hub shows the code page while the removed network is cleaned up.
        setNetworkOperationRunning(true);
        _resetAfterCurrentNetworkRemoved();
    }
    const base::LifetimeWatch alive = _lifetime.watch();
    bool cleared = false;
    std::exception_ptr failure;
    try {
        const base::Future<bool> clearing =
            localOnly ? _network.clearCurrentNetworkLocalOnly(id) : _network.clearCurrentNetwork(id);
        cleared = co_await clearing;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    if (!failure && !_isClosed) {
        // In a removed-network cleanup the code page is already showing and stays there even if
        // clearing fails; the toast is then the one sign of it. In the other cases the page is
        // reset after success and left as it was after a failure.
        if (!cleared) {
            _services.toasts.showFailure(
                _services.texts.translate(localOnly ? "connection_leaveNetworkFailed" : "connection_changeConnectionFailed"));
        } else if (!removedCleanup) {
            _resetAfterCurrentNetworkRemoved();
        }
    }
    // Must come before the rethrow: while this flag is set, connecting, disconnecting, switching
    // and removing all return at once.
    if (removedCleanup) setNetworkOperationRunning(false);
    if (failure) std::rethrow_exception(failure);
}

// ---- Business status and the suspended alert ----

base::Future<void> HubStartController::getVPNDisconnectedInfo() {
    // Asks for the disconnect reason and turns the answer into a status. The answer is dropped if
    // the session has begun another attempt meanwhile, or if the hub now shows disconnected or
    // disconnecting, since a late answer must not undo the user's disconnect.
    const base::LifetimeWatch alive = _lifetime.watch();
    const int attemptId = _network.sessionState().attemptId();
    const base::Future<std::optional<NetworkFailureReason>> asking = _network.refreshDisconnectReason();
    const std::optional<NetworkFailureReason> reason = co_await asking;
    if (!alive || _isClosed || _network.sessionState().attemptId() != attemptId) co_return;
    const VpnConnectStatus shown = vpnStatus();
    if (shown == VpnConnectStatus::disconnected || shown == VpnConnectStatus::disconnecting) co_return;

    VpnConnectStatus next = VpnConnectStatus::connected;
    if (const std::optional<VpnConnectStatus> business = businessStatusOf(reason)) {
        next = *business;
    } else {
        // The cloud reports the network as normal, or gave no usable answer.
        if (shown == VpnConnectStatus::removedFromNetwork ||
            isBusinessFailure(_network.sessionState().failureReason()) || !_network.isVpnTransportUp()) {
            co_return;
        }
        // A healthy answer over a live transport starts a new round of alerts, so a status
        // reported before can be reported again if it comes back.
        _alertedStatuses.clear();
        if (shown == VpnConnectStatus::connected) co_return;
    }
    // A removal is never replaced here, and a pending ring shows connected itself.
    if (shown == VpnConnectStatus::removedFromNetwork && next != VpnConnectStatus::removedFromNetwork) co_return;
    // For example, with outOfData shown, no business reason returned, none left in the session and
    // the transport up, the next status is connected and is set below, unless the ring is pending.
    if (_connectRingPending && next == VpnConnectStatus::connected) co_return;
    // Leaving a suspension ends its acknowledgement, so a later suspension has to be acknowledged
    // anew before it blocks the power button.
    if (next == VpnConnectStatus::connected && isSuspendedVpnStatus(shown)) isSuspendedAcknowledged = false;
    setUiState({.vpnStatus = next});
    if (onVpnStatusAlert && _shouldNotifyVpnStatusChanged(next, shown)) onVpnStatusAlert(next);
}

// Takes effect when the given status is the one shown and is a suspended one. Any other call
// clears an earlier acknowledgement, so an alert closed late for an outdated status does not leave
// the button blocked. The signal is sent just on a real change.
bool HubStartController::acknowledgeSuspendedStatus(VpnConnectStatus status) {
    const bool acknowledged = status == vpnStatus() && isSuspendedVpnStatus(status);
    // The power button reads the block through the UI state's signal.
    if (acknowledged != isSuspendedAcknowledged) {
        isSuspendedAcknowledged = acknowledged;
        emit uiStateChanged();
    }
    return isSuspendedAcknowledged;
}

void HubStartController::clearSuspendedAcknowledgement() {
    if (!isSuspendedAcknowledged) return;
    isSuspendedAcknowledged = false;
    emit uiStateChanged();
}

// Both parts are needed: the flag can outlast the suspension for a while, and the current status
// then lifts the block.
bool HubStartController::isSuspendedReconnectBlocked() const {
    return isSuspendedAcknowledged && isSuspendedVpnStatus(vpnStatus());
}

base::Future<void> HubStartController::getPayURLReq() {
    const base::LifetimeWatch alive = _lifetime.watch();
    const base::Future<std::optional<std::string>> asking = _network.getPayUrl();
    const std::optional<std::string> url = co_await asking;
    if (!alive) co_return;
    // No answer clears the purchase address to an empty string rather than keeping the previous
    // one.
    setPayUrl(QString::fromStdString(url.value_or("")));
}

}  // namespace lumvale
