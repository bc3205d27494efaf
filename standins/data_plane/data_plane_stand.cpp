#include "standins/data_plane/data_plane_stand.h"

#include "standins/data_plane/uapi_client.h"

#include <stdexcept>

namespace lumvale::standin {

void DataPlaneStand::setUp() {
    DataPlaneDeviceSide::setUp();
    tunnel = std::make_unique<ClientTunnel>(run->clientSide());
    engine = std::make_unique<EngineStandin>(EngineProfile{}, tunnel.get());
}

// The engine was given a plain pointer to the tunnel, so it goes first, and the tunnel goes before
// the run it was made on.
void DataPlaneStand::tearDown() {
    engine.reset();
    tunnel.reset();
    DataPlaneDeviceSide::tearDown();
}

std::string DataPlaneStand::startText(const std::string& allowedIps, const std::string& extraInterface) const {
    // The key is the device's but the endpoint is the relay's, so the client's handshake with the
    // device travels through the relay.
    return "[Interface]\nPrivateKey = " + clientKeys.privateBase64 + "\nAddress = " + kClientAddress +
           "/32\nDNS = " + InMemoryControlPlane::kTunnelDns + "\nMTU = 1280\n" + extraInterface +
           "\n[Peer]\nPublicKey = " + device->keys().publicBase64 + "\nEndpoint = " + relay->endpoint() +
           "\nAllowedIPs = " + allowedIps + "\nPersistentKeepalive = 25\n";
}

void DataPlaneStand::startEngine(const std::string& text) {
    engine->engineStart(text, 1);
    if (const std::string error = engine->dataPlaneError(); !error.empty()) {
        throw std::runtime_error("the data plane did not start: " + error);
    }
}

std::int64_t DataPlaneStand::counter(const std::string& getText, const std::string& key) {
    return uapiNumber(getText, key);
}

}  // namespace lumvale::standin
