#include "app/network/_models/network_connect_info_m.h"

#include "app/utils/device_model.h"
#include "app/utils/text_util.h"

namespace {

using base::Json;

const Json& memberOrNull(const Json& object, std::string_view key) {
    static const Json null;
    const Json* m = base::json::member(object, key);
    return m == nullptr ? null : *m;
}

std::optional<std::string> resolvedModel(const Json& json) {
    return resolveDeviceModel(memberOrNull(json, "model"), memberOrNull(json, "deviceModel"));
}

// A number truncated; any other value read from its text as a decimal integer.
std::optional<std::int64_t> lenientJoinTime(const Json& json) {
    const Json* m = base::json::member(json, "joinTime");
    if (m == nullptr) return std::nullopt;
    if (auto integer = model_json::asInt64(*m)) return integer;
    if (m->is_number()) return model_json::truncateToInt64(m->get<double>());
    return text_util::parseDecimalInt64(model_json::textOf(*m));
}

}  // namespace

Connection Connection::fromJson(const Json& json) {
    using namespace model_json;
    requireObject(json, "connection");
    Connection out;
    out.id = text(json, "id");
    out.target = text(json, "target");
    out.type = integer(json, "type");
    out.allowedIps = text(json, "allowedIps");
    out.sourceToTarget = flag(json, "sourceToTarget");
    out.targetToSource = flag(json, "targetToSource");
    return out;
}

Json Connection::toJson() const {
    using model_json::nullable;
    return Json{{"id", nullable(id)},
                {"target", nullable(target)},
                {"type", nullable(type)},
                {"allowedIps", nullable(allowedIps)},
                {"sourceToTarget", nullable(sourceToTarget)},
                {"targetToSource", nullable(targetToSource)}};
}

ConnectionInfo ConnectionInfo::fromJson(const Json& json) {
    using namespace model_json;
    requireObject(json, "connectionInfo");
    auto rate = integer(json, "rate");
    auto source = text(json, "source");
    auto connection = objectList<Connection>(json, "connection", Connection::fromJson);
    if (!rate) throw JsonTypeError("type error: \"rate\" is required");
    if (!source) throw JsonTypeError("type error: \"source\" is required");
    if (!connection) throw JsonTypeError("type error: \"connection\" is required");
    return ConnectionInfo{*rate, std::move(*source), std::move(*connection)};
}

Json ConnectionInfo::toJson() const {
    return Json{{"rate", rate}, {"source", source}, {"connection", model_json::listToJson(connection)}};
}

Devices Devices::fromJson(const Json& json) {
    using namespace model_json;
    requireObject(json, "devices");
    Devices out;
    out.type = text(json, "type");
    out.id = text(json, "id");
    out.name = text(json, "name");
    out.channelIp = text(json, "channelIp");
    out.virtualIp = text(json, "virtualIp");
    out.allowedAccess = flag(json, "allowedAccess");
    out.onlineStatus = number(json, "onlineStatus");
    out.model = text(json, "model");
    return out;
}

Json Devices::toJson() const {
    using model_json::nullable;
    return Json{{"type", nullable(type)},
                {"id", nullable(id)},
                {"name", nullable(name)},
                {"channelIp", nullable(channelIp)},
                {"virtualIp", nullable(virtualIp)},
                {"allowedAccess", nullable(allowedAccess)},
                {"onlineStatus", nullable(onlineStatus)},
                {"model", nullable(model)}};
}

NetworkConnectInfoM NetworkConnectInfoM::fromJson(const Json& json) {
    using namespace model_json;
    requireObject(json, "network");
    NetworkConnectInfoM out;
    out.model = resolvedModel(json);
    out.networkId = text(json, "networkId");
    out.networkName = text(json, "networkName");
    out.enableStatus = flag(json, "enableStatus");
    out.internetExitIp = text(json, "internetExitIp");
    out.devices = objectList<Devices>(json, "devices", Devices::fromJson);
    if (const Json* config = object(json, "netConfig")) out.netConfig = NetConfig::fromJson(*config);
    out.hosts = objectList<Hosts>(json, "hosts", Hosts::fromJson);
    out.useInternetExit = flag(json, "useInternetExit");
    out.globalInternetType = number(json, "globalInternetType");
    out.globalInternetExitName = text(json, "globalInternetExitName");
    out.globalInternetExitLocation = text(json, "globalInternetExitLocation");
    out.globalInternetExitLocationCode = text(json, "globalInternetExitLocationCode");
    if (const Json* info = object(json, "connectionInfo")) out.connectionInfo = ConnectionInfo::fromJson(*info);
    return out;
}

NetworkConnectInfoM NetworkConnectInfoM::fromJsonToList(const Json& json) {
    using namespace model_json;
    requireObject(json, "network");
    NetworkConnectInfoM out;
    out.model = resolvedModel(json);
    out.networkId = text(json, "networkId");
    out.enableStatus = flag(json, "enableStatus");
    out.networkName = text(json, "networkName");
    out.joinTime = lenientJoinTime(json);
    return out;
}

Json NetworkConnectInfoM::toJson() const {
    using model_json::listToJson;
    using model_json::nullable;
    Json out{{"model", nullable(model)},
             {"networkId", nullable(networkId)},
             {"networkName", nullable(networkName)},
             {"enableStatus", nullable(enableStatus)},
             {"internetExitIp", nullable(internetExitIp)},
             {"useInternetExit", nullable(useInternetExit)},
             {"globalInternetType", nullable(globalInternetType)},
             {"globalInternetExitName", nullable(globalInternetExitName)},
             {"globalInternetExitLocation", nullable(globalInternetExitLocation)},
             {"globalInternetExitLocationCode", nullable(globalInternetExitLocationCode)}};
    if (devices) out["devices"] = listToJson(*devices);
    if (netConfig) out["netConfig"] = netConfig->toJson();
    if (hosts) out["hosts"] = listToJson(*hosts);
    if (connectionInfo) out["connectionInfo"] = connectionInfo->toJson();
    return out;
}
