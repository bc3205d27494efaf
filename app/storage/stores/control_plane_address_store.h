#pragma once
// The stored list of the control plane's addresses, as the connection layer needs it.
// It lives with the stores so that storage includes nothing of the network layer for it.
// The network store implements it; the owner hands the store of the opened storage to
// the known addresses (AppGlobalData).
#include "base/async/future.h"

#include <optional>
#include <string>
#include <vector>

namespace lumvale {

class ControlPlaneAddressStore {
public:
    virtual ~ControlPlaneAddressStore() = default;

    virtual std::vector<std::string> serverIps() const = 0;
    // The first stored address, or an empty text.
    virtual std::string serverIp() const = 0;
    virtual base::Future<void> saveServerIps(std::vector<std::string> ips) = 0;
    // Puts `ip` first in the stored list (an address that does not parse changes nothing).
    virtual base::Future<void> saveServerIp(std::optional<std::string> ip) = 0;
};

}  // namespace lumvale
