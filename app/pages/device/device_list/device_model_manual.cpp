/*
 * Maps one device record to and from JSON through a single member table. Reading runs each row's
 * reader, two of which accept alternative keys; writing uses the same rows, so a value found under
 * an alternative key is stored under its row's own key.
 */
#include "app/pages/device/device_list/device_model_manual.h"

#include "app/network/_models/model_json.h"
#include "app/pages/device/device_model_json.h"
#include "app/utils/device_model.h"

#include <tuple>

namespace lumvale {

namespace {

using base::Json;
using model_json::member;

// The key argument is unused because two keys are consulted; memberOrNull supplies a null for
// whichever is missing.
std::optional<std::string> readModel(const Json& json, std::string_view) {
    return resolveDeviceModel(device_json::memberOrNull(json, "model"), device_json::memberOrNull(json, "deviceModel"));
}

std::string readPublicIp(const Json& json, std::string_view) {
    for (const char* key : {"publicIp", "localIp", "ip", "lanIp"}) {
        // The first present key wins: with "publicIp" null and "localIp" set, the text of
        // "localIp" is taken. The default applies only when none of the four is present.
        if (model_json::present(json, key) != nullptr) return device_json::textFormOrEmpty(json, key);
    }
    return DeviceModelManual::defaultPublicIp;
}

// A new field needs a row here: without it the field is neither read nor written, though the
// defaulted equality would still compare it.
constexpr auto kMembers = std::tuple{
    member("model", &DeviceModelManual::model, &readModel),
    member("mac", &DeviceModelManual::mac, &device_json::textFormOrEmpty),
    member("deviceName", &DeviceModelManual::deviceName, &device_json::textFormOrEmpty),
    member("networkStatus", &DeviceModelManual::networkStatus, &device_json::truncatedNumberOrZero),
    member("networkId", &DeviceModelManual::networkId, &device_json::textFormOrEmpty),
    member("deviceType", &DeviceModelManual::deviceType, &device_json::textFormOrEmpty),
    member("publicIp", &DeviceModelManual::publicIp, &readPublicIp),
    member("onlineStatus", &DeviceModelManual::onlineStatus, &device_json::truncatedNumberOrZero),
};

}  // namespace

DeviceModelManual DeviceModelManual::fromJson(const Json& json) {
    return model_json::readObject(json, "device", kMembers);
}

Json DeviceModelManual::toJson() const { return model_json::writeMembers(*this, kMembers); }

std::string DeviceModelManual::toString() const {
    return "DeviceModelManual{mac: " + mac + ", deviceName: " + deviceName +
           ", networkStatus: " + std::to_string(networkStatus) + ", networkId: " + networkId +
           ", deviceType: " + deviceType + ", publicIp: " + publicIp +
           ", onlineStatus: " + std::to_string(onlineStatus) + "}";
}

}  // namespace lumvale
