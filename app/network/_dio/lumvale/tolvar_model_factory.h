#pragma once
// Maps an envelope's payload to the type the caller asked for.
#include "app/network/_models/device_resource_list_m.h"
#include "app/network/_models/network_connect_info_m.h"
#include "app/network/_models/network_scan_simple_info.h"
#include "app/network/_models/visit_code_info.h"
#include "base/json.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

namespace lumvale {

// A payload of the wrong shape for the requested type.
class TolvarFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class TolvarModelFactory {
public:
    // The payload as T: none for a null payload (a `VisitCodeInfo` reads null as
    // empty). `base::Json` takes any payload as it is; a text or a bool only a
    // payload of that kind. Throws
    // TolvarFormatError or JsonTypeError on a payload of the wrong shape.
    template <class T>
    static std::optional<T> generateOBJ(const base::Json& payload);
};

template <class T>
std::optional<T> TolvarModelFactory::generateOBJ(const base::Json& payload) {
    if constexpr (std::is_same_v<T, VisitCodeInfo>) {
        if (!payload.is_object() && !payload.is_null()) throw TolvarFormatError("Access code result must be an object");
        return VisitCodeInfo::fromJson(payload);
    } else {
        if (payload.is_null()) return std::nullopt;
        if constexpr (std::is_same_v<T, base::Json>) {
            return payload;
        } else if constexpr (std::is_same_v<T, NetworkScanSimpleInfo>) {
            if (!payload.is_object()) throw TolvarFormatError("Share information must be an object");
            return NetworkScanSimpleInfo::fromJson(payload);
        } else if constexpr (std::is_same_v<T, NetworkConnectInfoM>) {
            return NetworkConnectInfoM::fromJson(payload);
        } else if constexpr (std::is_same_v<T, std::vector<NetworkConnectInfoM>>) {
            if (!payload.is_array()) throw TolvarFormatError("Joined network info must be an array");
            std::vector<NetworkConnectInfoM> list;
            for (const base::Json& entry : payload) {
                if (!entry.is_object()) throw TolvarFormatError("Joined network info entries must be objects");
                list.push_back(NetworkConnectInfoM::fromJsonToList(entry));
            }
            return list;
        } else if constexpr (std::is_same_v<T, DeviceResourceListM>) {
            return DeviceResourceListM::fromJson(payload);
        } else if constexpr (std::is_same_v<T, std::string>) {
            if (!payload.is_string()) throw TolvarFormatError("Payload must be a text");
            return payload.get<std::string>();
        } else if constexpr (std::is_same_v<T, bool>) {
            if (!payload.is_boolean()) throw TolvarFormatError("Payload must be a bool");
            return payload.get<bool>();
        } else {
            static_assert(sizeof(T) == 0, "no mapping of the payload to this type");
        }
    }
}

}  // namespace lumvale
