#pragma once
// File writes that survive a crash: content flushed to the disk before it is
// used, and replacement of a file by another in one atomic step. Qt-free, so
// the Windows branch builds with the mingw toolchain too.
#include <filesystem>
#include <string_view>

namespace lumvale {

namespace durable_file {

// Writes `bytes` to `path`, replacing any content, and flushes them to the
// disk. With `ownerOnly` the file is readable and writable by its owner alone
// (mode 0600 on POSIX). Throws StorageFileError.
void write(const std::filesystem::path& path, std::string_view bytes, bool ownerOnly = false);

// Moves `from` over `to` atomically: a reader sees either the old `to` or the
// new one, never neither, whatever the moment the process dies. The change is
// flushed to the disk before it returns. Throws StorageFileError.
void replace(const std::filesystem::path& from, const std::filesystem::path& to);

}  // namespace durable_file

}  // namespace lumvale
