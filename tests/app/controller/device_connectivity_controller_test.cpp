#include "app/controller/device_connectivity_controller.h"

#include <gtest/gtest.h>

using namespace lumvale;

namespace {

using R = ConnectivityResult;

TEST(DeviceConnectivityController, OfflineUnlessAUsableConnectionIsListed) {
    const std::pair<std::vector<R>, bool> cases[] = {
        {{}, true},
        {{R::none}, true},
        {{R::bluetooth, R::other}, true},
        {{R::wifi}, false},
        {{R::none, R::mobile}, false},
        {{R::ethernet}, false},
        {{R::vpn}, false},
    };
    for (const auto& [results, offline] : cases) {
        EXPECT_EQ(DeviceConnectivityController::isOfflineResult(results), offline) << results.size();
    }
}

}  // namespace
