#pragma once
// What one access-mode change of the running tunnel does: the active peer, the
// routes before, during (the union of old and new) and after the change, the
// route delta, the configuration the runtime keeps afterwards, and the
// peer-policy texts written to the tunnel engine.
//
// A value built by `create` and never changed afterwards (re-planning builds a
// new one); any thread. It checks that every route is an address or prefix,
// not that the routes are reachable or that the engine holds `currentRoutes`.
#include "app/network/_models/net_config.h"
#include "app/network/_models/network_connect_info_m.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace lumvale {

struct AccessModeRouteDelta {
    // In the new routes, not in the old; in the old, not in the new. Each in the
    // order of its source list.
    std::vector<std::string> added;
    std::vector<std::string> removed;

    bool isEmpty() const { return added.empty() && removed.empty(); }

    friend bool operator==(const AccessModeRouteDelta&, const AccessModeRouteDelta&) = default;
};

struct AccessModeUpdatePlan {
    std::string updateId;
    std::int64_t expectedVersion = 0;
    std::int64_t targetVersion = 0;
    NetConfig requestedConfig;
    // The requested configuration with the running peers carrying the new routes.
    NetConfig targetConfig;
    // The running P2P or cloud peer as it will be, with the new routes.
    Peers activePeer;
    std::vector<std::string> currentRoutes;
    std::vector<std::string> preApplyRoutes;
    std::vector<std::string> targetRoutes;
    AccessModeRouteDelta routeDelta;
    // The running P2P peer carries the routes and keeps them.
    bool preserveP2p = false;

    // The new routes are the first connection's, or the requested
    // configuration's when it names none. Throws AccessModeStateError "The
    // active WireGuard peer is unavailable." when `current` has no usable P2P
    // or cloud peer with a key, and std::invalid_argument for a route that is
    // not an address or prefix.
    static AccessModeUpdatePlan create(const NetConfig& requested, std::int64_t expectedVersion, const NetConfig& current,
                                       const std::optional<Connection>& firstConnection, std::string updateId);

    // The target configuration with the active peer carrying the old and the new
    // routes, for the platform while both are in use. Throws AccessModeStateError
    // "The native pre-apply peer is unavailable." when it has no such peer.
    NetConfig nativePreApplyConfig() const;

    // The active peer's policy with the old and new, the new, and the old routes.
    std::string buildPreApplyUapi() const;
    std::string buildTargetUapi() const;
    std::string buildRollbackUapi() const;
};

// "public_key=<hex>", "replace_allowed_ips=true" and one "allowed_ip=" line per
// canonical route, each ended by a line feed. Throws std::invalid_argument "The
// active peer must contain a public key." for a peer without one, and for a key
// that is not a 32-byte Base64 value or a route that is not an address.
std::string buildAccessModePeerPolicyUapi(const Peers& peer, const std::vector<std::string>& routes);

}  // namespace lumvale
