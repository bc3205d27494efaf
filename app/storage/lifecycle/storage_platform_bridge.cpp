#include "app/storage/lifecycle/storage_platform_bridge.h"

#include "app/storage/backends/storage_errors.h"
#include "app/utils/logan/logan.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lumvale {

namespace {

// Creates `path` when missing and makes it accessible to its owner alone (the
// user running us), then reads that back.
void ensureOwnerOnlyFolder(const QString& path) {
    if (!QDir().mkpath(path)) throw StorageFileError("Creating the folder", path.toStdString(), "mkpath failed");
#ifndef Q_OS_WIN
    // On Windows the per-user local folder is private by its inherited DACL.
    const QByteArray native = QFile::encodeName(path);
    struct stat info {};
    // Someone else's folder is never taken over, even where we could.
    const bool ours = ::stat(native.constData(), &info) == 0 && info.st_uid == ::geteuid();
    if (!ours || ::chmod(native.constData(), 0700) != 0 || ::stat(native.constData(), &info) != 0 ||
        (info.st_mode & 07777) != 0700) {
        throw StorageFileError("Restricting the folder", path.toStdString(), "cannot make it private to the user");
    }
#endif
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
    co_return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation))
        .filePath(QStringLiteral("storage/sensitive"));
}

base::Future<void> StoragePlatformBridge::clearPlatformResidue() {
    try {
        co_await _host->clearPlatformResidue();
    } catch (const StorageHostAnswerError&) {
        // The host keeps its residue; storage itself is already wiped.
    }
}

}  // namespace lumvale
