#pragma once
// What the session reads from and writes into the screens' record of the
// current network. The record (NetworkProvider) is built above the session by
// the owner; the session reaches it only through this port.
#include "app/network/_models/network_connect_info_m.h"
#include "app/network/session/network_status.h"
#include "base/async/future.h"

#include <optional>
#include <string>
#include <vector>

namespace lumvale {

class NetworkProviderPort {
public:
    virtual ~NetworkProviderPort() = default;
    virtual void setStatus(NetworkStatus status) = 0;
    // Shows `info` as the current network; with `saveLocal` it is also counted
    // among the joined networks and stored.
    virtual base::Future<void> applyConnectInfo(NetworkConnectInfoM info, bool newConnection,
                                                bool saveLocal = false) = 0;
    // Adds the network to the joined list or updates its entry, then stores the list.
    virtual base::Future<void> countLocalNetworks(NetworkConnectInfoM info) = 0;
    virtual base::Future<void> removeLocalNetworkById(std::string networkId, bool notify = true) = 0;
    virtual void clearCurrentNetworkState() = 0;
    // The joined networks as shown; a copy.
    virtual std::vector<NetworkConnectInfoM> localNetworks() const = 0;
    // Shows the cloud's joined list (and the active network's name from it); stores nothing.
    virtual void applyJoinedMemberships(const std::optional<std::string>& activeNetworkId,
                                        const std::vector<NetworkConnectInfoM>& networks) = 0;
    // False, changing nothing, for a blank id or name or a network not in the list.
    virtual base::Future<bool> renameLocalNetworkById(std::string networkId, std::string name, bool isActive) = 0;
    // Whether the host has any network at all.
    virtual bool isConnected() const = 0;
};

}  // namespace lumvale
