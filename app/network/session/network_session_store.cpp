/*
 * Passes the session's writes straight to the network store and returns the store's own future, so
 * completion or failure reaches the caller just as the store reports it.
 */
#include "app/network/session/network_session_store.h"

namespace lumvale {

base::Future<void> NetworkSessionStore::saveActiveNetworkId(std::string networkId) {
    return _store.saveNetworkId(std::move(networkId));
}

// Clearing is a save of no id, through the same store call that saves one.
base::Future<void> NetworkSessionStore::clearActiveNetworkId() { return _store.saveNetworkId(std::nullopt); }

base::Future<void> NetworkSessionStore::saveLocalNetworks(std::vector<NetworkConnectInfoM> networks) {
    return _store.saveLocalNetworks(std::move(networks));
}

base::Future<void> NetworkSessionStore::markCurrentDeviceRemoved() { return _store.markCurrentDeviceRemoved(false); }

base::Future<void> NetworkSessionStore::clearNetworkScopedData(std::string networkId) {
    return _store.clearNetworkScopedData(std::move(networkId));
}

}  // namespace lumvale
