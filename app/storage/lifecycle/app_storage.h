#pragma once
// The root of the application's persisted state. Built once at start-up by
// `bootstrap`, which decides what kind of start this is, wipes what must not
// survive, restores the server environment, obtains the installation key and
// fills the five stores; every other part of the application then reads and
// writes persisted state only through those stores.
#include "app/storage/backends/installation_key_store.h"
#include "app/storage/backends/legacy_storage_reader.h"
#include "app/storage/backends/preferences_backend.h"
#include "app/storage/backends/secure_storage_driver.h"
#include "app/storage/lifecycle/network_storage.h"
#include "app/storage/lifecycle/storage_lifecycle_host.h"
#include "app/storage/stores/auth_store.h"
#include "app/storage/stores/device_store.h"
#include "app/storage/stores/network_store.h"
#include "app/storage/stores/security_state_store.h"
#include "app/storage/stores/settings_store.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace lumvale {

// The platform services storage is built on.
struct StoragePlatform {
    std::shared_ptr<StorageLifecycleHost> host;
    std::shared_ptr<SecureStorageDriver> secureStorage;
    std::shared_ptr<NetworkStorageFactory> networkStorage = NetworkStorageFactory::standard();
};

// What `bootstrapWith` works on; `bootstrap` builds them over the platform.
struct StorageBootstrapInputs {
    // Removes the host's residue of a wiped installation.
    std::function<base::Future<void>()> clearPlatformResidue;
    std::shared_ptr<InstallationKeyStore> keyStore;
    std::shared_ptr<LegacyStorageReader> legacyReader;
    std::shared_ptr<PreferencesBackend> preferences;
    std::shared_ptr<SecureStorageDriver> driver;
    QString sensitiveDirectory;
    std::shared_ptr<NetworkStorageFactory> networkStorage;
};

class AppStorage {
public:
    AppStorage(std::shared_ptr<AuthStore> auth, std::shared_ptr<DeviceStore> device,
               std::shared_ptr<SettingsStore> settings, std::shared_ptr<NetworkStore> network,
               std::shared_ptr<SecurityStateStore> security, std::shared_ptr<StringStorageBackend> preferences);

    AuthStore& auth() const { return *_auth; }
    DeviceStore& device() const { return *_device; }
    SettingsStore& settings() const { return *_settings; }
    NetworkStore& network() const { return *_network; }
    SecurityStateStore& security() const { return *_security; }
    // The preferences store itself, for caches that keep their own keys there.
    StringStorageBackend& preferences() const { return *_preferences; }

    static base::Future<std::shared_ptr<AppStorage>> bootstrap(StoragePlatform platform);

    // A failure to decrypt while loading a normal launch's data wipes storage
    // and runs once more (with `recoverCorruptedData` false); every other
    // failure ends the bootstrap with that failure.
    static base::Future<std::shared_ptr<AppStorage>> bootstrapWith(StorageBootstrapInputs inputs,
                                                                  bool recoverCorruptedData = true);

    // Applies a stored environment index of 0 to 5 and answers the name of the
    // current environment.
    static base::Future<std::string> _restorePersistedStartupEnvironment(
        std::shared_ptr<PreferencesBackend> preferences);
    static std::string resolveStartupEnvironment();

    // Signs the user out of storage: the account and the code-entry locks,
    // concurrently.
    base::Future<void> clearUserSession();

private:
    static base::Future<void> _wipe(StorageBootstrapInputs inputs);
    // The first failure of the five loads, a failure other than a decryption
    // failure first, or none.
    base::Future<std::exception_ptr> _loadAll();

    std::shared_ptr<AuthStore> _auth;
    std::shared_ptr<DeviceStore> _device;
    std::shared_ptr<SettingsStore> _settings;
    std::shared_ptr<NetworkStore> _network;
    std::shared_ptr<SecurityStateStore> _security;
    std::shared_ptr<StringStorageBackend> _preferences;
};

}  // namespace lumvale
