#pragma once
// The check of the tunnel's own address that a negotiation round sends to
// the peer. Pure function: any thread.
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

// "address" or "address/prefix" (surrounding white space ignored) as the
// address in canonical text form, the prefix dropped. None for a zone, an
// address that is loopback, link-local, multicast or all zeros, a prefix
// outside 0..32 (IPv4) or 0..128 (IPv6), more than one "/", or anything that is
// not an IP address. Never fails.
std::optional<std::string> normalizeP2PCloudChannelIP(std::optional<std::string_view> text);

}  // namespace lumvale
