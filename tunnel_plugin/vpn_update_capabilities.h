#pragma once
// What the tunnel plug-in can change on a running tunnel without a reconnect.

namespace lumvale {

struct VpnUpdateCapabilities {
    bool deviceIncrementalUpdate = false;
    bool transactionalRouteUpdate = false;
    bool androidTunHotSwap = false;
    bool peerPolicyIncrementalUpdate = false;
    bool appleAtomicRouteUpdate = false;

    // A plug-in that reports no update capabilities.
    static constexpr VpnUpdateCapabilities none() { return {}; }

    friend bool operator==(const VpnUpdateCapabilities&, const VpnUpdateCapabilities&) = default;
};

}  // namespace lumvale
