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

// Replaces the content of `path` in one step: the bytes go to a fresh temporary
// file beside it ("<name>.<microseconds>.tmp"), are flushed, and the temporary
// is moved over `path`. On any failure (a full disk, a missing right) the
// temporary is removed and `path` keeps its previous content whole; the
// StorageFileError carries the OS error text.
void writeReplacing(const std::filesystem::path& path, std::string_view bytes, bool ownerOnly = false);

// Removes what writeReplacing leaves behind when the process dies between the
// write and the move: files in `folder` named "<name>.<digits>.tmp". Nothing
// else is touched; a file that cannot be removed stays (the next start tries again).
void removeStaleTemporaries(const std::filesystem::path& folder);

}  // namespace durable_file

}  // namespace lumvale
