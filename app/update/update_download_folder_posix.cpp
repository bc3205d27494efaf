#include "app/update/update_download_folder.h"

#include "app/utils/owner_only_folder.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace lumvale {

namespace {

// lstat, so that a link is seen as a link and never followed.
void requireOwnedFolder(const std::filesystem::path& folder) {
    struct stat info {};
    if (::lstat(folder.c_str(), &info) != 0) {
        throw UpdateDownloadFolderError("Cannot inspect the download folder " + folder.string() + ": " +
                                        std::strerror(errno));
    }
    if (S_ISLNK(info.st_mode)) throw UpdateDownloadFolderError("The download folder " + folder.string() + " is a link");
    if (!S_ISDIR(info.st_mode)) {
        throw UpdateDownloadFolderError("The download folder " + folder.string() + " is not a folder");
    }
    if (info.st_uid != ::geteuid()) {
        throw UpdateDownloadFolderError("The download folder " + folder.string() + " belongs to another user");
    }
    // Another user who may write here could rename the folder below and put their own in its place.
    if ((info.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0) {
        throw UpdateDownloadFolderError("Cannot restrict the download folder " + folder.string() + ": " +
                                        std::strerror(errno));
    }
}

}  // namespace

std::filesystem::path UpdateDownloadFolder::resolve() const {
    const std::filesystem::path folder = path();
    // makeFolder follows links: check both levels before and after, so that a
    // link planted at either is refused rather than written through.
    for (const std::filesystem::path& level : {folder.parent_path(), folder}) {
        struct stat info {};
        if (::lstat(level.c_str(), &info) == 0) requireOwnedFolder(level);
    }
    if (const auto failure = owner_only::makeFolder(folder)) {
        throw UpdateDownloadFolderError("Cannot make the download folder: " + *failure);
    }
    requireOwnedFolder(folder.parent_path());
    requireOwnedFolder(folder);
    return folder;
}

}  // namespace lumvale
