#pragma once
// Folders that only their owner may enter: where the client keeps its
// preferences, encrypted files, installation key and log. Qt-free, so the
// Windows branch builds with the mingw toolchain too.
#include <filesystem>
#include <optional>
#include <string>

namespace lumvale {

namespace owner_only {

// Creates `folder` and its missing parents. Every folder this creates, and
// `folder` itself, is made accessible to the user running us alone (mode 0700
// on POSIX, whatever the umask); a `folder` that belongs to someone else is
// refused rather than taken over. Folders above `folder` that already exist
// are left as they are. Returns none on success, otherwise why it failed.
//
// On Windows the client's folders live under the per-user profile, whose
// inherited DACL already keeps other users out: there it only creates.
std::optional<std::string> makeFolder(const std::filesystem::path& folder);

}  // namespace owner_only

}  // namespace lumvale
