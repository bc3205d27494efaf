#include "service_setup/win32/paths.h"

#include "service_setup/win32/failure.h"

#include <windows.h>

#include <vector>

namespace lumvale::service_setup {
namespace {

constexpr DWORD kPathBufferCharacters = 32768;

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Length of the part a path never loses: "C:\", "C:", "\\server\share\" or "\".
size_t RootLength(const std::wstring& path) {
    if (path.size() >= 2 && path[1] == L':') {
        return (path.size() >= 3 && IsSeparator(path[2])) ? 3 : 2;
    }
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1])) {
        size_t end = 2;
        for (int part = 0; part < 2 && end < path.size(); ++part) {
            while (end < path.size() && !IsSeparator(path[end])) {
                ++end;
            }
            if (end < path.size()) {
                ++end;
            }
        }
        return end;
    }
    return (!path.empty() && IsSeparator(path[0])) ? 1 : 0;
}

}  // namespace

std::wstring GetFullPath(const std::wstring& path) {
    std::vector<wchar_t> buffer(kPathBufferCharacters);
    const DWORD length = GetFullPathNameW(path.c_str(), kPathBufferCharacters, buffer.data(), nullptr);
    if (length == 0 || length >= kPathBufferCharacters) {
        FailWithWin32Error(L"GetFullPathNameW failed for " + path, GetLastError());
    }
    std::wstring full(buffer.data(), length);
    while (full.size() > 3 && IsSeparator(full.back())) {
        full.pop_back();
    }
    return full;
}

std::wstring JoinPath(const std::wstring& base, const std::wstring& name) {
    if (RootLength(name) > 0 || base.empty()) {
        return name;
    }
    if (IsSeparator(base.back())) {
        return base + name;
    }
    return base + L"\\" + name;
}

std::wstring ParentPath(const std::wstring& path) {
    const size_t root = RootLength(path);
    size_t end = path.size();
    while (end > root && IsSeparator(path[end - 1])) {
        --end;
    }
    while (end > root && !IsSeparator(path[end - 1])) {
        --end;
    }
    while (end > root && IsSeparator(path[end - 1])) {
        --end;
    }
    return path.substr(0, end);
}

}  // namespace lumvale::service_setup
