/*
 * Classifies the change between two tunnel configurations by reducing each to two texts and
 * comparing those. The full text covers interface and peers, the device text only address, DNS,
 * MTU and the pooled routes. Trimming, sorting and canonical routes remove differences of layout
 * first, so reordered peers or routes do not count as a change. The full texts are compared first,
 * and the device texts matter only once those differ.
 */
#include "app/network/session/access_mode/access_mode_config_diff.h"

#include "app/network/session/access_mode/access_mode_routes.h"
#include "app/utils/text_util.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace lumvale {
namespace {

// A route that is not an address is compared as written: the comparison must
// still see it, and refusing it is the plan's job.
constexpr auto kCompared = access_mode_routes::InvalidRoute::keepAsWritten;

std::string textValue(const std::optional<std::string>& value) {
    return value ? text_util::trimmed(*value) : std::string("null");
}

std::string numberValue(const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : std::string("null");
}

// Two fingerprint texts of one configuration: every value the tunnel is built
// from, and the values the platform's device is built from.
struct TunnelConfigSnapshot {
    std::string fullFingerprint;
    std::string deviceFingerprint;

    explicit TunnelConfigSnapshot(const NetConfig& config) {
        // A configuration without an interface is compared as one holding a default-constructed
        // interface.
        const UdpInterface face = config.updInterface.value_or(UdpInterface{});
        // The position identifies the value, so both snapshots need the same fixed order. A
        // setting left out of this list can change and still be reported as policyOnly.
        const std::vector<std::string> interfaceValues{
            textValue(face.address),    textValue(face.listenPort), textValue(face.privateKey),
            textValue(face.dns),        textValue(config.dns),      numberValue(face.mtu),
            numberValue(face.jc),       numberValue(face.jmin),     numberValue(face.jmax),
            numberValue(face.s1),       numberValue(face.s2),       numberValue(face.h1),
            numberValue(face.h2),       numberValue(face.h3),       numberValue(face.h4)};
        std::vector<std::string> peers;
        for (const Peers& peer : config.peers.value_or(std::vector<Peers>{})) {
            peers.push_back(text_util::join({text_util::trimmed(peer.publicKey.value_or("")),
                                             text_util::trimmed(peer.endPoint.value_or("")),
                                             numberValue(peer.persistentkeepalive),
                                             access_mode_routes::joined(access_mode_routes::canonical(
                                                 access_mode_routes::split(peer.allowedIps, kCompared)))},
                                            "|"));
        }
        // Peers listed as A, B or as B, A must give the same fingerprint.
        std::sort(peers.begin(), peers.end());
        fullFingerprint = text_util::join(interfaceValues, "|") + "#" + text_util::join(peers, "#");
        // Routes are pooled over all peers, so moving a route from one peer to another changes the
        // full fingerprint but not this one, and yields deviceOnly.
        deviceFingerprint = text_util::join({textValue(face.address), textValue(face.dns), textValue(config.dns),
                                             numberValue(face.mtu),
                                             access_mode_routes::joined(access_mode_routes::ofConfig(config, kCompared))},
                                            "|");
    }
};

}  // namespace

std::string_view accessModeConfigDiffKindName(AccessModeConfigDiffKind kind) {
    switch (kind) {
        case AccessModeConfigDiffKind::policyOnly: return "policyOnly";
        case AccessModeConfigDiffKind::deviceOnly: return "deviceOnly";
        case AccessModeConfigDiffKind::nativeUpdate: return "nativeUpdate";
        case AccessModeConfigDiffKind::restartRequired: return "restartRequired";
    }
    // Reached only by a value outside the enumerators; it gets the name of the default kind.
    return "restartRequired";
}

AccessModeConfigDiff AccessModeConfigDiffer::compare(const std::optional<NetConfig>& current,
                                                     const std::optional<NetConfig>& requested) {
    if (!current || !requested) return {AccessModeConfigDiffKind::restartRequired};
    const TunnelConfigSnapshot before(*current);
    const TunnelConfigSnapshot after(*requested);
    if (before.fullFingerprint == after.fullFingerprint) return {AccessModeConfigDiffKind::policyOnly};
    // An MTU going from 1420 to 1280 ends here; a changed listen port alone falls through to
    // deviceOnly.
    if (before.deviceFingerprint != after.deviceFingerprint) return {AccessModeConfigDiffKind::nativeUpdate};
    return {AccessModeConfigDiffKind::deviceOnly};
}

}  // namespace lumvale
