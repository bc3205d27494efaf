/*
 * Writes the set texts that change peers in a running WireGuard engine, and reads the engine's get
 * text to tell whether an expected routing is in force. Keys, endpoints and routes pass through
 * normalisers before they are written, so bad input ends in an exception and not in a partial
 * text. The comparisons normalise keys on both sides and hold routes as sets, so neither the
 * spelling of a key nor the order of routes matters. No state is kept between calls.
 */
#include "app/awg/p2p/p2p_route_validation_plan.h"

#include "app/awg/p2p/p2p_endpoint.h"
#include "app/awg/p2p/wireguard_public_key.h"
#include "app/utils/ip_address.h"
#include "app/utils/text_util.h"

#include <set>

namespace lumvale {
namespace {

constexpr std::string_view kPublicKeyLine = "public_key=";
constexpr std::string_view kAllowedIpLine = "allowed_ip=";

class UapiText {
public:
    // The value is written as it stands, with no escaping, so it must not contain a line feed.
    void line(std::string_view key, std::string_view value) {
        _text.append(key).append("=").append(value).append("\n");
    }
    std::string take() { return std::move(_text); }

private:
    std::string _text;
};

// An unset interval is written out as the default; leaving the line out would keep whatever
// interval the engine already has for that peer.
std::int64_t keepaliveOf(const Peers& peer) { return peer.persistentkeepalive.value_or(Peers::defaultKeepalive); }

// Callers write replace_allowed_ips=true first. With no routes this adds nothing, and the peer is
// left with an empty list.
void writeRoutes(UapiText& text, const Peers& peer) {
    for (const std::string& route : splitRoutes(peer.allowedIps)) text.line("allowed_ip", route);
}

// The get text's lines, trimmed, with CRLF or LF line ends.
std::vector<std::string> trimmedLines(std::string_view text) {
    std::vector<std::string> lines;
    for (const std::string_view line : text_util::split(text, '\n')) lines.push_back(text_util::trimmed(line));
    return lines;
}

// substr stops at the end of the text, so a line shorter than the prefix simply compares unequal.
bool startsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

std::set<std::string> routeSet(const Peers& peer) {
    const auto routes = splitRoutes(peer.allowedIps);
    return {routes.begin(), routes.end()};
}

}  // namespace

std::string normalizeRoutePrefix(std::string_view route) {
    const std::size_t slash = route.rfind('/');
    if (slash == std::string_view::npos) {
        std::string address = text_util::trimmed(route);
        const auto parsed = IpAddress::parse(address);
        if (!parsed) throw RouteFormatError("Invalid AllowedIP address.");
        return address + (parsed->isIpv4() ? "/32" : "/128");
    }
    const std::string address = text_util::trimmed(route.substr(0, slash));
    const std::string prefixText = text_util::trimmed(route.substr(slash + 1));
    const auto parsed = IpAddress::parse(address);
    const auto prefix = text_util::parseDecimalInt64(prefixText);
    // The order of the tests matters: parsed and prefix are read only once both are known to hold
    // a value. The upper bound follows the address family, so /64 passes for IPv6 and is refused
    // for IPv4.
    if (!parsed || !prefix || *prefix < 0 || *prefix > (parsed->isIpv4() ? 32 : 128)) {
        throw RouteFormatError("Invalid AllowedIP prefix.");
    }
    return address + "/" + std::to_string(*prefix);
}

std::vector<std::string> splitRoutes(const std::optional<std::string>& routes) {
    std::vector<std::string> result;
    if (!routes) return result;
    for (const std::string_view piece : text_util::split(*routes, ',')) {
        const std::string trimmed = text_util::trimmed(piece);
        // A trailing or doubled comma is harmless, but one malformed piece throws and discards the
        // whole list.
        if (trimmed.empty()) continue;
        result.push_back(normalizeRoutePrefix(trimmed));
    }
    return result;
}

std::string P2PRouteValidationPlan::buildFullUapi(const NetConfig& config, bool includeP2PRoaming) {
    if (!config.peers || config.peers->empty()) {
        throw RouteStateError("A full P2P transaction requires at least one peer.");
    }
    UapiText text;
    // Has to precede the peers: it clears the engine's list, and the sections that follow fill it
    // again.
    text.line("replace_peers", "true");
    for (const Peers& peer : *config.peers) {
        const auto key = normalizeWireGuardPublicKey(peer.publicKey);
        const auto endpoint = normalizeP2PEndpoint(peer.endPoint);
        if (!key || !endpoint) throw RouteStateError("A full P2P transaction contains an invalid peer.");
        // public_key opens a peer's section, and the lines up to the next public_key apply to that
        // peer, so it comes first.
        text.line("public_key", *key);
        text.line("endpoint", *endpoint);
        text.line("persistent_keepalive_interval", std::to_string(keepaliveOf(peer)));
        text.line("replace_allowed_ips", "true");
        if (includeP2PRoaming && peer.isP2p) text.line("allow_roaming", "true");
        writeRoutes(text, peer);
    }
    return text.take();
}

std::string P2PRouteValidationPlan::buildRouteSwitchUapi(const NetConfig& config) {
    if (!config.peers || config.peers->size() != 2) {
        throw RouteStateError("A P2P route switch requires exactly two peers.");
    }
    UapiText text;
    std::optional<std::string> firstKey;
    for (const Peers& peer : *config.peers) {
        const auto key = normalizeWireGuardPublicKey(peer.publicKey);
        // A repeated key would make both sections address one peer, and the second route reset
        // would wipe the routes written by the first.
        if (!key || (firstKey && *firstKey == *key)) {
            throw RouteStateError("A P2P route switch contains an invalid peer.");
        }
        if (!firstKey) firstKey = key;
        // Sections follow the order of the configuration. In a plan's switched configuration the
        // cloud peer comes first, so its routes are released before the candidate claims them.
        text.line("public_key", *key);
        text.line("replace_allowed_ips", "true");
        writeRoutes(text, peer);
    }
    return text.take();
}

std::string P2PRouteValidationPlan::buildCandidateUapi(const Peers& candidate) {
    const auto key = normalizeWireGuardPublicKey(candidate.publicKey);
    const auto endpoint = normalizeP2PEndpoint(candidate.endPoint);
    if (!key || !endpoint) throw RouteStateError("P2P candidate requires a valid key and endpoint.");
    UapiText text;
    text.line("public_key", *key);
    text.line("endpoint", *endpoint);
    text.line("persistent_keepalive_interval", std::to_string(keepaliveOf(candidate)));
    text.line("allow_roaming", "true");
    // No allowed_ip lines follow, even if the candidate has routes set: the peer can shake hands
    // while the traffic stays on the cloud peer.
    text.line("replace_allowed_ips", "true");
    return text.take();
}

std::string P2PRouteValidationPlan::buildCandidateRemovalUapi(const P2PRouteValidationPlan& plan) {
    const auto candidateKey = normalizeWireGuardPublicKey(plan.candidatePeer.publicKey);
    std::optional<std::string> cloudKey;
    const auto& cloudPeers = plan.cloudOnlyConfig.peers;
    if (cloudPeers && cloudPeers->size() == 1) cloudKey = normalizeWireGuardPublicKey(cloudPeers->front().publicKey);
    // create already keeps the two keys apart; the test is repeated because the plan is a plain
    // struct whose members can be changed afterwards.
    if (!candidateKey || candidateKey == cloudKey) {
        throw RouteStateError("Cannot remove the cloud peer as a candidate.");
    }
    UapiText text;
    text.line("public_key", *candidateKey);
    text.line("remove", "true");
    return text.take();
}

bool P2PRouteValidationPlan::runtimeMatches(std::string_view getText, const Peers& expected) {
    const auto expectedKey = normalizeWireGuardPublicKey(expected.publicKey);
    if (!expectedKey) return false;
    const std::set<std::string> expectedRoutes = routeSet(expected);

    std::optional<std::string> sectionKey;
    std::set<std::string> sectionRoutes;
    // Until the first public_key line sectionKey is empty and cannot equal the expected key, so
    // the interface lines at the top never match.
    const auto sectionMatches = [&] { return sectionKey == expectedKey && sectionRoutes == expectedRoutes; };
    for (const std::string& line : trimmedLines(getText)) {
        if (startsWith(line, kPublicKeyLine)) {
            // A section is complete only when the next one begins, so it is judged before its key
            // and routes are overwritten.
            if (sectionMatches()) return true;
            sectionKey = normalizeWireGuardPublicKey(std::string_view(line).substr(kPublicKeyLine.size()));
            sectionRoutes.clear();
        } else if (startsWith(line, kAllowedIpLine)) {
            sectionRoutes.insert(text_util::trimmed(std::string_view(line).substr(kAllowedIpLine.size())));
        }
    }
    // The last section has no public_key line after it and is judged here. For peers A and B with
    // B expected, A is rejected at B's line and B is compared at this point.
    return sectionMatches();
}

bool P2PRouteValidationPlan::runtimeRoutingConfigMatches(std::string_view getText, const NetConfig& expected) {
    if (!expected.peers || expected.peers->empty()) return false;
    const std::size_t count = expected.peers->size();
    std::set<std::string> expectedKeys;
    for (const Peers& peer : *expected.peers) {
        if (auto key = normalizeWireGuardPublicKey(peer.publicKey)) expectedKeys.insert(*key);
    }
    // An invalid key is not inserted and a duplicate collapses, so either leaves fewer keys than
    // peers: two peers with one key give 1 against 2.
    if (expectedKeys.size() != count) return false;

    std::set<std::string> runtimeKeys;
    for (const std::string& line : trimmedLines(getText)) {
        if (!startsWith(line, kPublicKeyLine)) continue;
        if (auto key = normalizeWireGuardPublicKey(std::string_view(line).substr(kPublicKeyLine.size()))) {
            runtimeKeys.insert(*key);
        }
    }
    // Catches an additional peer in the engine, which the per-peer comparison below would not
    // notice.
    if (runtimeKeys != expectedKeys) return false;
    for (const Peers& peer : *expected.peers) {
        if (!runtimeMatches(getText, peer)) return false;
    }
    return true;
}

}  // namespace lumvale
