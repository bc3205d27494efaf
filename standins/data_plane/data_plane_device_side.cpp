/*
 * Assembles the run, device peer, relay and client keys, then hands out what a client needs to
 * reach them.
 */
#include "standins/data_plane/data_plane_device_side.h"

#include "standins/data_plane/data_plane_network.h"

namespace lumvale::standin {

void DataPlaneDeviceSide::setUp(const std::string& madeRecord) {
    run = std::make_unique<DataPlaneRun>(madeRecord);
    device = std::make_unique<DevicePeer>(*run);
    relay = std::make_unique<CloudRelay>(*run, DataPlaneRun::kDeviceUnderlay, DevicePeer::kListenPort);
    clientKeys = X25519KeyPair::generate();
    // The /32 ties the client's key to one address, 10.77.0.2.
    device->allowClient(clientKeys.publicHex, std::string(kClientAddress) + "/32");
}

void DataPlaneDeviceSide::tearDown() {
    // Relay and device were built from *run, so the run goes last.
    relay.reset();
    device.reset();
    run.reset();
}

// Dereferences device and relay, so it holds only between a completed setUp and tearDown.
DataPlanePeer DataPlaneDeviceSide::peer() const {
    return {clientKeys.privateBase64, device->keys().publicBase64, relay->endpoint()};
}

NetworkRecord DataPlaneDeviceSide::network(std::string networkId, std::string networkName) const {
    return dataPlaneNetwork(peer(), std::move(networkId), std::move(networkName));
}

}  // namespace lumvale::standin
