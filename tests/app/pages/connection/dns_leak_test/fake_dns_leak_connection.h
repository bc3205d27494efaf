#pragma once
// The connection as the DNS-leak test reads it, set by the test: the hub's VPN status,
// the network controller's status and the current network's id.
#include "app/pages/connection/dns_leak_test/dns_leak_test_availability.h"

#include <optional>
#include <string>

namespace lumvale {

class FakeDnsLeakConnection final : public DnsLeakTestConnection {
public:
    std::optional<HubEnums::VpnConnectStatus> hub;
    std::optional<NetworkStatus> network;
    std::optional<std::string> networkId;

    std::optional<HubEnums::VpnConnectStatus> hubVpnStatus() const override { return hub; }
    std::optional<NetworkStatus> networkStatus() const override { return network; }
    std::optional<NetworkConnectInfoM> connectInfoM() const override {
        NetworkConnectInfoM info;
        info.networkId = networkId;
        return info;
    }
};

}  // namespace lumvale
