#pragma once
// A local network collection that answers a fixed snapshot (its listen port
// from the call), or never answers: collecting is the collector's business,
// here the snapshot only has to cross the worker's thread.
#include "app/awg/p2p/p2p_local_network_collection.h"

#include <string>

namespace test {

class FixedP2PCollection final : public lumvale::P2PLocalNetworkCollection {
public:
    explicit FixedP2PCollection(lumvale::P2PLocalNetworkSnapshot snapshot = {"203.0.113.5", "40001", "192.168.1.5", "",
                                                                             "key", std::nullopt},
                                bool hang = false)
        : _snapshot(std::move(snapshot)), _hang(hang) {}

    base::Future<lumvale::P2PLocalNetworkSnapshot> collect(std::optional<lumvale::Peers>, lumvale::NetConfig,
                                                           int listenPort, lumvale::P2PWorkerEventSink events,
                                                           base::Future<void> stopping) const override {
        events({{"tag", "printLogToLocation"},
                {"data", {{"module", "gateway_util"}, {"message", "collected"}, {"persist", true}}}});
        if (_hang) co_await stopping;
        lumvale::P2PLocalNetworkSnapshot snapshot = _snapshot;
        snapshot.wireGuardPort = std::to_string(listenPort);
        co_return snapshot;
    }

private:
    lumvale::P2PLocalNetworkSnapshot _snapshot;
    bool _hang;
};

}  // namespace test
