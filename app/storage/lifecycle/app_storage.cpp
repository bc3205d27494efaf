/*
 * Brings local storage up at a start: it classifies the installation from the key file, the schema
 * version and legacy preferences, wipes when needed, builds the backends and stores around one
 * key, then migrates or loads. The schema version is written last, so a start that stops after
 * creating the key but before that point is seen as corrupted next time and wiped. The startup
 * environment is a process-wide setting in AppConfig, restored from the preferences before the
 * stores are built.
 */
#include "app/storage/lifecycle/app_storage.h"

#include "app/configs/channel_type.h"
#include "app/storage/backends/encrypted_file_backend.h"
#include "app/storage/backends/secure_backend.h"
#include "app/storage/backends/storage_errors.h"
#include "app/storage/lifecycle/installation_state.h"
#include "app/storage/lifecycle/storage_keys.h"
#include "app/storage/lifecycle/storage_platform_bridge.h"
#include "app/storage/stores/store_codec.h"
#include "app/utils/logan/logan.h"
#include "base/async/combinators.h"

#include <QDir>
#include <QFileInfo>

#include <utility>

namespace lumvale {

namespace {

// Must agree with the number compared in classify: if only one of them changed, every start after
// the first would count as corrupted and be wiped.
constexpr char kSchemaVersion[] = "1";

// The key file decides first; without it the schema is ignored. With a readable key, schema 1 is a
// normal launch, while no schema or a 2 is a corrupted installation, even when legacy data is
// present.
InstallationState classify(bool keyFileExists, bool keyReadable, std::optional<std::int64_t> schema,
                           bool hasLegacyData) {
    if (!keyFileExists) return hasLegacyData ? InstallationState::legacyUpgrade : InstallationState::freshInstall;
    if (!keyReadable) return InstallationState::corruptedInstall;
    return schema == 1 ? InstallationState::normalLaunch : InstallationState::corruptedInstall;
}

// Rethrowing is the way to learn the type behind an exception_ptr. The pointer must not be null,
// which the caller has checked.
bool isDecryptionFailure(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const StorageDecryptionException&) {
        return true;
    } catch (...) {
        return false;
    }
}

}  // namespace

AppStorage::AppStorage(std::shared_ptr<AuthStore> auth, std::shared_ptr<DeviceStore> device,
                       std::shared_ptr<SettingsStore> settings, std::shared_ptr<NetworkStore> network,
                       std::shared_ptr<SecurityStateStore> security,
                       std::shared_ptr<StringStorageBackend> preferences)
    : _auth(std::move(auth)),
      _device(std::move(device)),
      _settings(std::move(settings)),
      _network(std::move(network)),
      _security(std::move(security)),
      _preferences(std::move(preferences)) {}

base::Future<std::shared_ptr<AppStorage>> AppStorage::bootstrap(StoragePlatform platform) {
    auto preferences = PreferencesBackend::open();
    auto bridge = std::make_shared<StoragePlatformBridge>(platform.host);
    const QString installationDirectory = co_await bridge->installationDirectory();
    const QString sensitiveDirectory = co_await bridge->sensitiveDirectory();
    // The legacy reader shares the backend's PreferencesFile. Each such object keeps its own copy
    // of the content, so with two of them the changes of one would go unnoticed by the other and
    // could be overwritten.
    StorageBootstrapInputs inputs{
        [bridge] { return bridge->clearPlatformResidue(); },
        std::make_shared<InstallationKeyStore>(QDir(installationDirectory).filePath(QStringLiteral("install.key"))),
        std::make_shared<LegacyStorageReader>(preferences->file(), platform.secureStorage),
        preferences,
        platform.secureStorage,
        sensitiveDirectory,
        platform.networkStorage,
    };
    co_return co_await bootstrapWith(std::move(inputs));
}

