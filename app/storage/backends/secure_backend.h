#pragma once
// Tokens and identifiers in the platform's secure storage, each value encrypted
// under the installation key. Writes of one key run one after another, in the
// order they were asked for: the store keeps one value per key, so a write
// overlapping another of its key would read the other's value back. UI thread only.
// The backend may be destroyed while the store has yet to answer (the client
// quitting): an operation already handed to the store completes on what it holds
// of its own and touches nothing of the backend; a write still queued fails with
// StorageStateError.
#include "app/storage/backends/keyed_write_queue.h"
#include "app/storage/backends/secure_storage_driver.h"
#include "app/storage/backends/storage_crypto.h"
#include "app/storage/backends/string_storage_backend.h"

#include <QByteArray>

#include <memory>

namespace lumvale {

class SecureBackend : public StringStorageBackend {
public:
    SecureBackend(std::shared_ptr<SecureStorageDriver> driver, StorageCrypto crypto, QByteArray keyBytes);

    // The decrypted text, or none when the storage holds nothing or an empty
    // text. A value that fails to decrypt is StorageDecryptionException.
    base::Future<std::optional<std::string>> read(std::string key) override;
    // Queued behind the key's pending write, run whether that one succeeded or
    // failed. None or an empty text deletes the key. Otherwise stores the
    // envelope and reads it back: StorageStateError "Secure write verification
    // failed for <key>" unless it decrypts to the value.
    base::Future<void> write(std::string key, std::optional<std::string> value) override;
    // Removes the key (not queued).
    base::Future<void> remove(std::string key);

private:
    // What an operation under way needs, shared with it so that it outlives the backend.
    struct Vault {
        std::shared_ptr<SecureStorageDriver> driver;
        StorageCrypto crypto;
        QByteArray keyBytes;
    };

    static base::Future<std::optional<std::string>> _read(std::shared_ptr<const Vault> vault, std::string key);
    static base::Future<void> _writeUnlocked(std::shared_ptr<const Vault> vault, std::string key,
                                             std::optional<std::string> value);

    std::shared_ptr<const Vault> _vault;
    KeyedWriteQueue _writes{"Secure storage"};
};

}  // namespace lumvale
