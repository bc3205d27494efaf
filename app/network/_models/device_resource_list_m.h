/*
 * Value types for resources read from JSON, compared member by member.
 */
#pragma once
// A device's resource list.
#include "base/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

struct ResourceInfo {
    static constexpr const char* unknownName = "Unknown";

    std::optional<std::string> id;
    std::string name = unknownName;
    std::optional<std::int64_t> type;
    std::optional<std::string> ip;
    std::optional<std::string> domain;

    static ResourceInfo fromJson(const base::Json& json);
    // Absent fields are written as null, not left out.
    base::Json toJson() const;

    friend bool operator==(const ResourceInfo&, const ResourceInfo&) = default;
};

struct DeviceResourceListM {
    // None when the JSON was not an array. An empty array gives an empty list instead, and the two
    // compare unequal.
    std::optional<std::vector<ResourceInfo>> list;

    // Any value: only a list (of objects) fills `list`.
    static DeviceResourceListM fromJson(const base::Json& json);
    base::Json toJson() const;

    friend bool operator==(const DeviceResourceListM&, const DeviceResourceListM&) = default;
};

}  // namespace lumvale
