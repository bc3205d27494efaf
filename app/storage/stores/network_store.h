#pragma once
// What the client remembers about networks in this run's server environment:
// the active network, the joined networks, whether this device was removed from
// the active network, the control plane's cached addresses, the number of bound
// devices, the access mode chosen per network, and the caches other parts keep
// per network (speed-test and DNS-leak results in memory; device list and
// device detail snapshots read and written on demand). The caches are opaque
// JSON objects: their contents belong to their owners.
#include "app/network/_models/network_connect_info_m.h"
#include "app/storage/backends/string_storage_backend.h"
#include "app/storage/stores/control_plane_address_store.h"
#include "app/storage/stores/network_scope_map.h"
#include "base/json.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

class NetworkStore : public ControlPlaneAddressStore {
public:
    NetworkStore(std::shared_ptr<StringStorageBackend> preferences, std::string environment,
                 std::shared_ptr<StringStorageBackend> encryptedFiles);
    NetworkStore(const NetworkStore&) = delete;
    NetworkStore& operator=(const NetworkStore&) = delete;

    const std::optional<std::string>& networkId() const { return _networkId; }
    const std::optional<std::string>& networkName() const { return _networkName; }
    bool currentDeviceRemoved() const { return _currentDeviceRemoved; }
    std::vector<NetworkConnectInfoM> localNetworks() const { return _localNetworks; }
    std::vector<std::string> serverIps() const override { return _serverIps; }
    std::string serverIp() const override;
    const std::optional<std::int64_t>& boundDevicesTotal() const { return _boundDevicesTotal; }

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

    // Keeps only valid IPv4 and IPv6 literals, each once, in order.
    base::Future<void> saveServerIps(std::vector<std::string> ips) override;
    // Moves one working address to the front; a text that is no address
    // changes nothing.
    base::Future<void> saveServerIp(std::optional<std::string> ip) override;
    base::Future<void> saveBoundDevicesTotal(std::optional<std::int64_t> total);

    std::optional<std::string> accessModeFor(const std::optional<std::string>& networkId) const;
    // An empty or absent mode removes the scope's entry.
    base::Future<void> saveAccessMode(std::optional<std::string> mode, std::optional<std::string> networkId);
    std::optional<base::Json> speedTestCacheFor(const std::optional<std::string>& networkId) const;
    std::optional<base::Json> dnsLeakTestCacheFor(const std::optional<std::string>& networkId) const;
    // The cache must be a JSON object (StorageArgumentError otherwise); none
    // removes the scope's entry.
    base::Future<void> saveSpeedTestCache(std::optional<base::Json> cache, std::optional<std::string> networkId);
    base::Future<void> saveDnsLeakTestCache(std::optional<base::Json> cache, std::optional<std::string> networkId);
    // Removes the scope's entries and, for a network, the "_global" ones too.
    base::Future<void> clearSpeedTestCacheForConnectionChange(std::optional<std::string> networkId);
    base::Future<void> clearDnsLeakTestCacheForConnectionChange(std::optional<std::string> networkId);
    // Forgets a removed network's access mode and caches; without a network
    // it does nothing.
    base::Future<void> clearNetworkScopedData(std::optional<std::string> networkId);

    // Device caches: no network id, or a device id without letters or digits,
    // makes a save do nothing and a read give none. A stored cache that is not
    // a JSON object is logged, deleted and read as none.
    base::Future<void> saveDeviceDetailCache(std::optional<std::string> networkId, std::string deviceId,
                                             std::optional<base::Json> cache);
    base::Future<void> saveBoundDeviceListCache(std::optional<std::string> networkId, std::optional<base::Json> cache);
    base::Future<std::optional<base::Json>> readDeviceDetailCache(std::optional<std::string> networkId,
                                                                  std::string deviceId);
    base::Future<std::optional<base::Json>> readBoundDeviceListCache(std::optional<std::string> networkId);

private:
    struct ScopedValues {
        std::string key;
        NetworkScopeMap map;
    };

    std::string _key(const std::string& item) const;
    std::optional<std::string> _deviceDetailKey(const std::optional<std::string>& networkId,
                                                const std::string& deviceId) const;
    std::optional<std::string> _boundDeviceListKey(const std::optional<std::string>& networkId) const;
    std::optional<std::string> _nameFromLocalNetworks(const std::string& networkId) const;

    base::Future<void> _loadScopedValues(ScopedValues& values, bool textValues);
    base::Future<void> _writeScopedValues(const ScopedValues& values);
    base::Future<void> _saveCache(ScopedValues& values, std::optional<base::Json> cache,
                                  std::optional<std::string> networkId);
    base::Future<void> _clearForConnectionChange(ScopedValues& values, std::optional<std::string> networkId);
    base::Future<void> _saveDeviceCache(std::optional<std::string> key, std::optional<base::Json> cache);
    base::Future<std::optional<base::Json>> _readDeviceCache(std::optional<std::string> key, std::string what);

    std::shared_ptr<StringStorageBackend> _preferences;
    std::shared_ptr<StringStorageBackend> _encryptedFiles;
    std::string _environment;
    std::string _activeIdKey;
    std::string _activeNameKey;
    std::string _deviceRemovedKey;
    std::string _boundDevicesTotalKey;
    std::string _serverIpsKey;
    std::string _localNetworksKey;

    std::optional<std::string> _networkId;
    std::optional<std::string> _networkName;
    bool _currentDeviceRemoved = false;
    std::vector<NetworkConnectInfoM> _localNetworks;
    std::vector<std::string> _serverIps;
    std::optional<std::int64_t> _boundDevicesTotal;
    ScopedValues _accessModes;
    ScopedValues _speedTestCaches;
    ScopedValues _dnsLeakTestCaches;
};

}  // namespace lumvale
