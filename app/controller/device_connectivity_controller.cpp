#include "app/controller/device_connectivity_controller.h"

#include <algorithm>

namespace lumvale {

bool DeviceConnectivityController::isOfflineResult(const std::vector<ConnectivityResult>& results) {
    return std::none_of(results.begin(), results.end(), [](ConnectivityResult r) {
        return r == ConnectivityResult::wifi || r == ConnectivityResult::mobile || r == ConnectivityResult::ethernet ||
               r == ConnectivityResult::vpn;
    });
}

}  // namespace lumvale
