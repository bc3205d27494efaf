#pragma once
// The tool's path rules: full paths without trailing separators (a drive root
// keeps its backslash), joining and parents in Windows form. Thread rule:
// none needed; GetFullPath reads the process's current folder.
#include <string>

namespace lumvale::service_setup {

// The system's full path, trailing separators removed while longer than 3
// characters. Raises "GetFullPathNameW failed for " and the path.
std::wstring GetFullPath(const std::wstring& path);

// base + "\" + name, without a doubled separator; an absolute name replaces the base.
std::wstring JoinPath(const std::wstring& base, const std::wstring& name);

// The path without its last element; a drive root or share prefix is its own parent.
std::wstring ParentPath(const std::wstring& path);

}  // namespace lumvale::service_setup
