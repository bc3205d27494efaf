#pragma once
// A tunnel session on the engine stand-in with the gateway device's agent
// stand-in on a loopback address of its own: what a negotiation round, or
// the controller that runs rounds, needs to move the engine onto a direct
// path and back. The engine's peer table is read as "<who>@<endpoint>=<routes>".
#include "standins/gateway_device/p2p_agent_standin.h"
#include "tests/app/awg/engine_session_harness.h"
#include "tests/support/loopback_address.h"

#include <string>
#include <vector>

namespace test {

using lumvale::standins::P2PAgentStandin;
using standin::ScriptedPeerEvent;
using When = ScriptedPeerEvent::When;

// The agent's own facts: public 198.51.100.20 mapped to port 40000, LAN
// 192.168.1.20, IPv6 2001:db8::20, WireGuard port 51820, and its key.
inline constexpr char kPublicEndpoint[] = "198.51.100.20:40000";
inline constexpr char kLanEndpoint[] = "192.168.1.20:51820";
inline constexpr char kIpv6Endpoint[] = "[2001:db8::20]:51820";
inline constexpr char kPeerKey[] = "c2VydmVyLXB1YmxpYy1rZXktZm9yLXRlc3RzLTAwMDA=";
inline constexpr char kRoamedEndpoint[] = "198.51.100.99:41000";
inline constexpr int kListenPort = 51852;

// An engine peer event for an installed candidate, sent when the agent is asked to reach this host.
inline ScriptedPeerEvent peerEvent(std::int64_t state, When when = When::onRelease) {
    ScriptedPeerEvent e;
    e.state = state;
    e.when = when;
    return e;
}

class P2PPathHarness : public EngineSessionHarness {
public:
    P2PPathHarness() {
        agent.listen(QHostAddress(QString::fromStdString(target)));
        agent.setPeerStatus(false);
        QObject::connect(&agent, &P2PAgentStandin::requestReceived, &agent, [this] {
            // The peer starts its handshake once it knows where to reach this host.
            if (base::json::string(agent.requests().back(), "api") == "/request/network") engine.releasePeerEvents();
        });
    }

    Connection roundConnection() const {
        Connection c = connection();
        c.target = target;
        return c;
    }
    // A session whose connection's target is the agent.
    void start() {
        sessionConnection = roundConnection();
        startSession();
    }

    std::vector<std::string> routing() const {
        std::vector<std::string> peers;
        for (const AwgRuntimePeerSnapshot& peer : enginePeers()) {
            const std::string who = peer.publicKey == HexConverter::toHex(kCloudKey)  ? "cloud"
                                    : peer.publicKey == HexConverter::toHex(kPeerKey) ? "peer"
                                                                                      : "other";
            std::string routes;
            for (const std::string& route : peer.allowedIps) routes += (routes.empty() ? "" : ",") + route;
            peers.push_back(who + "@" + peer.endpoint + "=" + routes);
        }
        return peers;
    }
    static std::vector<std::string> cloudOnly() { return {std::string("cloud@") + kCloudEndpoint + "=10.8.0.0/24"}; }
    static std::vector<std::string> switched(const std::string& endpoint) {
        return {std::string("cloud@") + kCloudEndpoint + "=", "peer@" + endpoint + "=10.8.0.0/24"};
    }

    std::vector<std::string> apis() const {
        std::vector<std::string> sent;
        for (const base::Json& request : agent.requests()) sent.push_back(base::json::string(request, "api").value_or(""));
        return sent;
    }
    std::vector<std::string> statuses() const {
        std::vector<std::string> sent;
        for (const base::Json& request : agent.requests()) {
            if (auto status = base::json::string(request, "networkStatus")) sent.push_back(*status);
        }
        return sent;
    }

    const std::string target = uniqueLoopbackAddress();
    P2PAgentStandin agent;
    P2PWorkerThreads threads;
    P2PLocalNetworkSnapshot snapshot{"203.0.113.5", "40001", "192.168.1.5", "", "key", std::nullopt};
};

}  // namespace test
