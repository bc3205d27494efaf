#pragma once
// What the device-log export needs of the network controller: whether the
// tunnel is connected and up (the connection test's readiness), and the current
// network's connect info. The network controller answers it once it exists;
// until then the owner hands over `NoNetworkController`.
//
// Thread rule: UI thread only.
#include "app/network/_models/network_connect_info_m.h"

#include <optional>

namespace lumvale {

class DeviceConnectInfoSource {
public:
    virtual ~DeviceConnectInfoSource() = default;
    // True while the tunnel is connected and up.
    virtual bool canTest() const = 0;
    // The current network's connect info, or none (also when no controller exists).
    virtual std::optional<NetworkConnectInfoM> connectInfoM() const = 0;
};

// No network controller: no tunnel can be up and there is no current network.
class NoNetworkController final : public DeviceConnectInfoSource {
public:
    bool canTest() const override { return false; }
    std::optional<NetworkConnectInfoM> connectInfoM() const override { return std::nullopt; }
};

}  // namespace lumvale
