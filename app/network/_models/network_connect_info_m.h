#pragma once
// One joinable network as the control plane describes it: its tunnel configuration,
// its devices and its connection targets.
#include "app/network/_models/model_json.h"
#include "app/network/_models/net_config.h"
#include "app/network/_models/public_ip_service.h"
#include "base/async/future.h"
#include "base/json.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

// One path from the source to a target; the first connection's target is the peer.
struct Connection {
    std::optional<std::string> id;
    std::optional<std::string> target;
    std::optional<std::int64_t> type;
    std::optional<std::string> allowedIps;
    std::optional<bool> sourceToTarget;
    std::optional<bool> targetToSource;

    static Connection fromJson(const base::Json& json);
    base::Json toJson() const;
    Connection deepCopy() const { return *this; }

    friend bool operator==(const Connection&, const Connection&) = default;
};

// The connection targets of a network; every member is required when reading.
struct ConnectionInfo {
    std::int64_t rate = 0;
    std::string source;
    std::vector<Connection> connection;

    static ConnectionInfo fromJson(const base::Json& json);
    base::Json toJson() const;
    ConnectionInfo deepCopy() const { return *this; }

    friend bool operator==(const ConnectionInfo&, const ConnectionInfo&) = default;
};

// One device of a network.
struct Devices {
    std::optional<std::string> type;
    std::optional<std::string> id;
    std::optional<std::string> name;
    std::optional<std::string> channelIp;
    std::optional<std::string> virtualIp;
    std::optional<bool> allowedAccess;
    std::optional<JsonNumber> onlineStatus;
    std::optional<std::string> model;

    static Devices fromJson(const base::Json& json);
    base::Json toJson() const;
    Devices deepCopy() const { return *this; }

    friend bool operator==(const Devices&, const Devices&) = default;
};

struct NetworkConnectInfoM {
    std::optional<std::string> model;
    std::optional<std::string> networkId;
    std::optional<std::string> networkName;
    std::optional<bool> enableStatus;
    std::optional<std::string> internetExitIp;
    std::optional<std::vector<Devices>> devices;
    std::optional<NetConfig> netConfig;
    std::optional<std::vector<Hosts>> hosts;
    std::optional<std::int64_t> joinTime;
    std::optional<bool> useInternetExit;
    std::optional<JsonNumber> globalInternetType;
    std::optional<std::string> globalInternetExitName;
    std::optional<std::string> globalInternetExitLocation;
    std::optional<std::string> globalInternetExitLocationCode;
    std::optional<ConnectionInfo> connectionInfo;

    // The full form (connect and configuration replies, stored networks); never reads
    // "joinTime". Throws JsonTypeError on a member of the wrong kind.
    static NetworkConnectInfoM fromJson(const base::Json& json);
    // The summary form of one entry of the joined-network list.
    static NetworkConnectInfoM fromJsonToList(const base::Json& json);
    // Never writes "joinTime".
    base::Json toJson() const;
    NetworkConnectInfoM deepCopy() const { return *this; }

    // This host's public address as the outside service sees it, or none. Never fails:
    // a failure or a reply later than 4 s is logged and gives none. (Defined in
    // public_ip.cpp, apart from the readers, which need no network.)
    base::Future<std::optional<std::string>> publicIp(PublicIpService service = {}) const;

    friend bool operator==(const NetworkConnectInfoM&, const NetworkConnectInfoM&) = default;
};

}  // namespace lumvale
