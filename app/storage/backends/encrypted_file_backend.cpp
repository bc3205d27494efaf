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
    if (!isStrictUtf8(text)) {
        throw StorageFileError("Decoding the encrypted file", file.fileName().toStdString(), "not UTF-8 text");
    }
    co_return _crypto.decryptString(text, _keyBytes);
}

base::Future<void> EncryptedFileBackend::write(std::string key, std::optional<std::string> value) {
    std::optional<base::Future<void>> previous;
    if (const auto pending = _writeChains.find(key); pending != _writeChains.end()) {
        previous = pending->second.operation;
    }
    const std::uint64_t ticket = ++_nextTicket;
    const base::LifetimeWatch alive = _lifetime.watch();
    base::Future<void> operation = _writeAfter(std::move(previous), key, std::move(value));
    _writeChains[key] = PendingWrite{ticket, operation};
    std::exception_ptr failure;
    try {
        co_await operation;
    } catch (...) {
        failure = std::current_exception();
    }
    // A later write of the key may have taken the slot; then it is that one's.
    // A backend gone meanwhile took its slots with it.
    if (alive) {
        const auto pending = _writeChains.find(key);
        if (pending != _writeChains.end() && pending->second.ticket == ticket) _writeChains.erase(pending);
    }
    if (failure) std::rethrow_exception(failure);
}

base::Future<void> EncryptedFileBackend::_writeAfter(std::optional<base::Future<void>> previous, std::string key,
                                                     std::optional<std::string> value) {
    if (previous) {
        const base::LifetimeWatch alive = _lifetime.watch();
        try {
            co_await *previous;
        } catch (...) {
            // The earlier write's failure is reported to its own caller.
        }
        if (!alive) throw StorageStateError("Encrypted file storage closed before writing " + key);
    }
    co_await _writeUnlocked(std::move(key), std::move(value));
}

base::Future<void> EncryptedFileBackend::_writeUnlocked(std::string key, std::optional<std::string> value) {
    if (!value || value->empty()) {
        co_await remove(std::move(key));
        co_return;
    }
    prepareFolder();
    durable_file::writeReplacing(nativePath(_pathOf(key)), _crypto.encryptString(*value, _keyBytes), /*ownerOnly=*/true);
    const auto stored = co_await read(key);
    if (stored != value) throw StorageStateError("Encrypted file verification failed for " + key);
}

void EncryptedFileBackend::prepareFolder() const {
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
