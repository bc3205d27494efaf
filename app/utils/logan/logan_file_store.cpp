/*
 * Keeps a size-bounded log of text records behind a fixed-size header, and converts older
 * headerless files on the way. Appending, copying and clearing first run initialisation if it has
 * not succeeded yet, which repairs what an interrupted rotation left behind. An append either
 * writes at the end of the file or rotates: the newest records and the new lines go to a ".rotate"
 * sibling, which is swapped in by way of ".backup". The scans and the conversion recognise a
 * record by one shared start pattern. The in-memory metadata is ahead of the header on disk
 * between rotations, and a snapshot writes it back.
 */
#include "app/utils/logan/logan_file_store.h"

#include "app/utils/logan/logan_file_sanitizer.h"
#include "app/utils/logan/logan_format.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string_view>

namespace lumvale {

namespace {

constexpr std::int64_t kBlockBytes = 64 * 1024;
// The longest start the pattern accepts is 34 bytes: 22 for "[yyyy-MM-dd HH:mm:ss] " and 12 for
// "[WEBSOCKET] ". A longer type name must still fit in this probe, or its records go unseen by the
// scans.
constexpr std::size_t kBoundaryProbeBytes = 96;
constexpr std::size_t kTimeProbeBytes = 128;
// Applied three times: to one line, to a collected record and to its converted form, so memory
// stays bounded even for a file without line breaks.
constexpr std::size_t kLegacyRecordLimit = 65536;

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool isValidTime(const QString& text) {  // "yyyy-MM-dd HH:mm:ss", digits already checked
    const int year = text.mid(0, 4).toInt();
    const int month = text.mid(5, 2).toInt();
    const int day = text.mid(8, 2).toInt();
    const int hour = text.mid(11, 2).toInt();
    const int minute = text.mid(14, 2).toInt();
    const int second = text.mid(17, 2).toInt();
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // The month is checked before it indexes kDays. For 2023-02-29 the limit below is 28 and the
    // date is rejected; for 2024-02-29 it is 28 + 1.
    if (month < 1 || month > 12 || day < 1) return false;
    const int days = kDays[month - 1] + (month == 2 && isLeapYear(year) ? 1 : 0);
    return day <= days && hour <= 23 && minute <= 59 && second <= 59;
}

struct RecordStart {
    QString text;  // the matched start ("[time] [TYPE] ")
    std::string time;
};

// The record-start pattern on the first bytes of a line.
std::optional<RecordStart> matchRecordStart(std::string_view bytes) {
    // Most continuation lines end here, before the cost of a UTF-8 conversion and a pattern match.
    if (bytes.empty() || bytes.front() != '[') return std::nullopt;
    static thread_local const QRegularExpression boundary(QStringLiteral(
        "^\\[(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2})\\] \\[(?:CODE|CRASH|ERROR|NETWORK|WEBSOCKET|BEHAVIOR|AWG)\\] "));
    // A probe may cut a multi-byte character at its end. That only garbles the tail, while the
    // pattern needs nothing but ASCII at the front.
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    const auto match = boundary.match(text);
    if (!match.hasMatch() || !isValidTime(match.captured(1))) return std::nullopt;
    return RecordStart{match.captured(0), match.captured(1).toStdString()};
}

std::int64_t totalBytes(const std::vector<std::string>& lines) {
    std::int64_t bytes = 0;
    for (const auto& line : lines) bytes += static_cast<std::int64_t>(line.size());
    return bytes;
}

// Feeds a file's bytes line by line: the first `probe` bytes of each line, and
// where each line begins. Used by the scans, which never look further into a line.
class LineProbe {
public:
    explicit LineProbe(std::size_t probe) : _probe(probe) {}

    // Calls `onLine(start offset, first bytes)` for each complete line of
    // `block` (which begins at `offset`); returns false when `onLine` asks to stop.
    template <class OnLine>
    bool feed(const char* block, std::int64_t length, std::int64_t offset, OnLine&& onLine) {
        std::int64_t i = 0;
        while (i < length) {
            const void* found = std::memchr(block + i, '\n', static_cast<std::size_t>(length - i));
            const std::int64_t stop = found ? static_cast<const char*>(found) - block : length;
            take(block + i, stop - i);
            // The unfinished line stays in _head and _lineStart, so the next block continues it.
            // Blocks must therefore be fed in file order without gaps.
            if (!found) break;
            if (!onLine(_lineStart, std::string_view(_head))) return false;
            _head.clear();
            // For a block at offset 65536 with "\n" at index 10, the next line begins at 65547.
            _lineStart = offset + stop + 1;
            i = stop + 1;
        }
        return true;
    }

