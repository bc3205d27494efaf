/*
 * Reduces a gRPC peer text to its port by peeling off the family prefix, the port after the last
 * colon and, for IPv6, the brackets. Each step gives up with no value on a mismatch, so a port
 * comes back only when the whole text parsed and the address is loopback.
 */
#include "app/awg/p2p/grpc/stream_owner_lookup.h"

#include "app/utils/ip_address.h"

#include <charconv>

namespace lumvale {
namespace {

bool consumePrefix(std::string_view& text, std::string_view prefix) {
    if (text.substr(0, prefix.size()) != prefix) return false;
    text.remove_prefix(prefix.size());
    return true;
}

bool consumeSuffix(std::string_view& text, std::string_view suffix) {
    // The size test must come first: the subtraction would wrap for a shorter text and substr
    // would throw.
    if (text.size() < suffix.size() || text.substr(text.size() - suffix.size()) != suffix) return false;
    text.remove_suffix(suffix.size());
    return true;
}

// ::ffff:127.0.0.0/104: a dual-stack socket's view of an IPv4 loopback peer.
bool isMappedIpv4Loopback(const IpAddress& address) {
    if (address.isIpv4()) return false;
    const std::uint8_t* bytes = address.bytes();
    for (int i = 0; i < 10; ++i) {
        if (bytes[i] != 0) return false;
    }
    return bytes[10] == 0xff && bytes[11] == 0xff && bytes[12] == 127;
}

}  // namespace

std::optional<int> loopbackPeerPort(std::string_view grpcPeer) {
    std::string_view rest = grpcPeer;
    const bool ipv4 = consumePrefix(rest, "ipv4:");
    if (!ipv4 && !consumePrefix(rest, "ipv6:")) return std::nullopt;
    // The last colon is the separator because an IPv6 host has colons of its own: "[::1]:50123"
    // splits into "[::1]" and "50123".
    const std::size_t colon = rest.rfind(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view host = rest.substr(0, colon);
    const std::string_view portText = rest.substr(colon + 1);
    if (!ipv4) {
        const bool bracketed = (consumePrefix(host, "[") && consumeSuffix(host, "]")) ||
                               (consumePrefix(host, "%5B") && consumeSuffix(host, "%5D"));
        if (!bracketed) return std::nullopt;
    }
    const std::optional<IpAddress> address = IpAddress::parse(host);
    // The parsed family must agree with the prefix, so "ipv4:" followed by an IPv6 address is
    // refused.
    if (!address || address->isIpv4() != ipv4 || !(address->isLoopback() || isMappedIpv4Loopback(*address))) {
        return std::nullopt;
    }
    int port = 0;
    const auto [end, error] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    // Checking the end pointer rejects trailing characters, as in "50123x", which from_chars would
    // otherwise accept as 50123.
    if (error != std::errc() || end != portText.data() + portText.size() || port < 1 || port > 65535) {
        return std::nullopt;
    }
    return port;
}

}  // namespace lumvale
