#pragma once
// What the client remembers about networks in this run's server environment:
// the active network, the joined networks, whether this device was removed from
// the active network, the control plane's cached addresses, the number of bound
// devices, the access mode chosen per network, and the caches other parts keep
// per network (speed-test and DNS-leak results in memory; device list and
// device detail snapshots read and written on demand). The caches are opaque
// JSON objects: their contents belong to their owners.
//
// One face over a store per concern, so that the rest of the application keeps
// one object to ask: the address cache, the per-network values and the device
// caches are its bases (their operations are its own); the active network and
// the joined networks, which share the membership, are members it forwards to.
//
// Thread rule: UI thread only.
#include "app/network/_models/network_connect_info_m.h"
#include "app/storage/backends/string_storage_backend.h"
#include "app/storage/stores/active_network_store.h"
#include "app/storage/stores/control_plane_address_cache.h"
#include "app/storage/stores/joined_networks_store.h"
#include "app/storage/stores/network_device_caches.h"
#include "app/storage/stores/network_scoped_values.h"
#include "base/json.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

class NetworkStore : public ControlPlaneAddressCache, public NetworkScopedValues, public NetworkDeviceCaches {
public:
    NetworkStore(std::shared_ptr<StringStorageBackend> preferences, std::string environment,
                 std::shared_ptr<StringStorageBackend> encryptedFiles);
    NetworkStore(const NetworkStore&) = delete;
    NetworkStore& operator=(const NetworkStore&) = delete;

    const std::optional<std::string>& networkId() const { return _active.networkId(); }
    const std::optional<std::string>& networkName() const { return _active.networkName(); }
    bool currentDeviceRemoved() const { return _active.currentDeviceRemoved(); }
    std::vector<NetworkConnectInfoM> localNetworks() const { return _joined.localNetworks(); }
    const std::optional<std::int64_t>& boundDevicesTotal() const { return _active.boundDevicesTotal(); }

    // Reads everything back from storage. A stored value that is not the JSON
    // of its expected shape is a StoredValueFormatError; a joined-networks file
    // that does not decrypt is a StorageDecryptionException. Virtual so that
    // the bootstrap's own tests can stand in for it.
    virtual base::Future<void> load();

    // Stores the active network and its name together: when either write fails,
    // the previous values are written back, memory and the removed-device flag
    // stay as they were, and the failure is rethrown. Without a name, the
    // current one is kept for the same network, else the joined networks'
    // entry gives it.
    base::Future<void> saveActiveNetworkIdentity(std::optional<std::string> networkId,
                                                 std::optional<std::string> networkName = std::nullopt);
    base::Future<void> saveNetworkId(std::optional<std::string> networkId);
    base::Future<void> markCurrentDeviceRemoved(bool removed);

    // None counts as empty (the file is removed). Memory changes only once the
    // write has succeeded.
    base::Future<void> saveLocalNetworks(std::optional<std::vector<NetworkConnectInfoM>> networks);
    // Forgets the active network, its name and the joined networks together,
    // with the same all-or-nothing rule as the identity.
    base::Future<void> clearMembership();

    base::Future<void> saveBoundDevicesTotal(std::optional<std::int64_t> total);

private:
    // Declared before the active network, which reads the joined networks' names.
    JoinedNetworksStore _joined;
    ActiveNetworkStore _active;
};

}  // namespace lumvale
