#pragma once
// The gateway device's real WireGuard engines in the run's device namespace,
// each with the client as its one peer: its cloud identity, which the relay
// forwards to (the cloud endpoint's port of its address toward the relay),
// holding the device's tunnel address, and its direct identity, listening on
// the direct path's link, whose key and address the P2P agent reports to a
// negotiation round (its one candidate). The device answers each connection
// the way its packets last came in: an arrival marks the connection with its
// path and the mark picks the engine the answers leave through. Both engines
// keep their path heard from with keepalives once the client has reached them,
// also while the client's own keepalives are the only packets it sends.
// Its in-network services (the "/log" service, the P2P agent) listen on the
// tunnel address only, from a worker that lives in the device namespace; so
// does the tunnel's DNS server, on the address the networks name for it, which
// the client routes into the tunnel. The agent's "peerStatus" is the direct
// engine's word: whether it completed a handshake with the client since the
// round asked for the device's network.
//
// Thread rule: one owner thread; the services live on the worker and are
// scripted through `services`.
#include "standins/control_plane/in_memory_control_plane.h"
#include "standins/data_plane/data_plane_run.h"
#include "standins/data_plane/namespace_worker.h"
#include "standins/data_plane/refusing_dns_server.h"
#include "standins/data_plane/wireguard_go_interface.h"
#include "standins/data_plane/x25519_key_pair.h"
#include "standins/gateway_device/device_log_standin.h"
#include "standins/gateway_device/p2p_agent_standin.h"

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace lumvale::standin {

class DevicePeer {
public:
    static constexpr int kListenPort = 51820;
    static constexpr int kDirectPort = 51821;
    static constexpr const char* kTunnelAddress = "10.77.0.1";
    static constexpr const char* kTunnelNetwork = "10.77.0.0/24";
    // WireGuard sends a peer's keepalive only once this long passed without
    // any authenticated packet sent to it or received from it, so the side
    // with the longer interval, hearing the other's keepalives, never sends
    // its own. Shorter than every interval the client gives its peers (its
    // direct candidate's 3 s the shortest), the device is the side that keeps
    // each path heard from; below the client engine's silence before it
    // retries a handshake (RealPeerWatch), a live path is never taken for a
    // failing one.
    static constexpr int kKeepaliveSeconds = 2;

    struct Services {
        standins::DeviceLogStandin log;
        standins::P2PAgentStandin agent;
        RefusingDnsServer dns;
    };

    // Throws std::runtime_error.
    explicit DevicePeer(DataPlaneRun& run);
    ~DevicePeer();

    // The cloud identity's keys.
    const X25519KeyPair& keys() const { return _keys; }
    const X25519KeyPair& directKeys() const { return _directKeys; }
    // "address:port" of the cloud identity, where the relay forwards to.
    std::string endpoint() const;
    // "address:port" of the direct identity on the direct path.
    std::string directEndpoint() const;
    // Accepts `clientPublicHex` from `clientAddress` (a /32) on both identities.
    void allowClient(const std::string& clientPublicHex, const std::string& clientAddress);
    // Runs `script` on the services' worker.
    void services(const std::function<void(Services&)>& script);
    // The cloud identity's UAPI get text.
    std::string getText() const { return _cloud->get(); }
    std::string directText() const { return _direct->get(); }

private:
    std::unique_ptr<WireGuardGoInterface> engine(const std::string& privateHex, int port);
    // Marks each connection with the path its packets last came by and routes its answers back that way.
    void answerByTheArrivalPath();
    // The agent's "peerStatus" (on the worker).
    bool directHandshakeSinceAsked() const;

    DataPlaneRun& _run;
    X25519KeyPair _keys;
    X25519KeyPair _directKeys;
    std::unique_ptr<WireGuardGoInterface> _cloud;
    std::unique_ptr<WireGuardGoInterface> _direct;
    NamespaceWorker _worker;
    std::unique_ptr<Services> _services;
    std::optional<std::chrono::system_clock::time_point> _networkAsked;  // on the worker
};

}  // namespace lumvale::standin
