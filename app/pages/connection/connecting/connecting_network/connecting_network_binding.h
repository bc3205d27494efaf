#pragma once
// The binding of "/connectingNetworkPage": registers one ConnectingNetworkLogic, lazily
// (the page's first lookup makes it), from the route's arguments, over the network
// controller, the router, the alerts, the toasts and the clock.
#include "app/pages/connection/connecting/connecting_network/connecting_network_logic.h"
#include "app/routes/app_router.h"

namespace lumvale {

// Thread rule: UI thread. The services must outlive every controller made.
class ConnectingNetworkBinding {
public:
    // The name the controller is registered under (the route table's row).
    static constexpr const char* registration = "ConnectingNetworkLogic";

    explicit ConnectingNetworkBinding(ConnectingNetworkServices services) : _services(services) {}

    AppRouter::ControllerFactory dependencies() const;

private:
    ConnectingNetworkServices _services;
};

}  // namespace lumvale
