#include "standins/control_plane/ready_account.h"

namespace ready_account {

DeviceRecord device() {
    return {.mac = "024C56000001", .name = "Home gateway", .deviceId = "ready-device-1"};
}

void addTo(InMemoryControlPlane& plane, bool twoStep) {
    DeviceRecord bound = device();
    bound.networkId = InMemoryControlPlane::deviceNetworkId(bound);
    plane.addAccount({.id = "u-ready",
                      .username = kUserName,
                      .email = kEmail,
                      .password = kPassword,
                      .devices = {std::move(bound)},
                      .twoStepVerification = twoStep});
}

}  // namespace ready_account
