#pragma once
// What the session writes into the screens' record of the current network.
// The record (NetworkProvider) is built above the session by the owner; the
// session reaches it only through this port.
#include "app/network/session/network_status.h"
#include "base/async/future.h"

#include <string>

namespace lumvale {

class NetworkProviderPort {
public:
    virtual ~NetworkProviderPort() = default;
    virtual void setStatus(NetworkStatus status) = 0;
    virtual base::Future<void> removeLocalNetworkById(std::string networkId, bool notify = true) = 0;
    virtual void clearCurrentNetworkState() = 0;
};

}  // namespace lumvale
