#pragma once
// Connectivity as the application judges it.
#include "app/network/network_connectivity.h"

#include <vector>

namespace lumvale {

class DeviceConnectivityController {
public:
    // Offline when the list is empty or holds none of wifi, mobile, ethernet and vpn.
    static bool isOfflineResult(const std::vector<ConnectivityResult>& results);
};

}  // namespace lumvale
