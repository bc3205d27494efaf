#include "app/update/update_version_m.h"

#include "app/network/_models/model_json.h"

namespace lumvale {

namespace {

using model_json::member;

constexpr auto kHistoryMembers = std::tuple{
    member("version", &HistoryVersion::version),
    member("build", &HistoryVersion::build),
    member("force_update", &HistoryVersion::forceUpdate),
    member("description", &HistoryVersion::description),
    member("buildVal", &HistoryVersion::buildVal),
    member("description_cn", &HistoryVersion::descriptionChinese),
    member("description_en", &HistoryVersion::descriptionEnglish),
};

constexpr auto kPlatformMembers = std::tuple{
    member("url", &PlatformInfo::url),
    member("historyVersion", &PlatformInfo::historyVersion).omittedWhenAbsent(),
};

constexpr auto kManifestMembers = std::tuple{
    member("windows", &UpdateVersionM::windows).omittedWhenAbsent(),
};

}  // namespace

HistoryVersion HistoryVersion::fromJson(const base::Json& json) {
    return model_json::readObject(json, "historyVersion", kHistoryMembers);
}

base::Json HistoryVersion::toJson() const { return model_json::writeMembers(*this, kHistoryMembers); }

PlatformInfo PlatformInfo::fromJson(const base::Json& json) {
    return model_json::readObject(json, "windows", kPlatformMembers);
}

base::Json PlatformInfo::toJson() const { return model_json::writeMembers(*this, kPlatformMembers); }

UpdateVersionM UpdateVersionM::fromJson(const base::Json& json) {
    return model_json::readObject(json, "manifest", kManifestMembers);
}

base::Json UpdateVersionM::toJson() const { return model_json::writeMembers(*this, kManifestMembers); }

}  // namespace lumvale
