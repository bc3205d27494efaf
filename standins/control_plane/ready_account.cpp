/*
 * Builds two fixed gateway records and puts them into an in-memory control plane, one inside a new
 * account and the other behind a binding code only.
 */
#include "standins/control_plane/ready_account.h"

namespace ready_account {

DeviceRecord device() {
    return {.mac = "024C56000001", .name = "Home gateway", .deviceId = "ready-device-1"};
}

DeviceRecord spareDevice() {
    DeviceRecord spare{.mac = "024C56000002", .name = "Office gateway", .deviceId = "ready-device-2"};
    spare.networkId = InMemoryControlPlane::deviceNetworkId(spare);
    return spare;
}

std::string addSpareDevice(InMemoryControlPlane& plane) { return plane.addBindCode(spareDevice()); }

void addTo(InMemoryControlPlane& plane, bool twoStep) {
    DeviceRecord bound = device();
    // The network id is derived from the record itself, so it is filled in before the record is
    // moved into the account.
    bound.networkId = InMemoryControlPlane::deviceNetworkId(bound);
    plane.addAccount({.id = "u-ready",
                      .username = kUserName,
                      .email = kEmail,
                      .password = kPassword,
                      .devices = {std::move(bound)},
                      .twoStepVerification = twoStep});
}

}  // namespace ready_account
