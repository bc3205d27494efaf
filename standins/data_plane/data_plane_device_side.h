#pragma once
// The data plane apart from the client's own tunnel: a run's three
// namespaces, the device's real peer with its services, the cloud relay in
// front of it, and the client key pair the device accepts. The data-plane stand-in program holds one for its life, the
// client's tunnel running in another process inside the client namespace;
// DataPlaneStand adds that tunnel in the same process.
//
// Thread rule: one owner thread.
#include "standins/control_plane/in_memory_control_plane.h"
#include "standins/data_plane/cloud_relay.h"
#include "standins/data_plane/data_plane_run.h"
#include "standins/data_plane/device_peer.h"
#include "standins/data_plane/x25519_key_pair.h"

#include <memory>
#include <string>

namespace lumvale::standin {

class DataPlaneDeviceSide {
public:
    static constexpr const char* kClientAddress = "10.77.0.2";

    // Builds it; throws std::runtime_error. Check dataPlaneUnavailable() first.
    // With `madeRecord`, the run lists there what it makes before it makes it.
    void setUp(const std::string& madeRecord = {});
    // Ends it in reverse order; safe when setUp did not run or failed half-way.
    void tearDown();

    // The far end a control-plane network needs to run over this data plane.
    DataPlanePeer peer() const;
    // A network of the control-plane stand-in whose tunnel runs over this data
    // plane: the cloud peer is the device, the target its tunnel address.
    NetworkRecord network(std::string networkId, std::string networkName) const;

    std::unique_ptr<DataPlaneRun> run;
    std::unique_ptr<DevicePeer> device;
    std::unique_ptr<CloudRelay> relay;
    X25519KeyPair clientKeys;
};

}  // namespace lumvale::standin
