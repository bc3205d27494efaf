#pragma once
// The control plane's addresses last known to work in this run's server
// environment: valid IPv4 and IPv6 literals only, each once, the working one first.
//
// Thread rule: UI thread only. The backend must outlive it.
#include "app/storage/backends/string_storage_backend.h"
#include "app/storage/stores/control_plane_address_store.h"

#include <memory>
#include <string>
#include <vector>

namespace lumvale {

class ControlPlaneAddressCache : public ControlPlaneAddressStore {
public:
    ControlPlaneAddressCache(std::shared_ptr<StringStorageBackend> preferences, const std::string& environment);

    // A stored list that is not a JSON array is a StoredValueFormatError; what is
    // no address in it is dropped.
    base::Future<void> load();

    std::vector<std::string> serverIps() const override { return _serverIps; }
    std::string serverIp() const override;
    // Keeps only valid IPv4 and IPv6 literals, each once, in order.
    base::Future<void> saveServerIps(std::vector<std::string> ips) override;
    // Moves one working address to the front; a text that is no address
    // changes nothing.
    base::Future<void> saveServerIp(std::optional<std::string> ip) override;

private:
    std::shared_ptr<StringStorageBackend> _preferences;
    std::string _key;
    std::vector<std::string> _serverIps;
};

}  // namespace lumvale
