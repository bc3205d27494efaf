#pragma once
// The update manifest: the Windows releases of the client, newest first, with
// the one installer URL of the platform. Read strictly: a present value of
// another JSON type fails the whole reading with JsonTypeError naming the key;
// a missing key and JSON null are the same.
#include "base/json.h"

#include <optional>
#include <string>
#include <vector>

namespace lumvale {

// One release.
struct HistoryVersion {
    std::optional<std::string> version;
    // Build number as decimal text: the only value compared with the running build.
    std::optional<std::string> build;
    std::optional<bool> forceUpdate;  // none counts as false
    std::optional<std::string> description;
    std::optional<std::string> buildVal;  // carried and written back only
    std::optional<std::string> descriptionChinese;
    std::optional<std::string> descriptionEnglish;  // carried and written back only

    static HistoryVersion fromJson(const base::Json& json);
    // All seven keys, null values included.
    base::Json toJson() const;

    friend bool operator==(const HistoryVersion&, const HistoryVersion&) = default;
};

// The releases of one platform.
struct PlatformInfo {
    std::optional<std::string> url;
    std::optional<std::vector<HistoryVersion>> historyVersion;
    // The installer's SHA-256 (64 hexadecimal digits, either case); when present
    // the downloaded installer must have it. Any other text makes the manifest unreadable.
    std::optional<std::string> sha256;

    static PlatformInfo fromJson(const base::Json& json);
    // "url" always (null included), "historyVersion" and "sha256" only when set.
    base::Json toJson() const;

    friend bool operator==(const PlatformInfo&, const PlatformInfo&) = default;
};

// The whole manifest; only "windows" is read.
struct UpdateVersionM {
    std::optional<PlatformInfo> windows;

    static UpdateVersionM fromJson(const base::Json& json);
    // "windows" only when it is set.
    base::Json toJson() const;

    friend bool operator==(const UpdateVersionM&, const UpdateVersionM&) = default;
};

}  // namespace lumvale
