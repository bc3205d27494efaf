#pragma once
// The session's data in local storage: a thin layer over the network store
// that names the few writes the session makes. No state of its own; single
// (UI) thread like the store, and it guarantees no more than the store does.
#include "app/network/_models/network_connect_info_m.h"
#include "app/storage/stores/access_mode_util.h"
#include "app/storage/stores/network_store.h"
#include "base/async/future.h"

#include <optional>
#include <string>
#include <vector>

namespace lumvale {

class NetworkSessionStore {
public:
    explicit NetworkSessionStore(NetworkStore& store) : _store(store) {}

    // Stores the active network with its name and clears the device-removed flag.
    base::Future<void> saveActiveNetworkId(std::string networkId);
    base::Future<void> clearActiveNetworkId();
    // The stored active network id, none when none is stored.
    std::optional<std::string> activeNetworkId() const { return _store.networkId(); }
    std::vector<NetworkConnectInfoM> localNetworks() const { return _store.localNetworks(); }
    base::Future<void> saveLocalNetworks(std::vector<NetworkConnectInfoM> networks);
    // Stores the current-device-removed flag as "false".
    base::Future<void> markCurrentDeviceRemoved();
    // The network's access mode, speed and DNS-leak entries.
    base::Future<void> clearNetworkScopedData(std::string networkId);
    // The access mode stored for the network.
    AccessMode accessModeFor(const std::string& networkId) const {
        return AccessModeUtil::currentFor(_store, networkId);
    }

private:
    NetworkStore& _store;
};

}  // namespace lumvale
