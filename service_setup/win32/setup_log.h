#pragma once
// The tool's own protected log: one file directly in ProgramData\Lumvale\logs,
// a folder only LocalSystem and Administrators may read or change. Each line
// is the local time, a blank, the message and CR LF in UTF-8, appended in
// one opening of the file.
//
// Thread rule: one thread. Not guaranteed: the order of lines of two runs at
// the same time; a line that cannot be written is lost silently.
#include "service_setup/win32/privileged_paths.h"

#include <windows.h>

#include <functional>
#include <string>

namespace lumvale::service_setup {

SYSTEMTIME SystemLocalTime();

// "2026-12-13T09:05:09.042 " for that local time.
std::wstring SetupLogTimePrefix(const SYSTEMTIME& time);

class SetupLog {
public:
    using LocalTime = std::function<SYSTEMTIME()>;

    explicit SetupLog(PathSecurity& security, LocalTime localTime = SystemLocalTime)
        : _security(security), _localTime(std::move(localTime)) {}

    // Prepares and protects the folders, accepts only a file directly in the
    // log folder, creates it and protects it. The path is kept (the log is
    // open) from the moment it was accepted.
    void OpenSetupLog(const std::wstring& logPath);

    // Appends one line; a no-op while the log is not open. Never raises.
    void WriteSetupLog(const std::wstring& message) noexcept;

    bool isOpen() const { return !_path.empty(); }
    const std::wstring& path() const { return _path; }

private:
    PathSecurity& _security;
    LocalTime _localTime;
    std::wstring _path;
};

}  // namespace lumvale::service_setup
