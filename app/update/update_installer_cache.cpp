/*
 * Decides where one installer download lies on disk and when it counts as complete. Its steps fit
 * together in the order prepareDownload, writing the partial file, then promoteDownload or
 * discardPartial. Nothing found is remembered between calls: both paths are derived again from the
 * constant fields, and sizes are read from the disk each time.
 */
#include "app/update/update_installer_cache.h"

#include "app/utils/text_util.h"
#include "base/json.h"

#include <system_error>

namespace lumvale {

namespace {

bool keptInName(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

// One "_" for each character that may not stand in a file name (a character of
// several UTF-8 bytes included).
std::string safeVersion(std::string_view version) {
    // Version "1.2" becomes "1_2", just as "1_2" itself does; the hash in the name is taken over
    // the raw version and keeps the two apart. An "é" (bytes C3 A9) gives one "_" for C3 and
    // nothing for A9.
    std::string safe;
    for (const char byte : version) {
        const auto c = static_cast<unsigned char>(byte);
        if ((c & 0xC0) == 0x80) continue;  // the rest of a character already replaced
        safe += keptInName(c) ? static_cast<char>(c) : '_';
    }
    return safe;
}

// None stands for a missing file, something other than a regular file, and a size that cannot be
// read alike, so callers treat all three as no usable file.
std::optional<std::int64_t> sizeOf(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return std::nullopt;
    const std::uintmax_t size = std::filesystem::file_size(file, error);
    if (error) return std::nullopt;
    return static_cast<std::int64_t>(size);
}

}  // namespace

UpdateInstallerCache::UpdateInstallerCache(std::filesystem::path directory, std::string url,
                                           std::optional<std::string> version, std::string extension,
                                           std::int64_t minimumBytes)
    : directory(std::move(directory)),
      url(std::move(url)),
      version(std::move(version)),
      extension(std::move(extension)),
      minimumBytes(minimumBytes) {}

std::string UpdateInstallerCache::installerName(const std::optional<std::string>& version, std::string_view url,
                                                std::string_view extension) {
    // The array keeps the two texts apart: simply joined, "1" with "2x" and "12" with "x" would
    // hash alike. A null and an empty version share one key and one name.
    const base::Json key = base::Json::array({version.value_or(""), std::string(url)});
    // Invalid UTF-8 cannot come from a parsed manifest; should it come, it is replaced, never thrown on.
    const std::string hash =
        text_util::sha256Hex(key.dump(-1, ' ', false, base::Json::error_handler_t::replace));
    if (version && !version->empty()) {
        return "tolvar_update_v" + safeVersion(*version) + "_" + hash + std::string(extension);
    }
    return "app_update_" + hash + std::string(extension);
}

std::filesystem::path UpdateInstallerCache::installer() const {
    return directory / installerName(version, url, extension);
}

std::filesystem::path UpdateInstallerCache::partialInstaller() const {
    std::filesystem::path partial = installer();
    partial += ".part";
    return partial;
}

bool UpdateInstallerCache::hasReusableInstaller() const {
    const std::optional<std::int64_t> size = sizeOf(installer());
    // With the default minimum, 102400 bytes are refused and 102401 accepted; promoteDownload
    // draws the same line.
    return size && *size > minimumBytes;
}

void UpdateInstallerCache::prepareDownload() const {
    _deleteIfExists(partialInstaller());
    if (!hasReusableInstaller()) _deleteIfExists(installer());
}

std::filesystem::path UpdateInstallerCache::promoteDownload() const {
    const std::filesystem::path partial = partialInstaller();
    const std::optional<std::int64_t> size = sizeOf(partial);
    if (!size || *size <= minimumBytes) {
        // If this deletion fails, its filesystem_error is thrown instead of the state error below.
        _deleteIfExists(partial);
        throw UpdateInstallerStateError("Cannot promote partial installer \"" + partial.string() + "\": " +
                                        (size ? "observed size: " + std::to_string(*size) : std::string("missing")) +
                                        "; required size is strictly greater than " + std::to_string(minimumBytes) +
                                        ".");
    }
    const std::filesystem::path target = installer();
    // The rename replaces a file already standing at the target. When it fails it throws
    // filesystem_error and the partial file stays.
    std::filesystem::rename(partial, target);
    return target;
}

void UpdateInstallerCache::discardPartial() const { _deleteIfExists(partialInstaller()); }

void UpdateInstallerCache::_deleteIfExists(const std::filesystem::path& file) {
    std::error_code error;
    // For a file that was not there, remove returns false without an error, which counts as done.
    if (std::filesystem::remove(file, error) || !error) return;
    std::error_code ignored;
    // symlink_status looks at a link itself, so a dangling link that could not be deleted still
    // counts as present.
    if (!std::filesystem::exists(std::filesystem::symlink_status(file, ignored))) return;
    throw std::filesystem::filesystem_error("cannot delete the file", file, error);
}

}  // namespace lumvale
