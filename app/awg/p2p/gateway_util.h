#pragma once
// This host's LAN IPv4 address for the P2P candidates: private addresses of
// the host's interfaces, preferring a physical Wi-Fi or Ethernet interface
// over virtual switches and tunnels. Also forwards the collector's log lines
// to the main side over the worker event port.
//
// Thread rule: one instance per collection, on the worker's thread. The
// interface tests are pure and may run anywhere.
#include "app/awg/p2p/p2p_local_network_collection.h"
#include "app/awg/p2p/p2p_network_interfaces.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lumvale {

struct LocalLanIpCandidate {
    std::string interfaceName;
    std::string address;

    friend bool operator==(const LocalLanIpCandidate&, const LocalLanIpCandidate&) = default;
};

class GatewayUtil {
public:
    explicit GatewayUtil(const P2PInterfaceEnumerator& interfaces) : _interfaces(interfaces) {}

    // The selected LAN address, or absent; never fails. Remembers `events` for printAction.
    std::optional<std::string> getGateway(P2PWorkerEventSink events);
    std::optional<std::string> getLocalLanIp() const;
    std::vector<LocalLanIpCandidate> listLocalLanIpCandidates() const;
    static std::optional<std::string> selectLocalLanIp(const std::vector<LocalLanIpCandidate>& candidates);

    static bool isPrivateIpv4(std::string_view text);
    // Substring markers on the lower-cased UTF-8 name.
    static bool isLikelyVirtualInterface(std::string_view name);
    static bool isPreferredLanInterface(std::string_view name);

    // Sends the line to the main side; lines before getGateway are dropped.
    void printAction(const std::string& line) const;

private:
    const P2PInterfaceEnumerator& _interfaces;
    P2PWorkerEventSink _events;
};

}  // namespace lumvale
