/*
 * Merges two sources into one offline flag: the facility's lists of connection kinds, which come
 * as change events or as answers to a check, and the platform's report on the physical network.
 * State is published through _setOffline, which signals only a real change. A timer and a sequence
 * number hold back an offline event, and newer news voids them. The coroutines take a lifetime
 * watch before they wait, because the controller may be destroyed meanwhile. The same lists also
 * feed a count of physical network changes.
 */
#include "app/controller/device_connectivity_controller.h"

#include "base/async/combinators.h"

#include <algorithm>

namespace lumvale {

namespace {

bool holds(const std::vector<ConnectivityResult>& results, ConnectivityResult kind) {
    return std::find(results.begin(), results.end(), kind) != results.end();
}

// The vpn kind is left out because a tunnel runs over another network; isOfflineResult still takes
// a tunnel alone as online.
bool holdsPhysical(const std::vector<ConnectivityResult>& results) {
    return holds(results, ConnectivityResult::wifi) || holds(results, ConnectivityResult::mobile) ||
           holds(results, ConnectivityResult::ethernet);
}

}  // namespace

DeviceConnectivityController::DeviceConnectivityController(NetworkConnectivity& connectivity,
                                                           PhysicalNetworkStatus& physicalNetworkStatus,
                                                           base::Clock& clock)
    : _connectivity(connectivity), _physicalNetworkStatus(physicalNetworkStatus), _clock(clock) {}

// Runs onClose a second time when the owner has already called it, so onClose must stay
// repeatable.
DeviceConnectivityController::~DeviceConnectivityController() { onClose(); }

bool DeviceConnectivityController::isOfflineResult(const std::vector<ConnectivityResult>& results) {
    return !holdsPhysical(results) && !holds(results, ConnectivityResult::vpn);
}

void DeviceConnectivityController::onInit() {
    _physicalSubscription = _physicalNetworkStatus.changes().listen([this](bool available) {
        // The platform's report wins at once; a pending confirmation would
        // otherwise replace it with the facility's older view.
        _cancelOfflineConfirmation();
        _setOffline(!available);
    });
    // Never fails: a failed check answers the last published state.
    static_cast<void>(_refreshConnectivity(false, true));
    _connectivitySubscription =
        _connectivity.onConnectivityChanged().listen([this](const std::vector<ConnectivityResult>& results) {
            // The comparison heeds order: {wifi, vpn} after {vpn, wifi} is handled as new, though
            // the transport set built from it is the same and counts no change. Answers to checks
            // do not update _lastChange.
            if (_lastChange == results) return;
            _lastChange = results;
            _handleConnectivityChanged(results);
        });
}

void DeviceConnectivityController::onClose() {
    _cancelOfflineConfirmation();
    _connectivitySubscription.cancel();
    _physicalSubscription.cancel();
}

base::Future<bool> DeviceConnectivityController::refreshConnectivity(bool publishOffline) {
    return _refreshConnectivity(true, publishOffline);
}

void DeviceConnectivityController::onRouteChanged(const std::optional<std::string>& routeName) {
    const std::string trimmed = QString::fromStdString(routeName.value_or("")).trimmed().toStdString();
    // Compared after trimming, so " /home " while "/home" is current emits nothing.
    if (trimmed.empty() || trimmed == _currentRouteName) return;
    _currentRouteName = trimmed;
    emit currentRouteNameChanged();
}

bool DeviceConnectivityController::_effectiveOffline(const std::vector<ConnectivityResult>& results) const {
    const std::optional<bool>& available = _physicalNetworkStatus.available();
    // With a platform report of true an empty list still means online; with false even {wifi}
    // means offline.
    return available ? !*available : isOfflineResult(results);
}

void DeviceConnectivityController::_handleConnectivityChanged(const std::vector<ConnectivityResult>& results) {
    if (!isOfflineResult(results)) {
        _cancelOfflineConfirmation();
        _setOffline(_effectiveOffline(results));
        _recordPhysicalNetworkSnapshot(results, true);
        return;
    }
    // Each new offline list restarts the wait: lists at 0 and 500 ms lead to one check at 1300 ms.
    // Cancelling the timer cannot stop a confirmation that has already fired and awaits its
    // answer; the raised sequence number makes that one give up.
    _offlineConfirmationTimer.cancel();
    const std::int64_t sequence = ++_offlineConfirmationSequence;
    _offlineConfirmationTimer = _clock.oneShot(offlineConfirmationDelay, [this, sequence] {
        base::spawn(_confirmOffline(sequence));
    });
}

base::Future<void> DeviceConnectivityController::_confirmOffline(std::int64_t sequence) {
    const auto alive = _lifetime.watch();
    std::vector<ConnectivityResult> results;
    try {
        const base::Future<std::vector<ConnectivityResult>> asked = _connectivity.checkConnectivity();
        results = co_await asked;
    } catch (...) {
        // A failed check changes nothing but the finished confirmation.
        if (alive && _offlineConfirmationSequence == sequence) _offlineConfirmationTimer = base::Timer();
        co_return;
    }
    // The lifetime is tested first, so that no member is read once the controller is gone.
    if (!alive || _offlineConfirmationSequence != sequence) co_return;
    _offlineConfirmationTimer = base::Timer();
    // The new answer is published whichever way it turns out, so a network that came back during
    // the wait leaves the state online.
    _setOffline(_effectiveOffline(results));
    _recordPhysicalNetworkSnapshot(results, true);
}

base::Future<bool> DeviceConnectivityController::_refreshConnectivity(bool confirmOffline, bool publishOffline) {
    const auto alive = _lifetime.watch();
    try {
        const base::Future<std::vector<ConnectivityResult>> first = _connectivity.checkConnectivity();
        std::vector<ConnectivityResult> results = co_await first;
        if (!alive) co_return false;
        // The first check from onInit skips this second question; refreshConnectivity asks it, so
        // that a brief gap is not taken for an offline host.
        if (confirmOffline && isOfflineResult(results)) {
            co_await base::delay(offlineRecheckDelay, _clock);
            if (!alive) co_return false;
            const base::Future<std::vector<ConnectivityResult>> second = _connectivity.checkConnectivity();
            results = co_await second;
            if (!alive) co_return false;
        }
        // This answer is newer than the event that started any pending confirmation, so that
        // confirmation must not publish after it.
        _cancelOfflineConfirmation();
        // An empty or unusable list counts as offline here even while the
        // platform reports a network: only change events let its report win.
        const bool offline = isOfflineResult(results) || _effectiveOffline(results);
        if (!offline || publishOffline) _setOffline(offline);
        _recordPhysicalNetworkSnapshot(results, false);
        co_return !offline;
    } catch (...) {
    }
    // Reached only after an exception; a controller that has gone answers false without reading
    // its state.
    co_return alive && !_isOffline;
}

// The first snapshot only sets a baseline. Answers from _refreshConnectivity move the baseline
// without counting; events and confirmations count.
void DeviceConnectivityController::_recordPhysicalNetworkSnapshot(const std::vector<ConnectivityResult>& results,
                                                                  bool countChanges) {
    const std::optional<std::set<ConnectivityResult>> previous = _lastPhysicalTransports;
    std::set<ConnectivityResult> next;
    // After {wifi}, a list of {vpn} keeps {wifi} and counts nothing, while {vpn, mobile} then
    // gives {mobile} and counts one change.
    if (!holds(results, ConnectivityResult::vpn) || holdsPhysical(results)) {
        for (ConnectivityResult kind : results) {
            if (kind != ConnectivityResult::vpn) next.insert(kind);
        }
    } else {
        // A tunnel alone says nothing of the physical network beneath it.
        next = previous.value_or(std::set<ConnectivityResult>{});
    }
    _lastPhysicalTransports = next;
    if (countChanges && previous && next != *previous) {
        ++_physicalNetworkChangeCount;
        emit physicalNetworkChangeCountChanged();
    }
}

void DeviceConnectivityController::_cancelOfflineConfirmation() {
    // Raised even when no timer is pending, because a confirmation may be past its timer and
    // waiting for its check.
    ++_offlineConfirmationSequence;
    _offlineConfirmationTimer.cancel();
    _offlineConfirmationTimer = base::Timer();
}

void DeviceConnectivityController::_setOffline(bool offline) {
    if (_isOffline == offline) return;
    _isOffline = offline;
    emit isOfflineChanged();
}

}  // namespace lumvale
