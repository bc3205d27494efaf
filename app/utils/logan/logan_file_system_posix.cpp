#include "app/utils/logan/logan_platform.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace lumvale {

std::optional<std::string> loganReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to) {
    // POSIX rename replaces an existing target in one step.
    if (std::rename(from.c_str(), to.c_str()) == 0) return std::nullopt;
    const int code = errno;
    std::string reason = std::strerror(code);
    errno = code;
    return reason;
}

}  // namespace lumvale
