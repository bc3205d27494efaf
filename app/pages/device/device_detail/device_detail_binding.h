#pragma once
// The binding of "/deviceDetailPage": registers one DeviceDetailLogic, lazily (the
// router makes it at the page's first lookup), from the route argument "devieceModel",
// with the real services as its outside calls; it is closed when the route goes.
#include "app/pages/device/device_detail/device_detail_logic.h"
#include "app/routes/app_router.h"

namespace lumvale {

// Thread rule: UI thread. The services and the device service must outlive every
// controller made. Not guaranteed: a mistyped argument is an error at the lookup
// (InvalidRouteArgument), not at the opening.
class DeviceDetailBinding {
public:
    // The name the controller is registered under (the route table's row).
    static constexpr const char* registration = "DeviceDetailLogic";

    DeviceDetailBinding(DeviceDetailServices services, DeviceService& device)
        : _services(services), _device(device) {}

    // The factory the router registers under `registration`; the controller it makes has started.
    AppRouter::ControllerFactory dependencies() const;

private:
    DeviceDetailServices _services;
    DeviceService& _device;
};

}  // namespace lumvale
