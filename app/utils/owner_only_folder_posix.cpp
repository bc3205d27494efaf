#include "app/utils/owner_only_folder.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace lumvale {

namespace owner_only {

namespace {

std::string osError(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

std::optional<std::string> makeFolder(const std::filesystem::path& folder) {
    const std::filesystem::path absolute = std::filesystem::absolute(folder).lexically_normal();
    // The missing folders, outermost first.
    std::vector<std::filesystem::path> missing;
    for (std::filesystem::path at = absolute; !at.empty(); at = at.parent_path()) {
        struct stat info {};
        if (::stat(at.c_str(), &info) == 0) break;
        if (errno != ENOENT) return osError("cannot inspect " + at.string());
        missing.insert(missing.begin(), at);
        if (at == at.parent_path()) break;
    }
    for (const auto& step : missing) {
        // Another process may create it meanwhile; then it is checked below like any existing folder.
        if (::mkdir(step.c_str(), 0700) != 0 && errno != EEXIST) return osError("cannot create " + step.string());
        // The umask may have taken owner bits away, and a racing creator may have used another mode.
        if (step != absolute && ::chmod(step.c_str(), 0700) != 0) return osError("cannot restrict " + step.string());
    }
    struct stat info {};
    if (::stat(absolute.c_str(), &info) != 0) return osError("cannot inspect " + absolute.string());
    if (!S_ISDIR(info.st_mode)) return absolute.string() + " is not a folder";
    if (info.st_uid != ::geteuid()) return absolute.string() + " belongs to another user";
    if ((info.st_mode & 07777) != 0700 && ::chmod(absolute.c_str(), 0700) != 0) {
        return osError("cannot restrict " + absolute.string());
    }
    return std::nullopt;
}

}  // namespace owner_only

}  // namespace lumvale
