#include "app/storage/lifecycle/storage_platform_bridge.h"

#include "app/storage/backends/native_path.h"
#include "app/storage/backends/storage_errors.h"
#include "app/utils/logan/logan.h"
#include "app/utils/owner_only_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace lumvale {

namespace {

// Creates `path` when missing and makes it accessible to its owner alone (the
// user running us); someone else's folder is never taken over.
void ensureOwnerOnlyFolder(const QString& path) {
    if (const auto failure = owner_only::makeFolder(nativePath(path))) {
        throw StorageFileError("Restricting the folder", path.toStdString(), *failure);
    }
}

void logFallback(const std::string& reason) {
    Logan::error("StoragePlatformBridge: installationPath unavailable (" + reason + "), using the private local folder",
                 std::string("AppStorage"), true);
}

}  // namespace

StoragePlatformBridge::StoragePlatformBridge(std::shared_ptr<StorageLifecycleHost> host) : _host(std::move(host)) {}

QString StoragePlatformBridge::fallbackInstallationDirectory() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation))
        .filePath(QStringLiteral("storage/installation"));
}

base::Future<QString> StoragePlatformBridge::installationDirectory() {
    std::string reason;
    try {
        const auto answer = co_await _host->installationPath();
        if (answer && !answer->empty()) co_return QString::fromStdString(*answer);
        reason = answer ? "empty answer" : "null answer";
    } catch (const StorageHostAnswerError& error) {
        reason = error.what();
    }
    logFallback(reason);
    const QString folder = fallbackInstallationDirectory();
    ensureOwnerOnlyFolder(QFileInfo(folder).absolutePath());
    ensureOwnerOnlyFolder(folder);
    co_return folder;
}

base::Future<QString> StoragePlatformBridge::sensitiveDirectory() const {
    const QString storage =
        QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(QStringLiteral("storage"));
    // An earlier version may have left the storage folder open to others; the
    // sensitive folder itself is made private by its backend.
    ensureOwnerOnlyFolder(storage);
    co_return QDir(storage).filePath(QStringLiteral("sensitive"));
}

base::Future<void> StoragePlatformBridge::clearPlatformResidue() {
    try {
        co_await _host->clearPlatformResidue();
    } catch (const StorageHostAnswerError&) {
        // The host keeps its residue; storage itself is already wiped.
    }
}

}  // namespace lumvale
