/*
 * Reads and writes a device through one table of members, kMembers, so both directions use the
 * same keys in the same order. The version is the exception on reading: readVersion searches the
 * whole object for a matching key instead of looking up one name.
 */
#include "app/pages/device/device_detail/device_info.h"

#include "app/network/_models/model_json.h"
#include "app/pages/device/device_model_json.h"
#include "app/utils/text_util.h"

#include <tuple>

namespace lumvale {

namespace {

using base::Json;
using model_json::member;

// Every occurrence of the UTF-8 sequence `invisible` removed. UTF-8 sequences never
// overlap, so removing whole sequences cannot split another character.
void removeAll(std::string& text, std::string_view invisible) {
    // The search resumes at the same position, because the erase has moved the following text
    // there. Two invisible sequences in a row are therefore both removed.
    for (std::size_t at = text.find(invisible); at != std::string::npos; at = text.find(invisible, at)) {
        text.erase(at, invisible.size());
    }
}

bool isVersionKey(std::string key) {
    removeAll(key, "\xE2\x80\x8B");  // zero-width space
    removeAll(key, "\xEF\xBB\xBF");  // byte-order mark
    const std::string cleaned = text_util::trimmed(key);
    return cleaned == "deviceVersion" || cleaned == "firmwareVersion";
}

// The key name passed by the table is ignored, since the real key may hold invisible characters.
std::string readVersion(const Json& json, std::string_view) {
    for (const auto& item : json.items()) {
        if (!isVersionKey(item.key())) continue;
        // A null ends the search instead of moving on: a null "deviceVersion" followed by
        // "firmwareVersion": "v2" gives "v1.5".
        if (item.value().is_null()) break;
        std::string version = model_json::textOf(item.value());
        // Blank text counts as no version and gives the default too.
        return text_util::isBlank(version) ? std::string(DeviceInfo::defaultVersion) : version;
    }
    return DeviceInfo::defaultVersion;
}

// The order here is the order toJson writes. Only "onlineStatus" is required; the other members
// have a fallback.
constexpr auto kMembers = std::tuple{
    member("deviceId", &DeviceInfo::deviceId, &device_json::textOrEmpty),
    member("deviceMac", &DeviceInfo::deviceMac, &device_json::textOrEmpty),
    member("deviceName", &DeviceInfo::deviceName, &device_json::textOrEmpty),
    member("onlineStatus", &DeviceInfo::onlineStatus, &model_json::required<std::int64_t>),
    member("deviceModel", &DeviceInfo::deviceModel, &device_json::textOrEmpty),
    member("deviceVersion", &DeviceInfo::deviceVersion, &readVersion),
};

}  // namespace

DeviceInfo DeviceInfo::fromJson(const Json& json) { return model_json::readObject(json, "deviceInfo", kMembers); }

Json DeviceInfo::toJson() const { return model_json::writeMembers(*this, kMembers); }

std::string DeviceInfo::toString() const {
    return "DeviceInfo{deviceId: " + deviceId + ", deviceMac: " + deviceMac + ", deviceName: " + deviceName +
           ", onlineStatus: " + std::to_string(onlineStatus) + ", deviceModel: " + deviceModel +
           ", deviceVersion: " + deviceVersion + "}";
}

}  // namespace lumvale
