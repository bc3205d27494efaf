/*
 * Returns the calling thread's GetLastError code, which later API calls may overwrite; zero
 * becomes nullopt.
 */
#include "app/utils/logan/logan_file_system.h"

#include <windows.h>

namespace lumvale {

std::optional<int> loganLastOsError() {
    const DWORD code = GetLastError();
    return code != 0 ? std::optional<int>(static_cast<int>(code)) : std::nullopt;
}

}  // namespace lumvale