    // The last line when it has no "\n".
    template <class OnLine>
    void finish(std::int64_t end, OnLine&& onLine) {
        // When the file ends in "\n", _lineStart equals `end` and there is no last line to report.
        if (_lineStart < end) onLine(_lineStart, std::string_view(_head));
    }

    // For a scan that begins inside the file; call it before the first feed, since the start
    // offset is otherwise 0.
    void startAt(std::int64_t offset) { _lineStart = offset; }

private:
    void take(const char* data, std::int64_t length) {
        // Once the head is full the room is 0, and the rest of the line is passed over without
        // being stored.
        const std::size_t room = _probe > _head.size() ? _probe - _head.size() : 0;
        _head.append(data, std::min<std::size_t>(room, static_cast<std::size_t>(length)));
    }

    std::size_t _probe;
    std::string _head;
    std::int64_t _lineStart = 0;
};

// The records of a headerless file of an earlier version, one at a time,
// converted to today's masked form.
class LegacyRecords {
public:
    explicit LegacyRecords(std::function<void(std::string)> onRecord) : _onRecord(std::move(onRecord)) {}

    void feed(const char* data, std::int64_t length) {
        std::int64_t i = 0;
        while (i < length) {
            const void* found = std::memchr(data + i, '\n', static_cast<std::size_t>(length - i));
            // Unlike in LineProbe, the "\n" stays part of the line, so joined lines keep their
            // breaks.
            const std::int64_t stop = found ? static_cast<const char*>(found) - data + 1 : length;
            takeLine(data + i, stop - i);
            if (found) endLine();
            i = stop;
        }
    }

    // A record is known to be complete only when the next start appears, so the last one comes out
    // here. Without this call after the final feed it would be lost.
    void finish() {
        if (_lineStarted) endLine();
        if (_collecting) emitRecord();
    }

private:
    void takeLine(const char* data, std::int64_t length) {
        _lineStarted = true;
        // A line of 70,000 bytes keeps its first 65,536 and is flagged. The kept part still holds
        // the head that endLine needs to recognise a record start.
        const std::size_t room = kLegacyRecordLimit - std::min(kLegacyRecordLimit, _line.size());
        if (static_cast<std::size_t>(length) > room) _lineOverlong = true;
        _line.append(data, std::min<std::size_t>(room, static_cast<std::size_t>(length)));
    }

    void endLine() {
        const std::string_view head = std::string_view(_line).substr(0, kBoundaryProbeBytes);
        // Only a line with a valid start closes the open record; any other line, such as one of a
        // stack trace, is added to it.
        if (_collecting && matchRecordStart(head)) emitRecord();
        // Reached by a new record's first line, and by the very first line of the input even when
        // it has no valid start, so leading text is not dropped.
        if (!_collecting) {
            // Stored apart from _record because an overlong first line is never added there, and
            // its time and type would otherwise be missing from the placeholder.
            _recordHead = head;
            _collecting = true;
        }
        if (_lineOverlong || _record.size() + _line.size() > kLegacyRecordLimit) {
            // The flag holds until the record is emitted. From then on the collected text no
            // longer matters, as convert returns a placeholder.
            _recordOverlong = true;
        } else {
            _record += _line;
        }
        _line.clear();
        _lineOverlong = false;
        _lineStarted = false;
    }

    void emitRecord() {
        _onRecord(convert(_recordHead, _record, _recordOverlong));
        _record.clear();
        _recordOverlong = false;
        _collecting = false;
    }

