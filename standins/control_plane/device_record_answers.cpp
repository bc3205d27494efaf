/*
 * Turns the stored fields of a device record into the JSON objects and lists the device paths
 * send. Each function reads the record, builds a new value and changes nothing. Codes are stored
 * under "accessCode" but answered as "dynamicCode", so the two names must not be mixed up when a
 * field is added.
 */
#include "standins/control_plane/device_record_answers.h"

#include "standins/control_plane/in_memory_control_plane.h"

namespace device_answers {

namespace {

using base::Json;

// A missing key and a value that is no text both read as the empty text, so an incomplete record
// still gives a full entry.
std::string textOf(const Json& record, const char* key) {
    const auto it = record.find(key);
    return it != record.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Only a missing key takes the fallback; a stored null is answered as null.
Json valueOr(const Json& record, const char* key, Json fallback) {
    const auto it = record.find(key);
    return it != record.end() ? *it : fallback;
}

}  // namespace

Json listEntry(const DeviceRecord& device) {
    Json entry{{"mac", device.mac},
               {"deviceName", device.name},
               {"model", device.model},
               {"networkStatus", device.networkStatus},
               {"networkId", device.networkId},
               {"deviceType", device.deviceType},
               {"onlineStatus", device.onlineStatus}};
    if (device.publicIp) entry["publicIp"] = *device.publicIp;
    return entry;
}

Json simpleInfo(const DeviceRecord& device) {
    return Json{{"deviceId", device.deviceId},       {"deviceMac", device.mac},
                {"deviceName", device.name},         {"onlineStatus", device.onlineStatus},
                {"deviceModel", device.model},       {"deviceVersion", device.firmwareVersion}};
}

Json clientList(const DeviceRecord& device) {
    Json list = Json::array();
    for (const Json& client : device.clients) {
        // The stored name stays untouched beside the alias, so clearing the alias brings it back.
        const std::string alias = textOf(client, "aliasName");
        list.push_back({{"secondaryId", textOf(client, "secondaryId")},
                        {"name", alias.empty() ? textOf(client, "name") : alias},
                        {"secondaryType", textOf(client, "secondaryType")},
                        {"latestAccessTime", valueOr(client, "latestAccessTime", nullptr)},
                        {"connectStatus", valueOr(client, "connectStatus", "000")}});
    }
    return list;
}

Json pendingCodes(const DeviceRecord& device, std::int64_t nowMs) {
    Json list = Json::array();
    for (const Json& code : device.dynamicCodes) {
        Json remainder = valueOr(code, "expirationRemainder", 1800);
        // A code without an expiry keeps its stored remainder, or 1800. With one, 1500 ms left
        // gives (1500 + 999) / 1000 = 2 seconds, and 1 ms left still gives 1.
        if (const auto expiry = code.find("expiresAtMs"); expiry != code.end()) {
            // Whole seconds left, rounded up.
            remainder = (expiry->get<std::int64_t>() - nowMs + 999) / 1000;
        }
        list.push_back({{"dynamicCode", textOf(code, "accessCode")},
                        {"expirationRemainder", remainder},
                        {"clientAlias", textOf(code, "clientAlias")},
                        {"clientName", textOf(code, "clientName")},
                        {"defaultExpirationMinutes", valueOr(code, "defaultExpirationMinutes", nullptr)}});
    }
    return list;
}

Json expiredCodes(const DeviceRecord& device) {
    constexpr std::size_t kAnswered = 5;
    Json list = Json::array();
    const std::size_t count = device.expiredCodes.size();
    // With seven expired codes the loop starts at index 2 and answers 2 to 6; with three it starts
    // at 0. The comparison comes before the subtraction because the sizes are unsigned and 3 - 5
    // would wrap around.
    for (std::size_t at = count > kAnswered ? count - kAnswered : 0; at < count; ++at) {
        const Json& code = device.expiredCodes[at];
        list.push_back({{"dynamicCode", textOf(code, "accessCode")}, {"clientAlias", textOf(code, "clientAlias")}});
    }
    return list;
}

}  // namespace device_answers
