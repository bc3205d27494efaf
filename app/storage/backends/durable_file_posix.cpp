/*
 * Implements the flushed write and the atomic move with POSIX calls. write flushes a file's
 * content, and replace renames it and then flushes the folder, so content must be written before
 * it is moved into place. Failing system calls become a StorageFileError built from errno, while
 * Descriptor closes what was opened.
 */
#include "app/storage/backends/durable_file.h"

#include "app/storage/backends/storage_errors.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace lumvale {

namespace durable_file {
namespace {

[[noreturn]] void fail(const char* operation, const std::filesystem::path& path) {
    // Saved first, because building the path text and the message may overwrite errno.
    const int code = errno;
    throw StorageFileError(operation, path.string(), std::generic_category().message(code));
}

class Descriptor {
public:
    explicit Descriptor(int fd) : _fd(fd) {}
    ~Descriptor() {
        // Negative means that open failed or that close() already gave the descriptor up.
        if (_fd >= 0) ::close(_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return _fd; }
    // Closes now, so that a failing close is reported.
    bool close() {
        const int fd = _fd;
        // Cleared before the call, so the destructor never closes the same number twice, even when
        // this close fails.
        _fd = -1;
        return ::close(fd) == 0;
    }

private:
    int _fd;
};

}  // namespace

void write(const std::filesystem::path& path, std::string_view bytes, bool ownerOnly) {
    // The umask still narrows 0666, as with ordinary files.
    const mode_t mode = ownerOnly ? 0600 : 0666;
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (file.get() < 0) fail("Opening the file", path);
    // An existing file keeps its mode through O_CREAT: set it explicitly.
    if (ownerOnly && ::fchmod(file.get(), 0600) != 0) fail("Restricting the file", path);
    std::size_t written = 0;
    while (written < bytes.size()) {
        // A call may take only part: if 6 of 10 bytes are written, the next starts at offset 6
        // with 4 left.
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

}  // namespace durable_file

}  // namespace lumvale