    // `head`: the first bytes of the record's first line.
    static std::string convert(const std::string& head, const std::string& bytes, bool overlong) {
        const auto start = matchRecordStart(head);
        const QString prefix = start ? start->text : QString();
        // The placeholder keeps the original start, so later scans still see a record with its
        // time at this place.
        if (overlong) return (prefix + QStringLiteral("legacyOversizedLogOmitted=true\n")).toStdString();
        // The round trip through QString replaces invalid UTF-8, so the text handed on is well
        // formed. One bad byte can become three, which is one reason the size is tested again
        // below.
        const std::string utf8 = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
        std::string converted;
        // Records with HTTP detail blocks are not masked piece by piece: everything after the
        // start is replaced by a short note.
        if (utf8.find("*** Request ***") != std::string::npos || utf8.find("*** Response ***") != std::string::npos ||
            utf8.find(LoganFileSanitizer::kHttpClientErrorBlockMarker) != std::string::npos) {
            converted = (prefix + QStringLiteral("[HTTP] legacyHttpDetailsOmitted=true\n")).toStdString();
        } else {
            converted = LoganFileSanitizer::sanitizeStoredLog(utf8);
        }
        // The last record of a file may lack its line break; without one, the next line written
        // would run into it.
        if (converted.empty() || converted.back() != '\n') converted += '\n';
        if (converted.size() > kLegacyRecordLimit) {
            return (prefix + QStringLiteral("legacyOversizedLogOmitted=true\n")).toStdString();
        }
        return converted;
    }

