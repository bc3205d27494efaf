#pragma once
// The log file's metadata header: one line of exactly 1,024 bytes, the magic
// text and a JSON object padded with spaces. Reading forgives damage: what
// cannot be read keeps its value and marks the metadata as recovered.
//
// Thread rule: plain functions over their arguments, any thread.
#include <cstdint>
#include <string>
#include <string_view>

namespace lumvale {

struct LoganFileMetadata {
    std::string earliest = "unknown";
    std::string latest = "unknown";
    std::string lastTrim = "never";
    std::int64_t trimCount = 0;
    std::int64_t droppedCount = 0;
    bool metadataRecovered = false;
};

namespace logan_file_header {

inline constexpr std::int64_t kBytes = 1024;
inline constexpr const char* kMagic = "# Lumvale-log-v2 ";  // 17 characters

// The header line for `metadata` in a file of `capacity` bytes (exactly kBytes, "\n" last).
std::string encode(const LoganFileMetadata& metadata, std::int64_t capacity);

// Reads the header at the start of `bytes` into `metadata`; false when `bytes` do
// not begin with the magic text (a headerless file of an earlier version).
// Members are read in a fixed order: the first of the wrong type ends the
// reading, leaves the rest as they were and marks the metadata as recovered.
bool decode(std::string_view bytes, LoganFileMetadata& metadata);

}  // namespace logan_file_header

}  // namespace lumvale
