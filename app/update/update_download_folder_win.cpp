#include "app/update/update_download_folder.h"

#include "app/utils/owner_only_folder.h"

namespace lumvale {

// The user's temporary folder lies in the profile, which other users cannot enter.
std::filesystem::path UpdateDownloadFolder::resolve() const {
    const std::filesystem::path folder = path();
    if (const auto failure = owner_only::makeFolder(folder)) {
        throw UpdateDownloadFolderError("Cannot make the download folder: " + *failure);
    }
    return folder;
}

}  // namespace lumvale
