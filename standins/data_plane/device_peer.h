#pragma once
// The gateway device's real WireGuard peer in the run's device namespace: its
// own X25519 key pair, listening on the cloud endpoint's port of its underlay
// address, with the device's tunnel address; its one peer is the client.
// Its in-network services (the "/log" service, the P2P agent) listen on the
// tunnel address only, from a worker that lives in the device namespace; the
// relay's address mapping stays on the underlay, as a relay's public address.
// The direct path is not carried (one real peer): the agent refuses rounds.
//
// Thread rule: one owner thread; the services live on the worker and are
// scripted through `services`.
#include "standins/data_plane/data_plane_run.h"
#include "standins/data_plane/namespace_worker.h"
#include "standins/data_plane/wireguard_go_interface.h"
#include "standins/data_plane/x25519_key_pair.h"
#include "standins/gateway_device/device_log_standin.h"
#include "standins/gateway_device/p2p_agent_standin.h"
#include "standins/gateway_device/relay_mapping_standin.h"

#include <functional>
#include <memory>
#include <string>

namespace lumvale::standin {

class DevicePeer {
public:
    static constexpr int kListenPort = 51820;
    static constexpr const char* kTunnelAddress = "10.77.0.1";
    static constexpr const char* kTunnelNetwork = "10.77.0.0/24";

    struct Services {
        standins::DeviceLogStandin log;
        standins::P2PAgentStandin agent;
        standins::RelayMappingStandin relay;
    };

    // Throws std::runtime_error.
    explicit DevicePeer(DataPlaneRun& run);
    ~DevicePeer();

    const X25519KeyPair& keys() const { return _keys; }
    // "underlay:port", the cloud peer's endpoint for the client.
    std::string endpoint() const;
    // Accepts `clientPublicHex` from `clientAddress` (a /32).
    void allowClient(const std::string& clientPublicHex, const std::string& clientAddress);
    // Runs `script` on the services' worker.
    void services(const std::function<void(Services&)>& script);
    std::string getText() const { return _interface->get(); }

private:
    DataPlaneRun& _run;
    X25519KeyPair _keys;
    std::unique_ptr<WireGuardGoInterface> _interface;
    NamespaceWorker _worker;
    std::unique_ptr<Services> _services;
};

}  // namespace lumvale::standin
