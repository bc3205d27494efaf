#pragma once
// What a running engine's readback says about the session's P2P routing: the
// cloud-only configuration to fall back to, the peers as the engine holds
// them, and which peer carries the routes. Also the endpoint the engine uses
// for one peer, and the poll that waits until a written P2P configuration
// shows in the readback.
//
// The values and the resolver are pure (any thread); the poll runs on the UI
// thread. None of them guarantees that the engine still holds what was read.
#include "app/awg/p2p/p2p_route_transaction.h"
#include "app/network/_models/net_config.h"
#include "app/network/_models/network_connect_info_m.h"
#include "base/async/clock.h"
#include "base/async/future.h"

#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace lumvale {

// The endpoint the engine reports for the peer with `publicKey`, normalised,
// when it is an IP address with a port from 1 to 65535; none otherwise, also
// for an unusable readback.
std::optional<std::string> p2pRuntimeEndpoint(const std::optional<std::string>& runtimeText,
                                              std::string_view publicKey);

enum class P2PAdoptionRouteOwner { cloud, p2p };
std::string_view p2pAdoptionRouteOwnerName(P2PAdoptionRouteOwner owner);

class P2PAdoptionBaseline {
public:
    P2PAdoptionBaseline(NetConfig cloudConfig, NetConfig effectiveConfig, bool p2pPeerPresent,
                        P2PAdoptionRouteOwner routeOwner);

    // The session configuration with only its cloud peer, carrying the routes the runtime holds.
    NetConfig cloudConfig() const { return _cloudConfig.deepCopy(); }
    // The session configuration with the runtime's peers in place of its own.
    NetConfig effectiveConfig() const { return _effectiveConfig.deepCopy(); }
    // The runtime holds a second peer: the cloud-only configuration needs a write.
    bool p2pPeerPresent() const { return _p2pPeerPresent; }
    P2PAdoptionRouteOwner routeOwner() const { return _routeOwner; }

    // The rollback baseline of a direct route found running: none unless the
    // P2P peer holds the routes; fails as the baseline's capture does.
    std::optional<P2PRouteTransactionSnapshot> createRouteTransaction(const std::optional<Connection>& connection,
                                                                      const std::string& sessionId,
                                                                      int negotiationGeneration) const;

private:
    NetConfig _cloudConfig;
    NetConfig _effectiveConfig;
    bool _p2pPeerPresent;
    P2PAdoptionRouteOwner _routeOwner;
};

// None unless the readback is usable with one or two peers, the configuration
// has exactly one cloud peer whose key the runtime holds exactly once,
// exactly one runtime peer holds routes, and every runtime peer has a usable
// endpoint.
std::optional<P2PAdoptionBaseline> resolveP2PAdoptionBaseline(const std::optional<NetConfig>& config,
                                                              const std::optional<std::string>& runtimeText);

// Reads the runtime (each read limited to what is left of `limit`) every
// 250 ms until it holds exactly the expected peers and routes with a usable
// endpoint of the expected configuration's single P2P peer, which then goes
// to `endpointSink`; false when cancelled or out of time. Read errors are
// ignored.
base::Future<bool> waitForP2PPromotionReadback(NetConfig expected, std::function<bool()> cancelled,
                                               std::function<base::Future<std::optional<std::string>>()> read,
                                               std::function<void(const std::string&)> endpointSink,
                                               base::Clock& clock, base::Duration limit);

}  // namespace lumvale
