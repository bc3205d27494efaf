#pragma once
// The whole data plane for one test or benchmark: a run's two namespaces, the
// device's real peer with its services, and the tunnel-engine stand-in in
// data-plane mode over the client's real engine. `start` hands the engine a
// start text whose cloud peer is the device.
//
// Thread rule: one owner thread. Sockets the owner makes in the client
// namespace come from inside a ScopedNamespaceEntry on its thread.
#include "standins/control_plane/in_memory_control_plane.h"
#include "standins/data_plane/client_tunnel.h"
#include "standins/data_plane/data_plane_run.h"
#include "standins/data_plane/device_peer.h"
#include "standins/data_plane/x25519_key_pair.h"
#include "standins/tunnel_engine/engine_standin.h"

#include <cstdint>
#include <memory>
#include <string>

namespace lumvale::standin {

class DataPlaneStand {
public:
    static constexpr const char* kClientAddress = "10.77.0.2";

    // Builds the data plane; throws std::runtime_error. Check dataPlaneUnavailable() first.
    void setUp();
    // Ends it in reverse order; safe when setUp did not run or failed half-way.
    void tearDown();

    // The tunnel text the client would render for the device's network, with
    // `extraInterface` lines added to its "[Interface]" section.
    std::string startText(const std::string& allowedIps = DevicePeer::kTunnelNetwork,
                          const std::string& extraInterface = "") const;
    // A network of the control-plane stand-in whose tunnel runs over this data
    // plane: the cloud peer is the device, the target its tunnel address.
    NetworkRecord network(std::string networkId, std::string networkName) const;
    // Starts the engine stand-in without an application to connect to; throws
    // std::runtime_error naming the data plane's error.
    void startEngine(const std::string& text);

    // A counter ("rx_bytes", "last_handshake_time_sec") of a UAPI get text; 0 when absent.
    static std::int64_t counter(const std::string& getText, const std::string& key);

    std::unique_ptr<DataPlaneRun> run;
    std::unique_ptr<DevicePeer> device;
    X25519KeyPair clientKeys;
    std::unique_ptr<ClientTunnel> tunnel;
    std::unique_ptr<EngineStandin> engine;
};

}  // namespace lumvale::standin
