/*
 * Joins the separate stores into one object and forwards the membership operations to _active and
 * _joined. The forwarders return the inner future directly, so results and failures reach the
 * caller as those stores give them.
 */
#include "app/storage/stores/network_store.h"

namespace lumvale {

// Both pointers and the environment are passed as copies because several parts need them; moving
// one into an early initializer would leave the later ones with an empty value.
NetworkStore::NetworkStore(std::shared_ptr<StringStorageBackend> preferences, std::string environment,
                           std::shared_ptr<StringStorageBackend> encryptedFiles)
    : ControlPlaneAddressCache(preferences, environment),
      NetworkScopedValues(preferences, environment),
      NetworkDeviceCaches(encryptedFiles, environment),
      _joined(encryptedFiles, environment),
      _active(preferences, environment, _joined) {}

base::Future<void> NetworkStore::load() {
    // The order matters at the end: the active network's name can be completed only after both it
    // and the joined networks are loaded. A failing step stops the ones after it.
    co_await _active.load();
    co_await ControlPlaneAddressCache::load();
    co_await NetworkScopedValues::load();
    co_await _joined.load();
    co_await _active.completeNameFromJoinedNetworks();
}

base::Future<void> NetworkStore::saveActiveNetworkIdentity(std::optional<std::string> networkId,
                                                           std::optional<std::string> networkName) {
    return _active.saveActiveNetworkIdentity(std::move(networkId), std::move(networkName));
}

base::Future<void> NetworkStore::saveNetworkId(std::optional<std::string> networkId) {
    return _active.saveActiveNetworkIdentity(std::move(networkId), std::nullopt);
}

base::Future<void> NetworkStore::markCurrentDeviceRemoved(bool removed) {
    return _active.markCurrentDeviceRemoved(removed);
}

base::Future<void> NetworkStore::saveLocalNetworks(std::optional<std::vector<NetworkConnectInfoM>> networks) {
    return _joined.saveLocalNetworks(std::move(networks));
}

base::Future<void> NetworkStore::clearMembership() { return _active.clearMembership(); }

base::Future<void> NetworkStore::saveBoundDevicesTotal(std::optional<std::int64_t> total) {
    return _active.saveBoundDevicesTotal(total);
}

}  // namespace lumvale
