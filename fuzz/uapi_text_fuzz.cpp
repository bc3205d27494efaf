// Arbitrary runtime get text, route text and endpoint text through the UAPI
// comparisons, the route and endpoint normalisers and the builders. The
// comparisons must never fail on runtime text (an exception there aborts);
// route and endpoint text may be refused with their own errors, and what a
// builder writes never holds a line the builder did not mean to write. The
// input is split at NULs into get text, route text and endpoint.
#include "app/awg/p2p/p2p_endpoint.h"
#include "app/awg/p2p/p2p_route_validation_plan.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

std::string part(const std::string& input, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < index; ++i) {
        start = input.find('\0', start);
        if (start == std::string::npos) return {};
        ++start;
    }
    const std::size_t end = input.find('\0', start);
    return input.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

lumvale::Peers peer(std::string key, std::string endpoint, std::string routes, bool isP2p) {
    lumvale::Peers p;
    p.publicKey = std::move(key);
    p.endPoint = std::move(endpoint);
    p.allowedIps = std::move(routes);
    p.persistentkeepalive = 25;
    p.isP2p = isP2p;
    return p;
}

// Each line of a builder's text is one of the keys that builder writes.
void checkLines(std::string_view text) {
    static constexpr std::string_view kKeys[] = {"replace_peers=", "public_key=", "endpoint=",
                                                 "persistent_keepalive_interval=", "allow_roaming=",
                                                 "replace_allowed_ips=", "allowed_ip=", "remove="};
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        if (end == std::string_view::npos) std::abort();  // every line ends with a line feed
        const std::string_view line = text.substr(at, end - at);
        bool known = false;
        for (std::string_view key : kKeys) known = known || line.substr(0, key.size()) == key;
        if (!known || line.find('\r') != std::string_view::npos) std::abort();
        at = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::string getText = part(input, 0);
    const std::string routeText = part(input, 1);
    const std::string endpoint = part(input, 2);

    constexpr const char* kCloud = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=";
    constexpr const char* kP2p = "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa";
    const lumvale::Peers cloudPeer = peer(kCloud, "203.0.113.7:51820", "10.8.0.0/24,fd00::/64", false);
    lumvale::NetConfig valid;
    valid.peers = std::vector<lumvale::Peers>{cloudPeer, peer(kP2p, "10.0.0.9:4000", "", true)};
    try {
        (void)lumvale::P2PRouteValidationPlan::runtimeMatches(getText, cloudPeer);
        (void)lumvale::P2PRouteValidationPlan::runtimeRoutingConfigMatches(getText, valid);
    } catch (...) {
        std::abort();
    }

    try {
        (void)lumvale::normalizeRoutePrefix(routeText);
    } catch (const lumvale::RouteFormatError&) {
    }
    (void)lumvale::normalizeP2PEndpoint(endpoint);

    const lumvale::Peers fuzzedPeer = peer(getText, endpoint, routeText, true);
    lumvale::NetConfig fuzzed;
    fuzzed.peers = std::vector<lumvale::Peers>{peer(kCloud, endpoint, routeText, false), fuzzedPeer};
    const auto guarded = [](const auto& build) {
        try {
            checkLines(build());
        } catch (const lumvale::RouteFormatError&) {
        } catch (const lumvale::RouteStateError&) {
        }
    };
    guarded([&] { return lumvale::P2PRouteValidationPlan::buildFullUapi(fuzzed); });
    guarded([&] { return lumvale::P2PRouteValidationPlan::buildRouteSwitchUapi(fuzzed); });
    guarded([&] { return lumvale::P2PRouteValidationPlan::buildCandidateUapi(fuzzedPeer); });
    guarded([&] {
        return lumvale::P2PRouteValidationPlan::buildCandidateRemovalUapi({valid, fuzzedPeer, {}});
    });
    try {
        (void)lumvale::P2PRouteValidationPlan::runtimeMatches(getText, fuzzedPeer);
        (void)lumvale::P2PRouteValidationPlan::runtimeRoutingConfigMatches(getText, fuzzed);
    } catch (const lumvale::RouteFormatError&) {
        // Only the expected routes may be malformed.
    }
    return 0;
}
