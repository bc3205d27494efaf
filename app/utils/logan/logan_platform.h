#pragma once
// What the log's file store and time stamps need of the operating system, free
// of Qt so that the Windows side cross-compiles and is tested on its own. The
// file operation is in logan_file_system_<os>.cpp, the calendar in
// logan_format_<os>.cpp.
//
// Thread rule: any thread.
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>

namespace lumvale {

// Moves `from` to `to` in one step, replacing a file already at `to` (a plain
// rename refuses to on Windows). None on success; on failure the system's
// reason, with the thread's last error code left as the failed call set it.
std::optional<std::string> loganReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to);

// The calendar fields of `t` in UTC or in local time.
std::tm loganCalendarTime(std::time_t t, bool utc);

}  // namespace lumvale
