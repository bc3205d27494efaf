/*
 * Builds the cloud-only state twice from one snapshot, as UAPI text for the engine and as a
 * configuration for the application, and writes the text under a version number. Both forms use
 * the same sorted route list, so they describe the same routing. The transaction passes the
 * configuration to its callback only after the engine has accepted the text. A version conflict on
 * the first attempt supplies the version for the second.
 */
#include "app/awg/p2p/p2p_cloud_fallback.h"

#include "app/awg/p2p/p2p_route_validation_plan.h"
#include "app/awg/p2p/wireguard_public_key.h"
#include "app/utils/text_util.h"

#include <algorithm>
#include <set>
#include <vector>

namespace lumvale {
namespace {

constexpr const char* kCloudPeerUnavailable = "Cloud peer is unavailable for P2P fallback.";

bool hasControlCharacter(std::string_view text) {
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte < 0x20 || byte == 0x7f;
    });
}

bool present(const std::optional<std::string>& text) { return text && !text->empty(); }

// The connection's routes, each with its prefix (a bare IPv4 address gets /32,
// a bare IPv6 address /128), without duplicates, sorted as text.
std::vector<std::string> canonicalCidrs(const std::optional<std::string>& routes) {
    const std::vector<std::string> pieces = splitRoutes(routes);
    const std::set<std::string> distinct(pieces.begin(), pieces.end());
    return {distinct.begin(), distinct.end()};
}

// "stale_config_version" lacks the word "conflict" and is matched by itself; a code such as
// "CONFIG_VERSION_CONFLICT" matches through its two words.
bool isVersionConflict(const std::string& errorCode) {
    // Compared without regard to case.
    const std::string code = text_util::asciiLower(errorCode);
    return code == "stale_config_version" ||
           (code.find("version") != std::string::npos && code.find("conflict") != std::string::npos);
}

}  // namespace

P2PFallbackCommand P2PFallbackCommand::fromSnapshot(const NetConfig& config, const Connection& connection) {
    // The search below keeps a pointer into this copy, so its peer list must stay untouched until
    // the cloud peer has been copied out.
    NetConfig copy = config.deepCopy();
    const Peers* cloud = nullptr;
    if (copy.peers) {
        const auto found = std::find_if(copy.peers->begin(), copy.peers->end(), [](const Peers& p) { return !p.isP2p; });
        if (found != copy.peers->end()) cloud = &*found;
    }
    // The endpoint goes into the text as the configuration holds it, and the
    // engine executes that text line by line: a control character in it could
    // start a line of its own.
    if (!cloud || !present(cloud->publicKey) || !present(cloud->endPoint) || hasControlCharacter(*cloud->endPoint)) {
        throw P2PFallbackError(kCloudPeerUnavailable);
    }
    const std::vector<std::string> routes = canonicalCidrs(connection.allowedIps);
    // Written without routes, the text would clear the cloud peer's allowed addresses and leave
    // the tunnel carrying nothing.
    if (routes.empty()) throw P2PFallbackError("Cloud AllowedIPs are unavailable for P2P fallback.");

    const std::int64_t keepalive = cloud->persistentkeepalive.value_or(Peers::defaultKeepalive);
    // Order matters in UAPI text: replace_peers concerns the device and comes before the first
    // public_key, and the lines after a public_key apply to that peer.
    std::string text = "replace_peers=true\n";
    text += "public_key=" + HexConverter::toHex(*cloud->publicKey) + "\n";
    text += "endpoint=" + *cloud->endPoint + "\n";
    text += "persistent_keepalive_interval=" + std::to_string(keepalive) + "\n";
    text += "replace_allowed_ips=true\n";
    for (const std::string& route : routes) text += "allowed_ip=" + route + "\n";

    // Copied before copy.peers is replaced, because that assignment destroys the peer the pointer
    // refers to.
    Peers cloudPeer = cloud->deepCopy();
    cloudPeer.allowedIps = text_util::join(routes, ",");
    const std::string cloudKey = *cloud->publicKey;
    copy.peers = std::vector<Peers>{std::move(cloudPeer)};

    if (text_util::isBlank(text) || text.find("replace_peers=true") == std::string::npos ||
        text.find("replace_allowed_ips=true") == std::string::npos) {
        throw P2PFallbackError("P2P fallback produced an invalid UAPI transaction.");
    }
    return P2PFallbackCommand{.uapiConfig = std::move(text),
                              .cloudOnlyConfig = std::move(copy),
                              .cloudPublicKey = cloudKey,
                              .routeCount = static_cast<std::int64_t>(routes.size()),
                              .peerCount = 1};
}

