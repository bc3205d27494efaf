/*
 * Keeps the installation key in a single file and goes back to that file on each call, with no
 * copy held in memory. read and getOrCreate share _readNow, and getOrCreate makes and stores a new
 * key only when that finds no usable one.
 */
#include "app/storage/backends/installation_key_store.h"

#include "app/storage/backends/durable_file.h"
#include "app/storage/backends/native_path.h"
#include "app/storage/backends/storage_crypto.h"
#include "app/storage/backends/storage_errors.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace lumvale {

InstallationKeyStore::InstallationKeyStore(QString keyFile) : _keyFile(std::move(keyFile)) {}

// Tests presence only: a 10-byte file gives true here, while read() returns none.
base::Future<bool> InstallationKeyStore::exists() const { co_return QFileInfo::exists(_keyFile); }

// A file that cannot be opened throws instead of counting as absent; otherwise getOrCreate would
// replace a key that is still there.
std::optional<QByteArray> InstallationKeyStore::_readNow() const {
    QFile file(_keyFile);
    if (!file.exists()) return std::nullopt;
    if (!file.open(QIODevice::ReadOnly)) {
        throw StorageFileError("Reading the installation key", _keyFile.toStdString(), file.errorString().toStdString());
    }
    // One byte more than a key tells a longer file apart without reading it all.
    QByteArray content = file.read(kKeyLength + 1);
    // A 5000-byte file yields 33 bytes here and is rejected, as is one of 31.
    if (content.size() != kKeyLength) return std::nullopt;
    return content;
}

base::Future<std::optional<QByteArray>> InstallationKeyStore::read() const { co_return _readNow(); }

base::Future<QByteArray> InstallationKeyStore::getOrCreate() {
    if (auto key = _readNow()) co_return *key;
    const QByteArray key = secureRandomBytes(kKeyLength);
    const QString folder = QFileInfo(_keyFile).absolutePath();
    if (!QDir().mkpath(folder)) {
        throw StorageFileError("Creating the installation key folder", folder.toStdString(), "mkpath failed");
    }
    // If this throws, the caller gets no key, so a key that was not stored is never handed out.
    durable_file::write(nativePath(_keyFile),
                        std::string_view(key.constData(), static_cast<std::size_t>(key.size())),
                        /*ownerOnly=*/true);
    co_return key;
}

base::Future<void> InstallationKeyStore::remove() {
    QFile file(_keyFile);
    if (file.exists() && !file.remove()) {
        throw StorageFileError("Removing the installation key", _keyFile.toStdString(),
                               file.errorString().toStdString());
    }
    co_return;
}

}  // namespace lumvale
