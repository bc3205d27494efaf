#pragma once
// The device information the operating system gives: the computer name and the
// three numbers of its version. Free of Qt, so the Windows side cross-compiles alone.
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumvale {

struct DesktopPlatformInfo {
    std::optional<std::string> computerName;
    std::optional<std::int64_t> majorVersion;
    std::optional<std::int64_t> minorVersion;
    std::optional<std::int64_t> buildNumber;
};

// The platform could not give its device information.
class DesktopInfoPlatformException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// This machine's information; throws DesktopInfoPlatformException.
DesktopPlatformInfo readDesktopPlatformInfo();

}  // namespace lumvale
