/*
 * Works out an access-mode change in advance and renders it as texts for the tunnel engine. create
 * picks the running peer that carries traffic, derives the old, new and combined route lists, and
 * builds the configuration to keep afterwards. The remaining methods only read that plan: one
 * gives the platform's configuration for the transition, three give the peer's policy before,
 * after or undoing the change. Bad routes or an unusable peer raise an exception before a plan is
 * returned.
 */
#include "app/network/session/access_mode/access_mode_update_plan.h"

#include "app/awg/p2p/wireguard_public_key.h"
#include "app/network/session/access_mode/access_mode_errors.h"
#include "app/network/session/access_mode/access_mode_routes.h"
#include "app/utils/text_util.h"

#include <algorithm>
#include <stdexcept>

namespace lumvale {
namespace {

bool hasKey(const Peers& peer) { return peer.publicKey && !text_util::trimmed(*peer.publicKey).empty(); }

// The entries of `from` that `other` lacks, in the order of `from`.
std::vector<std::string> missingFrom(const std::vector<std::string>& from, const std::vector<std::string>& other) {
    std::vector<std::string> missing;
    for (const std::string& route : from) {
        if (std::find(other.begin(), other.end(), route) == other.end()) missing.push_back(route);
    }
    return missing;
}

Peers withRoutes(Peers peer, const std::vector<std::string>& routes) {
    peer.allowedIps = access_mode_routes::joined(routes);
    return peer;
}

}  // namespace

AccessModeUpdatePlan AccessModeUpdatePlan::create(const NetConfig& requested, std::int64_t expectedVersion,
                                                  const NetConfig& current,
                                                  const std::optional<Connection>& firstConnection,
                                                  std::string updateId) {
    AccessModeUpdatePlan plan;
    plan.currentRoutes = access_mode_routes::ofConfig(current);
    if (firstConnection) {
        plan.targetRoutes = access_mode_routes::canonical(access_mode_routes::split(firstConnection->allowedIps));
    }
    // Also covers a first connection whose text holds no entries, such as ",". If the requested
    // configuration has no routes either, the target stays empty and the current routes all count
    // as removed.
    if (plan.targetRoutes.empty()) plan.targetRoutes = access_mode_routes::ofConfig(requested);

    const std::optional<Peers> p2pPeer = current.getP2pPeer();
    const std::optional<Peers> cloudPeer = current.getCloudPeer();
    // A P2P peer without routes carries no traffic, so the cloud peer is then the active one.
    plan.preserveP2p = p2pPeer && !access_mode_routes::split(p2pPeer->allowedIps).empty();
    const std::optional<Peers>& running = plan.preserveP2p ? p2pPeer : cloudPeer;
    // There is no second choice: a P2P peer with routes but no key fails here even if the cloud
    // peer has one.
    if (!running || !hasKey(*running)) throw AccessModeStateError("The active WireGuard peer is unavailable.");

    plan.activePeer = withRoutes(*running, plan.targetRoutes);
    plan.targetConfig = requested.deepCopy();
    if (plan.preserveP2p && cloudPeer) {
        // WireGuard assigns an allowed IP to one peer at a time, so the cloud peer stays listed
        // but gives up its routes to the P2P peer. It comes first, which is why
        // nativePreApplyConfig cannot simply take the front peer.
        plan.targetConfig.peers = std::vector<Peers>{withRoutes(*cloudPeer, {}), plan.activePeer};
    } else {
        plan.targetConfig.peers = std::vector<Peers>{plan.activePeer};
    }

    std::vector<std::string> both = plan.currentRoutes;
    both.insert(both.end(), plan.targetRoutes.begin(), plan.targetRoutes.end());
    plan.preApplyRoutes = access_mode_routes::canonical(std::move(both));
    plan.routeDelta = {missingFrom(plan.targetRoutes, plan.currentRoutes),
                       missingFrom(plan.currentRoutes, plan.targetRoutes)};
    plan.updateId = std::move(updateId);
    plan.expectedVersion = expectedVersion;
    plan.targetVersion = expectedVersion + 1;
    plan.requestedConfig = requested.deepCopy();
    return plan;
}

NetConfig AccessModeUpdatePlan::nativePreApplyConfig() const {
    NetConfig config = targetConfig.deepCopy();
    // The order matters: the peer list is dereferenced only once isAvailability has held.
    const bool usable = config.isAvailability() && !config.peers->empty();
    Peers* peer = nullptr;
    if (usable && preserveP2p) {
        const auto found = std::find_if(config.peers->begin(), config.peers->end(), [](const Peers& p) { return p.isP2p; });
        if (found != config.peers->end()) peer = &*found;
    } else if (usable) {
        peer = &config.peers->front();
    }
    if (!peer) throw AccessModeStateError("The native pre-apply peer is unavailable.");
    // Changes only the deep copy; targetConfig keeps the new routes alone.
    peer->allowedIps = access_mode_routes::joined(preApplyRoutes);
    return config;
}

std::string AccessModeUpdatePlan::buildPreApplyUapi() const {
    return buildAccessModePeerPolicyUapi(activePeer, preApplyRoutes);
}

std::string AccessModeUpdatePlan::buildTargetUapi() const {
    return buildAccessModePeerPolicyUapi(activePeer, targetRoutes);
}

// Can follow either of the other two texts, because each one replaces the peer's whole route list
// and does not add to it.
std::string AccessModeUpdatePlan::buildRollbackUapi() const {
    return buildAccessModePeerPolicyUapi(activePeer, currentRoutes);
}

std::string buildAccessModePeerPolicyUapi(const Peers& peer, const std::vector<std::string>& routes) {
    if (!hasKey(peer)) throw std::invalid_argument("The active peer must contain a public key.");
    std::string key;
    try {
        // The engine's text protocol takes keys in hex, while the configuration holds them in
        // Base64.
        key = HexConverter::toHex(text_util::trimmed(*peer.publicKey));
    } catch (const KeyFormatError& error) {
        throw std::invalid_argument(error.what());
    }
    // Routes may come from anywhere: each is checked again before it becomes a line.
    std::string text = "public_key=" + key + "\nreplace_allowed_ips=true\n";
    for (const std::string& route :
         access_mode_routes::canonical(access_mode_routes::split(access_mode_routes::joined(routes)))) {
        text += "allowed_ip=" + route + "\n";
    }
    return text;
}

}  // namespace lumvale
