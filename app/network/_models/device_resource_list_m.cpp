/*
 * Reads resources from JSON and writes them back through one member table shared by both
 * directions. A value that is not an array gives no list, while one bad element fails the whole
 * reading.
 */
#include "app/network/_models/device_resource_list_m.h"

#include "app/network/_models/model_json.h"

#include <tuple>

namespace lumvale {

namespace {

using model_json::member;

// Missing or null gives "Unknown"; a name of another kind, such as 5, still throws.
std::string nameOrUnknown(const base::Json& json, std::string_view key) {
    return model_json::text(json, key).value_or(ResourceInfo::unknownName);
}

// `type` is read leniently: "3" gives none, whereas a number for `id` throws.
constexpr auto kResourceInfoMembers = std::tuple{
    member("id", &ResourceInfo::id),
    member("name", &ResourceInfo::name, &nameOrUnknown),
    member("type", &ResourceInfo::type, &model_json::integerOnly),
    member("ip", &ResourceInfo::ip),
    member("domain", &ResourceInfo::domain),
};

}  // namespace

ResourceInfo ResourceInfo::fromJson(const base::Json& json) {
    return model_json::readObject(json, "list", kResourceInfoMembers);
}

base::Json ResourceInfo::toJson() const { return model_json::writeMembers(*this, kResourceInfoMembers); }

DeviceResourceListM DeviceResourceListM::fromJson(const base::Json& json) {
    if (!json.is_array()) return {};
    std::vector<ResourceInfo> items;
    items.reserve(json.size());
    for (const base::Json& item : json) items.push_back(ResourceInfo::fromJson(item));
    return DeviceResourceListM{std::move(items)};
}

// Wraps the array under "list", while fromJson takes the bare array.
base::Json DeviceResourceListM::toJson() const { return base::Json{{"list", model_json::toJsonValue(list)}}; }

}  // namespace lumvale
