#pragma once
// The hub's observers of the shared network state and of the host's connectivity:
// the provider's changes, the physical network changing, and the device going
// offline or coming back. It only subscribes and calls the controller's reactions.
//
// Thread rule: UI thread only. The network port and the connectivity controller
// outlive it; dropping it ends every subscription.
#include "app/controller/device_connectivity_controller.h"
#include "app/pages/connection/hub/services/hub_start_ports.h"

#include <QMetaObject>

#include <functional>
#include <optional>

namespace lumvale {

class HubNetworkObserverCoordinator {
public:
    struct Reactions {
        std::function<void()> onPhysicalNetworkChange;
        std::function<void()> onVpnNetworkChange;
        std::function<void()> onDeviceOffline;
        std::function<void()> onDeviceOnline;
    };

    // `connectivity` null: the device counts as online and nothing of it is observed.
    HubNetworkObserverCoordinator(HubNetworkPort& networkController, DeviceConnectivityController* connectivity,
                                  Reactions reactions)
        : networkController(networkController), _connectivity(connectivity), _reactions(std::move(reactions)) {}
    ~HubNetworkObserverCoordinator() { dispose(); }
    HubNetworkObserverCoordinator(const HubNetworkObserverCoordinator&) = delete;
    HubNetworkObserverCoordinator& operator=(const HubNetworkObserverCoordinator&) = delete;

    // Subscribes once until disposed; reports an offline device at once.
    void start();
    void dispose();
    bool isStarted() const { return _started; }

    HubNetworkPort& networkController;

private:
    DeviceConnectivityController* _connectivity;
    Reactions _reactions;
    std::optional<HubNetworkPort::ListenerId> _providerListener;
    QMetaObject::Connection _offlineWorker;
    QMetaObject::Connection _networkChangeWorker;
    bool _started = false;
};

}  // namespace lumvale
