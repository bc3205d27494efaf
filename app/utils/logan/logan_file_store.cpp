#include "app/utils/logan/logan_file_store.h"

#include "app/utils/logan/logan_file_sanitizer.h"
#include "app/utils/logan/logan_format.h"
#include "base/json.h"

#include <QRegularExpression>

#include <algorithm>
#include <cstring>
#include <deque>
#include <string_view>

namespace lumvale {

namespace {

constexpr std::int64_t kBlockBytes = 64 * 1024;
constexpr std::size_t kBoundaryProbeBytes = 96;
constexpr std::size_t kTimeProbeBytes = 128;
constexpr std::size_t kLegacyRecordLimit = 65536;
constexpr std::size_t kMagicLength = 17;
// Header texts longer than this were not written by this store; dropping them
// keeps the header within its fixed size.
constexpr qsizetype kMaxHeaderText = 64;
constexpr auto kExportMaxAge = std::chrono::hours(24);
constexpr std::size_t kExportsKept = 3;

bool isLeapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

bool isValidTime(const QString& text) {  // "yyyy-MM-dd HH:mm:ss", digits already checked
    const int year = text.mid(0, 4).toInt();
    const int month = text.mid(5, 2).toInt();
    const int day = text.mid(8, 2).toInt();
    const int hour = text.mid(11, 2).toInt();
    const int minute = text.mid(14, 2).toInt();
    const int second = text.mid(17, 2).toInt();
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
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
    if (bytes.empty() || bytes.front() != '[') return std::nullopt;
    static thread_local const QRegularExpression boundary(QStringLiteral(
        "^\\[(\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2})\\] \\[(?:CODE|CRASH|ERROR|NETWORK|WEBSOCKET|BEHAVIOR|AWG)\\] "));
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

QString directoryOf(const QString& path) {
    const QString normalized = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = normalized.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringLiteral(".") : normalized.left(slash);
}

QString fileNameOf(const QString& path) {
    const QString normalized = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    return normalized.mid(normalized.lastIndexOf(QLatin1Char('/')) + 1);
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
            if (!found) break;
            if (!onLine(_lineStart, std::string_view(_head))) return false;
            _head.clear();
            _lineStart = offset + stop + 1;
            i = stop + 1;
        }
        return true;
    }

    // The last line when it has no "\n".
    template <class OnLine>
    void finish(std::int64_t end, OnLine&& onLine) {
        if (_lineStart < end) onLine(_lineStart, std::string_view(_head));
    }

    void startAt(std::int64_t offset) { _lineStart = offset; }

private:
    void take(const char* data, std::int64_t length) {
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
            const std::int64_t stop = found ? static_cast<const char*>(found) - data + 1 : length;
            takeLine(data + i, stop - i);
            if (found) endLine();
            i = stop;
        }
    }

    void finish() {
        if (_lineStarted) endLine();
        if (_collecting) emitRecord();
    }

private:
    void takeLine(const char* data, std::int64_t length) {
        _lineStarted = true;
        const std::size_t room = kLegacyRecordLimit - std::min(kLegacyRecordLimit, _line.size());
        if (static_cast<std::size_t>(length) > room) _lineOverlong = true;
        _line.append(data, std::min<std::size_t>(room, static_cast<std::size_t>(length)));
    }

