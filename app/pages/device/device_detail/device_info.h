#pragma once
// One bound gateway device as the control plane's simple-info reply describes it.
// An immutable value; reading throws JsonTypeError on a member of the wrong kind.
#include "base/json.h"

#include <cstdint>
#include <string>

namespace lumvale {

struct DeviceInfo {
    static constexpr const char* defaultVersion = "v1.5";

    std::string deviceId;
    std::string deviceMac;
    std::string deviceName;
    std::int64_t onlineStatus = 0;
    std::string deviceModel;
    std::string deviceVersion = defaultVersion;

    // The texts default to "" when missing or null; "onlineStatus" must be an integer.
    // The version comes from the first key that, stripped of zero-width spaces and
    // byte-order marks and trimmed, reads "deviceVersion" or "firmwareVersion"
    // (devices have sent both, with stray invisible characters around the key).
    static DeviceInfo fromJson(const base::Json& json);
    // The six keys in field order; the version always under "deviceVersion".
    base::Json toJson() const;
    // For logs: the six fields in order.
    std::string toString() const;

    friend bool operator==(const DeviceInfo&, const DeviceInfo&) = default;
};

}  // namespace lumvale
