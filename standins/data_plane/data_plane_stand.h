#pragma once
// The whole data plane for one test or benchmark in one process: the device
// side (a run's three namespaces, the device's real peer with its services, the relay) and
// the tunnel-engine stand-in in data-plane mode over the client's real engine.
// `startEngine` hands the engine a start text whose cloud peer is the device.
//
// Thread rule: one owner thread. Sockets the owner makes in the client
// namespace come from inside a ScopedNamespaceEntry on its thread.
#include "standins/data_plane/client_tunnel.h"
#include "standins/data_plane/data_plane_device_side.h"
#include "standins/tunnel_engine/engine_standin.h"

#include <cstdint>
#include <memory>
#include <string>

namespace lumvale::standin {

class DataPlaneStand : public DataPlaneDeviceSide {
public:
    // Builds the data plane; throws std::runtime_error. Check dataPlaneUnavailable() first.
    void setUp();
    // Ends it in reverse order; safe when setUp did not run or failed half-way.
    void tearDown();

    // The tunnel text the client would render for the device's network, with
    // `extraInterface` lines added to its "[Interface]" section.
    std::string startText(const std::string& allowedIps = DevicePeer::kTunnelNetwork,
                          const std::string& extraInterface = "") const;
    // Starts the engine stand-in without an application to connect to; throws
    // std::runtime_error naming the data plane's error.
    void startEngine(const std::string& text);

    // A counter ("rx_bytes", "last_handshake_time_sec") of a UAPI get text; 0 when absent.
    static std::int64_t counter(const std::string& getText, const std::string& key);

    std::unique_ptr<ClientTunnel> tunnel;
    std::unique_ptr<EngineStandin> engine;
};

}  // namespace lumvale::standin
