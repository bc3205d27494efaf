#pragma once
// Copies an exported file into a folder the user chose: under a time-stamped
// name for the application's log, or under a name of the caller's. A copy is
// written to a temporary file beside its target and renamed over the target
// only when complete and flushed, so a failure leaves no partial file and never
// destroys an existing one.
//
// Thread rule: UI thread only. Not guaranteed: a ".part" file of the same
// target name left by an earlier crash is overwritten.
#include "app/utils/logan/logan_file_system.h"
#include "base/async/clock.h"
#include "base/async/future.h"

#include <QString>

#include <optional>
#include <string>

namespace lumvale {

class LogExportFile {
public:
    explicit LogExportFile(LoganFileSystem& fileSystem = LoganFileSystem::local(),
                           base::Clock& clock = base::clock());

    // The path of the copy of `source` in `folder`, named by `timestampedName` at
    // the current local time, or none when `source` does not exist. An existing
    // file of that name is replaced. Fails with LoganFileError.
    base::Future<std::optional<std::string>> copyToDirectory(const std::string& source, const std::string& folder);

    // Copies `from` to `to` through a temporary file beside `to`. Throws LoganFileError.
    void copyFile(const QString& from, const QString& to);

    // The last component of `path` ("\" read as "/") with "-" and the time stamp
    // of `time` before its extension, or at its end when it has none.
    static std::string timestampedName(const std::string& path, base::Clock::WallTime time);
    // "yyyyMMdd-HHmmss" in local time: fifteen characters.
    static std::string timeStamp(base::Clock::WallTime time);
    // `folder` and `name` joined with the platform's path separator.
    static std::string joinPath(const std::string& folder, const std::string& name);

    base::Clock& clock() const { return _clock; }

private:
    LoganFileSystem& _fs;
    base::Clock& _clock;
};

}  // namespace lumvale
