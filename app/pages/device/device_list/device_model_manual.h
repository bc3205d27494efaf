#pragma once
// One bound device of the device list; the list hands it to the device detail page as
// its route argument. An immutable value; reading throws JsonTypeError when a numeric
// member holds something other than a number.
#include "base/json.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lumvale {

struct DeviceModelManual {
    static constexpr const char* defaultPublicIp = "192.168.1.1";

    std::optional<std::string> model;
    std::string mac;
    std::string deviceName;
    std::int64_t networkStatus = 0;
    std::string networkId;
    std::string deviceType;
    std::string publicIp = defaultPublicIp;
    // 1 means online.
    std::int64_t onlineStatus = 0;

    // The model from "model" or else "deviceModel" (non-blank text, trimmed); the
    // address from the first present of "publicIp", "localIp", "ip", "lanIp".
    static DeviceModelManual fromJson(const base::Json& json);
    // The eight keys in field order (model may be null).
    base::Json toJson() const;
    // For logs; the model is not part of it.
    std::string toString() const;

    friend bool operator==(const DeviceModelManual&, const DeviceModelManual&) = default;
};

}  // namespace lumvale
