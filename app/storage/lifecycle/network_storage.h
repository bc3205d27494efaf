#pragma once
// What the bootstrap needs of the network area, whose store and whose
// migration of an earlier installation's data live in units of their own: a
// network store to build over this run's backends and load with the other
// stores, and the migration to run on an upgrade from the earlier scheme.
#include "app/storage/backends/encrypted_file_backend.h"
#include "app/storage/backends/legacy_storage_reader.h"
#include "app/storage/backends/preferences_backend.h"
#include "base/async/future.h"

#include <memory>
#include <string>

namespace lumvale {

class AuthStore;
class DeviceStore;
class NetworkStore;
class SecurityStateStore;
class SettingsStore;

class StorageMigration {
public:
    virtual ~StorageMigration() = default;
    // True when every step succeeded.
    virtual base::Future<bool> migrate(AuthStore& auth, DeviceStore& device, NetworkStore& network,
                                       SecurityStateStore& security, SettingsStore& settings) = 0;
};

class NetworkStorageFactory {
public:
    virtual ~NetworkStorageFactory() = default;
    virtual std::shared_ptr<NetworkStore> createNetworkStore(std::shared_ptr<PreferencesBackend> preferences,
                                                             std::string environment,
                                                             std::shared_ptr<EncryptedFileBackend> encryptedFiles) = 0;
    // `environment` is the run's: it names the legacy keys to move.
    virtual std::shared_ptr<StorageMigration> createMigration(std::shared_ptr<LegacyStorageReader> reader,
                                                              std::string environment) = 0;

    // The network store and the migrator of the application.
    static std::shared_ptr<NetworkStorageFactory> standard();
};

}  // namespace lumvale
