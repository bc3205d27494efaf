#pragma once
// The cache files of one installer download: the installer under a name that the
// version and URL decide (so a complete installer from an earlier attempt is
// found again, and a new version or URL gets a new name), and the partial file
// beside it, the only file a download writes. Promotion, a rename in the same
// folder, is the only way a partial file becomes an installer, and only when it
// is strictly larger than the minimum size.
//
// Thread rule: UI thread only; the file operations are short and synchronous.
// Not guaranteed: another process changing the folder between two operations
// (the checks and the launch of an installer belong to its held file, not here).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace lumvale {

// A partial installer that is missing or too small to be one.
class UpdateInstallerStateError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class UpdateInstallerCache {
public:
    // A complete installer is strictly larger than this.
    static constexpr std::int64_t kMinimumInstallerBytes = 102400;
    static constexpr std::string_view kInstallerExtension = ".exe";

    UpdateInstallerCache(std::filesystem::path directory, std::string url, std::optional<std::string> version,
                         std::string extension = std::string(kInstallerExtension),
                         std::int64_t minimumBytes = kMinimumInstallerBytes);

    // "tolvar_update_v" + the version with every character but A-Z, a-z, 0-9, "_"
    // and "-" replaced by "_", then "_" + the hash + the extension; for a null or
    // empty version "app_update_" + the hash + the extension. The hash is the
    // lower-hex SHA-256 of the compact JSON text of [version or "", url].
    static std::string installerName(const std::optional<std::string>& version, std::string_view url,
                                     std::string_view extension);

    std::filesystem::path installer() const;
    std::filesystem::path partialInstaller() const;

    // The installer exists and is larger than the minimum size.
    bool hasReusableInstaller() const;
    // Removes the partial file, and the installer unless it is reusable.
    void prepareDownload() const;
    // Moves the partial file to the installer's name and returns that path; a
    // missing or too small partial file is deleted and UpdateInstallerStateError thrown.
    std::filesystem::path promoteDownload() const;
    void discardPartial() const;

    const std::filesystem::path directory;
    const std::string url;
    const std::optional<std::string> version;
    const std::string extension;
    const std::int64_t minimumBytes;

private:
    // Throws std::filesystem::filesystem_error when the file stays after a failed deletion.
    static void _deleteIfExists(const std::filesystem::path& file);
};

}  // namespace lumvale
