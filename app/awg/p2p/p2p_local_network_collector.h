#pragma once
// Gathers this host's reachability for a negotiation round, inside the round's
// control worker: the WireGuard public key, the LAN IPv4 address, a global
// IPv6 address and the public IPv4 address and port the cloud relay sees.
//
// Thread rule: keeps no state; collect runs on the calling worker's loop and
// everything it is given must be usable from there (any thread).
#include "app/awg/p2p/p2p_local_network_collection.h"
#include "app/awg/p2p/p2p_network_interfaces.h"
#include "app/awg/p2p/stun_helper.h"
#include "app/network/host_resolver.h"
#include "base/async/clock.h"

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>

namespace lumvale {

class P2PLocalNetworkCollectionException : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class P2PLocalNetworkCollector final : public P2PLocalNetworkCollection {
public:
    // The WireGuard public key (Base64) of a private key (Base64).
    using PublicKeyOf = std::function<std::string(const std::string& privateKey)>;

    struct Services {
        const P2PInterfaceEnumerator& interfaces;
        HostResolver& resolver;
        base::Clock& clock;
        P2PModuleLog awgLog;
        PublicKeyOf publicKeyOf;
    };

    explicit P2PLocalNetworkCollector(Services services) : _services(std::move(services)) {}

    base::Future<P2PLocalNetworkSnapshot> collect(std::optional<Peers> cloudPeer, NetConfig config, int listenPort,
                                                  P2PWorkerEventSink events, base::Future<void> stopping) const override;

    // The mapping exchange with the relay: (public IP, public port).
    base::Future<StunResponse> collectPublicMapping(std::string relayHost, std::string publicKey, std::string relayPort,
                                                    base::Future<void> stopping) const;

private:
    Services _services;
};

}  // namespace lumvale
