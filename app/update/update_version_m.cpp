/*
 * Maps the update manifest between JSON and its structs. One member table per struct drives both
 * reading and writing, so the two directions can't drift apart, and the platform's reading adds a
 * check on the form of its digest.
 */
#include "app/update/update_version_m.h"

#include "app/network/_models/model_json.h"

namespace lumvale {

namespace {

using model_json::member;

// Each row ties a JSON key to a field. The keys must match the manifest exactly:
// descriptionChinese, for example, travels as "description_cn".
constexpr auto kHistoryMembers = std::tuple{
    member("version", &HistoryVersion::version),
    member("build", &HistoryVersion::build),
    member("force_update", &HistoryVersion::forceUpdate),
    member("description", &HistoryVersion::description),
    member("buildVal", &HistoryVersion::buildVal),
    member("description_cn", &HistoryVersion::descriptionChinese),
    member("description_en", &HistoryVersion::descriptionEnglish),
};

// Rows marked omittedWhenAbsent leave their key out when the field is empty; "url" lacks the mark
// and is written as null.
constexpr auto kPlatformMembers = std::tuple{
    member("url", &PlatformInfo::url),
    member("historyVersion", &PlatformInfo::historyVersion).omittedWhenAbsent(),
    member("sha256", &PlatformInfo::sha256).omittedWhenAbsent(),
};

// Tests the form only: 64 characters, each a digit or a letter from a to f in either case. A text
// of 63 or 65 characters fails on its length.
bool isSha256Hex(const std::string& text) {
    if (text.size() != 64) return false;
    for (const char c : text) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
    }
    return true;
}

constexpr auto kManifestMembers = std::tuple{
    member("windows", &UpdateVersionM::windows).omittedWhenAbsent(),
};

}  // namespace

HistoryVersion HistoryVersion::fromJson(const base::Json& json) {
    return model_json::readObject(json, "historyVersion", kHistoryMembers);
}

base::Json HistoryVersion::toJson() const { return model_json::writeMembers(*this, kHistoryMembers); }

PlatformInfo PlatformInfo::fromJson(const base::Json& json) {
    PlatformInfo platform = model_json::readObject(json, "windows", kPlatformMembers);
    // A missing digest is accepted and means no pin. A malformed one fails the reading, so a
    // typing error can't quietly turn the digest check off.
    if (platform.sha256 && !isSha256Hex(*platform.sha256)) {
        model_json::throwTypeError("sha256", "64 hexadecimal digits");
    }
    return platform;
}

base::Json PlatformInfo::toJson() const { return model_json::writeMembers(*this, kPlatformMembers); }

UpdateVersionM UpdateVersionM::fromJson(const base::Json& json) {
    return model_json::readObject(json, "manifest", kManifestMembers);
}

base::Json UpdateVersionM::toJson() const { return model_json::writeMembers(*this, kManifestMembers); }

}  // namespace lumvale
