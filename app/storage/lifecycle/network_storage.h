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

class AuthStore;
class DeviceStore;
class SecurityStateStore;
class SettingsStore;

// The network store as the bootstrap sees it.
class LoadableStore {
public:
    virtual ~LoadableStore() = default;
    virtual base::Future<void> load() = 0;
};

class StorageMigration {
public:
    virtual ~StorageMigration() = default;
    // True when every step succeeded.
    virtual base::Future<bool> migrate(AuthStore& auth, DeviceStore& device, LoadableStore& network,
                                       SecurityStateStore& security, SettingsStore& settings) = 0;
};

class NetworkStorageFactory {
public:
    virtual ~NetworkStorageFactory() = default;
    virtual std::shared_ptr<LoadableStore> createNetworkStore(std::shared_ptr<PreferencesBackend> preferences,
                                                              std::string environment,
                                                              std::shared_ptr<EncryptedFileBackend> encryptedFiles) = 0;
    virtual std::shared_ptr<StorageMigration> createMigration(std::shared_ptr<LegacyStorageReader> reader) = 0;
};