    void endLine() {
        const std::string_view head = std::string_view(_line).substr(0, kBoundaryProbeBytes);
        if (_collecting && matchRecordStart(head)) emitRecord();
        if (!_collecting) {
            _recordHead = head;
            _collecting = true;
        }
        if (_lineOverlong || _record.size() + _line.size() > kLegacyRecordLimit) {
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
        if (overlong) return (prefix + QStringLiteral("legacyOversizedLogOmitted=true\n")).toStdString();
        const std::string utf8 = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size())).toStdString();
        std::string converted;
        if (utf8.find("*** Request ***") != std::string::npos || utf8.find("*** Response ***") != std::string::npos ||
            utf8.find(LoganFileSanitizer::kHttpClientErrorBlockMarker) != std::string::npos) {
            converted = (prefix + QStringLiteral("[HTTP] legacyHttpDetailsOmitted=true\n")).toStdString();
        } else {
            converted = LoganFileSanitizer::sanitizeStoredLog(utf8);
        }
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

LoganFileStore::LoganFileStore(QString path, std::int64_t capacity, std::function<void()> progress,
                               LoganFileSystem& fileSystem, base::Clock& clock)
    : _path(std::move(path)),
      _capacity(capacity),
      _progress(std::move(progress)),
      _fs(fileSystem),
      _clock(clock) {}

std::string LoganFileStore::recordTime(std::string_view line) {
    const auto start = matchRecordStart(line.substr(0, kTimeProbeBytes));
    return start ? start->time : "unknown";
}

std::string LoganFileStore::header() const {
    base::Json json = {
        {"earliest", _metadata.earliest},
        {"latest", _metadata.latest},
        {"lastTrim", _metadata.lastTrim},
        {"trimCount", _metadata.trimCount},
        {"historyTrimmed", _metadata.trimCount > 0},
        {"droppedCount", _metadata.droppedCount},
        {"capacityBytes", _capacity},
        {"metadataRecovered", _metadata.metadataRecovered},
    };
    std::string line = std::string(kHeaderMagic) + json.dump(-1, ' ', false, base::Json::error_handler_t::replace);
    line.resize(kHeaderBytes - 1, ' ');
    line += '\n';
    return line;
}

void LoganFileStore::initialize() {
    const QString backup = sibling(".backup");
    _fs.makeDirectories(directoryOf(_path));
    if (!_fs.exists(_path) && _fs.exists(backup)) _fs.rename(backup, _path);
    _hasHeader = false;
    if (_fs.exists(_path)) {
        std::int64_t size = 0;
        {
            auto file = _fs.open(_path, LoganFileSystem::Mode::read);
            size = file->size();
            _readHeader(*file);
            _readCoverage(*file);
        }
        // A file cut while its header was first written holds no record yet: give
        // it a whole header so that later in-place refreshes never reach past it.
        if (_hasHeader && size < kHeaderBytes) _writeNewFile();
        _removeIfPresent(backup);
    }
    _removeIfPresent(sibling(".rotate"));
    _initialized = true;
}

void LoganFileStore::_readHeader(LoganFile& file) {
    std::string bytes(kHeaderBytes, '\0');
    std::int64_t filled = 0;
    file.seek(0);
    while (filled < kHeaderBytes) {
        const std::int64_t n = file.read(bytes.data() + filled, kHeaderBytes - filled);
        if (n == 0) break;
        filled += n;
    }
    bytes.resize(static_cast<std::size_t>(filled));
    const QString text = QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
    if (!text.startsWith(QLatin1String(kHeaderMagic))) return;
    _hasHeader = true;

    const QString line = loganTrimRight(text.left(text.indexOf(QLatin1Char('\n'))));
    auto recovered = [this] { _metadata.metadataRecovered = true; };
    const base::Json json = base::Json::parse(line.mid(kMagicLength).toStdString(), nullptr, false);
    if (!json.is_object()) return recovered();

    // Members are read in this order; the first one of the wrong type ends the
    // reading and the rest keep their defaults.
    auto readInt = [&](const char* key, std::int64_t& into) {
        const auto it = json.find(key);
        if (it == json.end() || it->is_null()) return true;
        if (!it->is_number_integer()) return false;
        into = it->get<std::int64_t>();
        return true;
    };
    auto readText = [&](const char* key, std::string& into) {
        const auto it = json.find(key);
        if (it == json.end() || it->is_null()) return true;
        if (!it->is_string() || QString::fromStdString(it->get<std::string>()).size() > kMaxHeaderText) return false;
        into = it->get<std::string>();
        return true;
    };
    if (!readInt("trimCount", _metadata.trimCount) || !readInt("droppedCount", _metadata.droppedCount) ||
        !readText("earliest", _metadata.earliest) || !readText("lastTrim", _metadata.lastTrim)) {
        return recovered();
    }
    const auto flag = json.find("metadataRecovered");
    _metadata.metadataRecovered = flag != json.end() && flag->is_boolean() && flag->get<bool>();
}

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
    if (_fs.exists(path)) _fs.remove(path);
}

