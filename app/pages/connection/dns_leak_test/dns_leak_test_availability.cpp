/*
 * Answers each question from the first source that has a status: the hub, then the network
 * controller, then a fixed fallback. A hub status settles the answer even while it is changing, so
 * the network controller's status is not read then.
 */
#include "app/pages/connection/dns_leak_test/dns_leak_test_availability.h"

namespace lumvale {

using HubEnums::VpnConnectStatus;

bool DnsLeakTestAvailability::canRun(const DnsLeakTestConnection& connection) {
    if (const auto hub = connection.hubVpnStatus()) {
        return *hub == VpnConnectStatus::connected || *hub == VpnConnectStatus::disconnected;
    }
    if (const auto status = connection.networkStatus()) return *status == NetworkStatus::connected;
    return true;
}

// Stricter than canRun in one case: with the hub disconnected, canRun gives true and this gives
// false.
bool DnsLeakTestAvailability::shouldEvaluateVerdict(const DnsLeakTestConnection& connection) {
    if (const auto hub = connection.hubVpnStatus()) return *hub == VpnConnectStatus::connected;
    if (const auto status = connection.networkStatus()) return *status == NetworkStatus::connected;
    return true;
}

std::string DnsLeakTestAvailability::cacheScopeSegment(const DnsLeakTestConnection& connection) {
    if (const auto hub = connection.hubVpnStatus()) {
        switch (*hub) {
        case VpnConnectStatus::connected:
            return "vpn_connected";
        case VpnConnectStatus::disconnected:
            return "vpn_disconnected";
        case VpnConnectStatus::serverDown:
        case VpnConnectStatus::outOfData:
            return "vpn_suspended";
        default:
            return "vpn_changing";
        }
    }
    // The words match the hub's for connected and disconnected, so the scope stays the same when
    // the source switches but the state does not.
    if (const auto status = connection.networkStatus()) {
        switch (*status) {
        case NetworkStatus::connected:
            return "vpn_connected";
        case NetworkStatus::disconnected:
            return "vpn_disconnected";
        default:
            return "vpn_changing";
        }
    }
    return "vpn_unknown";
}

}  // namespace lumvale
