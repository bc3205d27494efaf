#include "app/storage/backends/durable_file.h"

#include <algorithm>
#include <chrono>
#include <string>

namespace lumvale {

namespace durable_file {

namespace {

constexpr std::string_view kTemporarySuffix = ".tmp";

// "<name>.<digits>.tmp", the name writeReplacing gives its temporaries.
bool isOurTemporary(const std::string& name) {
    if (name.size() <= kTemporarySuffix.size() || !name.ends_with(kTemporarySuffix)) return false;
    const std::string_view stem(name.data(), name.size() - kTemporarySuffix.size());
    const std::size_t dot = stem.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == stem.size()) return false;
    return std::all_of(stem.begin() + static_cast<std::ptrdiff_t>(dot) + 1, stem.end(),
                       [](char c) { return c >= '0' && c <= '9'; });
}

}  // namespace

void writeReplacing(const std::filesystem::path& path, std::string_view bytes, bool ownerOnly) {
    const auto micros =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
            .count();
    std::filesystem::path temporary = path;
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on a literal + a temporary string.
    temporary += ".";
    temporary += std::to_string(micros);
    temporary += kTemporarySuffix;
    try {
        write(temporary, bytes, ownerOnly);
        // Replaced in one step: a crash leaves the previous file or the new one.
        replace(temporary, path);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(temporary, ignored);
        throw;
    }
}

void removeStaleTemporaries(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::directory_iterator entries(folder, error);
    if (error) return;
    for (const auto& entry : entries) {
        if (!entry.is_regular_file(error) || !isOurTemporary(entry.path().filename().string())) continue;
        std::filesystem::remove(entry.path(), error);
    }
}

}  // namespace durable_file

}  // namespace lumvale
