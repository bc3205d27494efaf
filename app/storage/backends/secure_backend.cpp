/*
 * Encrypts values on their way to the secure storage driver and decrypts them on the way back. The
 * driver, crypto and key sit in one shared vault, which each read or queued write holds for itself
 * while it waits. Writes pass through the per-key queue; reads and remove go directly to the
 * driver and may overlap a write.
 */
#include "app/storage/backends/secure_backend.h"

#include "app/storage/backends/storage_errors.h"

namespace lumvale {

SecureBackend::SecureBackend(std::shared_ptr<SecureStorageDriver> driver, StorageCrypto crypto, QByteArray keyBytes)
    : _vault(std::make_shared<const Vault>(Vault{std::move(driver), crypto, std::move(keyBytes)})) {}

base::Future<std::optional<std::string>> SecureBackend::read(std::string key) { return _read(_vault, std::move(key)); }

base::Future<void> SecureBackend::write(std::string key, std::optional<std::string> value) {
    // The queue calls this only while the backend lives; what it begins holds the vault.
    return _writes.run(key, [vault = _vault, key, value = std::move(value)] { return _writeUnlocked(vault, key, value); });
}

base::Future<void> SecureBackend::remove(std::string key) { return _vault->driver->remove(std::move(key)); }

base::Future<std::optional<std::string>> SecureBackend::_read(std::shared_ptr<const Vault> vault, std::string key) {
    const auto envelope = co_await vault->driver->read(key);
    // An empty text counts as nothing stored and must not reach decryptString, which would treat
    // it as a damaged envelope.
    if (!envelope || envelope->empty()) co_return std::nullopt;
    co_return vault->crypto.decryptString(*envelope, vault->keyBytes);
}

base::Future<void> SecureBackend::_writeUnlocked(std::shared_ptr<const Vault> vault, std::string key,
                                                 std::optional<std::string> value) {
    if (!value || value->empty()) {
        co_await vault->driver->remove(std::move(key));
        co_return;
    }
    co_await vault->driver->write(key, vault->crypto.encryptString(*value, vault->keyBytes));
    // Decrypts what the driver now holds. A missing entry compares unequal and throws below, while
    // an undecryptable one leaves with decryptString's own exception.
    const auto stored = co_await _read(vault, key);
    if (stored != *value) throw StorageStateError("Secure write verification failed for " + key);
}

}  // namespace lumvale