P2PFallbackCommand P2PFallbackCommand::fromEffectiveCloudConfig(const NetConfig& config) {
    if (!config.peers || config.peers->size() != 1 || config.peers->front().isP2p) {
        throw P2PFallbackError("Expected exactly one effective cloud peer");
    }
    // fromSnapshot takes its routes from a connection, so the peer's own routes are handed over in
    // an otherwise default one.
    Connection connection;
    connection.allowedIps = config.peers->front().allowedIps;
    return fromSnapshot(config, connection);
}

std::string P2PFallbackCommand::cloudPublicKeyHex() const { return HexConverter::toHex(cloudPublicKey); }

bool P2PFallbackCommand::replacesPeerSet() const { return uapiConfig.find("replace_peers=true") != std::string::npos; }

// The reference points into this command and is valid only while the command lives unchanged.
const Peers& P2PFallbackCommand::cloudPeer() const {
    if (!cloudOnlyConfig.peers || cloudOnlyConfig.peers->empty()) throw P2PFallbackError(kCloudPeerUnavailable);
    return cloudOnlyConfig.peers->front();
}

std::vector<std::string> P2PFallbackCommand::cloudRoutes() const {
    std::set<std::string> routes;
    const std::string allowedIps = cloudPeer().allowedIps.value_or("");
    for (const std::string_view piece : text_util::split(allowedIps, ',')) {
        std::string route = text_util::trimmed(piece);
        if (!route.empty()) routes.insert(std::move(route));
    }
    return {routes.begin(), routes.end()};
}

P2PFallbackTransaction::P2PFallbackTransaction(Write write, OnApplied onApplied)
    : _write(std::move(write)), _onApplied(std::move(onApplied)) {}

base::Future<P2PFallbackTransactionResult> P2PFallbackTransaction::execute(const P2PFallbackCommand& command,
                                                                           std::int64_t currentConfigVersion) {
    // Copies: the caller's command and this transaction may be gone after a wait.
    const std::string text = command.uapiConfig;
    const NetConfig applied = command.cloudOnlyConfig.deepCopy();
    const Write write = _write;
    const OnApplied onApplied = _onApplied;
    std::int64_t version = currentConfigVersion;
    // Text that does not replace the peer set could leave a candidate peer beside the cloud peer,
    // so it is refused before any write.
    if (text_util::isBlank(text) || text.find("replace_peers=true") == std::string::npos) {
        co_return P2PFallbackTransactionResult{false, version, "INVALID_UAPI"};
    }
    for (int attempt = 1;; ++attempt) {
        // At version 7 the first write carries 8. If a conflict reports 12, the second carries 13,
        // and success returns 13.
        const GrpcConfigUpdateResult result = co_await write(version + 1, GrpcConfigUpdateScope::full, text);
        if (result.success) {
            // Awaited before success is returned; an error thrown here reaches the caller although
            // the engine has already taken the text.
            co_await onApplied(applied.deepCopy());
            co_return P2PFallbackTransactionResult{true, version + 1, ""};
        }
        // The retry needs the engine's own version; a conflict without one, or a second conflict,
        // is returned as a failure.
        if (attempt == 1 && isVersionConflict(result.errorCode) && result.currentConfigVersion) {
            version = *result.currentConfigVersion;
            continue;
        }
        co_return P2PFallbackTransactionResult{false, version, result.errorCode};
    }
}

}  // namespace lumvale
