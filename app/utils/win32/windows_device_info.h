#pragma once
// The computer name and the true version numbers of Windows (RtlGetVersion is not
// subject to the compatibility shims that make GetVersionEx lie). Free of Qt.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

struct WindowsDeviceInfo {
    std::string computerName;  // UTF-8
    std::uint32_t majorVersion = 0;
    std::uint32_t minorVersion = 0;
    std::uint32_t buildNumber = 0;
};

// None when a call fails; `error` then says which and why.
std::optional<WindowsDeviceInfo> readWindowsDeviceInfo(std::string& error);

// Strict UTF-16 to UTF-8: none for text with a lone surrogate.
std::optional<std::string> windowsUtf16ToUtf8(std::wstring_view text);

}  // namespace lumvale
