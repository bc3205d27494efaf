#pragma once
// A downloaded installer held open from its check to its start, so that the
// bytes that were checked are the bytes that run: it is opened once, following
// no link or reparse point, and must be a regular file with one name, owned by
// the user. On Windows others may only read it while it is held (no write, no
// delete, no rename). Every check reads through it and the launch starts it.
//
// Thread rule: one thread at a time. Not guaranteed: on POSIX the name can still
// be replaced by the user's own processes (the held descriptor keeps the content
// that was opened, and the launch runs that).
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumvale {

// The name does not lead to a file that may be held (a link, not a regular file,
// several names, another owner), or the file cannot be read.
class HeldInstallerError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class HeldInstaller {
public:
    // Opens `path`; throws HeldInstallerError.
    explicit HeldInstaller(std::filesystem::path path);
    ~HeldInstaller();
    HeldInstaller(const HeldInstaller&) = delete;
    HeldInstaller& operator=(const HeldInstaller&) = delete;

    const std::filesystem::path& path() const { return _path; }
    std::int64_t size() const { return _size; }
    // Up to `length` bytes from `offset` (fewer only at the end). Throws HeldInstallerError.
    std::string read(std::int64_t offset, std::size_t length) const;
    // Every byte in order, in blocks.
    void readAll(const std::function<void(std::string_view)>& block) const;
    // The lower-hex SHA-256 of the held bytes.
    std::string sha256Hex() const;
    // Deletes the name when it still leads to the held file; anything else found there stays.
    void removeName() const;

    // The operating system's handle (a descriptor on POSIX, a HANDLE on Windows).
    std::intptr_t nativeHandle() const;

private:
    struct Native;
    std::filesystem::path _path;
    std::unique_ptr<Native> _native;
    std::int64_t _size = 0;
};

}  // namespace lumvale
