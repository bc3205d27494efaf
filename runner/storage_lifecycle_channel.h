#pragma once
// The host's storage channel: a private per-user directory for the
// application's installation key, and the removal of platform leftovers.
//
// Every path hangs below base = <per-user data folder>/Lumvale:
//   base, base/storage, base/storage/installation   made private by "installationPath"
//   base/vpn, base/cache                            removed by "clearPlatformResidue"
#include "engine/method_result.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace runner {

inline constexpr char kStorageLifecycleChannel[] = "com.lumvale.storage/lifecycle";

// What the channel needs of the platform.
struct StoragePlatform {
    // The per-user data folder (LocalAppData on Windows, the XDG data home on
    // Linux), or an empty path when it cannot be found. Asked at every call.
    std::function<std::filesystem::path()> userDataFolder;
    // Creates the directory with its missing parents and makes it private,
    // verified by reading it back; false with the system's error number otherwise.
    std::function<bool(const std::filesystem::path& directory, int& error)> ensurePrivateDirectory;
    // The error number that "installationPath" reports when there is no per-user folder.
    int folderNotFoundError = 0;
    // A path as the UTF-8 text the channel answers.
    std::function<std::string(const std::filesystem::path&)> toUtf8;
};

// The platform's implementation (runner/win32 or runner/linux).
StoragePlatform NativeStoragePlatform();

std::string FormatStorageDirectoryError(int error);

// Answers "installationPath" with the private installation directory (or the
// error "storage_path"), "clearPlatformResidue" with null, and every other
// method name with "not implemented". Answers exactly once, before returning.
void HandleStorageLifecycleCall(const engine::MethodCall& call, std::unique_ptr<engine::MethodResult> result,
                                const StoragePlatform& platform);

}  // namespace runner
