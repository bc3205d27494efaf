#pragma once
// Stand-ins for what storage is built on: in-memory backends and secure
// storage, the host's storage channel, and the network area's store and
// migration; and a way to put bytes in a file as another program would.
#include "app/storage/backends/secure_storage_driver.h"
#include "app/storage/backends/string_storage_backend.h"
#include "app/storage/lifecycle/app_storage.h"
#include "app/storage/lifecycle/network_storage.h"
#include "app/storage/lifecycle/storage_lifecycle_host.h"
#include "app/storage/stores/network_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

using namespace lumvale;

namespace storage_test {

// Puts `bytes` in the file at `path`, creating its folder.
inline void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size()) {
        throw std::runtime_error("cannot write the test file " + path.toStdString());
    }
}

// Texts by key in memory, with the backends' rule that none or an empty text
// removes the key; a write can be made to fail.
class MemoryBackend : public StringStorageBackend {
public:
    std::map<std::string, std::string> values;
    int writes = 0;
    bool failWrites = false;

    base::Future<std::optional<std::string>> read(std::string key) override {
        const auto it = values.find(key);
        if (it == values.end()) co_return std::nullopt;
        co_return it->second;
    }
    base::Future<void> write(std::string key, std::optional<std::string> value) override {
        ++writes;
        if (failWrites) throw std::runtime_error("write failed");
        if (!value || value->empty()) {
            values.erase(key);
        } else {
            values[key] = *value;
        }
        co_return;
    }
};

class MemorySecureStorage : public SecureStorageDriver {
public:
    std::map<std::string, std::string> items;
    // Runs when everything is removed, before it is.
    std::function<void()> beforeRemoveAll;
    // Replaces what a write stores, to make a write not land as asked.
    std::function<std::string(const std::string&)> storedForm;

    base::Future<std::optional<std::string>> read(std::string key) override {
        const auto it = items.find(key);
        if (it == items.end()) co_return std::nullopt;
        co_return it->second;
    }
    base::Future<void> write(std::string key, std::string value) override {
        items[key] = storedForm ? storedForm(value) : value;
        co_return;
    }
    base::Future<void> remove(std::string key) override {
        items.erase(key);
        co_return;
    }
    base::Future<void> removeAll() override {
        if (beforeRemoveAll) beforeRemoveAll();
        items.clear();
        co_return;
    }
};

// The host's storage channel: answers a folder (or none), or fails.
class FakeLifecycleHost : public StorageLifecycleHost {
public:
    std::function<std::optional<std::string>()> answer = [] { return std::nullopt; };
    std::function<void()> onClearResidue = [] {};
    int residueClears = 0;

    base::Future<std::optional<std::string>> installationPath() override { co_return answer(); }
    base::Future<void> clearPlatformResidue() override {
        ++residueClears;
        onClearResidue();
        co_return;
    }
};

// The network area as far as the bootstrap sees it: a store whose load can be
// made to fail, and a migration with a chosen outcome.
class FakeNetworkStorage : public NetworkStorageFactory {
public:
    struct Store : NetworkStore {
        using NetworkStore::NetworkStore;
        std::function<void()> onLoad = [] {};
        int loads = 0;
        base::Future<void> load() override {
            ++loads;
            onLoad();
            co_return;
        }
    };
    struct Migration : StorageMigration {
        FakeNetworkStorage* owner;
        explicit Migration(FakeNetworkStorage* o) : owner(o) {}
        base::Future<bool> migrate(AuthStore&, DeviceStore&, NetworkStore&, SecurityStateStore&,
                                   SettingsStore&) override {
            ++owner->migrations;
            co_return owner->migrationSucceeds;
        }
    };

    std::function<void()> onLoad = [] {};
    bool migrationSucceeds = true;
    int migrations = 0;
    std::string environment;
    std::shared_ptr<Store> lastStore;

    std::shared_ptr<NetworkStore> createNetworkStore(std::shared_ptr<PreferencesBackend> preferences, std::string env,
                                                     std::shared_ptr<EncryptedFileBackend> encryptedFiles) override {
        environment = env;
        lastStore = std::make_shared<Store>(std::move(preferences), env, std::move(encryptedFiles));
        lastStore->onLoad = onLoad;
        return lastStore;
    }
    std::shared_ptr<StorageMigration> createMigration(std::shared_ptr<LegacyStorageReader>, std::string) override {
        return std::make_shared<Migration>(this);
    }
};

// Storage of the application whose five stores keep their values in memory.
inline std::shared_ptr<AppStorage> memoryAppStorage(const std::string& environment = "release") {
    auto secure = std::make_shared<MemoryBackend>();
    auto preferences = std::make_shared<MemoryBackend>();
    auto files = std::make_shared<MemoryBackend>();
    return std::make_shared<AppStorage>(
        std::make_shared<AuthStore>(secure, files, environment), std::make_shared<DeviceStore>(secure),
        std::make_shared<SettingsStore>(preferences, environment),
        std::make_shared<NetworkStore>(preferences, environment, files),
        std::make_shared<SecurityStateStore>(preferences, environment), preferences);
}

}  // namespace storage_test
