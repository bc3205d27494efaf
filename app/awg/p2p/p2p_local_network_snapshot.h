#pragma once
// What this host knows of its own reachability when a negotiation round
// collects it: immutable values, copied between the worker and the main side
// as JSON.
#include "base/json.h"

#include <optional>
#include <string>

namespace lumvale {

struct P2PLocalNetworkSnapshot {
    std::string publicIP;    // as the cloud relay saw it; empty when the mapping failed
    std::string publicPort;  // likewise
    std::optional<std::string> wanIP;
    std::string wireGuardPort;
    std::string wireGuardPublicKey;
    std::optional<std::string> ipv6;

    P2PLocalNetworkSnapshot withIpv6(std::optional<std::string> address) const {
        P2PLocalNetworkSnapshot copy = *this;
        copy.ipv6 = std::move(address);
        return copy;
    }

    // Fields in order; absent values are null.
    base::Json toJson() const;
    // Throws std::invalid_argument for a value that is not a snapshot's JSON.
    static P2PLocalNetworkSnapshot fromJson(const base::Json& json);

    friend bool operator==(const P2PLocalNetworkSnapshot&, const P2PLocalNetworkSnapshot&) = default;
};

}  // namespace lumvale
