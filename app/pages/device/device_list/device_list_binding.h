#pragma once
// The binding of "/deviceListPage": registers one DeviceListLogic, lazily (the router
// makes it at the page's first lookup), with the real services as its outside calls;
// it is closed when the route goes.
#include "app/pages/device/device_list/device_list_logic.h"
#include "app/routes/app_router.h"

namespace lumvale {

// Thread rule: UI thread. The services must outlive every controller made.
class DeviceListBinding {
public:
    explicit DeviceListBinding(DeviceListServices services) : _services(std::move(services)) {}

    // The factory the router registers under `DeviceListLogic::registration`; the
    // controller it makes has started.
    AppRouter::ControllerFactory dependencies() const;

private:
    DeviceListServices _services;
};

}  // namespace lumvale
