#pragma once
// The active network of this run's server environment: its id and name, whether
// this device was removed from it, and the number of devices bound to it; and
// forgetting the membership (the active network with the joined networks).
//
// Thread rule: UI thread only. The backend and the joined networks must outlive it.
#include "app/storage/backends/string_storage_backend.h"
#include "app/storage/stores/joined_networks_store.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace lumvale {

class ActiveNetworkStore {
public:
    ActiveNetworkStore(std::shared_ptr<StringStorageBackend> preferences, const std::string& environment,
                       JoinedNetworksStore& joined);

    const std::optional<std::string>& networkId() const { return _networkId; }
    const std::optional<std::string>& networkName() const { return _networkName; }
    bool currentDeviceRemoved() const { return _currentDeviceRemoved; }
    const std::optional<std::int64_t>& boundDevicesTotal() const { return _boundDevicesTotal; }

    base::Future<void> load();
    // After the joined networks are loaded: a stored id without a name takes the
    // joined networks' name, and keeps it.
    base::Future<void> completeNameFromJoinedNetworks();

    // Stores the id and name together: when either write fails, the previous
    // values are written back, memory and the removed-device flag stay as they
    // were, and the failure is rethrown. Without a name, the current one is kept
    // for the same network, else the joined networks' entry gives it.
    base::Future<void> saveActiveNetworkIdentity(std::optional<std::string> networkId,
                                                 std::optional<std::string> networkName);
    base::Future<void> markCurrentDeviceRemoved(bool removed);
    base::Future<void> saveBoundDevicesTotal(std::optional<std::int64_t> total);
    // Forgets the id, the name and the joined networks together, with the same
    // all-or-nothing rule as the identity.
    base::Future<void> clearMembership();

private:
    std::shared_ptr<StringStorageBackend> _preferences;
    JoinedNetworksStore& _joined;
    std::string _idKey;
    std::string _nameKey;
    std::string _deviceRemovedKey;
    std::string _boundDevicesTotalKey;

    std::optional<std::string> _networkId;
    std::optional<std::string> _networkName;
    bool _currentDeviceRemoved = false;
    std::optional<std::int64_t> _boundDevicesTotal;
};

}  // namespace lumvale
