/*
 * Takes the per-user data folder from the environment and makes a given path a private directory.
 * Creation goes by path from the top down; the owner check, the mode change and the final check
 * then share one open descriptor, so they all concern the same directory. The StoragePlatform at
 * the end hands both functions to the storage channel.
 */
#include "runner/linux/private_directory.h"

#include "runner/linux/file_descriptor.h"
#include "runner/storage_lifecycle_channel.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

namespace runner {
namespace {

namespace fs = std::filesystem;

constexpr mode_t kPrivateMode = 0700;

fs::path AbsoluteFromEnvironment(const char* name) {
    const char* value = std::getenv(name);
    // An empty value counts as unset, and a relative one is dropped below.
    if (value == nullptr || *value == '\0') return {};
    fs::path path(value);
    return path.is_absolute() ? path : fs::path();
}

// For /a/b it tries /, /a and /a/b in turn. EEXIST passes even for a plain file; the O_DIRECTORY
// open later refuses that.
bool MakeDirectories(const fs::path& directory, int& error) {
    fs::path current;
    for (const auto& part : directory) {
        current /= part;
        if (::mkdir(current.c_str(), kPrivateMode) != 0 && errno != EEXIST) {
            error = errno;
            return false;
        }
    }
    return true;
}

// The mask includes the set-id and sticky bits, so 02700 does not pass for 0700.
bool IsPrivate(const struct stat& status) {
    return S_ISDIR(status.st_mode) && status.st_uid == ::geteuid() && (status.st_mode & 07777) == kPrivateMode;
}

}  // namespace

fs::path UserDataFolder() {
    if (fs::path data = AbsoluteFromEnvironment("XDG_DATA_HOME"); !data.empty()) return data;
    if (fs::path home = AbsoluteFromEnvironment("HOME"); !home.empty()) return home / ".local" / "share";
    return {};
}

bool EnsurePrivateDirectory(const fs::path& directory, int& error) {
    error = 0;
    if (!MakeDirectories(directory, error)) return false;
    const FileDescriptor fd(::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    struct stat status {};
    if (fd.get() < 0 || ::fstat(fd.get(), &status) != 0) {
        error = errno;
        return false;
    }
    if (status.st_uid != ::geteuid()) {
        error = EPERM;
        return false;
    }
    // Needed even after mkdir: the umask can narrow a new directory's mode, and an existing
    // directory keeps its old one.
    if (::fchmod(fd.get(), kPrivateMode) != 0 || ::fstat(fd.get(), &status) != 0) {
        error = errno;
        return false;
    }
    if (!IsPrivate(status)) {
        error = EPERM;
        return false;
    }
    return true;
}

StoragePlatform NativeStoragePlatform() {
    return StoragePlatform{
        .userDataFolder = UserDataFolder,
        .ensurePrivateDirectory = EnsurePrivateDirectory,
        .folderNotFoundError = ENOENT,
        .toUtf8 = [](const fs::path& path) { return path.string(); },
    };
}

}  // namespace runner
