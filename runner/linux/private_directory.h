#pragma once
// The private storage folders on Linux: "private" means a directory owned by
// the user that runs the host, with mode 0700, set and then read back.
#include <filesystem>

namespace runner {

// $XDG_DATA_HOME, else $HOME/.local/share; empty when neither is an absolute path.
std::filesystem::path UserDataFolder();

// Creates `directory` and its missing parents (new ones with mode 0700), then
// makes it private and verifies that by reading it back. On false `error`
// holds the errno (EPERM for a folder owned by someone else, or one whose mode
// did not stick).
bool EnsurePrivateDirectory(const std::filesystem::path& directory, int& error);

}  // namespace runner