void LoganFileStore::append(const std::vector<std::string>& lines, std::int64_t lost) {
    if (!_initialized) initialize();
    const std::int64_t bytes = totalBytes(lines);
    if (bytes + kHeaderBytes > _capacity) throw LoganFileError("log batch exceeds capacity");

    const Metadata saved = _metadata;
    try {
        _metadata.droppedCount += lost;
        if (!lines.empty()) _metadata.latest = recordTime(lines.back());
        std::int64_t size = _fs.fileSize(_path);
        if (size <= 0) {
            if (!lines.empty()) _metadata.earliest = recordTime(lines.front());
            _writeNewFile();
            size = kHeaderBytes;
        }
        if (size + bytes > _capacity) {
            _rotate(lines);
        } else {
            _appendLines(lines);
        }
    } catch (...) {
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
            file->resize(0);
        } catch (const LoganFileError&) {
            // The next initialise repairs a cut header.
        }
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
        const std::int64_t keep = std::min(_capacity * 4 / 5, _capacity - totalBytes(lines) - kHeaderBytes);
        const std::int64_t floor = _hasHeader ? kHeaderBytes : 0;
        const std::int64_t start = std::max(floor, end - keep);
        const auto found = _findRecordAtOrAfter(*current, start, end);

        const std::string firstLineTime = lines.empty() ? "unknown" : recordTime(lines.front());
        _metadata.trimCount += 1;
        _metadata.earliest = found ? found->time : firstLineTime;
        _metadata.lastTrim = loganIsoTimestamp(_clock.now());

        std::vector<std::string> legacy;
        if (!_hasHeader && found) {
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
    try {
        _swapRotatedFile();
    } catch (...) {
        _metadata.trimCount = saved.trimCount;
        _metadata.earliest = saved.earliest;
        _metadata.lastTrim = saved.lastTrim;
        _initialized = false;  // the next command's initialise finishes the swap
        throw;
    }
    _hasHeader = true;
    try {
        _fs.remove(sibling(".backup"));
    } catch (const LoganFileError&) {
        // The next initialise removes it.
    }
}

std::optional<LoganFileStore::Found> LoganFileStore::_findRecordAtOrAfter(LoganFile& file, std::int64_t start,
                                                                          std::int64_t end) {
    // Reading from the byte before `start` tells whether a line begins exactly at it.
    const std::int64_t from = start == 0 ? 0 : start - 1;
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
                skipped = n;
            }
        }
        probe.feed(block.data() + skipped, n - skipped, offset + skipped, onLine);
        offset += n;
    }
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
    auto next = _fs.open(sibling(".rotate"), LoganFileSystem::Mode::truncate);
    next->write(header());
    if (!_hasHeader) {
        for (const auto& record : legacy) next->write(record);
    } else if (found) {
        _copyRange(current, *next, found->offset, end);
    }
    for (const auto& line : lines) next->write(line);
    next->flush();
}

void LoganFileStore::_swapRotatedFile() {
    const QString backup = sibling(".backup");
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
        auto file = _fs.open(_path, LoganFileSystem::Mode::update);
        file->seek(0);
        file->write(header());
        file->flush();
    }
    const QString exports = directoryOf(_path) + QStringLiteral("/exports");
    _fs.makeDirectories(exports);
    _cleanExports(exports);

    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(_clock.now().time_since_epoch()).count();
    const QString folder = exports + QLatin1Char('/') + QString::number(micros) + QLatin1Char('-') +
                           QString::number(_exportCounter++);
    _fs.makeDirectories(folder);
    const QString copy = folder + QLatin1Char('/') + fileNameOf(_path);
    // Built under a temporary name, so that a copy cut short is never taken for a whole one.
    const QString partial = copy + QStringLiteral(".part");
    try {
        {
            auto source = _fs.open(_path, LoganFileSystem::Mode::read);
            auto target = _fs.open(partial, LoganFileSystem::Mode::truncate);
            if (_hasHeader) {
                _copyRange(*source, *target, 0, source->size());
            } else {
                _copyLegacyConverted(*source, *target);
            }
            target->flush();
        }
        _fs.rename(partial, copy);
    } catch (...) {
        try {
            _removeIfPresent(partial);
        } catch (const LoganFileError&) {
            // The exports housekeeping removes the folder later.
        }
        throw;
    }
    return copy;
}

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

// Housekeeping of the exports folder; a failure here never stops a snapshot.
void LoganFileStore::_cleanExports(const QString& exports) {
    static const QRegularExpression exportName(QStringLiteral("^\\d+-\\d+$"));
    const auto now = _clock.now();
    auto tooOld = [&](const LoganFileSystem::Entry& entry) { return now - entry.modified > kExportMaxAge; };
    std::vector<LoganFileSystem::Entry> folders;
    try {
        for (auto& entry : _fs.list(exports)) {
            if (entry.isLink) continue;
            if (!entry.isDirectory) {
                if (tooOld(entry)) {
                    try {
                        _fs.remove(entry.path);
                    } catch (const LoganFileError&) {
                    }
                }
            } else if (exportName.match(fileNameOf(entry.path)).hasMatch()) {
                folders.push_back(std::move(entry));
            }
        }
    } catch (const LoganFileError&) {
        return;
    }
    std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const bool newest = i + kExportsKept >= folders.size();
        if (newest && !tooOld(folders[i])) continue;
        try {
            _fs.removeTree(folders[i].path);
        } catch (const LoganFileError&) {
        }
    }
}

void LoganFileStore::clear() {
    if (!_initialized) initialize();
    _removeIfPresent(_path);
    _removeIfPresent(sibling(".rotate"));
    _removeIfPresent(sibling(".backup"));
    _metadata = Metadata();
    _hasHeader = false;
}

}  // namespace lumvale
