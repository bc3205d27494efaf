#pragma once
// The log file on disk: record lines behind a fixed 1,024-byte metadata header,
// bounded by rotations that keep the newest records, safe against a crash in
// the middle of a rotation (".rotate" and ".backup" siblings), able to take
// over a headerless file of an earlier version, and able to hand out stable
// copies ("exports") while writing goes on.
//
// Lives inside the writer's worker and is used by one thread at a time.
#include "app/utils/logan/logan_export_copies.h"
#include "app/utils/logan/logan_file_header.h"
#include "app/utils/logan/logan_file_system.h"
#include "base/async/clock.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

class LoganFileStore {
public:
    static constexpr std::int64_t kHeaderBytes = logan_file_header::kBytes;
    static constexpr const char* kHeaderMagic = logan_file_header::kMagic;
    static constexpr const char* kFileName = "Lumvale_win_log.txt";

    using Metadata = LoganFileMetadata;

    // `progress` runs after every 64 KiB block read or copied; it may throw to
    // abandon the operation (the store stays consistent).
    LoganFileStore(QString path, std::int64_t capacity, std::function<void()> progress,
                   LoganFileSystem& fileSystem = LoganFileSystem::local(),
                   base::Clock& clock = base::Clock::system());

    void setCapacity(std::int64_t capacity) { _capacity = capacity; }

    // Brings the file and its siblings into a consistent state; runs once, at
    // the start of the first command.
    void initialize();
    // Writes `lines` at the end of the file, rotating when the capacity would be exceeded.
    void append(const std::vector<std::string>& lines, std::int64_t lost);
    // The path of a fresh copy of the log file, or none when there is none. The
    // copy is made in 64 KiB blocks (the progress action after each) under a
    // temporary name, renamed when whole; a headerless file of an earlier
    // version is copied in its converted, masked form. Throws LoganFileError.
    std::optional<QString> snapshot();
    // Removes the log file and its siblings.
    void clear();

    const Metadata& metadata() const { return _metadata; }
    // The header line as written for the current metadata (exactly 1,024 bytes).
    std::string header() const;

    // The record time at the start of `line` ("yyyy-MM-dd HH:mm:ss"), or "unknown".
    static std::string recordTime(std::string_view line);

private:
    struct Found {
        std::int64_t offset = 0;
        std::string time;
    };

    QString sibling(const char* suffix) const { return _path + QString::fromLatin1(suffix); }
    void _readHeader(LoganFile& file);
    void _readCoverage(LoganFile& file);
    void _writeNewFile();
    void _appendLines(const std::vector<std::string>& lines);
    void _rotate(const std::vector<std::string>& lines);
    std::optional<Found> _findRecordAtOrAfter(LoganFile& file, std::int64_t start, std::int64_t end);
    std::vector<std::string> _keptLegacyRecords(LoganFile& file, const Found& from, std::int64_t end,
                                                std::int64_t keep);
    void _buildRotatedFile(LoganFile& current, const std::optional<Found>& found, std::int64_t end,
                           const std::vector<std::string>& legacy, const std::vector<std::string>& lines);
    void _swapRotatedFile();
    void _copyRange(LoganFile& source, LoganFile& target, std::int64_t from, std::int64_t end);
    void _copyLegacyConverted(LoganFile& source, LoganFile& target);
    void _removeIfPresent(const QString& path);

    QString _path;
    std::int64_t _capacity;
    std::function<void()> _progress;
    LoganFileSystem& _fs;
    base::Clock& _clock;
    LoganExportCopies _exports;
    Metadata _metadata;
    bool _hasHeader = false;
    bool _initialized = false;
};

}  // namespace lumvale
