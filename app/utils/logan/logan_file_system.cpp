/*
 * Carries out the log's file operations on the local disk through Qt. The file system object opens
 * files in one of four modes and hands each out as an owned object that closes with its owner.
 * Errors reported by Qt or by the platform helpers are turned into one exception type that carries
 * the operating system's code when there is one. Two path helpers accept both kinds of slash.
 */
#include "app/utils/logan/logan_file_system.h"

#include "app/utils/logan/logan_platform.h"
#include "app/utils/owner_only_folder.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <filesystem>

namespace lumvale {

namespace {

// Called straight after the failed call, before anything else can overwrite its error code.
[[noreturn]] void fail(const QString& what, const QString& path, const QString& reason) {
    // Read before the message is built, as the work of building it could change the thread's last
    // error.
    const std::optional<int> code = loganLastOsError();
    throw LoganFileError((what + QStringLiteral(" failed: ") + path + QStringLiteral(": ") + reason).toStdString(),
                         code);
}

class LocalFile final : public LoganFile {
public:
    // Only names the file; open must succeed before any other call.
    explicit LocalFile(const QString& path) : _file(path) {}

    // Unbuffered: a write reaches the file at once, so a failed one is known at
    // once and can be cut back, rather than a buffer spilling part of a record at close.
    void open(QIODevice::OpenMode mode) {
        // ReadWrite contains the WriteOnly bit, so this is true for every mode but plain reading.
        const bool writes = mode.testFlag(QIODevice::WriteOnly);
        // The log holds crash records and diagnostics: only its owner may read it. On
        // Windows it lives in the per-user profile, whose DACL keeps others out.
        const QFileDevice::Permissions ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        // The permissions apply when the file is created, so a new log does not start out with
        // wider rights that are narrowed later.
        const bool opened = writes ? _file.open(mode | QIODevice::Unbuffered, ownerOnly) : _file.open(mode | QIODevice::Unbuffered);
        if (!opened) fail(QStringLiteral("open"), _file.fileName(), _file.errorString());
        // A file of an earlier version may still be open to others.
        if (writes && _file.permissions() != ownerOnly && !_file.setPermissions(ownerOnly)) {
            fail(QStringLiteral("restrict"), _file.fileName(), _file.errorString());
        }
    }
    std::int64_t size() override { return _file.size(); }
    void seek(std::int64_t position) override {
        if (!_file.seek(position)) fail(QStringLiteral("seek"), _file.fileName(), _file.errorString());
    }
    std::int64_t read(char* buffer, std::int64_t max) override {
        // QFile gives -1 for an error and 0 at the end of the file; only the first is a failure.
        const qint64 n = _file.read(buffer, max);
        if (n < 0) fail(QStringLiteral("read"), _file.fileName(), _file.errorString());
        return n;
    }
    void write(const char* data, std::int64_t length) override {
        while (length > 0) {
            const qint64 n = _file.write(data, length);
            // Zero counts as a failure too, or the loop would never end. After a short write of
            // 600 out of 1,000 bytes, it goes on with the remaining 400.
            if (n <= 0) fail(QStringLiteral("write"), _file.fileName(), _file.errorString());
            data += n;
            length -= n;
        }
    }
    void flush() override {
        if (!_file.flush()) fail(QStringLiteral("flush"), _file.fileName(), _file.errorString());
    }
    void resize(std::int64_t length) override {
        if (!_file.resize(length)) fail(QStringLiteral("resize"), _file.fileName(), _file.errorString());
    }

private:
    QFile _file;
};

class LocalFileSystem final : public LoganFileSystem {
public:
    std::unique_ptr<LoganFile> open(const QString& path, Mode mode) override {
        auto file = std::make_unique<LocalFile>(path);
        switch (mode) {
        case Mode::read:
            file->open(QIODevice::ReadOnly);
            break;
        case Mode::append:
            // Append also keeps the content: WriteOnly alone would make QFile truncate the file.
            file->open(QIODevice::WriteOnly | QIODevice::Append);
            break;
        case Mode::update:
            // ReadWrite would create a missing file, while this mode promises to work on an
            // existing one.
            if (!QFileInfo::exists(path)) fail(QStringLiteral("open"), path, QStringLiteral("no such file"));
            file->open(QIODevice::ReadWrite);
            break;
        case Mode::truncate:
            file->open(QIODevice::ReadWrite | QIODevice::Truncate);
            break;
        }
        return file;
    }

    bool exists(const QString& path) override { return QFileInfo::exists(path); }

    std::int64_t fileSize(const QString& path) override {
        const QFileInfo info(path);
        // A directory gives -1 as well, the same as a missing file.
        return info.exists() && info.isFile() ? info.size() : -1;
    }

    void remove(const QString& path) override {
        QFile file(path);
        if (!file.remove()) fail(QStringLiteral("remove"), path, file.errorString());
    }

    void rename(const QString& from, const QString& to) override {
        // The paths go over as UTF-16, so names outside the local code page survive on Windows.
        // The helper returns a message on failure and nothing on success.
        const std::optional<std::string> failure =
            loganReplaceFile(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()));
        if (failure) fail(QStringLiteral("rename"), from, QString::fromStdString(*failure));
    }

    void makeDirectories(const QString& path) override {
        if (const auto failure = owner_only::makeFolder(std::filesystem::path(path.toStdU16String()))) {
            fail(QStringLiteral("mkpath"), path, QString::fromStdString(*failure));
        }
    }

    std::vector<Entry> list(const QString& directory) override {
        std::vector<Entry> entries;
        // Hidden and system entries are left out by default; asking for them also lists dot files
        // and, on Unix, broken links.
        QDirIterator it(directory, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            it.next();
            const QFileInfo info = it.fileInfo();
            Entry entry;
            entry.path = info.filePath();
            entry.isLink = info.isSymLink();
            // isDir follows links, so without the link test a link to a folder would be reported
            // as a real folder.
            entry.isDirectory = !entry.isLink && info.isDir();
            entry.modified = std::chrono::system_clock::time_point(
                std::chrono::milliseconds(info.lastModified().toMSecsSinceEpoch()));
            entries.push_back(std::move(entry));
        }
        return entries;
    }

    void removeTree(const QString& path) override {
        // Qt goes on past an entry it cannot delete and then returns false, so part of the tree
        // may be gone when this throws. A missing folder counts as success.
        if (!QDir(path).removeRecursively()) fail(QStringLiteral("remove"), path, QStringLiteral("cannot remove"));
    }
};

}  // namespace

QString loganDirectoryOf(const QString& path) {
    // Works on a copy with forward slashes: "C:\logs\a.txt" gives "C:/logs", and a bare "a.txt"
    // gives ".".
    const QString normalized = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const qsizetype slash = normalized.lastIndexOf(QLatin1Char('/'));
    return slash < 0 ? QStringLiteral(".") : normalized.left(slash);
}

QString loganFileNameOf(const QString& path) {
    const QString normalized = QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'));
    // Without a slash lastIndexOf gives -1, so mid starts at 0 and returns the whole name.
    return normalized.mid(normalized.lastIndexOf(QLatin1Char('/')) + 1);
}

LoganFileSystem& LoganFileSystem::local() {
    // Created on the first call and shared by all callers until the program ends; it has no fields
    // of its own.
    static LocalFileSystem fileSystem;
    return fileSystem;
}

}  // namespace lumvale
