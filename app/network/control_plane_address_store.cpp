/*
 * Keeps one process-wide store pointer, null until one is registered; it is not freed here, and
 * registering returns the previous one so that it can be restored.
 */
#include "app/network/control_plane_address_store.h"

namespace lumvale {

namespace {
ControlPlaneAddressStore* registeredStore = nullptr;
}  // namespace

ControlPlaneAddressStore* ControlPlaneAddressStore::registered() { return registeredStore; }

ControlPlaneAddressStore* ControlPlaneAddressStore::registerStore(ControlPlaneAddressStore* store) {
    ControlPlaneAddressStore* previous = registeredStore;
    registeredStore = store;
    return previous;
}

}  // namespace lumvale
