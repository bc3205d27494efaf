#pragma once
// The cloud relay of a data-plane run, in the run's relay namespace: its
// forwarder (the cloud path: the WireGuard endpoint the client's cloud peer
// has, forwarding to the device's cloud identity) and its address mapping,
// both on its public address, from a worker that lives in the namespace.
//
// Thread rule: one owner thread; the services live on the worker.
#include "standins/data_plane/data_plane_run.h"
#include "standins/data_plane/namespace_worker.h"
#include "standins/data_plane/relay_forwarder.h"
#include "standins/gateway_device/relay_mapping_standin.h"

#include <cstdint>
#include <memory>
#include <string>

namespace lumvale::standin {

class CloudRelay {
public:
    // Forwards to the device's cloud identity at `deviceAddress`:`port`.
    // Throws std::runtime_error.
    CloudRelay(const DataPlaneRun& run, const char* deviceAddress, quint16 port);
    ~CloudRelay();

    // "public address:port", the cloud peer's endpoint for the client.
    std::string endpoint() const;
    // What the forwarder carried so far (RelayForwarder::carriedBytes).
    std::int64_t carriedBytes() const;

private:
    struct Services;

    quint16 _port;
    NamespaceWorker _worker;
    std::unique_ptr<Services> _services;
};

}  // namespace lumvale::standin
