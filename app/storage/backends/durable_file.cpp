#include "app/storage/backends/durable_file.h"

#include "app/storage/backends/storage_errors.h"

#include <algorithm>
#include <chrono>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lumvale {

namespace durable_file {
namespace {

#ifdef _WIN32

[[noreturn]] void fail(const char* operation, const std::filesystem::path& path) {
    const auto code = static_cast<int>(GetLastError());
    throw StorageFileError(operation, path.string(), std::system_category().message(code));
}

class Handle {
public:
    explicit Handle(HANDLE handle) : _handle(handle) {}
    ~Handle() {
        if (_handle != INVALID_HANDLE_VALUE) CloseHandle(_handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return _handle; }

private:
    HANDLE _handle;
};

#else

[[noreturn]] void fail(const char* operation, const std::filesystem::path& path) {
    const int code = errno;
    throw StorageFileError(operation, path.string(), std::generic_category().message(code));
}

class Descriptor {
public:
    explicit Descriptor(int fd) : _fd(fd) {}
    ~Descriptor() {
        if (_fd >= 0) ::close(_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return _fd; }
    // Closes now, so that a failing close is reported.
    bool close() {
        const int fd = _fd;
        _fd = -1;
        return ::close(fd) == 0;
    }

private:
    int _fd;
};

#endif

}  // namespace

#ifdef _WIN32

void write(const std::filesystem::path& path, std::string_view bytes, bool /*ownerOnly*/) {
    // The folders that hold our files carry their own protected DACL; the file inherits it.
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) fail("Opening the file", path);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
        DWORD done = 0;
        if (!WriteFile(file.get(), bytes.data() + written, chunk, &done, nullptr)) fail("Writing the file", path);
        written += done;
    }
    if (!FlushFileBuffers(file.get())) fail("Flushing the file", path);
}

void replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        fail("Replacing the file", to);
    }
}

#else

void write(const std::filesystem::path& path, std::string_view bytes, bool ownerOnly) {
    const mode_t mode = ownerOnly ? 0600 : 0666;
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (file.get() < 0) fail("Opening the file", path);
    // An existing file keeps its mode through O_CREAT: set it explicitly.
    if (ownerOnly && ::fchmod(file.get(), 0600) != 0) fail("Restricting the file", path);
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t done = ::write(file.get(), bytes.data() + written, bytes.size() - written);
        if (done < 0) {
            if (errno == EINTR) continue;
            fail("Writing the file", path);
        }
        written += static_cast<std::size_t>(done);
    }
    if (::fsync(file.get()) != 0) fail("Flushing the file", path);
    if (!file.close()) fail("Closing the file", path);
}

void replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // rename() over an existing file is atomic on POSIX file systems.
    if (::rename(from.c_str(), to.c_str()) != 0) fail("Replacing the file", to);
    // Make the new directory entry durable too.
    const auto folder = to.parent_path().empty() ? std::filesystem::path(".") : to.parent_path();
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0 || ::fsync(directory.get()) != 0) fail("Flushing the folder", folder);
}

#endif

namespace {

constexpr std::string_view kTemporarySuffix = ".tmp";

// "<name>.<digits>.tmp", the name writeReplacing gives its temporaries.
bool isOurTemporary(const std::string& name) {
    if (name.size() <= kTemporarySuffix.size() || !name.ends_with(kTemporarySuffix)) return false;
    const std::string_view stem(name.data(), name.size() - kTemporarySuffix.size());
    const std::size_t dot = stem.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == stem.size()) return false;
    return std::all_of(stem.begin() + static_cast<std::ptrdiff_t>(dot) + 1, stem.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void writeReplacing(const std::filesystem::path& path, std::string_view bytes, bool ownerOnly) {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::filesystem::path temporary = path;
    temporary += "." + std::to_string(micros) + std::string(kTemporarySuffix);
    try {
        write(temporary, bytes, ownerOnly);
        // Replaced in one step: a crash leaves the previous file or the new one.
        replace(temporary, path);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
}

void removeStaleTemporaries(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return;
    for (const auto& entry : entries) {
        if (!entry.is_regular_file(error) || !isOurTemporary(entry.path().filename().string())) continue;
        std::filesystem::remove(entry.path(), error);
    }
}

}  // namespace durable_file

}  // namespace lumvale
