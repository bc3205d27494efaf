#pragma once
// A Qt path as the standard library's path, without a round trip through the locale.
#include <QString>

#include <filesystem>

namespace lumvale {

inline std::filesystem::path nativePath(const QString& path) { return std::filesystem::path(path.toStdU16String()); }

}  // namespace lumvale
