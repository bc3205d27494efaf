/*
 * Reconstructs the P2P routing of a tunnel that is already running by matching the session
 * configuration against the engine's readback. resolveP2PAdoptionBaseline identifies the cloud
 * peer by key, finds which peer holds the routes, and builds a cloud-only and an effective
 * configuration from that; createRouteTransaction later turns them into a rollback snapshot.
 * Separately, waitForP2PPromotionReadback polls until promotionVisible finds the expected peers
 * and routes. Both paths accept only readbacks that pass validRuntimePeers, compare keys in
 * normalised form and filter endpoints through usableEndpoint.
 */
#include "app/awg/core/p2p_adoption_baseline.h"

#include "app/awg/core/cloud_data_plane_wait.h"
#include "app/awg/p2p/p2p_endpoint.h"
#include "app/awg/p2p/p2p_route_validation_plan.h"
#include "app/awg/p2p/wireguard_public_key.h"
#include "app/utils/ip_address.h"
#include "base/async/combinators.h"

#include <QByteArray>

#include <algorithm>
#include <chrono>

namespace lumvale {
namespace {

constexpr base::Duration kPromotionPoll{250};

std::optional<std::string> usableEndpoint(const std::string& endpoint) {
    const std::optional<std::string> normalised = normalizeP2PEndpoint(endpoint);
    if (!normalised) return std::nullopt;
    const std::size_t colon = normalised->rfind(':');
    if (colon == std::string::npos) return std::nullopt;
    std::string host = normalised->substr(0, colon);
    // The brackets are removed only for the address check below; the returned endpoint stays in
    // its normalised form.
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    const std::string port = normalised->substr(colon + 1);
    // Limiting the port to five digits keeps std::stoi from throwing: the largest value it can see
    // is 99999, which the range check then rejects.
    if (port.empty() || port.size() > 5 || !std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    const int value = std::stoi(port);
    if (value < 1 || value > 65535 || !IpAddress::parse(host)) return std::nullopt;
    return normalised;
}

std::string joined(const std::vector<std::string>& routes) {
    std::string text;
    for (const std::string& route : routes) {
        if (!text.empty()) text += ",";
        text += route;
    }
    return text;
}

// Writes the endpoint only when it returns true.
bool promotionVisible(const NetConfig& expected, const std::optional<std::string>& text, std::string& endpoint) {
    const auto peers = validRuntimePeers(text);
    if (!peers || !expected.peers) return false;
    const Peers* direct = nullptr;
    for (const Peers& peer : *expected.peers) {
        if (!peer.isP2p) continue;
        // With two direct peers expected it would be unclear whose endpoint to report, so the
        // answer is false.
        if (direct) return false;
        direct = &peer;
    }
    if (!direct) return false;
    const auto found = p2pRuntimeEndpoint(text, direct->publicKey.value_or(""));
    // The count check turns down a readback with a peer too many or too few, such as one that
    // still lacks the cloud peer.
    if (!found || peers->size() != expected.peers->size()) return false;
    // The text has a value here, since validRuntimePeers returned peers for it.
    if (!P2PRouteValidationPlan::runtimeRoutingConfigMatches(*text, expected)) return false;
    endpoint = *found;
    return true;
}

}  // namespace

std::optional<std::string> p2pRuntimeEndpoint(const std::optional<std::string>& runtimeText,
                                              std::string_view publicKey) {
    const std::optional<std::string> key = normalizeWireGuardPublicKey(publicKey);
    const auto peers = validRuntimePeers(runtimeText);
    if (!key || !peers) return std::nullopt;
    for (const AwgRuntimePeerSnapshot& peer : *peers) {
        // Keys are unique in a valid readback, so the first match decides, even when its endpoint
        // turns out unusable.
        if (normalizeWireGuardPublicKey(peer.publicKey) == key) return usableEndpoint(peer.endpoint);
    }
    return std::nullopt;
}

std::string_view p2pAdoptionRouteOwnerName(P2PAdoptionRouteOwner owner) {
    return owner == P2PAdoptionRouteOwner::p2p ? "p2p" : "cloud";
}

P2PAdoptionBaseline::P2PAdoptionBaseline(NetConfig cloudConfig, NetConfig effectiveConfig, bool p2pPeerPresent,
                                         P2PAdoptionRouteOwner routeOwner)
    : _cloudConfig(std::move(cloudConfig)),
      _effectiveConfig(std::move(effectiveConfig)),
      _p2pPeerPresent(p2pPeerPresent),
      _routeOwner(routeOwner) {}

std::optional<P2PRouteTransactionSnapshot> P2PAdoptionBaseline::createRouteTransaction(
    const std::optional<Connection>& connection, const std::string& sessionId, int negotiationGeneration) const {
    if (_routeOwner != P2PAdoptionRouteOwner::p2p) return std::nullopt;
    std::optional<Peers> direct = _effectiveConfig.getP2pPeer();
    // This command describes the route already running, so that the capture has something to work
    // from; missing keys, endpoints and targets become empty texts.
    P2PConfigCommand command{
        .commandId = "adoptNativeRoute",
        .operation = P2PConfigOperation::promoteRoutes,
        .sessionId = sessionId,
        .negotiationGeneration = negotiationGeneration,
        .configVersion = 0,
        .serverKey = direct ? direct->publicKey.value_or("") : "",
        .candidateEndpoint = direct ? direct->endPoint.value_or("") : "",
        .target = connection ? connection->target.value_or("") : "",
        .supportsP2PV2 = false,
        .supportsAtomicRouteSwitch = false,
        .dataPlaneValidation = true,
        .localSuccess = false,
    };
    // The cloud-only configuration is passed as the baseline, not the effective one, because a
    // rollback has to lead away from the direct peer.
    return P2PRouteTransactionSnapshot::capture(command, connection.value_or(Connection{}), _cloudConfig);
}

std::optional<P2PAdoptionBaseline> resolveP2PAdoptionBaseline(const std::optional<NetConfig>& config,
                                                              const std::optional<std::string>& runtimeText) {
    if (!config) return std::nullopt;
    const auto runtimePeers = validRuntimePeers(runtimeText);
    // At most one cloud peer and one direct peer can be interpreted; a third would make the roles
    // ambiguous.
    if (!runtimePeers || runtimePeers->empty() || runtimePeers->size() > 2) return std::nullopt;

    std::optional<Peers> cloud;
    int cloudCount = 0;
    for (const Peers& peer : config->peers.value_or(std::vector<Peers>{})) {
        // Direct peers in the configuration are ignored: which direct peer exists is taken from
        // the runtime alone.
        if (peer.isP2p) continue;
        ++cloudCount;
        cloud = peer;
    }
    const std::optional<std::string> cloudKey = cloud ? normalizeWireGuardPublicKey(cloud->publicKey) : std::nullopt;
    if (cloudCount != 1 || !cloudKey) return std::nullopt;

    // Both pointers refer into runtimePeers, which must stay unchanged until they are compared at
    // the end.
    const AwgRuntimePeerSnapshot* runtimeCloud = nullptr;
    const AwgRuntimePeerSnapshot* routeHolder = nullptr;
    int cloudMatches = 0;
    int routeHolders = 0;
    std::vector<std::string> endpoints;
    for (const AwgRuntimePeerSnapshot& peer : *runtimePeers) {
        if (normalizeWireGuardPublicKey(peer.publicKey) == cloudKey) {
            ++cloudMatches;
            runtimeCloud = &peer;
        }
        if (!peer.allowedIps.empty()) {
            ++routeHolders;
            routeHolder = &peer;
        }
        const std::optional<std::string> endpoint = usableEndpoint(peer.endpoint);
        // One peer without a usable endpoint rejects the whole readback. This also keeps endpoints
        // the same length and order as runtimePeers, which the index loop below relies on.
        if (!endpoint) return std::nullopt;
        endpoints.push_back(*endpoint);
    }
    if (cloudMatches != 1 || routeHolders != 1) return std::nullopt;

    Peers cloudOnly = *cloud;
    cloudOnly.allowedIps = joined(routeHolder->allowedIps);
    NetConfig cloudConfig = config->deepCopy();
    cloudConfig.peers = std::vector<Peers>{cloudOnly};

    std::vector<Peers> effectivePeers;
    for (std::size_t i = 0; i < runtimePeers->size(); ++i) {
        const AwgRuntimePeerSnapshot& runtime = (*runtimePeers)[i];
        // The dereference relies on validRuntimePeers, which returns none if a key does not
        // normalise.
        const std::string hex = *normalizeWireGuardPublicKey(runtime.publicKey);
        Peers peer;
        peer.endPoint = endpoints[i];
        // The normalised key is hexadecimal while the configuration uses base64: 64 hex digits
        // become 32 bytes and then 44 characters.
        peer.publicKey = QByteArray::fromHex(QByteArray::fromStdString(hex)).toBase64().toStdString();
        // A peer that holds no routes keeps allowedIps unset instead of an empty text.
        if (!runtime.allowedIps.empty()) peer.allowedIps = joined(runtime.allowedIps);
        peer.persistentkeepalive = runtime.persistentKeepalive;
        // Exactly one runtime peer has the cloud key, so the other one, if present, is the direct
        // peer.
        peer.isP2p = hex != *cloudKey;
        effectivePeers.push_back(std::move(peer));
    }
    NetConfig effectiveConfig = config->deepCopy();
    effectiveConfig.peers = std::move(effectivePeers);

    // With a single runtime peer, that peer is both the cloud peer and the route holder, so the
    // owner is cloud.
    return P2PAdoptionBaseline(std::move(cloudConfig), std::move(effectiveConfig), runtimePeers->size() == 2,
                               runtimeCloud == routeHolder ? P2PAdoptionRouteOwner::cloud : P2PAdoptionRouteOwner::p2p);
}

// The configuration and callbacks are taken by value because they are used across suspensions; the
// clock is a reference and must outlive the wait.
base::Future<bool> waitForP2PPromotionReadback(NetConfig expected, std::function<bool()> cancelled,
                                               std::function<base::Future<std::optional<std::string>>()> read,
                                               std::function<void(const std::string&)> endpointSink,
                                               base::Clock& clock, base::Duration limit) {
    const auto startedAt = clock.monotonicNow();
    auto remaining = [&clock, startedAt, limit] {
        return limit - std::chrono::duration_cast<base::Duration>(clock.monotonicNow() - startedAt);
    };
    while (!cancelled() && remaining() > base::Duration::zero()) {
        std::optional<std::string> text;
        try {
            text = co_await base::timeout(read(), remaining(), clock);
        } catch (...) {
            text.reset();  // a failed or slow read counts as nothing read
        }
        // Checked again because cancellation or the limit may have come during the read; a
        // matching text that arrives too late is not reported to the sink.
        if (cancelled() || remaining() <= base::Duration::zero()) co_return false;
        std::string endpoint;
        if (promotionVisible(expected, text, endpoint)) {
            endpointSink(endpoint);
            co_return true;
        }
        // The pause never runs past the limit: with 100 ms left it lasts 100 ms, not 250.
        co_await base::delay(std::min(kPromotionPoll, remaining()), clock);
    }
    co_return false;
}

}  // namespace lumvale
