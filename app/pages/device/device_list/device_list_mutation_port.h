#pragma once
// How the device detail page keeps the device list below it current without a reload.
#include "base/async/future.h"

#include <optional>
#include <string>

namespace lumvale {

// What the device list's controller offers the detail page while the list's route is
// on the stack. Thread rule: UI thread only.
class DeviceListMutationPort {
public:
    virtual ~DeviceListMutationPort() = default;
    // Mirrors a confirmed change of the device `mac`: its new `name`, or that it was
    // unbound (the list drops it).
    virtual base::Future<void> applyDetailMutation(std::string mac, std::optional<std::string> name,
                                                   bool unbound) = 0;
};

}  // namespace lumvale
