/*
 * Reads the build number of the program that is running, from the version resource of its own
 * file. The executable's path is found first, then the resource is loaded into memory and its
 * fixed block queried; a failure at any step gives none.
 */
#include "app/update/win32/executable_version.h"

#include <windows.h>

#include <vector>

namespace lumvale {

namespace {

// The full path of the running executable; none when it does not fit a long path.
std::optional<std::wstring> runningExecutablePath() {
    std::vector<wchar_t> path(MAX_PATH);
    while (path.size() <= 32768) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return std::nullopt;
        // A result that fills the buffer was cut off, so only a shorter length is a complete path.
        // Otherwise the buffer doubles, from 260 to 520 characters and on.
        if (length < path.size()) return std::wstring(path.data(), length);
        path.resize(path.size() * 2);
    }
    return std::nullopt;
}

}  // namespace

std::optional<std::string> readRunningExecutableBuildNumber() {
    const std::optional<std::wstring> path = runningExecutablePath();
    if (!path) return std::nullopt;
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path->c_str(), &ignored);
    if (size == 0) return std::nullopt;
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(path->c_str(), 0, size, block.data())) return std::nullopt;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    // The root query yields a pointer into block, not a copy, so block must outlive its use. Size
    // and signature are checked before the fields are trusted.
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize) || fixed == nullptr ||
        fixedSize < sizeof(VS_FIXEDFILEINFO) || fixed->dwSignature != 0xFEEF04BD) {
        return std::nullopt;
    }
    return std::to_string(LOWORD(fixed->dwFileVersionLS));
}

}  // namespace lumvale
