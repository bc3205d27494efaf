#pragma once
// What the splash needs of the network controller: the joined networks as the screens
// see them, loaded from storage and replaced by what the control plane reported.
#include "app/network/_models/network_connect_info_m.h"

#include <optional>
#include <string>
#include <vector>

namespace lumvale {

class SplashMembership {
public:
    virtual ~SplashMembership() = default;
    // Loads the stored joined networks and the stored active network's name.
    virtual void initLocalNetworks() = 0;
    // The joined networks as shown; a copy.
    virtual std::vector<NetworkConnectInfoM> localNetworks() const = 0;
    // No joined network and no network name.
    virtual void applyJoinedMembership() = 0;
    // The cloud's joined list and the active network's name from it.
    virtual void applyJoinedMemberships(const std::optional<std::string>& activeNetworkId,
                                        const std::vector<NetworkConnectInfoM>& networks) = 0;
};

}  // namespace lumvale
