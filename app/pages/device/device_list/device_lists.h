#pragma once
// The bound devices as the control plane groups them: primary, secondary and normalZu
// devices, each in server order. The same reader takes the list reply's "info" and
// the list cache's snapshot. An immutable value.
#include "app/pages/device/device_list/device_model_manual.h"
#include "base/json.h"

#include <vector>

namespace lumvale {

struct DeviceLists {
    static constexpr const char* groupKeys[] = {"primaryDeviceList", "secondaryDeviceList", "normalZuDeviceList"};

    std::vector<DeviceModelManual> primaryDeviceList;
    std::vector<DeviceModelManual> secondaryDeviceList;
    std::vector<DeviceModelManual> normalZuDeviceList;

    // Primary, then secondary, then normalZu devices.
    std::vector<DeviceModelManual> total() const;
    // The group at 0, 1 or 2, in the order of `groupKeys`.
    const std::vector<DeviceModelManual>& group(int index) const;
    std::vector<DeviceModelManual>& group(int index);

    // The three groups of a map (a missing or null group is empty); throws
    // JsonTypeError for a map that is none, a group that is not a list, an entry that
    // is not a map or a numeric field that holds something else.
    static DeviceLists fromJson(const base::Json& json);
    // The three groups under their keys, in order.
    base::Json toJson() const;

    friend bool operator==(const DeviceLists&, const DeviceLists&) = default;
};

}  // namespace lumvale
