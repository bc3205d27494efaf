#pragma once
// Whether a tunnel configuration routes through a direct (P2P) peer, and
// whether that peer is reached over IPv6. Pure functions.
#include "app/network/_models/net_config.h"

#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

bool configuredP2pPeerPresent(const NetConfig& config);
bool configuredP2pPeerUsesIpv6(const NetConfig& config);
// Gives every direct peer of `config` the endpoint the engine reported for it.
void setP2PEndpoint(NetConfig& config, const std::string& endpoint);

// The host of an endpoint text: inside the brackets of "[host]:port", else
// everything before the last ":"; none when blank, unclosed, without a colon,
// or empty.
std::optional<std::string> endpointHost(std::string_view endpoint);

}  // namespace lumvale
