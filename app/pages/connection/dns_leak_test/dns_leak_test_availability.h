#pragma once
// Whether a DNS-leak test may run now, whether its result can carry a verdict,
// and which state of the tunnel a remembered result belongs to. The hub's VPN
// status decides while the hub is up; otherwise the network controller's
// status; with neither, the test runs with a verdict in an unknown scope.
#include "app/network/_models/network_connect_info_m.h"
#include "app/network/session/network_status.h"
#include "app/pages/connection/hub/enums.h"

#include <optional>
#include <string>

namespace lumvale {

// What the DNS-leak test reads of the connection. The application's owner
// implements it over the hub's controller and the network controller.
// Thread rule: UI thread only.
class DnsLeakTestConnection {
public:
    virtual ~DnsLeakTestConnection() = default;
    // The hub's VPN status while the hub's controller is up, else none.
    virtual std::optional<HubEnums::VpnConnectStatus> hubVpnStatus() const = 0;
    // The network controller's status when there is one, else none.
    virtual std::optional<NetworkStatus> networkStatus() const = 0;
    // The network controller's connect info, when it has one.
    virtual std::optional<NetworkConnectInfoM> connectInfoM() const = 0;
};

// Stateless checks over a DnsLeakTestConnection.
class DnsLeakTestAvailability {
public:
    // With the hub: connected or disconnected (a details-only test runs while
    // disconnected); else only connected; with neither, always.
    static bool canRun(const DnsLeakTestConnection& connection);
    // A verdict needs a connected tunnel (or nothing to say otherwise).
    static bool shouldEvaluateVerdict(const DnsLeakTestConnection& connection);
    // "vpn_connected", "vpn_disconnected", "vpn_suspended" (hub only: server
    // down or out of data), "vpn_changing", or "vpn_unknown" with neither.
    static std::string cacheScopeSegment(const DnsLeakTestConnection& connection);
};

}  // namespace lumvale
