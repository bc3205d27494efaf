#pragma once
// The file operations of the log file store, behind one small layer so that
// tests can make any of them fail, and so that a rename replaces an existing
// target on every system (Windows' plain rename refuses to).
//
// Every operation throws LoganFileError on failure.
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace lumvale {

class LoganFileError : public std::runtime_error {
public:
    explicit LoganFileError(const std::string& message, std::optional<int> osErrorCode = std::nullopt)
        : std::runtime_error(message), _osErrorCode(osErrorCode) {}

    // The operating system's error code of the failed call, when it gave one.
    const std::optional<int>& osErrorCode() const { return _osErrorCode; }

private:
    std::optional<int> _osErrorCode;
};

// The error code the operating system left for the calling thread's last failed
// call (errno, or the last Windows error); none when it left none.
std::optional<int> loganLastOsError();

// The folder of `path` ("\" read as "/"), or "." when it names none.
QString loganDirectoryOf(const QString& path);
// The last component of `path` ("\" read as "/").
QString loganFileNameOf(const QString& path);

// An open file. Reads and writes move the position.
class LoganFile {
public:
    virtual ~LoganFile() = default;
    virtual std::int64_t size() = 0;
    virtual void seek(std::int64_t position) = 0;
    // Up to `max` bytes; 0 at the end of the file.
    virtual std::int64_t read(char* buffer, std::int64_t max) = 0;
    // All `length` bytes, or an error.
    virtual void write(const char* data, std::int64_t length) = 0;
    virtual void flush() = 0;
    virtual void resize(std::int64_t length) = 0;

    void write(const std::string& bytes) { write(bytes.data(), static_cast<std::int64_t>(bytes.size())); }
};

class LoganFileSystem {
public:
    enum class Mode {
        read,      // existing file, read only
        append,    // created when missing, writes go to the end
        update,    // existing file, read and write, not truncated
        truncate,  // created or emptied, read and write
    };

    struct Entry {
        QString path;
        bool isDirectory = false;
        bool isLink = false;
        std::chrono::system_clock::time_point modified;
    };

    virtual ~LoganFileSystem() = default;
    virtual std::unique_ptr<LoganFile> open(const QString& path, Mode mode) = 0;
    virtual bool exists(const QString& path) = 0;
    // Size of an existing file, -1 when there is none.
    virtual std::int64_t fileSize(const QString& path) = 0;
    virtual void remove(const QString& path) = 0;
    // Moves `from` to `to`, replacing a file already at `to`.
    virtual void rename(const QString& from, const QString& to) = 0;
    virtual void makeDirectories(const QString& path) = 0;
    // The entries directly in `directory`, links not followed.
    virtual std::vector<Entry> list(const QString& directory) = 0;
    virtual void removeTree(const QString& path) = 0;

    // The real file system.
    static LoganFileSystem& local();
};

}  // namespace lumvale
