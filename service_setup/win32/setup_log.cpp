/*
 * Opens a log in a protected folder and appends lines to it. `OpenSetupLog` prepares the folders,
 * accepts the path and stores it; a non-empty `_path` is the whole open state, since no handle is
 * kept. `WriteSetupLog` then opens, checks and closes the file anew for each line, and lets no
 * failure reach the caller.
 */
#include "service_setup/win32/setup_log.h"

#include "service_setup/win32/failure.h"
#include "service_setup/win32/owners.h"
#include "service_setup/win32/paths.h"
#include "service_setup/win32/text.h"

#include <knownfolders.h>
#include <shlobj.h>

#include <cstdio>

namespace lumvale::service_setup {
namespace {

struct TaskMemoryTraits {
    using Value = void*;
    static void* Empty() { return nullptr; }
    static void Release(void* memory) { CoTaskMemFree(memory); }
};

std::wstring ProgramDataFolder() {
    wchar_t* folder = nullptr;
    const HRESULT result = SHGetKnownFolderPath(FOLDERID_ProgramData, 0, nullptr, &folder);
    // Takes ownership before the result is checked, because the memory must be freed even when the
    // call failed.
    const Owned<TaskMemoryTraits> owner(folder);
    if (FAILED(result)) {
        Fail(L"SHGetKnownFolderPath failed: " + std::to_wstring(static_cast<long>(result)));
    }
    return GetFullPath(folder);
}

// Opens the log file for appending, made when missing; never through a
// reparse point and never a file that has other names. Empty when refused.
FileHandle OpenForAppending(const std::wstring& path) {
    // Append access without FILE_WRITE_DATA sends writes to the end of the file, so existing lines
    // stay. The reparse flag opens a link itself instead of its target, which lets the attribute
    // check below see it.
    FileHandle file(CreateFileW(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!file.valid()) {
        return file;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(file.get(), &information) ||
        (information.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) ||
        information.nNumberOfLinks > 1) {
        file.reset();
    }
    return file;
}

}  // namespace

SYSTEMTIME SystemLocalTime() {
    SYSTEMTIME time{};
    GetLocalTime(&time);
    return time;
}

std::wstring SetupLogTimePrefix(const SYSTEMTIME& time) {
    // Seven WORDs of at most 5 digits plus 7 separators make 42 characters, so 64 is enough; a
    // usual time gives 24.
    wchar_t prefix[64];
    swprintf(prefix, 64, L"%04u-%02u-%02uT%02u:%02u:%02u.%03u ", time.wYear, time.wMonth, time.wDay, time.wHour,
             time.wMinute, time.wSecond, time.wMilliseconds);
    return prefix;
}

void SetupLog::OpenSetupLog(const std::wstring& logPath) {
    const std::wstring applicationFolder = JoinPath(ProgramDataFolder(), L"Lumvale");
    const std::wstring logFolder = JoinPath(applicationFolder, L"logs");
    _security.CreatePrivilegedDirectory(logFolder);
    _security.ApplyProgramDataAcl(applicationFolder, true);
    _security.ApplyProgramDataAcl(logFolder, true);

    const std::wstring full = GetFullPath(logPath);
    // The file must lie directly in the folder: logs\old\run.log is refused.
    if (!EqualsIgnoringCase(ParentPath(full), logFolder)) {
        Fail(L"Refusing setup log outside protected ProgramData directory.");
    }
    // Stored before the file is protected, so a failure in that step can already be logged.
    _path = full;
    OpenForAppending(_path);  // creates the file; a failure shows in the next step
    _security.ApplyProgramDataAcl(_path, false);
}

void SetupLog::WriteSetupLog(const std::wstring& message) noexcept {
    if (_path.empty()) {
        return;
    }
    try {
        const std::string line = Utf8FromWide(SetupLogTimePrefix(_localTime()) + message) + "\r\n";
        const FileHandle file = OpenForAppending(_path);
        if (!file.valid()) {
            return;
        }
        DWORD written = 0;
        WriteFile(file.get(), line.data(), static_cast<DWORD>(line.size()), &written, nullptr);
    } catch (...) {
        // The outcome of a run never depends on its log.
    }
}

}  // namespace lumvale::service_setup