    std::function<void(std::string)> _onRecord;
    std::string _line;
    bool _lineStarted = false;
    bool _lineOverlong = false;
    bool _collecting = false;
    std::string _recordHead;
    std::string _record;
    bool _recordOverlong = false;
};

}  // namespace

// The file system and the clock are held by reference and must outlive the store. _exports reads
// _path, not the moved-from parameter, and relies on _path being declared first.
LoganFileStore::LoganFileStore(QString path, std::int64_t capacity, std::function<void()> progress,
                               LoganFileSystem& fileSystem, base::Clock& clock)
    : _path(std::move(path)),
      _capacity(capacity),
      _progress(std::move(progress)),
      _fs(fileSystem),
      _clock(clock),
      _exports(_path, fileSystem, clock) {}

std::string LoganFileStore::recordTime(std::string_view line) {
    const auto start = matchRecordStart(line.substr(0, kTimeProbeBytes));
    return start ? start->time : "unknown";
}

std::string LoganFileStore::header() const { return logan_file_header::encode(_metadata, _capacity); }

void LoganFileStore::initialize() {
    const QString backup = sibling(".backup");
    _fs.makeDirectories(loganDirectoryOf(_path));
    // Only a backup and no log means that a swap stopped between its two renames. The old log goes
    // back before anything is read or a new file is started.
    if (!_fs.exists(_path) && _fs.exists(backup)) _fs.rename(backup, _path);
    _hasHeader = false;
    if (_fs.exists(_path)) {
        std::int64_t size = 0;
        {
            // The inner scope closes this handle before the file is opened again for writing
            // below.
            auto file = _fs.open(_path, LoganFileSystem::Mode::read);
            size = file->size();
            _readHeader(*file);
            // Runs after the header is decoded, so that times found in the records replace those
            // in the header, which may be older than the last appends.
            _readCoverage(*file);
        }
        // A file cut while its header was first written holds no record yet: give
        // it a whole header so that later in-place refreshes never reach past it.
        if (_hasHeader && size < kHeaderBytes) _writeNewFile();
        // With the log in place the backup is only a leftover of a finished swap. It must not be
        // removed before that is certain.
        _removeIfPresent(backup);
    }
    // A ".rotate" file is never read back, since it may be half written; its content is still in
    // the log.
    _removeIfPresent(sibling(".rotate"));
    // Set last, so that a failure or a throwing progress action makes the next command start over.
    _initialized = true;
}

void LoganFileStore::_readHeader(LoganFile& file) {
    std::string bytes(kHeaderBytes, '\0');
    std::int64_t filled = 0;
    file.seek(0);
    // A read may return fewer bytes than asked for; only 0 means the end of the file.
    while (filled < kHeaderBytes) {
        const std::int64_t n = file.read(bytes.data() + filled, kHeaderBytes - filled);
        if (n == 0) break;
        filled += n;
    }
    bytes.resize(static_cast<std::size_t>(filled));
    _hasHeader = logan_file_header::decode(bytes, _metadata);
}

// Scans the whole file from byte 0, header included. When no record is found, both times keep
// their earlier values.
void LoganFileStore::_readCoverage(LoganFile& file) {
    bool first = true;
    auto onLine = [&](std::int64_t, std::string_view head) {
        if (const auto start = matchRecordStart(head)) {
            if (first) _metadata.earliest = start->time;
            first = false;
            _metadata.latest = start->time;
        }
        return true;
    };
    LineProbe probe(kBoundaryProbeBytes);
    std::string block(kBlockBytes, '\0');
    std::int64_t offset = 0;
    file.seek(0);
    while (true) {
        const std::int64_t n = file.read(block.data(), kBlockBytes);
        if (n == 0) break;
        _progress();
        probe.feed(block.data(), n, offset, onLine);
        offset += n;
    }
    probe.finish(offset, onLine);
}

void LoganFileStore::_removeIfPresent(const QString& path) {
    // Removing a missing file is an error in the local file system, hence the test.
    if (_fs.exists(path)) _fs.remove(path);
}

void LoganFileStore::append(const std::vector<std::string>& lines, std::int64_t lost) {
    if (!_initialized) initialize();
    const std::int64_t bytes = totalBytes(lines);
    // Checked before any state changes: the batch must fit into a file that holds nothing but the
    // header. With a capacity of 10,000 the largest batch is 8,976 bytes.
    if (bytes + kHeaderBytes > _capacity) throw LoganFileError("log batch exceeds capacity");

    const Metadata saved = _metadata;
    try {
        _metadata.droppedCount += lost;
        // Updated before any write, because a new file or a rotation encodes the header from
        // _metadata.
        if (!lines.empty()) _metadata.latest = recordTime(lines.back());
        std::int64_t size = _fs.fileSize(_path);
        // Covers a missing file (-1) and one emptied after a failed header write (0).
        if (size <= 0) {
            if (!lines.empty()) _metadata.earliest = recordTime(lines.front());
            _writeNewFile();
            size = kHeaderBytes;
        }
        // A file filled exactly to its capacity is still appended to. A file just created never
        // rotates, as the check at the top already covers header plus batch.
        if (size + bytes > _capacity) {
            _rotate(lines);
        } else {
            _appendLines(lines);
        }
    } catch (...) {
        // The loss count and the times go back to their old values, so repeating the same call
        // does not count the loss twice.
        _metadata = saved;
        throw;
    }
}

// A new file is its header alone, flushed before any record follows it.
void LoganFileStore::_writeNewFile() {
    auto file = _fs.open(_path, LoganFileSystem::Mode::truncate);
    try {
        file->write(header());
        file->flush();
    } catch (...) {
        try {
            // An empty file has size 0, so the next append writes the header again instead of
            // adding records behind a partial one.
            file->resize(0);
        } catch (const LoganFileError&) {
            // The next initialise repairs a cut header.
        }
        // Rethrows the write error, even when the resize failed as well.
        throw;
    }
    _hasHeader = true;
}

void LoganFileStore::_appendLines(const std::vector<std::string>& lines) {
    auto file = _fs.open(_path, LoganFileSystem::Mode::append);
    const std::int64_t length = file->size();
    // One write of whole records: a failure (a full disk) is cut back to the last
    // whole record, never left mid-line.
    std::string batch;
    batch.reserve(static_cast<std::size_t>(totalBytes(lines)));
    for (const auto& line : lines) batch += line;
    try {
        file->write(batch);
        file->flush();
    } catch (...) {
        file->resize(length);
        file->flush();
        throw;
    }
}

void LoganFileStore::_rotate(const std::vector<std::string>& lines) {
    const Metadata saved = _metadata;
    try {
        auto current = _fs.open(_path, LoganFileSystem::Mode::read);
        const std::int64_t end = current->size();
        // Keeps at most four fifths, so that the next appends do not rotate again at once, and
        // less when the batch is large. With a capacity of 10,000, a batch of 500 gives min(8000,
        // 8476) = 8000, and a batch of 3,000 gives min(8000, 5976) = 5976. The check in append
        // keeps this from going negative.
        const std::int64_t keep = std::min(_capacity * 4 / 5, _capacity - totalBytes(lines) - kHeaderBytes);
        // Keeps the old header out of the copied range, since the new file gets its own.
        const std::int64_t floor = _hasHeader ? kHeaderBytes : 0;
        const std::int64_t start = std::max(floor, end - keep);
        const auto found = _findRecordAtOrAfter(*current, start, end);

        const std::string firstLineTime = lines.empty() ? "unknown" : recordTime(lines.front());
        _metadata.trimCount += 1;
        // The trim fields must be final before _buildRotatedFile writes them into the new header.
        _metadata.earliest = found ? found->time : firstLineTime;
        _metadata.lastTrim = loganIsoTimestamp(_clock.now());

        std::vector<std::string> legacy;
        if (!_hasHeader && found) {
            // Conversion changes record sizes, so the kept set can begin later than the record
            // found, and the earliest time is taken again from its first entry.
            legacy = _keptLegacyRecords(*current, *found, end, keep);
            _metadata.earliest = legacy.empty() ? firstLineTime : recordTime(legacy.front());
        }
        _buildRotatedFile(*current, found, end, legacy, lines);
    } catch (...) {
        _metadata.trimCount = saved.trimCount;
        _metadata.earliest = saved.earliest;
        _metadata.lastTrim = saved.lastTrim;
        throw;
    }
    // The block above has closed the old log, which matters on Windows, where an open handle can
    // block a rename.
    try {
        _swapRotatedFile();
    } catch (...) {
        _metadata.trimCount = saved.trimCount;
        _metadata.earliest = saved.earliest;
        _metadata.lastTrim = saved.lastTrim;
        _initialized = false;  // the next command's initialise finishes the swap
        throw;
    }
    // Set only after the swap, because the build step uses the old value to tell converted records
    // from a plain byte copy.
    _hasHeader = true;
    try {
        // The new log is already in place, so an error here must not reach append, which would
        // report written lines as failed.
        _fs.remove(sibling(".backup"));
    } catch (const LoganFileError&) {
        // The next initialise removes it.
    }
}

std::optional<LoganFileStore::Found> LoganFileStore::_findRecordAtOrAfter(LoganFile& file, std::int64_t start,
                                                                          std::int64_t end) {
    // Reading from the byte before `start` tells whether a line begins exactly at it.
    const std::int64_t from = start == 0 ? 0 : start - 1;
    // With start 1800 the scan reads from byte 1799. If that byte is "\n", one byte is skipped and
    // the line at 1800 counts; otherwise the rest of the cut line is skipped.
    bool skipping = start != 0;
    std::optional<Found> found;
    auto onLine = [&](std::int64_t lineStart, std::string_view head) {
        if (const auto match = matchRecordStart(head)) {
            found = Found{lineStart, match->time};
            return false;
        }
        return true;
    };
    LineProbe probe(kBoundaryProbeBytes);
    std::string block(kBlockBytes, '\0');
    std::int64_t offset = from;
    file.seek(from);
    while (offset < end && !found) {
        const std::int64_t n = file.read(block.data(), std::min(kBlockBytes, end - offset));
        if (n == 0) break;
        _progress();
        std::int64_t skipped = 0;
        if (skipping) {
            const void* newline = std::memchr(block.data(), '\n', static_cast<std::size_t>(n));
            if (newline) {
                skipped = static_cast<const char*>(newline) - block.data() + 1;
                skipping = false;
                probe.startAt(offset + skipped);
            } else {
                // The whole block lies inside the cut line, so feed gets a length of 0.
                skipped = n;
            }
        }
        probe.feed(block.data() + skipped, n - skipped, offset + skipped, onLine);
        offset += n;
    }
    // While still skipping, no line start is known and the probe holds nothing, so there is no
    // last line to test.
    if (!found && !skipping) probe.finish(offset, onLine);
    return found;
}

std::vector<std::string> LoganFileStore::_keptLegacyRecords(LoganFile& file, const Found& from, std::int64_t end,
                                                            std::int64_t keep) {
    std::deque<std::string> kept;
    std::int64_t total = 0;
    LegacyRecords records([&](std::string record) {
        total += static_cast<std::int64_t>(record.size());
        kept.push_back(std::move(record));
        // Drops the oldest records until the rest fit. With keep 100 and sizes 60, 30 and 40, the
        // total of 130 falls to 70. A record larger than `keep` empties the list.
        while (total > keep && !kept.empty()) {
            total -= static_cast<std::int64_t>(kept.front().size());
            kept.pop_front();
        }
    });
    std::string block(kBlockBytes, '\0');
    std::int64_t offset = from.offset;
    file.seek(offset);
    while (offset < end) {
        const std::int64_t n = file.read(block.data(), std::min(kBlockBytes, end - offset));
        if (n == 0) break;
        _progress();
        records.feed(block.data(), n);
        offset += n;
    }
    records.finish();
    return {std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end())};
}

