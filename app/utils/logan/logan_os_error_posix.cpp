/*
 * Turns the calling thread's errno into an optional; zero becomes nullopt.
 */
#include "app/utils/logan/logan_file_system.h"

#include <cerrno>

namespace lumvale {

std::optional<int> loganLastOsError() {
    const int code = errno;
    return code != 0 ? std::optional<int>(code) : std::nullopt;
}

}  // namespace lumvale
