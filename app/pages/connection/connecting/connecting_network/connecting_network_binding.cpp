/*
 * Supplies a factory that builds a new controller per call from its own copy of the services
 * struct.
 */
#include "app/pages/connection/connecting/connecting_network/connecting_network_binding.h"

namespace lumvale {

AppRouter::ControllerFactory ConnectingNetworkBinding::dependencies() const {
    return [services = _services](const QVariant& arguments) -> std::unique_ptr<QObject> {
        return std::make_unique<ConnectingNetworkLogic>(services, arguments);
    };
}

}  // namespace lumvale
