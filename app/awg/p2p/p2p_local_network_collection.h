#pragma once
// What the P2P control worker needs of the local network collector: one call
// that gathers this host's reachability. The collector keeps no state, so one
// instance may be shared by every worker; collect runs on the calling
// worker's thread and loop.
#include "app/awg/p2p/p2p_local_network_snapshot.h"
#include "app/network/_models/net_config.h"
#include "base/async/future.h"

#include <functional>
#include <optional>

namespace lumvale {

// A line for the main side's round log, as the worker event port carries it.
using P2PWorkerEventSink = std::function<void(base::Json message)>;

class P2PLocalNetworkCollection {
public:
    virtual ~P2PLocalNetworkCollection() = default;
    // Fails with P2PLocalNetworkCollectionException or the mapping's failure.
    // When `stopping` completes (the worker ends), every wait gives up at once.
    virtual base::Future<P2PLocalNetworkSnapshot> collect(std::optional<Peers> cloudPeer, NetConfig config,
                                                          int listenPort, P2PWorkerEventSink events,
                                                          base::Future<void> stopping) const = 0;
};

}  // namespace lumvale
