#pragma once
// Per-network snapshots of the bound device list and of each device's detail,
// kept as encrypted files in this run's server environment and read and
// written on demand (opaque JSON objects: their contents belong to their owners).
//
// Thread rule: UI thread only. The backend must outlive it.
#include "app/storage/backends/string_storage_backend.h"
#include "base/json.h"

#include <memory>
#include <optional>
#include <string>

namespace lumvale {

class NetworkDeviceCaches {
public:
    NetworkDeviceCaches(std::shared_ptr<StringStorageBackend> encryptedFiles, std::string environment);

    // No network id, or a device id without letters or digits, makes a save do
    // nothing and a read give none. A stored cache that is not a JSON object is
    // logged, deleted and read as none; a cache to save must be an object or none.
    base::Future<void> saveDeviceDetailCache(std::optional<std::string> networkId, std::string deviceId,
                                             std::optional<base::Json> cache);
    base::Future<void> saveBoundDeviceListCache(std::optional<std::string> networkId, std::optional<base::Json> cache);
    base::Future<std::optional<base::Json>> readDeviceDetailCache(std::optional<std::string> networkId,
                                                                  std::string deviceId);
    base::Future<std::optional<base::Json>> readBoundDeviceListCache(std::optional<std::string> networkId);

private:
    std::optional<std::string> _deviceDetailKey(const std::optional<std::string>& networkId,
                                                const std::string& deviceId) const;
    std::optional<std::string> _boundDeviceListKey(const std::optional<std::string>& networkId) const;
    base::Future<void> _save(std::optional<std::string> key, std::optional<base::Json> cache);
    base::Future<std::optional<base::Json>> _read(std::optional<std::string> key, std::string what);

    std::shared_ptr<StringStorageBackend> _encryptedFiles;
    std::string _environment;
};

}  // namespace lumvale
