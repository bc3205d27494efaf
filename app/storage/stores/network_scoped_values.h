#pragma once
// What is kept per network in this run's server environment under one
// preference key each: the access mode chosen, and the speed-test and DNS-leak
// caches (opaque JSON objects: their contents belong to their owners).
//
// Thread rule: UI thread only. The backend must outlive it.
#include "app/storage/backends/string_storage_backend.h"
#include "app/storage/stores/network_scope_map.h"
#include "base/json.h"

#include <memory>
#include <optional>
#include <string>

namespace lumvale {

class NetworkScopedValues {
public:
    NetworkScopedValues(std::shared_ptr<StringStorageBackend> preferences, const std::string& environment);

    // A stored map that is not a JSON object, or a cache in it that is not an
    // object, is a StoredValueFormatError.
    base::Future<void> load();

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

private:
    struct ScopedValues {
        std::string key;
        NetworkScopeMap map;
    };

    base::Future<void> _load(ScopedValues& values, bool textValues);
    base::Future<void> _write(const ScopedValues& values);
    base::Future<void> _saveCache(ScopedValues& values, std::optional<base::Json> cache,
                                  std::optional<std::string> networkId);
    base::Future<void> _clearForConnectionChange(ScopedValues& values, std::optional<std::string> networkId);

    std::shared_ptr<StringStorageBackend> _preferences;
    ScopedValues _accessModes;
    ScopedValues _speedTestCaches;
    ScopedValues _dnsLeakTestCaches;
};

}  // namespace lumvale
