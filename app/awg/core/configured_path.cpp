/*
 * Answers questions about the direct peers of a tunnel configuration and rewrites their endpoints.
 * Both configuredP2p queries go through anyRoutedP2pPeer, so a direct peer without an effective
 * route counts for neither.
 */
#include "app/awg/core/configured_path.h"

#include "app/utils/ip_address.h"
#include "app/utils/text_util.h"

#include <functional>

namespace lumvale {
namespace {

// At least one AllowedIPs entry that is not blank.
bool hasEffectiveRoute(const Peers& peer) {
    if (!peer.allowedIps) return false;
    for (std::string_view entry : text_util::split(*peer.allowedIps, ',')) {
        if (!text_util::isBlank(entry)) return true;
    }
    return false;
}

// The extra test is asked only of direct peers that carry a route; one match is enough.
bool anyRoutedP2pPeer(const NetConfig& config, const std::function<bool(const Peers&)>& also) {
    if (!config.peers) return false;
    for (const Peers& peer : *config.peers) {
        if (peer.isP2p && hasEffectiveRoute(peer) && also(peer)) return true;
    }
    return false;
}

}  // namespace

std::optional<std::string> endpointHost(std::string_view endpoint) {
    const std::string trimmed = text_util::trimmed(endpoint);
    std::string host;
    if (trimmed.starts_with('[')) {
        const std::size_t close = trimmed.find(']');
        if (close == std::string::npos) return std::nullopt;
        // For "[fd00::1]:51820" the closing bracket is at index 8, so seven characters are taken:
        // "fd00::1".
        host = trimmed.substr(1, close - 1);
    } else {
        // The last colon is used so that an unbracketed "fd00::1:51820" gives "fd00::1".
        const std::size_t colon = trimmed.rfind(':');
        if (colon == std::string::npos) return std::nullopt;
        host = trimmed.substr(0, colon);
    }
    if (host.empty()) return std::nullopt;
    return host;
}

bool configuredP2pPeerPresent(const NetConfig& config) {
    return anyRoutedP2pPeer(config, [](const Peers&) { return true; });
}

bool configuredP2pPeerUsesIpv6(const NetConfig& config) {
    return anyRoutedP2pPeer(config, [](const Peers& peer) {
        const std::optional<std::string> host = endpointHost(peer.endPoint.value_or(""));
        // A missing endpoint has no host, and a host that does not parse as an address is not
        // counted as IPv6.
        if (!host) return false;
        const std::optional<IpAddress> address = IpAddress::parse(*host);
        return address && !address->isIpv4();
    });
}

void setP2PEndpoint(NetConfig& config, const std::string& endpoint) {
    if (!config.peers) return;
    for (Peers& peer : *config.peers) {
        // Applies to direct peers with or without routes, unlike the queries above.
        if (peer.isP2p) peer.endPoint = endpoint;
    }
}

}  // namespace lumvale
