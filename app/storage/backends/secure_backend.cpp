#include "app/storage/backends/secure_backend.h"

#include "app/storage/backends/storage_errors.h"

namespace lumvale {

SecureBackend::SecureBackend(std::shared_ptr<SecureStorageDriver> driver, StorageCrypto crypto, QByteArray keyBytes)
    : _driver(std::move(driver)), _crypto(crypto), _keyBytes(std::move(keyBytes)) {}

base::Future<std::optional<std::string>> SecureBackend::read(std::string key) {
    const auto envelope = co_await _driver->read(key);
    if (!envelope || envelope->empty()) co_return std::nullopt;
    co_return _crypto.decryptString(*envelope, _keyBytes);
}

base::Future<void> SecureBackend::write(std::string key, std::optional<std::string> value) {
    // Runs only while the backend lives: the queue is destroyed with it.
    return _writes.run(key, [this, key, value = std::move(value)] { return _writeUnlocked(key, value); });
}

base::Future<void> SecureBackend::_writeUnlocked(std::string key, std::optional<std::string> value) {
    if (!value || value->empty()) {
        co_await remove(std::move(key));
        co_return;
    }
    co_await _driver->write(key, _crypto.encryptString(*value, _keyBytes));
    const auto stored = co_await _driver->read(key);
    if (!stored || _crypto.decryptString(*stored, _keyBytes) != *value) {
        throw StorageStateError("Secure write verification failed for " + key);
    }
}

base::Future<void> SecureBackend::remove(std::string key) { co_await _driver->remove(std::move(key)); }

}  // namespace lumvale
