#pragma once
// The candidate paths of a negotiation round and the address tests they use.
// Pure functions of their inputs; any thread.
#include "app/awg/p2p/p2p_local_network_snapshot.h"
#include "base/json.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumvale {

// In the order candidates are tried.
enum class P2PCandidateKind { lan, ipv6, publicIpv4 };
// The kind's name as log lines write it.
std::string_view p2pCandidateKindName(P2PCandidateKind kind);

struct P2PCandidate {
    P2PCandidateKind kind;
    std::string ip;        // where the peer is told to reach this host
    std::string port;      // decimal text
    std::string endpoint;  // the peer's endpoint for the engine: host:port or [IPv6]:port

    friend bool operator==(const P2PCandidate&, const P2PCandidate&) = default;
};

// A canonical global unicast IPv6 address (2000::/3), or absent; any "%" rejects.
std::optional<std::string> normalizeP2PIpv6(std::optional<std::string_view> text);
// The text when it is a usable IPv4 address (not loopback, link-local,
// multicast or 0.0.0.0), else absent.
std::optional<std::string> p2pIpv4(std::optional<std::string_view> text);
// A decimal integer from 1 to 65535.
bool validP2PPort(std::string_view text);

// lan, ipv6, publicIpv4, each when both sides' facts allow it. `reply` is the
// peer's "/get/network" reply (peer input: values of any type are tolerated).
std::vector<P2PCandidate> buildP2PCandidates(const P2PLocalNetworkSnapshot& snapshot, const base::Json& reply,
                                             std::string_view listenPort);

// A reply value as text: text itself, a number in its decimal form; absent otherwise.
std::optional<std::string> p2pReplyText(const base::Json& reply, std::string_view key);

}  // namespace lumvale