void LoganFileStore::_buildRotatedFile(LoganFile& current, const std::optional<Found>& found, std::int64_t end,
                                       const std::vector<std::string>& legacy,
                                       const std::vector<std::string>& lines) {
    // Truncating discards what an earlier failed rotation may have left under this name.
    auto next = _fs.open(sibling(".rotate"), LoganFileSystem::Mode::truncate);
    next->write(header());
    if (!_hasHeader) {
        for (const auto& record : legacy) next->write(record);
    } else if (found) {
        _copyRange(current, *next, found->offset, end);
    }
    for (const auto& line : lines) next->write(line);
    // Flushed, and closed on return, before the swap gives this file the log's name.
    next->flush();
}

void LoganFileStore::_swapRotatedFile() {
    const QString backup = sibling(".backup");
    // From here until the second rename the log exists only as ".backup", the state that
    // initialize recognises and undoes.
    _fs.rename(_path, backup);
    try {
        _fs.rename(sibling(".rotate"), _path);
    } catch (...) {
        try {
            _fs.rename(backup, _path);
        } catch (const LoganFileError&) {
            // The next initialise restores the log file from ".backup".
        }
        throw;
    }
}

std::optional<QString> LoganFileStore::snapshot() {
    if (!_initialized) initialize();
    if (!_fs.exists(_path)) return std::nullopt;
    if (_hasHeader) {
        // Appends leave the header on disk untouched, so it is refreshed before copying. It has a
        // fixed length and overwrites itself without moving a record.
        auto file = _fs.open(_path, LoganFileSystem::Mode::update);
        file->seek(0);
        file->write(header());
        file->flush();
    }
    const QString copy = _exports.newCopyPath();
    auto source = _fs.open(_path, LoganFileSystem::Mode::read);
    loganWriteWhole(_fs, copy, [&](LoganFile& target) {
        if (_hasHeader) {
            _copyRange(*source, target, 0, source->size());
        } else {
            _copyLegacyConverted(*source, target);
        }
    });
    return copy;
}

