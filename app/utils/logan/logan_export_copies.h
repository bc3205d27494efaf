#pragma once
// The log's stable copies ("exports") and how any copy of it is written. Each
// export lies in a folder of its own under "exports" beside the log, named by
// the time in microseconds and a counter; before a new one is made, loose files
// older than 24 hours and all but the newest three export folders (those also
// only while younger than 24 hours) are removed.
//
// Thread rule: one thread at a time (the log writer's worker). Not guaranteed:
// housekeeping is best effort; a folder it cannot remove stays until next time.
#include "app/utils/logan/logan_file_system.h"
#include "base/async/clock.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace lumvale {

class LoganExportCopies {
public:
    // Exports of the log file at `logPath`.
    LoganExportCopies(const QString& logPath, LoganFileSystem& fileSystem, base::Clock& clock);

    // The path for a new export: the log's file name in a new folder, made after
    // the housekeeping. Throws LoganFileError.
    QString newCopyPath();

private:
    void _clean();

    QString _exports;
    QString _fileName;
    LoganFileSystem& _fs;
    base::Clock& _clock;
    std::int64_t _counter = 0;
};

// Writes `path` whole or not at all: `fill` writes a temporary ".part" file
// beside it, which is flushed, closed and renamed over `path`, so a copy cut
// short is never taken for a whole one and an existing file survives a failure.
// On failure the temporary is removed (best effort) and the failure rethrown.
void loganWriteWhole(LoganFileSystem& fileSystem, const QString& path, const std::function<void(LoganFile&)>& fill);

}  // namespace lumvale
