#pragma once
// The larger records (the signed-in user, the joined networks, device caches):
// one encrypted file per key in the sensitive directory. Writes of one key run
// strictly one after another, in the order they were asked for. UI thread only.
// The backend may be destroyed while writes are under way (the client quitting
// right after asking for one): a write already on the disk completes, one still
// queued fails with StorageStateError, and neither touches the backend again.
#include "app/storage/backends/keyed_write_queue.h"
#include "app/storage/backends/storage_crypto.h"
#include "app/storage/backends/string_storage_backend.h"

#include <QByteArray>
#include <QString>

namespace lumvale {

class EncryptedFileBackend : public StringStorageBackend {
public:
    EncryptedFileBackend(QString sensitiveDirectory, StorageCrypto crypto, QByteArray keyBytes);

    // The file of a key: the lower-case hex SHA-256 of the key's UTF-16 code
    // units, each reduced to its low 8 bits, followed by ".secure".
    static QString fileNameFor(const std::string& key);

    // The decrypted text, or none when the key has no file. Bytes that are not
    // UTF-8 are a StorageFileError; a bad envelope is StorageDecryptionException.
    base::Future<std::optional<std::string>> read(std::string key) override;
    // Queued behind the key's pending write, run whether that one succeeded or
    // failed. None or an empty text deletes the file. Throws StorageStateError
    // "Encrypted file verification failed for <key>" when the file does not
    // read back as the value.
    base::Future<void> write(std::string key, std::optional<std::string> value) override;
    // Removes the key's file if there is one (not queued).
    base::Future<void> remove(std::string key);

    // Creates the sensitive folder when missing, private to the user. Throws
    // StorageFileError.
    void prepareFolder() const;
    // Removes the temporaries of writes that a crash or a kill interrupted.
    // Only for a start, when no write of ours is under way.
    void removeStaleTemporaries() const;

private:
    base::Future<void> _writeUnlocked(std::string key, std::optional<std::string> value);
    QString _pathOf(const std::string& key) const;

    QString _sensitiveDirectory;
    StorageCrypto _crypto;
    QByteArray _keyBytes;
    KeyedWriteQueue _writes{"Encrypted file storage"};
};

}  // namespace lumvale
