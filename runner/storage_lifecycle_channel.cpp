/*
 * Answers the storage channel's two methods through the functions a StoragePlatform supplies. Both
 * start from StorageBase, and an empty base stops them before they touch the disk: the path
 * request then answers with an error, the clean-up with plain success.
 */
#include "runner/storage_lifecycle_channel.h"

#include <system_error>

namespace runner {
namespace {

namespace fs = std::filesystem;

// Empty when the per-user folder is unknown: then nothing is created or removed,
// and certainly nothing relative to the working directory.
fs::path StorageBase(const StoragePlatform& platform) {
    const fs::path folder = platform.userDataFolder();
    if (folder.empty() || !folder.is_absolute()) return {};
    return folder / "Lumvale";
}

void AnswerInstallationPath(engine::MethodResult& result, const StoragePlatform& platform) {
    const fs::path base = StorageBase(platform);
    if (base.empty()) {
        result.error("storage_path", FormatStorageDirectoryError(platform.folderNotFoundError));
        return;
    }
    const fs::path storage = base / "storage";
    const fs::path installation = storage / "installation";
    // Parents come first, and each level is passed on its own, because the platform call makes
    // only the directory it is given private, not the parents it creates. The first failure ends
    // the loop; levels already made stay.
    for (const fs::path& directory : {base, storage, installation}) {
        int error = 0;
        if (!platform.ensurePrivateDirectory(directory, error)) {
            result.error("storage_path", FormatStorageDirectoryError(error));
            return;
        }
    }
    result.success(platform.toUtf8(installation));
}

void ClearPlatformResidue(const StoragePlatform& platform) {
    const fs::path base = StorageBase(platform);
    if (base.empty()) return;
    // Errors are ignored: whatever cannot be removed stays.
    std::error_code ignored;
    fs::remove_all(base / "vpn", ignored);
    fs::remove_all(base / "cache", ignored);
}

}  // namespace

// The label is the same on every platform: ENOENT on Linux, which is 2, gives a text ending in
// "(win32=2)".
std::string FormatStorageDirectoryError(int error) {
    return "Unable to create storage directory (win32=" + std::to_string(error) + ")";
}

void HandleStorageLifecycleCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result,
                                const StoragePlatform& platform) {
    if (call.method == "installationPath") {
        AnswerInstallationPath(*result, platform);
    } else if (call.method == "clearPlatformResidue") {
        ClearPlatformResidue(platform);
        // Success says that the removal was tried, not that anything was removed.
        result->success();
    } else {
        result->notImplemented();
    }
}

}  // namespace runner
