/*
 * Forwards network and connectivity signals to the reactions between start and dispose, which may
 * be repeated in turn.
 */
#include "app/pages/connection/hub/services/hub_network_observer_coordinator.h"

namespace lumvale {

void HubNetworkObserverCoordinator::start() {
    if (_started) return;
    _started = true;
    _providerListener = networkController.addProviderListener([this] { _reactions.onVpnNetworkChange(); });
    if (!_connectivity) return;
    _networkChangeWorker =
        QObject::connect(_connectivity, &DeviceConnectivityController::physicalNetworkChangeCountChanged,
                         [this] { _reactions.onPhysicalNetworkChange(); });
    _offlineWorker = QObject::connect(_connectivity, &DeviceConnectivityController::isOfflineChanged, [this] {
        if (_connectivity->isOffline()) {
            _reactions.onDeviceOffline();
        } else {
            _reactions.onDeviceOnline();
        }
    });
    // The signal only tells of changes, so a device that is already offline is reported here.
    if (_connectivity->isOffline()) _reactions.onDeviceOffline();
}

void HubNetworkObserverCoordinator::dispose() {
    // The callbacks capture this, so they have to go before the object does. Emptying the id makes
    // a second dispose, such as the destructor's, harmless.
    if (_providerListener) networkController.removeProviderListener(*_providerListener);
    _providerListener.reset();
    QObject::disconnect(_offlineWorker);
    QObject::disconnect(_networkChangeWorker);
    _started = false;
}

}  // namespace lumvale
