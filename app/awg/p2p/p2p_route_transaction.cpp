/*
 * Turns an effective tunnel configuration and one candidate peer into the two routings of a P2P
 * switch, and keeps the cloud-only one as the state to return to. The plan's create reduces the
 * configuration to its single cloud peer, checks the candidate against it and derives the switched
 * routing. A snapshot is captured from a first command, keeps only the cloud-only half of that
 * plan, and feeds it back into create for later commands of the same session and generation. A
 * rebase yields a new snapshot and leaves the old one as it is.
 */
#include "app/awg/p2p/p2p_route_transaction.h"

#include "app/awg/p2p/p2p_endpoint.h"
#include "app/awg/p2p/wireguard_public_key.h"
#include "app/utils/text_util.h"

#include <vector>

namespace lumvale {
namespace {

constexpr char kPlanPrerequisites[] = "P2P route transaction requires one cloud peer, target, and effective runtime routes.";
constexpr std::int64_t kCandidateKeepalive = 3;

// Relies on splitRoutes returning no empty pieces: an empty result then means that there were no
// routes, which create tests for.
std::string joined(const std::vector<std::string>& routes) {
    std::string text;
    for (const std::string& route : routes) {
        if (!text.empty()) text += ",";
        text += route;
    }
    return text;
}

}  // namespace

P2PRouteValidationPlan P2PRouteValidationPlan::create(const Connection& connection, std::string_view candidateEndpoint,
                                                      std::string_view candidateKey, const NetConfig& effectiveConfig) {
    const std::string target = text_util::trimmed(connection.target.value_or(""));
    std::vector<Peers> cloudPeers;
    if (effectiveConfig.peers) {
        for (const Peers& peer : *effectiveConfig.peers) {
            if (!peer.isP2p) cloudPeers.push_back(peer.deepCopy());
        }
    }
    const std::string routes = cloudPeers.size() == 1 ? joined(splitRoutes(cloudPeers.front().allowedIps)) : "";
    if (target.empty() || routes.empty() || cloudPeers.size() != 1) throw RouteStateError(kPlanPrerequisites);

    const std::optional<std::string> endpoint = normalizeP2PEndpoint(candidateEndpoint);
    if (!endpoint) {
        throw RouteArgumentError("endpoint", std::string(candidateEndpoint), "Invalid P2P candidate endpoint.");
    }
    const std::optional<std::string> key = normalizeWireGuardPublicKey(candidateKey);
    // Both keys are compared in normalised form, so two spellings of one key still count as the
    // same peer. WireGuard identifies a peer by its key, so a candidate with the cloud key would
    // not be a second peer.
    if (!key || key == normalizeWireGuardPublicKey(cloudPeers.front().publicKey)) {
        throw RouteArgumentError("candidateKey", std::string(candidateKey),
                                 "Candidate must have a distinct valid public key.");
    }

    Peers cloud = cloudPeers.front();
    cloud.allowedIps = routes;
    NetConfig cloudOnly = effectiveConfig.deepCopy();
    cloudOnly.peers = std::vector<Peers>{cloud};

    Peers candidate;
    candidate.endPoint = *endpoint;
    candidate.publicKey = std::string(candidateKey);
    candidate.persistentkeepalive = kCandidateKeepalive;
    candidate.isP2p = true;

    Peers unroutedCloud = cloud;
    // An allowed IP belongs to one WireGuard peer at a time, so the cloud peer gives up its routes
    // as the candidate takes them. It stays in the list with its key and endpoint.
    unroutedCloud.allowedIps.reset();
    Peers routedCandidate = candidate;
    routedCandidate.allowedIps = routes;
    NetConfig switched = cloudOnly.deepCopy();
    switched.peers = std::vector<Peers>{unroutedCloud, routedCandidate};
    return P2PRouteValidationPlan{std::move(cloudOnly), std::move(candidate), std::move(switched)};
}

P2PRouteTransactionSnapshot::P2PRouteTransactionSnapshot(std::string sessionId, int negotiationGeneration,
                                                         NetConfig baseline, Connection connection)
    : _sessionId(std::move(sessionId)),
      _negotiationGeneration(negotiationGeneration),
      _baseline(std::move(baseline)),
      _connection(std::move(connection)) {}

P2PRouteTransactionSnapshot P2PRouteTransactionSnapshot::capture(const P2PConfigCommand& command,
                                                                 const Connection& connection,
                                                                 const NetConfig& effectiveConfig) {
    // The whole plan is built although only its cloud-only half is kept, so a bad candidate throws
    // before a snapshot exists.
    P2PRouteValidationPlan plan =
        P2PRouteValidationPlan::create(connection, command.candidateEndpoint, command.serverKey, effectiveConfig);
    return P2PRouteTransactionSnapshot(command.sessionId, command.negotiationGeneration,
                                       std::move(plan.cloudOnlyConfig), connection.deepCopy());
}

bool P2PRouteTransactionSnapshot::matches(const P2PConfigCommand& command) const {
    return matchesSession(command.negotiationGeneration, command.sessionId);
}

bool P2PRouteTransactionSnapshot::matchesSession(int negotiationGeneration, const std::string& sessionId) const {
    return _negotiationGeneration == negotiationGeneration && _sessionId == sessionId;
}

P2PRouteValidationPlan P2PRouteTransactionSnapshot::createPlan(const P2PConfigCommand& command) const {
    if (!matches(command)) throw RouteStateError("P2P route transaction does not match the command.");
    // The baseline holds just the cloud peer, so create finds the one it requires and only the
    // candidate differs between plans.
    return P2PRouteValidationPlan::create(_connection, command.candidateEndpoint, command.serverKey, _baseline);
}

P2PRouteTransactionSnapshot P2PRouteTransactionSnapshot::rebaseAfterPolicyUpdate(const NetConfig& targetConfig,
                                                                                 const NetConfig& currentConfig,
                                                                                 const Connection& connection) const {
    std::optional<Peers> cloud;
    if (currentConfig.peers) {
        for (const Peers& peer : *currentConfig.peers) {
            if (!peer.isP2p) {
                cloud = peer.deepCopy();
                break;
            }
        }
    }
    std::optional<std::string> routes;
    if (targetConfig.peers) {
        for (const Peers& peer : *targetConfig.peers) {
            // The first P2P peer decides: if it has no routes, a later one is not consulted.
            if (peer.isP2p) {
                if (peer.allowedIps) routes = text_util::trimmed(*peer.allowedIps);
                break;
            }
        }
    }
    if (!cloud || !routes || routes->empty()) {
        throw RouteStateError("P2P policy update cannot rebuild the cloud rollback baseline.");
    }
    // Key and endpoint come from the current configuration, the routes from the target's P2P peer,
    // because a cloud peer whose routes were switched away has none of its own to offer.
    cloud->allowedIps = *routes;
    NetConfig baseline = currentConfig.deepCopy();
    baseline.peers = std::vector<Peers>{*cloud};
    return P2PRouteTransactionSnapshot(_sessionId, _negotiationGeneration, std::move(baseline), connection.deepCopy());
}

}  // namespace lumvale
