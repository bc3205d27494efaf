#include "app/utils/owner_only_folder.h"

#include <system_error>

namespace lumvale {

namespace owner_only {

std::optional<std::string> makeFolder(const std::filesystem::path& folder) {
    // Below the per-user profile the inherited DACL keeps other users out.
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (error) return "cannot create " + folder.string() + ": " + error.message();
    if (!std::filesystem::is_directory(folder, error)) return folder.string() + " is not a folder";
    return std::nullopt;
}

}  // namespace owner_only

}  // namespace lumvale
