/*
 * Converts a network, its devices and its connection targets between JSON and plain structs. Each
 * struct has a table that pairs JSON keys with fields, and its fromJson and toJson both run over
 * it. A network has a second, shorter table for list entries: fromJsonToList reads through that
 * one and leaves devices, tunnel configuration and hosts unset. Writing a network uses the full
 * table, whichever reader produced it.
 */
#include "app/network/_models/network_connect_info_m.h"

#include "app/utils/device_model.h"
#include "app/utils/text_util.h"

#include <tuple>

namespace lumvale {

namespace {

using base::Json;
using model_json::member;

// Makes an absent key and an explicit null look the same to the caller. The static null outlives
// the call, which keeps the returned reference valid; otherwise the reference lives only as long
// as `object`.
const Json& memberOrNull(const Json& object, std::string_view key) {
    static const Json null;
    const Json* m = base::json::member(object, key);
    return m == nullptr ? null : *m;
}

std::optional<std::string> resolvedModel(const Json& json, std::string_view) {
    // The key argument is ignored because the result draws on two members, "model" and
    // "deviceModel". toJson writes the resolved value under "model" alone.
    return resolveDeviceModel(memberOrNull(json, "model"), memberOrNull(json, "deviceModel"));
}

// A number truncated; any other value read from its text as a decimal integer.
std::optional<std::int64_t> lenientJoinTime(const Json& json, std::string_view key) {
    const Json* m = base::json::member(json, key);
    if (m == nullptr) return std::nullopt;
    // Integers are taken before the double path because a double holds whole numbers exactly only
    // up to 2^53: 9007199254740993 would come out as 9007199254740992.
    if (auto integer = model_json::asInt64(*m)) return integer;
    if (m->is_number()) return model_json::truncateToInt64(m->get<double>());
    // Text that is not a decimal integer gives none, not an error.
    return text_util::parseDecimalInt64(model_json::textOf(*m));
}

constexpr auto kConnectionMembers = std::tuple{
    member("id", &Connection::id),
    member("target", &Connection::target),
    member("type", &Connection::type),
    member("allowedIps", &Connection::allowedIps),
    member("sourceToTarget", &Connection::sourceToTarget),
    member("targetToSource", &Connection::targetToSource),
};

// These fields are plain values and cannot record absence, so each goes through the required
// reader; a default would pass for real data.
constexpr auto kConnectionInfoMembers = std::tuple{
    member("rate", &ConnectionInfo::rate, &model_json::required<std::int64_t>),
    member("source", &ConnectionInfo::source, &model_json::required<std::string>),
    member("connection", &ConnectionInfo::connection, &model_json::required<std::vector<Connection>>),
};

constexpr auto kDevicesMembers = std::tuple{
    member("type", &Devices::type),
    member("id", &Devices::id),
    member("name", &Devices::name),
    member("channelIp", &Devices::channelIp),
    member("virtualIp", &Devices::virtualIp),
    member("allowedAccess", &Devices::allowedAccess),
    member("onlineStatus", &Devices::onlineStatus),
    member("model", &Devices::model),
};

// The full form, in written order; "joinTime" belongs to the summary form only.
constexpr auto kNetworkMembers = std::tuple{
    member("model", &NetworkConnectInfoM::model, &resolvedModel),
    member("networkId", &NetworkConnectInfoM::networkId),
    member("networkName", &NetworkConnectInfoM::networkName),
    member("enableStatus", &NetworkConnectInfoM::enableStatus),
    member("internetExitIp", &NetworkConnectInfoM::internetExitIp),
    member("useInternetExit", &NetworkConnectInfoM::useInternetExit),
    member("globalInternetType", &NetworkConnectInfoM::globalInternetType),
    member("globalInternetExitName", &NetworkConnectInfoM::globalInternetExitName),
    member("globalInternetExitLocation", &NetworkConnectInfoM::globalInternetExitLocation),
    member("globalInternetExitLocationCode", &NetworkConnectInfoM::globalInternetExitLocationCode),
    member("devices", &NetworkConnectInfoM::devices).omittedWhenAbsent(),
    member("netConfig", &NetworkConnectInfoM::netConfig).omittedWhenAbsent(),
    member("hosts", &NetworkConnectInfoM::hosts).omittedWhenAbsent(),
    member("connectionInfo", &NetworkConnectInfoM::connectionInfo).omittedWhenAbsent(),
};

// No toJson uses this table, so the join time is lost when a summary is written and read again.
// Code that needs it later has to carry it separately.
constexpr auto kSummaryMembers = std::tuple{
    member("model", &NetworkConnectInfoM::model, &resolvedModel),
    member("networkId", &NetworkConnectInfoM::networkId),
    member("enableStatus", &NetworkConnectInfoM::enableStatus),
    member("networkName", &NetworkConnectInfoM::networkName),
    member("joinTime", &NetworkConnectInfoM::joinTime, &lenientJoinTime),
};

}  // namespace

Connection Connection::fromJson(const Json& json) {
    return model_json::readObject(json, "connection", kConnectionMembers);
}

Json Connection::toJson() const { return model_json::writeMembers(*this, kConnectionMembers); }

ConnectionInfo ConnectionInfo::fromJson(const Json& json) {
    return model_json::readObject(json, "connectionInfo", kConnectionInfoMembers);
}

Json ConnectionInfo::toJson() const { return model_json::writeMembers(*this, kConnectionInfoMembers); }

Devices Devices::fromJson(const Json& json) { return model_json::readObject(json, "devices", kDevicesMembers); }

Json Devices::toJson() const { return model_json::writeMembers(*this, kDevicesMembers); }

NetworkConnectInfoM NetworkConnectInfoM::fromJson(const Json& json) {
    return model_json::readObject(json, "network", kNetworkMembers);
}

// The result has the same type as that of fromJson, so nothing in it marks it as a summary.
// operator== compares the unset members too: a summary and the full form of one network are
// unequal once the full one carries, say, devices.
NetworkConnectInfoM NetworkConnectInfoM::fromJsonToList(const Json& json) {
    return model_json::readObject(json, "network", kSummaryMembers);
}

Json NetworkConnectInfoM::toJson() const { return model_json::writeMembers(*this, kNetworkMembers); }

}  // namespace lumvale
