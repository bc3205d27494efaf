/*
 * Turns the device groups into JSON and back, and joins them into one list. Reading and writing
 * both walk groupKeys by index and pick the matching vector through group(), so key order and the
 * switch in group() must stay in step.
 */
#include "app/pages/device/device_list/device_lists.h"

#include "app/network/_models/model_json.h"

#include <utility>

namespace lumvale {

using base::Json;

std::vector<DeviceModelManual> DeviceLists::total() const {
    std::vector<DeviceModelManual> all = primaryDeviceList;
    all.insert(all.end(), secondaryDeviceList.begin(), secondaryDeviceList.end());
    all.insert(all.end(), normalZuDeviceList.begin(), normalZuDeviceList.end());
    return all;
}

// Any index other than 0 or 1 yields the normalZu group; there is no range check.
const std::vector<DeviceModelManual>& DeviceLists::group(int index) const {
    switch (index) {
        case 0:
            return primaryDeviceList;
        case 1:
            return secondaryDeviceList;
        default:
            return normalZuDeviceList;
    }
}

std::vector<DeviceModelManual>& DeviceLists::group(int index) {
    // Casting const away is sound because this overload runs only on a non-const object.
    return const_cast<std::vector<DeviceModelManual>&>(std::as_const(*this).group(index));
}

DeviceLists DeviceLists::fromJson(const Json& json) {
    if (!json.is_object()) throw JsonTypeError("device list: not a map");
    DeviceLists lists;
    for (int i = 0; i < 3; ++i) {
        const std::string key = groupKeys[i];
        const Json* items = base::json::member(json, key);
        // A missing or null group stays empty, whereas a wrong kind throws and discards the groups
        // already read.
        if (items == nullptr || items->is_null()) continue;
        if (!items->is_array()) throw JsonTypeError("device list: \"" + key + "\" is not a list");
        for (const Json& item : *items) {
            if (!item.is_object()) throw JsonTypeError("device list: an entry of \"" + key + "\" is not a map");
            lists.group(i).push_back(DeviceModelManual::fromJson(item));
        }
    }
    return lists;
}

Json DeviceLists::toJson() const {
    Json out = Json::object();
    for (int i = 0; i < 3; ++i) {
        // An empty group is still written, as an empty array.
        Json devices = Json::array();
        for (const DeviceModelManual& device : group(i)) devices.push_back(device.toJson());
        out[groupKeys[i]] = std::move(devices);
    }
    return out;
}

}  // namespace lumvale