// Writes at the target's current position, so a rotation can put its header first. Stops early if
// the source ends before `end`.
void LoganFileStore::_copyRange(LoganFile& source, LoganFile& target, std::int64_t from, std::int64_t end) {
    std::string block(kBlockBytes, '\0');
    std::int64_t offset = from;
    source.seek(offset);
    while (offset < end) {
        const std::int64_t n = source.read(block.data(), std::min(kBlockBytes, end - offset));
        if (n == 0) break;
        target.write(block.data(), n);
        _progress();
        offset += n;
    }
}

// A headerless file of an earlier version is masked only at its first rotation:
// until then a copy goes through the same conversion, record by record.
void LoganFileStore::_copyLegacyConverted(LoganFile& source, LoganFile& target) {
    LegacyRecords records([&target](std::string record) { target.write(record); });
    std::string block(kBlockBytes, '\0');
    source.seek(0);
    while (true) {
        const std::int64_t n = source.read(block.data(), kBlockBytes);
        if (n == 0) break;
        records.feed(block.data(), n);
        _progress();
    }
    records.finish();
}

void LoganFileStore::clear() {
    if (!_initialized) initialize();
    _removeIfPresent(_path);
    _removeIfPresent(sibling(".rotate"));
    _removeIfPresent(sibling(".backup"));
    // Reset only after the removals succeeded. The next append finds no file and starts one with a
    // new header.
    _metadata = Metadata();
    _hasHeader = false;
}

}  // namespace lumvale
