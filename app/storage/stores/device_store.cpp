/*
 * Keeps two ids in memory and in the secure storage, and creates the installation id on demand.
 * Loading fills both; the saves turn an empty text into none, update memory and then write.
 */
#include "app/storage/stores/device_store.h"

#include "app/storage/lifecycle/storage_keys.h"
#include "app/storage/stores/store_codec.h"

#include <QUuid>

namespace lumvale {

namespace {
std::string installationIdKey() { return StorageKeys::device("installation_id"); }
std::string clientIdKey() { return StorageKeys::device("client_id"); }
}  // namespace

DeviceStore::DeviceStore(std::shared_ptr<StringStorageBackend> secure) : _secure(std::move(secure)) {}

base::Future<void> DeviceStore::load() {
    _installationId = co_await _secure->read(installationIdKey());
    _clientId = co_await _secure->read(clientIdKey());
}

base::Future<std::string> DeviceStore::ensureInstallationId() {
    if (const auto inMemory = store_codec::nonEmpty(_installationId)) co_return *inMemory;
    // Storage is asked again before an id is created, so a call made before loading finds the
    // existing id and does not replace it.
    if (const auto stored = store_codec::nonEmpty(co_await _secure->read(installationIdKey()))) {
        _installationId = stored;
        co_return *stored;
    }
    // QUuid::createUuid draws from the system's secure random source.
    std::string created = QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
    // The write comes before memory and the answer: if it fails, no caller receives an id that was
    // not stored, and the next call tries again.
    co_await _secure->write(installationIdKey(), created);
    _installationId = created;
    co_return created;
}

base::Future<void> DeviceStore::saveInstallationId(std::string id) {
    _installationId = store_codec::nonEmpty(std::move(id));
    co_await _secure->write(installationIdKey(), _installationId);
}

base::Future<void> DeviceStore::saveClientId(std::optional<std::string> id) {
    _clientId = store_codec::nonEmpty(std::move(id));
    co_await _secure->write(clientIdKey(), _clientId);
}

}  // namespace lumvale