base::Future<std::shared_ptr<AppStorage>> AppStorage::bootstrapWith(StorageBootstrapInputs inputs,
                                                                   bool recoverCorruptedData) {
    // Taken before the stored choice replaces the process-wide default, so that a second pass can
    // begin from the same value.
    const ChannelType startEnvironment = AppConfig::defChannelType();
    // A damaged preferences file would end every start: it is kept for a look
    // and the start goes on without it, which counts as a damaged installation.
    if (const auto aside = inputs.preferences->file()->setAsideIfDamaged()) {
        Logan::error("AppStorage: the preferences file did not hold a JSON object; kept as " +
                         QFileInfo(*aside).fileName().toStdString() + ", starting with defaults",
                     std::string("AppStorage"), true);
    }
    // After a set-aside the preferences are empty, so no schema and no legacy data are found: the
    // state is a corrupted installation if a key file exists, otherwise a fresh one. Both are
    // wiped.
    const auto schema = store_codec::integer(co_await inputs.preferences->read(StorageKeys::schemaVersion));
    const bool keyFileExists = co_await inputs.keyStore->exists();
    const bool keyReadable = (co_await inputs.keyStore->read()).has_value();
    const bool hasLegacyData = co_await inputs.legacyReader->hasLegacyData();
    const InstallationState state = classify(keyFileExists, keyReadable, schema, hasLegacyData);

    if (state == InstallationState::freshInstall || state == InstallationState::corruptedInstall) {
        co_await _wipe(inputs);
    }
    // Comes after the wipe, so a cleared channel type is not applied, and before the stores, which
    // take the environment when they are built.
    const std::string environment = co_await _restorePersistedStartupEnvironment(inputs.preferences);
    // Must follow the wipe, which removes the key file. Both encrypting backends work with this
    // one key.
    const QByteArray key = co_await inputs.keyStore->getOrCreate();

    const StorageCrypto crypto{};
    auto secure = std::make_shared<SecureBackend>(inputs.driver, crypto, key);
    auto encryptedFiles = std::make_shared<EncryptedFileBackend>(inputs.sensitiveDirectory, crypto, key);
    // What writes interrupted by a crash or a kill in an earlier run left behind.
    inputs.preferences->file()->removeStaleTemporaries();
    // The wipe may have removed this folder, so it is prepared again before any store uses it.
    encryptedFiles->prepareFolder();
    encryptedFiles->removeStaleTemporaries();
    auto storage = std::make_shared<AppStorage>(
        std::make_shared<AuthStore>(secure, encryptedFiles, environment), std::make_shared<DeviceStore>(secure),
        std::make_shared<SettingsStore>(inputs.preferences, environment),
        inputs.networkStorage->createNetworkStore(inputs.preferences, environment, encryptedFiles),
        std::make_shared<SecurityStateStore>(inputs.preferences, environment), inputs.preferences);

    if (state == InstallationState::legacyUpgrade) {
        auto migration = inputs.networkStorage->createMigration(inputs.legacyReader, environment);
        const bool migrated = co_await migration->migrate(storage->auth(), storage->device(), storage->network(),
                                                          storage->security(), storage->settings());
        if (!migrated) {
            // No load and no schema version: the next start finds the key
            // without the schema and wipes what the migration left.
            co_await storage->device().ensureInstallationId();
            co_return storage;
        }
    }

    // The failure comes back as a value because the recovery awaits, and C++ does not allow
    // co_await inside a catch handler.
    if (const std::exception_ptr failure = co_await storage->_loadAll()) {
        // Other states are not retried: fresh and corrupted ones were wiped a moment ago, and an
        // upgrade's data is left in place. The flag is false on the second pass, so there is at
        // most one retry.
        if (isDecryptionFailure(failure) && state == InstallationState::normalLaunch && recoverCorruptedData) {
            // Passes a copy, so the inputs are still whole for the second pass.
            co_await _wipe(inputs);
            // The wiped preferences no longer name a channel type, so without this the second pass
            // would keep the one restored earlier.
            AppConfig::setDefChannelType(startEnvironment);
            co_return co_await bootstrapWith(std::move(inputs), false);
        }
        std::rethrow_exception(failure);
    }
    co_await storage->device().ensureInstallationId();
    // Written only when it changes: a normal launch writes nothing, so it also works on a full disk.
    if (co_await inputs.preferences->read(StorageKeys::schemaVersion) != std::string(kSchemaVersion)) {
        co_await inputs.preferences->write(StorageKeys::schemaVersion, std::string(kSchemaVersion));
    }
    co_return storage;
}

base::Future<std::exception_ptr> AppStorage::_loadAll() {
    // Started together, in the stores' order; they touch disjoint keys.
    std::vector<base::Future<void>> loads;
    loads.push_back(_auth->load());
    loads.push_back(_device->load());
    loads.push_back(_settings->load());
    loads.push_back(_network->load());
    loads.push_back(_security->load());
    std::exception_ptr otherFailure;
    std::exception_ptr decryptionFailure;
    // Every load is waited for, so nothing still reads while a wipe runs.
    for (const auto& load : loads) {
        try {
            co_await load;
        } catch (const StorageDecryptionException&) {
            if (!decryptionFailure) decryptionFailure = std::current_exception();
        } catch (...) {
            if (!otherFailure) otherFailure = std::current_exception();
        }
    }
    // Any other failure outranks a decryption failure, because the latter can lead to a wipe. If
    // the device load cannot decrypt and the network load hits a file error, the file error is
    // returned and nothing is erased.
    co_return otherFailure ? otherFailure : decryptionFailure;
}

// The key goes after the data it protects. If the folder removal throws, the schema version is
// already cleared while an existing key file remains, so the next start is classified as corrupted
// and wipes again.
base::Future<void> AppStorage::_wipe(StorageBootstrapInputs inputs) {
    co_await inputs.driver->removeAll();
    co_await inputs.preferences->clear();
    QDir sensitive(inputs.sensitiveDirectory);
    if (sensitive.exists() && !sensitive.removeRecursively()) {
        throw StorageFileError("Removing the sensitive folder", inputs.sensitiveDirectory.toStdString(),
                               "not everything could be removed");
    }
    co_await inputs.keyStore->remove();
    co_await inputs.clearPlatformResidue();
}

base::Future<std::string> AppStorage::_restorePersistedStartupEnvironment(
    std::shared_ptr<PreferencesBackend> preferences) {
    // Without a stored index, or with one that matches no channel type, the current default stays
    // in force.
    const auto index = store_codec::integer(co_await preferences->read(StorageKeys::settings("channel_type")));
    if (index) {
        if (const auto type = channelTypeFromIndex(*index)) AppConfig::setDefChannelType(*type);
    }
    co_return resolveStartupEnvironment();
}

std::string AppStorage::resolveStartupEnvironment() { return channelTypeName(AppConfig::defChannelType()); }

// Both clears are started before either is awaited. Device, settings and network stores are not
// touched.
base::Future<void> AppStorage::clearUserSession() {
    std::vector<base::Future<void>> clears;
    clears.push_back(_auth->clearSession());
    clears.push_back(_security->clearRateLimitLocks());
    co_await base::waitAll(std::move(clears));
}

}  // namespace lumvale
