#include "app/network/_models/device_resource_list_m.h"

#include "app/network/_models/model_json.h"

ResourceInfo ResourceInfo::fromJson(const base::Json& json) {
    using namespace model_json;
    requireObject(json, "list");
    ResourceInfo out;
    out.id = text(json, "id");
    out.name = text(json, "name").value_or(unknownName);
    out.type = integerOnly(json, "type");
    out.ip = text(json, "ip");
    out.domain = text(json, "domain");
    return out;
}

base::Json ResourceInfo::toJson() const {
    using model_json::nullable;
    return base::Json{{"id", nullable(id)},
                      {"name", name},
                      {"type", nullable(type)},
                      {"ip", nullable(ip)},
                      {"domain", nullable(domain)}};
}

DeviceResourceListM DeviceResourceListM::fromJson(const base::Json& json) {
    DeviceResourceListM out;
    if (!json.is_array()) return out;
    std::vector<ResourceInfo> items;
    items.reserve(json.size());
    for (const base::Json& item : json) items.push_back(ResourceInfo::fromJson(item));
    out.list = std::move(items);
    return out;
}

base::Json DeviceResourceListM::toJson() const {
    return base::Json{{"list", list ? model_json::listToJson(*list) : base::Json(nullptr)}};
}
