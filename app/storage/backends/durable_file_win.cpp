/*
 * Implements the flushed write and the atomic move with Win32 calls. Content is flushed before its
 * handle closes, and the move is written through, so neither step returns with its work only in
 * the cache.
 */
#include "app/storage/backends/durable_file.h"

#include "app/storage/backends/storage_errors.h"

#include <windows.h>

#include <algorithm>
#include <system_error>

namespace lumvale {

namespace durable_file {
namespace {

[[noreturn]] void fail(const char* operation, const std::filesystem::path& path) {
    // Read before other calls can replace the thread's last error.
    const auto code = static_cast<int>(GetLastError());
    throw StorageFileError(operation, path.string(), std::system_category().message(code));
}

class Handle {
public:
    explicit Handle(HANDLE handle) : _handle(handle) {}
    ~Handle() {
        // CreateFileW reports failure with this value, not with null.
        if (_handle != INVALID_HANDLE_VALUE) CloseHandle(_handle);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    HANDLE get() const { return _handle; }

private:
    HANDLE _handle;
};

}  // namespace

void write(const std::filesystem::path& path, std::string_view bytes, bool /*ownerOnly*/) {
    // The folders that hold our files carry their own protected DACL; the file inherits it.
    Handle file(CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (file.get() == INVALID_HANDLE_VALUE) fail("Opening the file", path);
    std::size_t written = 0;
    while (written < bytes.size()) {
        // WriteFile counts in 32 bits, so a piece is at most 1 GiB: 2.5 GiB goes out as 1, 1 and
        // 0.5.
        const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(bytes.size() - written, 1u << 30));
        DWORD done = 0;
        if (!WriteFile(file.get(), bytes.data() + written, chunk, &done, nullptr)) fail("Writing the file", path);
        written += done;
    }
    if (!FlushFileBuffers(file.get())) fail("Flushing the file", path);
}

void replace(const std::filesystem::path& from, const std::filesystem::path& to) {
    // Without the replace flag the move fails whenever the target already exists.
    if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        fail("Replacing the file", to);
    }
}

}  // namespace durable_file

}  // namespace lumvale
