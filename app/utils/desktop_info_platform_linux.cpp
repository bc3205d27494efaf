/*
 * Builds the device record on Linux from two system calls: gethostname for the name and uname for
 * the kernel release, whose text is parsed separately. Either call failing throws, while a release
 * that parses only partly still yields a record.
 */
#include "app/utils/desktop_info_platform_linux.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace lumvale {

namespace {

// Reads the decimal number at `pos` and moves past it; none when no digit is there.
std::optional<std::int64_t> readNumber(std::string_view text, std::size_t& pos) {
    std::int64_t value = 0;
    const std::size_t start = pos;
    // Stopping after nine digits keeps the value far below the 64-bit limit.
    while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9' && pos - start < 9) {
        value = value * 10 + (text[pos] - '0');
        ++pos;
    }
    if (pos == start) return std::nullopt;
    return value;
}

}  // namespace

DesktopPlatformInfo parseKernelRelease(std::string_view release) {
    DesktopPlatformInfo info;
    std::size_t pos = 0;
    std::optional<std::int64_t>* numbers[] = {&info.majorVersion, &info.minorVersion, &info.buildNumber};
    for (std::size_t i = 0; i < std::size(numbers); ++i) {
        if (i > 0) {
            // Numbers after the first need a dot directly before them, so "6.1-rc2" gives 6 and 1
            // and leaves the build number none.
            if (pos >= release.size() || release[pos] != '.') break;
            ++pos;
        }
        *numbers[i] = readNumber(release, pos);
        if (!*numbers[i]) break;
    }
    return info;
}

DesktopPlatformInfo readDesktopPlatformInfo() {
    char host[HOST_NAME_MAX + 1] = {};
    // The size passed is one short, so the last byte stays zero and the name is terminated even if
    // it was truncated.
    if (gethostname(host, sizeof host - 1) != 0) {
        throw DesktopInfoPlatformException(std::string("gethostname failed: ") + std::strerror(errno));
    }
    utsname system{};
    if (uname(&system) != 0) throw DesktopInfoPlatformException(std::string("uname failed: ") + std::strerror(errno));
    DesktopPlatformInfo info = parseKernelRelease(system.release);
    if (host[0] != '\0') info.computerName = host;
    return info;
}

}  // namespace lumvale
