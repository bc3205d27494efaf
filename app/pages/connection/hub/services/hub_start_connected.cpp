// The hub controller's connected-page work: the 15 s poll and its gate, the exit-IP
// lookup and its spinner, the reactions to the host's connectivity, and the access
// mode of the current network.
#include "app/pages/connection/hub/services/hub_start_controller.h"

#include "app/pages/connection/hub/services/hub_start_support.h"
#include "app/utils/logan/logan.h"
#include "base/async/combinators.h"

#include <algorithm>
#include <exception>
#include <utility>

namespace lumvale {

using namespace hub_support;

// ---- Poll ----

bool HubStartController::_canRunConnectedStaPolling() const {
    // A running access mode change closes the gate too, so the poll does not look at the network
    // while its routes are being changed.
    return _isHubPageVisible && _isAppInForeground && pageStatus() == PageStatus::connected &&
           !_accessModeUpdatingTarget;
}

// The gate is handed over as a function rather than a result, so it can be evaluated at the moment
// of a poll instead of at the start.
void HubStartController::startConnectedStaTimer() {
    _pollingCoordinator.start([this] { return _canRunConnectedStaPolling(); });
}

void HubStartController::resumeConnectedPolling() {
    _pollingCoordinator.resume([this] { return _canRunConnectedStaPolling(); });
}

void HubStartController::stopConnectedStaPolling() { _pollingCoordinator.stop(); }

// Has to be called after a change to something the gate reads. The access mode update does so
// twice, once after setting its target and once after clearing it.
void HubStartController::_syncConnectedPollingGate() {
    if (_canRunConnectedStaPolling()) {
        startConnectedStaTimer();
    } else {
        stopConnectedStaPolling();
    }
}

// One poll first refreshes the business status and then the exit IP. The order matters: the check
// can end or begin a suspension, and the IP lookup is allowed just outside one. A disconnected hub
// skips the check, whose answer would be dropped anyway, but still looks up its address.
base::Future<void> HubStartController::_pollConnectedState() {
    if (!_canRunConnectedStaPolling()) co_return;
    const base::LifetimeWatch alive = _lifetime.watch();
    if (vpnStatus() != VpnConnectStatus::disconnected) {
        const base::Future<void> checked = _checkBusinessStatus();
        co_await checked;
        if (!alive) co_return;
    }
    // The gate is asked again because the page, the visibility or the access mode can have changed
    // during the check.
    if (!_canRunConnectedStaPolling() || !_canRefreshDeviceNetworkIp()) co_return;
    // Passing false lets a lookup that is already running finish instead of replacing it on each
    // poll.
    const base::Future<void> refreshed = refreshDeviceNetworkIp(false);
    co_await refreshed;
}

// ---- Exit IP ----

bool HubStartController::_isDevicePhysicallyOffline() const {
    // Without a connectivity controller this reports false and does not ask the network service,
    // unlike the check before a manual connect. The lookup is then simply tried.
    return _services.connectivity && _services.connectivity->isOffline();
}

bool HubStartController::_canRefreshDeviceNetworkIp() const {
    return pageStatus() == PageStatus::connected && !_accessModeUpdatingTarget && !_isDevicePhysicallyOffline() &&
           !isSuspendedVpnStatus(vpnStatus());
}

// Cancelling stops the request but does not by itself make its result stale. Callers therefore
// also raise the request sequence, which covers an answer that had already arrived.
void HubStartController::_cancelActiveDeviceNetworkIpRequest(const std::string& reason) {
    if (_deviceNetworkIpCancelToken && !_deviceNetworkIpCancelToken->isCancelled()) {
        _deviceNetworkIpCancelToken->cancel(reason);
    }
}

// A result may be used while three things hold: no newer request has started, the page still
// allows a lookup, and the session still points to the network the lookup began with. The last one
// catches a switch that has not raised the sequence.
bool HubStartController::_isDeviceNetworkIpRequestCurrent(int sequence,
                                                          const std::optional<std::string>& context) const {
    return sequence == _deviceNetworkIpRequestSequence && _canRefreshDeviceNetworkIp() &&
           _deviceNetworkContextId(_network.sessionState()) == context;
}

// Starts a lookup under a new sequence number, tries the probe addresses, and then clears the
// spinner and the running flag, provided no newer request has taken over. Failures are logged and
// not thrown, so callers can spawn it without awaiting the result.
base::Future<void> HubStartController::refreshDeviceNetworkIp(bool showLoading) {
    if (!_canRefreshDeviceNetworkIp() || _isDevicePhysicallyOffline()) {
        setDeviceNetworkIpLoading(false);
        co_return;
    }
    _pendingDeviceNetworkIpRefresh = false;
    // The running lookup stands unless the spinner is asked for.
    if (_isDeviceNetworkIpFetching && !showLoading) co_return;

    const std::optional<std::string> context = _deviceNetworkContextId(_network.sessionState());
    // Comes before the spinner decision, because a changed network empties the address and resets
    // the fetched flag. The changed flag it may set is cleared right after, as this very lookup
    // answers the change.
    _syncDeviceNetworkIpNetworkContext(context);
    _deviceNetworkContextChanged = false;
    std::vector<QUrl> uris = _deviceIpService.resolveProbeUris();
    if (uris.empty()) {
        setDeviceNetworkIpLoading(false);
        co_return;
    }
    _deviceNetworkIpContextId = context;
    // A spinner needs an empty address, and then either a request for it or the first lookup since
    // a reset. With an empty address after an earlier try, a poll that passes false works
    // silently, while a call that passes true shows it.
    const bool spinnerWanted = _deviceNetworkIp.isEmpty() && (showLoading || !_hasFetchedDeviceNetworkIp);
    _hasFetchedDeviceNetworkIp = true;
    _isDeviceNetworkIpFetching = true;
    // The old token is cancelled before the new one takes its place; in the reverse order this
    // request would cancel itself.
    _cancelActiveDeviceNetworkIpRequest("superseded");
    const HttpCancelToken token;
    _deviceNetworkIpCancelToken = token;
    const int sequence = ++_deviceNetworkIpRequestSequence;
    const base::Clock::MonotonicTime started = _services.clock.monotonicNow();
    if (spinnerWanted) setDeviceNetworkIpLoading(true);

    const base::LifetimeWatch alive = _lifetime.watch();
    std::exception_ptr failure;
    try {
        // A lookup with a spinner repeats its rounds until a deadline. Otherwise the addresses are
        // tried once, and the next poll is the retry.
        const base::Future<bool> fetched =
            spinnerWanted && _deviceNetworkIp.isEmpty()
                ? _tryFetchInitialDeviceNetworkIpUntilDeadline(std::move(uris), token, sequence, context)
                : _tryFetchDeviceNetworkIpFromUris(std::move(uris), token, sequence, context);
        co_await fetched;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!alive) co_return;
    if (failure) Logan::error("StartLogic: refresh device network ip failed: " + describeWithStack(failure), kTag, true);
    // A newer request owns the spinner and the flags.
    if (sequence != _deviceNetworkIpRequestSequence) co_return;
    // Dropped just if it is still this request's token, so one stored by someone else is left
    // alone.
    if (_deviceNetworkIpCancelToken == token) _deviceNetworkIpCancelToken.reset();
    // The minimum time is skipped once the device is offline, where no result is to be expected. A
    // lookup that already took at least that long goes on without a pause.
    if (spinnerWanted && !_isDevicePhysicallyOffline()) {
        // The spinner does not flash: it stays for its shortest time.
        const auto shown = std::chrono::duration_cast<base::Duration>(_services.clock.monotonicNow() - started);
        if (shown < kDeviceNetworkIpMinLoading) {
            const base::Future<void> held = _pauses.after(kDeviceNetworkIpMinLoading - shown);
            co_await held;
            // A newer request can start during the pause as well, and it then owns the spinner and
            // the flag.
            if (!alive || sequence != _deviceNetworkIpRequestSequence) co_return;
        }
    }
    setDeviceNetworkIpLoading(false);
    _isDeviceNetworkIpFetching = false;
}

// Tries the addresses in order and stops at the first answer that parses as an address. A missing
// or unreadable body leads to the next one. False means that none gave an address, the time ran
// out or the request became stale; callers tell these apart by checking again.
base::Future<bool> HubStartController::_tryFetchDeviceNetworkIpFromUris(std::vector<QUrl> uris, HttpCancelToken token,
                                                                        int sequence,
                                                                        std::optional<std::string> context,
                                                                        std::function<base::Duration()> remaining) {
    const base::LifetimeWatch alive = _lifetime.watch();
    for (QUrl& uri : uris) {
        std::optional<base::Duration> budget;
        if (remaining) {
            // Worked out anew for each address, so a slow first probe leaves less time for the
            // second. With nothing left, no further request is sent.
            budget = remaining();
            if (*budget <= base::Duration::zero()) co_return false;
        }
        const base::Future<std::optional<std::string>> fetching =
            budget ? _deviceIpService.fetch(std::move(uri), token, *budget)
                   : _deviceIpService.fetch(std::move(uri), token);
        const std::optional<std::string> body = co_await fetching;
        // Checked before the body is looked at, so a late answer for another network does not
        // reach the page.
        if (!alive || !_isDeviceNetworkIpRequestCurrent(sequence, context)) co_return false;
        if (const std::optional<std::string> address = parseHubDeviceIpResponse(body)) {
            _deviceNetworkIpContextId = context;
            setDeviceNetworkIp(QString::fromStdString(*address));
            co_return true;
        }
    }
    co_return false;
}

base::Future<bool> HubStartController::_tryFetchInitialDeviceNetworkIpUntilDeadline(std::vector<QUrl> uris,
                                                                                    HttpCancelToken token,
                                                                                    int sequence,
                                                                                    std::optional<std::string> context) {
    const base::LifetimeWatch alive = _lifetime.watch();
    base::Clock& clock = _services.clock;
    // One fixed deadline covers all rounds and the pauses between them, so retries do not extend
    // it.
    const base::Clock::MonotonicTime deadline = clock.monotonicNow() + kDeviceNetworkIpStartupBudget;
    const std::function<base::Duration()> remaining = [&clock, deadline] {
        return std::chrono::duration_cast<base::Duration>(deadline - clock.monotonicNow());
    };
    // The lifetime is tested first because the other two conditions read members of the
    // controller.
    const auto goesOn = [&] {
        return alive && _isDeviceNetworkIpRequestCurrent(sequence, context) && remaining() > base::Duration::zero();
    };
    int round = 0;
    while (goesOn()) {
        // The list is copied into each pass, since the pass moves the addresses out as it uses
        // them. Moving the list here would leave later rounds nothing to try.
        const base::Future<bool> pass = _tryFetchDeviceNetworkIpFromUris(uris, token, sequence, context, remaining);
        if (co_await pass) co_return true;
        // Asked before the pause too, so a stale or expired lookup ends without another log line
        // and the time left is normally still positive.
        if (!goesOn()) co_return false;
        ++round;
        Logan::code("StartLogic: exit ip startup retry round=" + std::to_string(round), true, kTag);
        // The pause is cut to the time left. If 300 ms remain and the usual pause is longer, it
        // waits 300 ms, and the loop then ends at the deadline.
        const base::Future<void> paused = _pauses.after(std::min(remaining(), kDeviceNetworkIpRetryPause));
        co_await paused;
    }
    co_return false;
}

// Returns the lookup to its first state. Raising the sequence makes a running request stale, and
// clearing the fetched flag lets the next lookup show the spinner and use the startup deadline
// again.
void HubStartController::resetDeviceNetworkIp() {
    _cancelActiveDeviceNetworkIpRequest("reset");
    ++_deviceNetworkIpRequestSequence;
    _hasFetchedDeviceNetworkIp = false;
    _isDeviceNetworkIpFetching = false;
    _deviceNetworkContextChanged = false;
    _pendingDeviceNetworkIpRefresh = false;
    setDeviceNetworkIpLoading(false);
    _deviceNetworkIpContextId.reset();
    setDeviceNetworkIp(QString());
}

void HubStartController::_stopDeviceNetworkIpRefreshForSuspendedVpn() {
    // The shown address stays.
    _cancelActiveDeviceNetworkIpRequest("vpn suspended");
    // A cancelled lookup returns early on a changed sequence and does not clean up, so the flag
    // and the spinner are reset here. The fetched flag is kept, unlike in a full reset.
    ++_deviceNetworkIpRequestSequence;
    _isDeviceNetworkIpFetching = false;
    setDeviceNetworkIpLoading(false);
}

void HubStartController::stopDeviceNetworkIpLoadingForOffline() {
    // The shown address stays.
    _cancelActiveDeviceNetworkIpRequest("device offline");
    ++_deviceNetworkIpRequestSequence;
    _isDeviceNetworkIpFetching = false;
    // With no address on show, the next lookup counts as the first again, so even a silent one
    // gets the spinner and its retries once the device is back online.
    if (_deviceNetworkIp.isEmpty()) _hasFetchedDeviceNetworkIp = false;
    setDeviceNetworkIpLoading(false);
}

// Names the network an exit address belongs to. During a switch this is the selected network; in a
// connected session it is the active one. In other phases the pending network comes first: pending
// B and active A give B. Empty ids are passed over, down to the network service's active id.
std::optional<std::string> HubStartController::_deviceNetworkContextId(const NetworkSessionState& state) const {
    if (state.source() == NetworkConnectSource::networkSwitch) return _network.selectedNetworkId();
    if (state.phase() == NetworkSessionPhase::connected) {
        if (nonEmpty(state.activeNetworkId())) return state.activeNetworkId();
    } else {
        if (nonEmpty(state.pendingNetworkId())) return state.pendingNetworkId();
        if (nonEmpty(state.activeNetworkId())) return state.activeNetworkId();
    }
    return _network.activeNetworkId();
}

void HubStartController::_syncDeviceNetworkIpNetworkContext(const std::optional<std::string>& networkId) {
    // Without a known network the new one is adopted and the shown address kept. A change from A
    // to B, or from A to none, clears it.
    if (!_deviceNetworkIpContextId) {
        _deviceNetworkIpContextId = networkId;
    } else if (_deviceNetworkIpContextId != networkId) {
        // An address is never shown for another network.
        resetDeviceNetworkIp();
        // Set after the reset, which clears this same flag.
        _deviceNetworkContextChanged = true;
    }
}

// Does nothing while the session is connecting or disconnecting, and leaves the flag set, so a
// later call in a settled state still starts the lookup.
void HubStartController::_refreshDeviceNetworkIpAfterNetworkChangeIfReady() {
    const VpnConnectStatus status = vpnStatus();
    if (!_deviceNetworkContextChanged || pageStatus() != PageStatus::connected || _accessModeUpdatingTarget ||
        _isDevicePhysicallyOffline() || isSuspendedVpnStatus(status) || status == VpnConnectStatus::connecting ||
        status == VpnConnectStatus::disconnecting) {
        return;
    }
    _deviceNetworkContextChanged = false;
    if (!_isDeviceNetworkIpFetching) base::spawn(refreshDeviceNetworkIp(true));
}

// ---- The host's connectivity ----

void HubStartController::_handlePhysicalNetworkChange() {
    if (pageStatus() != PageStatus::connected || _accessModeUpdatingTarget || !_isHubPageVisible ||
        !_isAppInForeground || _isDevicePhysicallyOffline()) {
        return;
    }
    _scheduleExitIpRefreshAfterNetworkChange();
}

// Both steps do their own checks, so none are needed here. The direct-connection retry is spawned
// and its result dropped.
void HubStartController::_handleDeviceOnline() {
    _scheduleExitIpRefreshAfterNetworkChange();
    spawnDiscarding(retryP2pForRelayAfterOnline());
}

// Asks for a retry just when the page and the status are connected and no direct connection exists
// yet. Otherwise it gives a ready false without contacting the network service.
base::Future<bool> HubStartController::retryP2pForRelayAfterOnline() {
    if (_isDevicePhysicallyOffline() || pageStatus() != PageStatus::connected ||
        vpnStatus() != VpnConnectStatus::connected || p2pConnected()) {
        return base::Future<bool>::value(false);
    }
    return _network.retryP2pForCurrentRelay();
}

void HubStartController::_scheduleExitIpRefreshAfterNetworkChange() {
    // Several connectivity events in a row lead to one lookup: later calls return here until the
    // posted task has run.
    if (_isExitIpRefreshScheduled) return;
    _isExitIpRefreshScheduled = true;
    base::post([this, alive = _lifetime.watch()] {
        if (!alive) return;
        // Cleared before the checks that can return, otherwise a skipped refresh would block later
        // ones.
        _isExitIpRefreshScheduled = false;
        // The conditions are tested when the task runs, since the page or the connectivity can
        // change between the event and the task.
        if (_isClosed || pageStatus() != PageStatus::connected || _accessModeUpdatingTarget || !_isHubPageVisible ||
            !_isAppInForeground || _isDevicePhysicallyOffline()) {
            return;
        }
        // The poll may end the suspension; the address waits for it.
        if (isSuspendedVpnStatus(vpnStatus())) {
            resumeConnectedPolling();
            return;
        }
        _pendingDeviceNetworkIpRefresh = false;
        base::spawn(refreshDeviceNetworkIp(true));
    });
}

// ---- Access mode ----

void HubStartController::_syncAccessModeForNetwork(const std::optional<std::string>& networkId) {
    const std::optional<std::string> id = trimmedNonEmpty(networkId);
    if (!id) {
        // Already in the default state, so repeated calls without a network do not run the reset
        // again.
        if (!_accessModeNetworkId && _accessMode == AccessMode::fullAccess) return;
        _resetAccessModeSelection();
        return;
    }
    // The same network keeps its mode, so session updates do not overwrite a choice with the
    // stored one before it has been saved.
    if (id == _accessModeNetworkId) return;
    _accessModeNetworkId = id;
    setAccessMode(AccessModeUtil::currentFor(_services.networkStore, id));
}

void HubStartController::_resetAccessModeSelection() {
    _accessModeNetworkId.reset();
    setAccessMode(AccessMode::fullAccess);
    // Also releases the block that a running mode change puts on polling and lookups.
    setAccessModeUpdatingTarget(std::nullopt);
}

base::Future<void> HubStartController::updateAccessMode(AccessMode mode) {
    if (mode == _accessMode || _accessModeUpdatingTarget) co_return;
    // Connectivity matters just for a live connection. Without one the mode is merely saved for
    // next time, which works offline.
    const bool connected = vpnStatus() == VpnConnectStatus::connected || _network.isVpnTransportUp();
    if (connected && (_isDevicePhysicallyOffline() || !_network.isConnected())) {
        if (_services.showWarning) _services.showWarning(_services.texts.translate("base_noNetworkBannerTip"));
        co_return;
    }
    // From here on a second change, the poll and new IP lookups are held back until the target is
    // cleared; the next line stops the running poll.
    setAccessModeUpdatingTarget(mode);
    _syncConnectedPollingGate();
    // Decided before the pause and then kept: either the routes of the live connection are
    // reloaded, or the mode waits for the next connection.
    const bool inPlace = pageStatus() == PageStatus::connected && vpnStatus() == VpnConnectStatus::connected &&
                         nonEmpty(_network.activeNetworkId()) && _network.supportsCurrentAccessModeRouteReload();

    const base::LifetimeWatch alive = _lifetime.watch();
    std::exception_ptr failure;
    try {
        const base::Future<void> settled = _pauses.after(kAccessModeSettleDelay);
        co_await settled;
        if (alive) {
            const base::Future<void> applied = _applyAccessMode(mode, inPlace);
            co_await applied;
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (alive) {
        // Cleared first, because both the polling gate and the lookup check below refuse to go on
        // while a target is set.
        setAccessModeUpdatingTarget(std::nullopt);
        _syncConnectedPollingGate();
        // A route reload can change the exit address, so it is looked up again, and a lookup left
        // pending is made up for here. The spinner is asked for just when no address is shown.
        if ((inPlace || _pendingDeviceNetworkIpRefresh) && _canRefreshDeviceNetworkIp()) {
            _pendingDeviceNetworkIpRefresh = false;
            base::spawn(refreshDeviceNetworkIp(_deviceNetworkIp.isEmpty()));
        }
    }
    if (failure) std::rethrow_exception(failure);
}

base::Future<void> HubStartController::_applyAccessMode(AccessMode mode, bool inPlace) {
    const base::LifetimeWatch alive = _lifetime.watch();
    if (!inPlace) {
        // This path shows the new mode first and then saves it, as there is no running connection
        // that could refuse it. The in-place path below does the reverse and shows it after the
        // reload has succeeded.
        setAccessMode(mode);
        const base::Future<void> saved =
            AccessModeUtil::save(_services.networkStore, _services.accessModeScope, mode, _network.activeNetworkId());
        co_await saved;
        if (alive && !_isClosed) _services.toasts.showSuccess(_services.texts.translate("access_mode_applies_next_connection"));
        co_return;
    }
    // Asked again because the device can have gone offline during the settling pause. The mode
    // then stays as it was.
    if (_isDevicePhysicallyOffline() || !_network.isConnected()) {
        if (_services.showWarning) _services.showWarning(_services.texts.translate("base_noNetworkBannerTip"));
        co_return;
    }
    // The session's reconnect phases keep the connected page.
    _holdReconnectOnConnectedPage = true;
    std::exception_ptr failure;
    try {
        const base::Future<bool> reloading = _network.reloadAccessModeForCurrentNetwork(mode);
        const bool applied = co_await reloading;
        // A reload that was not applied changes neither the shown mode nor the stored one, so both
        // keep matching the routes in use.
        if (alive && applied) {
            setAccessMode(mode);
            const base::Future<void> saved = AccessModeUtil::save(_services.networkStore, _services.accessModeScope,
                                                                  mode, _network.activeNetworkId());
            co_await saved;
            if (alive) setUiState({.pageStatus = PageStatus::connected, .vpnStatus = VpnConnectStatus::connected});
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // While the session still connects, the session listener lets go of the hold.
    if (alive && !_isSessionConnectFlowActive(_network.sessionState())) _holdReconnectOnConnectedPage = false;
    // Rethrown after the hold has been dealt with, so an error does not leave the page held once
    // the session has settled.
    if (failure) std::rethrow_exception(failure);
}

}  // namespace lumvale
