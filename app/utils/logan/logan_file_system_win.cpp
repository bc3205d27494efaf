/*
 * Moves a file over an existing target and returns none on success, or the error code as text.
 */
#include "app/utils/logan/logan_platform.h"

#include <windows.h>

namespace lumvale {

std::optional<std::string> loganReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    const std::filesystem::path source = std::filesystem::path(from).make_preferred();
    const std::filesystem::path target = std::filesystem::path(to).make_preferred();
    if (MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        return std::nullopt;
    }
    // Read first and restored last, since building the text could overwrite the thread's last
    // error.
    const DWORD code = GetLastError();
    std::string reason = "error " + std::to_string(code);
    SetLastError(code);
    return reason;
}

}  // namespace lumvale
