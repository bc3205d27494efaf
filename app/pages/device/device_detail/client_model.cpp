/*
 * Reads and writes a device's client through one table, `kMembers`, so both directions use the
 * same keys and fields. The table's order is the order of the written keys, and the members marked
 * `required` are the ones a reply must carry.
 */
#include "app/pages/device/device_detail/client_model.h"

#include "app/network/_models/model_json.h"

#include <tuple>

namespace lumvale {

namespace {

using model_json::member;

constexpr auto kMembers = std::tuple{
    member("secondaryId", &ClientModel::secondaryId, &model_json::required<std::string>),
    member("name", &ClientModel::name, &model_json::required<std::string>),
    member("secondaryType", &ClientModel::secondaryType, &model_json::required<std::string>),
    member("latestAccessTime", &ClientModel::latestAccessTime),
    member("connectStatus", &ClientModel::connectStatus, &model_json::required<std::string>),
};

}  // namespace

ClientModel ClientModel::fromJson(const base::Json& json) { return model_json::readObject(json, "client", kMembers); }

base::Json ClientModel::toJson() const { return model_json::writeMembers(*this, kMembers); }

}  // namespace lumvale
