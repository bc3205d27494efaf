#pragma once
// The folder installers are downloaded to: "lumvale/update" under the user's
// temporary folder, created with its parents before every download. Where the
// temporary folder is shared between users (POSIX), both folders must be real
// folders (not links) owned by the user, and only the user may enter them, so
// that nobody else can plant, swap or read a download; anything else is refused.
//
// Thread rule: any thread; no state. Not guaranteed: a process of the same user
// changing the folder afterwards.
#include <filesystem>
#include <stdexcept>

namespace lumvale {

// The download folder cannot be made or is not safe to use.
class UpdateDownloadFolderError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class UpdateDownloadFolder {
public:
    explicit UpdateDownloadFolder(std::filesystem::path temporaryRoot) : _temporaryRoot(std::move(temporaryRoot)) {}

    std::filesystem::path path() const { return _temporaryRoot / "lumvale" / "update"; }
    // Creates the folder (and its parents) and checks it; returns path(). Throws UpdateDownloadFolderError.
    std::filesystem::path resolve() const;

private:
    std::filesystem::path _temporaryRoot;
};

}  // namespace lumvale
