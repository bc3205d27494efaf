/*
 * Stores each value as an encrypted file whose name is derived from its key. A write passes
 * through the per-key queue into _writeUnlocked, which encrypts, replaces the file in one step and
 * reads it back to compare. Reads and direct removals skip the queue and act on the file as it is
 * at that moment.
 */
#include "app/storage/backends/encrypted_file_backend.h"

#include "app/storage/backends/durable_file.h"
#include "app/storage/backends/native_path.h"
#include "app/storage/backends/storage_errors.h"
#include "app/storage/backends/strict_utf8.h"
#include "app/utils/owner_only_folder.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

namespace lumvale {

EncryptedFileBackend::EncryptedFileBackend(QString sensitiveDirectory, StorageCrypto crypto, QByteArray keyBytes)
    : _sensitiveDirectory(std::move(sensitiveDirectory)), _crypto(crypto), _keyBytes(std::move(keyBytes)) {}

// The result must stay stable, or stored records are no longer found. Only low bytes count: U+00E9
// is hashed as the single byte E9, not as its UTF-8 pair C3 A9. The name is 64 hex digits plus the
// suffix.
QString EncryptedFileBackend::fileNameFor(const std::string& key) {
    const QString units = QString::fromStdString(key);
    QByteArray lowBytes;
    lowBytes.reserve(units.size());
    for (const QChar unit : units) lowBytes.append(static_cast<char>(unit.unicode() & 0xFF));
    return QString::fromLatin1(QCryptographicHash::hash(lowBytes, QCryptographicHash::Sha256).toHex()) +
           QStringLiteral(".secure");
}

QString EncryptedFileBackend::_pathOf(const std::string& key) const {
    return QDir(_sensitiveDirectory).filePath(fileNameFor(key));
}

base::Future<std::optional<std::string>> EncryptedFileBackend::read(std::string key) {
    QFile file(_pathOf(key));
    if (!file.exists()) co_return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        throw StorageFileError("Reading the encrypted file", file.fileName().toStdString(),
                               file.errorString().toStdString());
    }
    const QByteArray content = file.readAll();
    const std::string_view text(content.constData(), static_cast<std::size_t>(content.size()));
    // Checked before decryption, so damaged bytes are reported as a file error, apart from a bad
    // envelope.
    if (!isStrictUtf8(text)) {
        throw StorageFileError("Decoding the encrypted file", file.fileName().toStdString(), "not UTF-8 text");
    }
    co_return _crypto.decryptString(text, _keyBytes);
}

// The closure owns its key and value, since it may start only after an earlier write of the key
// has ended.
base::Future<void> EncryptedFileBackend::write(std::string key, std::optional<std::string> value) {
    // Runs only while the backend lives: the queue is destroyed with it.
    return _writes.run(key, [this, key, value = std::move(value)] { return _writeUnlocked(key, value); });
}

// Must run through the queue: another write of the same key between the replacement and the read
// would make the comparison fail.
base::Future<void> EncryptedFileBackend::_writeUnlocked(std::string key, std::optional<std::string> value) {
    if (!value || value->empty()) {
        co_await remove(std::move(key));
        co_return;
    }
    // Comes first because the temporary file is created inside this folder.
    prepareFolder();
    durable_file::writeReplacing(nativePath(_pathOf(key)), _crypto.encryptString(*value, _keyBytes), /*ownerOnly=*/true);
    // Goes through decryption again, so it checks the cipher round trip as well as the file. A
    // file that has vanished reads as none and fails too.
    const auto stored = co_await read(key);
    if (stored != value) throw StorageStateError("Encrypted file verification failed for " + key);
}

void EncryptedFileBackend::prepareFolder() const {
    // A returned value is the failure text; an empty optional means success.
    if (const auto failure = owner_only::makeFolder(nativePath(_sensitiveDirectory))) {
        throw StorageFileError("Creating the sensitive folder", _sensitiveDirectory.toStdString(), *failure);
    }
}

void EncryptedFileBackend::removeStaleTemporaries() const {
    durable_file::removeStaleTemporaries(nativePath(_sensitiveDirectory));
}

base::Future<void> EncryptedFileBackend::remove(std::string key) {
    QFile file(_pathOf(key));
    if (file.exists() && !file.remove()) {
        throw StorageFileError("Removing the encrypted file", file.fileName().toStdString(),
                               file.errorString().toStdString());
    }
    co_return;
}

}  // namespace lumvale
