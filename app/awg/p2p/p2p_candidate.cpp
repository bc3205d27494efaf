/*
 * Pairs this machine's addresses with those in the server's reply to list the endpoints a direct
 * connection could use. Every address and port passes a validator first, and one that fails just
 * removes the candidates that need it. Candidates are appended in the fixed order LAN, IPv6,
 * public IPv4. An unusable listen port yields an empty list, even for the public candidate, which
 * carries the snapshot's public port instead.
 */
#include "app/awg/p2p/p2p_candidate.h"

#include "app/utils/ip_address.h"

#include <algorithm>
#include <cctype>

namespace lumvale {
namespace {

std::string_view trim(std::string_view text) {
    constexpr std::string_view blanks = " \t\r\n\v\f";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(blanks) - first + 1);
}

}  // namespace

std::string_view p2pCandidateKindName(P2PCandidateKind kind) {
    switch (kind) {
    case P2PCandidateKind::lan:
        return "lan";
    case P2PCandidateKind::ipv6:
        return "ipv6";
    case P2PCandidateKind::publicIpv4:
        return "publicIpv4";
    }
    return "unknown";
}

std::optional<std::string> normalizeP2PIpv6(std::optional<std::string_view> text) {
    // A '%' marks a zone index, which has meaning only on the machine that wrote it.
    if (!text || text->find('%') != std::string_view::npos) return std::nullopt;
    const auto address = IpAddress::parse(trim(*text));
    if (!address || address->isIpv4()) return std::nullopt;
    // Keeps only 2000::/3, the global unicast range, by its top three bits: 2001:: starts with
    // 0x20 and passes, while fe80:: and fd00:: both mask to 0xE0 and fail.
    if ((address->bytes()[0] & 0xE0) != 0x20) return std::nullopt;
    return address->toString();
}

std::optional<std::string> p2pIpv4(std::optional<std::string_view> text) {
    const auto address = IpAddress::parse(text.value_or(""));
    if (!address || !address->isIpv4() || address->isLoopback() || address->isLinkLocal() || address->isMulticast()) {
        return std::nullopt;
    }
    const std::uint8_t* b = address->bytes();
    if (b[0] == 0 && b[1] == 0 && b[2] == 0 && b[3] == 0) return std::nullopt;
    return address->toString();
}

bool validP2PPort(std::string_view text) {
    // Five digits at most keep std::stoi within range, the largest possible value being 99999.
    // Leading zeros pass, and callers keep the text as written.
    if (text.empty() || text.size() > 5) return false;
    if (!std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) return false;
    const int port = std::stoi(std::string(text));
    return port >= 1 && port <= 65535;
}

// Accepts a value sent either as a string or as a number, so "51820" and 51820 give the same text.
// Other JSON types count as absent.
std::optional<std::string> p2pReplyText(const base::Json& reply, std::string_view key) {
    const base::Json* value = base::json::member(reply, key);
    if (value == nullptr) return std::nullopt;
    if (value->is_string()) return value->get<std::string>();
    // 51820.0 stays "51820.0", which is no port.
    if (value->is_number()) return value->dump();
    return std::nullopt;
}

std::vector<P2PCandidate> buildP2PCandidates(const P2PLocalNetworkSnapshot& snapshot, const base::Json& reply,
                                             std::string_view listenPort) {
    std::vector<P2PCandidate> candidates;
    if (!validP2PPort(listenPort)) return candidates;
    const std::string port(listenPort);
    const auto serverPublic = p2pIpv4(p2pReplyText(reply, "serverPublicIP"));
    const auto serverLan = p2pIpv4(p2pReplyText(reply, "serverWanIP"));
    // A missing port becomes empty text, which validP2PPort refuses below.
    const std::string serverWgPort = p2pReplyText(reply, "serverWireGuardPort").value_or("");
    const std::string serverPublicPort = p2pReplyText(reply, "serverPublicPort").value_or("");
    const auto serverIpv6 = normalizeP2PIpv6(p2pReplyText(reply, "serverIPv6"));
    const auto localPublic = p2pIpv4(snapshot.publicIP);
    const auto localLan = p2pIpv4(snapshot.wanIP);
    const auto localIpv6 = normalizeP2PIpv6(snapshot.ipv6);

    // Equal public addresses suggest that both ends sit behind the same router, where the server's
    // LAN address can be reached directly.
    if (localPublic && serverPublic && *localPublic == *serverPublic && localLan && serverLan && validP2PPort(serverWgPort)) {
        candidates.push_back({P2PCandidateKind::lan, *localLan, port, *serverLan + ":" + serverWgPort});
    }
    if (localIpv6 && serverIpv6 && validP2PPort(serverWgPort)) {
        // The brackets separate the address's own colons from the one before the port.
        candidates.push_back({P2PCandidateKind::ipv6, *localIpv6, port, "[" + *serverIpv6 + "]:" + serverWgPort});
    }
    if (localPublic && validP2PPort(snapshot.publicPort) && serverPublic && validP2PPort(serverPublicPort)) {
        const std::string endpoint = *serverPublic + ":" + serverPublicPort;
        // The LAN candidate may already have this endpoint, when the server's LAN and public
        // addresses and ports coincide; the earlier entry is kept.
        const bool seen = std::any_of(candidates.begin(), candidates.end(),
                                      [&](const P2PCandidate& c) { return c.endpoint == endpoint; });
        if (!seen) candidates.push_back({P2PCandidateKind::publicIpv4, *localPublic, snapshot.publicPort, endpoint});
    }
    return candidates;
}

}  // namespace lumvale
