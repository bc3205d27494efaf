/*
 * Supplies the application's own network store and legacy migration behind the factory interface,
 * so code that holds a NetworkStorageFactory needs neither concrete class. Each create call builds
 * a new object from the arguments it is handed, and the factory keeps nothing between calls.
 */
#include "app/storage/lifecycle/network_storage.h"

#include "app/storage/lifecycle/storage_migrator.h"
#include "app/storage/stores/network_store.h"

namespace lumvale {

namespace {

class StandardNetworkStorage final : public NetworkStorageFactory {
public:
    std::shared_ptr<NetworkStore> createNetworkStore(std::shared_ptr<PreferencesBackend> preferences,
                                                     std::string environment,
                                                     std::shared_ptr<EncryptedFileBackend> encryptedFiles) override {
        return std::make_shared<NetworkStore>(std::move(preferences), std::move(environment),
                                              std::move(encryptedFiles));
    }
    std::shared_ptr<StorageMigration> createMigration(std::shared_ptr<LegacyStorageReader> reader,
                                                      std::string environment) override {
        return std::make_shared<StorageMigrator>(std::move(reader), std::move(environment));
    }
};

}  // namespace

// Callers may get separate factories without harm, since a factory has no state to share.
std::shared_ptr<NetworkStorageFactory> NetworkStorageFactory::standard() {
    return std::make_shared<StandardNetworkStorage>();
}

}  // namespace lumvale
