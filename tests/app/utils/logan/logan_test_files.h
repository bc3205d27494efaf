#pragma once
// File helpers shared by the log tests: whole-file reads and writes, the
// parsed header of a log file, and a file layer whose operations can be made
// to fail.
#include "app/utils/logan/logan_file_store.h"
#include "app/utils/logan/logan_file_system.h"
#include "base/json.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <functional>
#include <memory>
#include <string>

using namespace lumvale;

namespace logan_test {

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

inline void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("cannot write fixture");
    file.write(bytes);
}

// The JSON of a file's 1,024-byte header (null when it has none).
inline base::Json headerOf(const QByteArray& file) {
    if (file.size() < LoganFileStore::kHeaderBytes || !file.startsWith(LoganFileStore::kHeaderMagic)) return nullptr;
    const QByteArray line = file.left(LoganFileStore::kHeaderBytes - 1).mid(17).trimmed();
    return base::Json::parse(line.toStdString(), nullptr, false);
}

// "[time] [CODE] text\n"
inline std::string recordLine(const std::string& time, const std::string& text) {
    return "[" + time + "] [CODE] " + text + "\n";
}

// The real file layer, with failures on demand.
class FaultyFileSystem final : public LoganFileSystem {
public:
    // Writes that succeed before every later one fails (each failing write
    // first puts half of its bytes on disk). Negative: never fail.
    int writesBeforeFailure = -1;
    // Renames for which this returns true fail.
    std::function<bool(const QString& from, const QString& to)> failRename;
    // Runs before every read (a test moves its fake clock there, say).
    std::function<void()> beforeRead;

    std::unique_ptr<LoganFile> open(const QString& path, Mode mode) override {
        return std::make_unique<File>(_real.open(path, mode), *this);
    }
    bool exists(const QString& path) override { return _real.exists(path); }
    std::int64_t fileSize(const QString& path) override { return _real.fileSize(path); }
    void remove(const QString& path) override { _real.remove(path); }
    void rename(const QString& from, const QString& to) override {
        if (failRename && failRename(from, to)) throw LoganFileError("injected rename failure");
        _real.rename(from, to);
    }
    void makeDirectories(const QString& path) override { _real.makeDirectories(path); }
    std::vector<Entry> list(const QString& directory) override { return _real.list(directory); }
    void removeTree(const QString& path) override { _real.removeTree(path); }

private:
    class File final : public LoganFile {
    public:
        File(std::unique_ptr<LoganFile> real, FaultyFileSystem& owner) : _real(std::move(real)), _owner(owner) {}
        std::int64_t size() override { return _real->size(); }
        void seek(std::int64_t position) override { _real->seek(position); }
        std::int64_t read(char* buffer, std::int64_t max) override {
            if (_owner.beforeRead) _owner.beforeRead();
            return _real->read(buffer, max);
        }
        void write(const char* data, std::int64_t length) override {
            if (_owner.writesBeforeFailure == 0) {
                _real->write(data, length / 2);
                _real->flush();
                throw LoganFileError("injected write failure");
            }
            if (_owner.writesBeforeFailure > 0) --_owner.writesBeforeFailure;
            _real->write(data, length);
        }
        void flush() override { _real->flush(); }
        void resize(std::int64_t length) override { _real->resize(length); }

    private:
        std::unique_ptr<LoganFile> _real;
        FaultyFileSystem& _owner;
    };

    LoganFileSystem& _real = LoganFileSystem::local();
};

}  // namespace logan_test
