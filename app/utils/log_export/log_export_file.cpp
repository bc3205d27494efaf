/*
 * Copies a file in blocks to a target path, which is either built from the source's name and a
 * time stamp or given by the caller. copyToDirectory builds the path and hands the bytes to
 * copyFile, which leaves the temporary file and its renaming to loganWriteWhole. The static naming
 * helpers also serve the device-log export.
 */
#include "app/utils/log_export/log_export_file.h"

#include "app/utils/logan/logan_export_copies.h"

#include <QDateTime>
#include <QDir>

#include <memory>

namespace lumvale {

namespace {

constexpr std::int64_t kBlockBytes = 64 * 1024;

}  // namespace

LogExportFile::LogExportFile(LoganFileSystem& fileSystem, base::Clock& clock) : _fs(fileSystem), _clock(clock) {}

base::Future<std::optional<std::string>> LogExportFile::copyToDirectory(const std::string& source,
                                                                        const std::string& folder) {
    const QString from = QString::fromStdString(source);
    if (!_fs.exists(from)) co_return std::nullopt;
    const std::string target = joinPath(folder, timestampedName(source, _clock.now()));
    copyFile(from, QString::fromStdString(target));
    co_return target;
}

void LogExportFile::copyFile(const QString& from, const QString& to) {
    // Opened before the target is begun, so a source that cannot be opened leaves the target
    // alone.
    auto source = _fs.open(from, LoganFileSystem::Mode::read);
    loganWriteWhole(_fs, to, [&source](LoganFile& target) {
        std::string block(kBlockBytes, '\0');
        while (true) {
            // Only the n bytes read are written, so a short last block adds no padding; 0 marks
            // the end.
            const std::int64_t n = source->read(block.data(), kBlockBytes);
            if (n == 0) break;
            target.write(block.data(), n);
        }
    });
}

std::string LogExportFile::timeStamp(base::Clock::WallTime time) {
    const auto millis = std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(millis).toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")).toStdString();
}

std::string LogExportFile::timestampedName(const std::string& path, base::Clock::WallTime time) {
    std::string name = path;
    for (char& c : name) {
        if (c == '\\') c = '/';
    }
    name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
    const std::string stamp = timeStamp(time);
    const std::size_t dot = name.rfind('.');
    // The last dot counts, and one in first place starts no extension: a.tar.gz gives
    // a.tar-yyyyMMdd-HHmmss.gz, while .log gives .log-yyyyMMdd-HHmmss.
    if (dot != std::string::npos && dot >= 1) return name.substr(0, dot) + "-" + stamp + name.substr(dot);
    return name + "-" + stamp;
}

std::string LogExportFile::joinPath(const std::string& folder, const std::string& name) {
    return folder + QDir::separator().toLatin1() + name;
}

}  // namespace lumvale
