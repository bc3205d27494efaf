/*
 * Hands out paths for new log copies, clearing old ones on the way, and separately offers a way to
 * write a file through a temporary. newCopyPath only creates the folder; writing the file at the
 * returned path is left to the caller.
 */
#include "app/utils/logan/logan_export_copies.h"

#include <QRegularExpression>

#include <algorithm>
#include <chrono>
#include <vector>

namespace lumvale {

namespace {

constexpr auto kExportMaxAge = std::chrono::hours(24);
constexpr std::size_t kExportsKept = 3;

}  // namespace

LoganExportCopies::LoganExportCopies(const QString& logPath, LoganFileSystem& fileSystem, base::Clock& clock)
    : _exports(loganDirectoryOf(logPath) + QStringLiteral("/exports")),
      _fileName(loganFileNameOf(logPath)),
      _fs(fileSystem),
      _clock(clock) {}

QString LoganExportCopies::newCopyPath() {
    _fs.makeDirectories(_exports);
    // Runs before the new folder exists, so up to four export folders can be present afterwards.
    _clean();
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(_clock.now().time_since_epoch()).count();
    // The counter keeps names apart when two copies fall in the same microsecond.
    const QString folder =
        _exports + QLatin1Char('/') + QString::number(micros) + QLatin1Char('-') + QString::number(_counter++);
    _fs.makeDirectories(folder);
    return folder + QLatin1Char('/') + _fileName;
}

// Housekeeping of the exports folder; a failure here never stops a snapshot.
void LoganExportCopies::_clean() {
    static const QRegularExpression exportName(QStringLiteral("^\\d+-\\d+$"));
    const auto now = _clock.now();
    auto tooOld = [&](const LoganFileSystem::Entry& entry) { return now - entry.modified > kExportMaxAge; };
    std::vector<LoganFileSystem::Entry> folders;
    try {
        for (auto& entry : _fs.list(_exports)) {
            // Links are neither followed nor removed.
            if (entry.isLink) continue;
            if (!entry.isDirectory) {
                if (tooOld(entry)) {
                    try {
                        _fs.remove(entry.path);
                    } catch (const LoganFileError&) {
                    }
                }
            } else if (exportName.match(loganFileNameOf(entry.path)).hasMatch()) {
                // Folders with any other name are left alone, whatever their age.
                folders.push_back(std::move(entry));
            }
        }
    } catch (const LoganFileError&) {
        return;
    }
    // The names begin with the time, so path order is oldest first while those numbers have
    // equally many digits.
    std::sort(folders.begin(), folders.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    for (std::size_t i = 0; i < folders.size(); ++i) {
        // With five folders, indexes 2 to 4 are the newest (2 + 3 >= 5). Adding rather than
        // subtracting avoids unsigned wraparound when there are fewer than three.
        const bool newest = i + kExportsKept >= folders.size();
        if (newest && !tooOld(folders[i])) continue;
        try {
            _fs.removeTree(folders[i].path);
        } catch (const LoganFileError&) {
        }
    }
}

void loganWriteWhole(LoganFileSystem& fileSystem, const QString& path, const std::function<void(LoganFile&)>& fill) {
    const QString partial = path + QStringLiteral(".part");
    try {
        {
            // The inner block ends the file object's life before the rename.
            auto target = fileSystem.open(partial, LoganFileSystem::Mode::truncate);
            fill(*target);
            target->flush();
        }
        fileSystem.rename(partial, path);
    } catch (...) {
        try {
            if (fileSystem.exists(partial)) fileSystem.remove(partial);
        } catch (const LoganFileError&) {
            // The failure of the copy itself is the one to report.
        }
        throw;
    }
}

}  // namespace lumvale
