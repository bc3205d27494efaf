#include "app/update/win32/installer_launcher.h"

#include <windows.h>
#include <shellapi.h>

#include <string>
#include <system_error>
#include <vector>

namespace lumvale {

namespace {

// ERROR_ELEVATION_REQUIRED, which mingw-w64's headers do not name.
constexpr DWORD kElevationRequired = 740;

[[noreturn]] void fail(const char* what, DWORD error = GetLastError()) {
    throw std::system_error(static_cast<int>(error), std::system_category(), what);
}

// The held file's own path, without the "\\?\" prefix where the plain form names it too.
std::wstring finalPath(HANDLE file) {
    const DWORD length = GetFinalPathNameByHandleW(file, nullptr, 0, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    if (length == 0) fail("GetFinalPathNameByHandleW");
    std::vector<wchar_t> buffer(length + 1);
    if (GetFinalPathNameByHandleW(file, buffer.data(), length + 1, FILE_NAME_NORMALIZED | VOLUME_NAME_DOS) == 0) {
        fail("GetFinalPathNameByHandleW");
    }
    std::wstring path = buffer.data();
    if (path.size() < MAX_PATH) {
        if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) return L"\\\\" + path.substr(8);
        if (path.rfind(L"\\\\?\\", 0) == 0) return path.substr(4);
    }
    return path;
}

}  // namespace

void Win32InstallerLauncher::start(const HeldInstaller& installer) {
    const std::wstring program = finalPath(reinterpret_cast<HANDLE>(installer.nativeHandle()));
    // A path holds no double quote, so quoting it is enough: nothing after it is an argument.
    std::wstring commandLine = L"\"" + program + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, CREATE_NEW_PROCESS_GROUP,
                       nullptr, nullptr, &startup, &process)) {
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
        return;
    }
    const DWORD error = GetLastError();
    if (error != kElevationRequired) fail("CreateProcessW", error);
    SHELLEXECUTEINFOW shell{};
    shell.cbSize = sizeof shell;
    shell.fMask = SEE_MASK_NOASYNC | SEE_MASK_NOCLOSEPROCESS;
    shell.lpVerb = L"open";
    shell.lpFile = program.c_str();
    shell.nShow = SW_SHOWNORMAL;
    if (!ShellExecuteExW(&shell)) fail("ShellExecuteExW");
    if (shell.hProcess) CloseHandle(shell.hProcess);
}

}  // namespace lumvale
