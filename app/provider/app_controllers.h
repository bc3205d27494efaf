#pragma once
// The application-wide controllers the screens observe, built once storage is
// open and before the objects that use them, in this order: the display
// language, the signed-in user (which the control-plane client clears through
// its port), and the host's connectivity, which starts following the
// connectivity facility and the platform's physical-network report at once.
//
// Thread rule: UI thread only. The storage, texts, facility, status and clock
// must outlive the controllers; destroying them ends what they follow.
#include "app/controller/app_setting_controller.h"
#include "app/controller/device_connectivity_controller.h"
#include "app/controller/user_controller.h"
#include "app/storage/lifecycle/app_storage.h"

namespace lumvale {

struct AppControllers {
    AppControllers(AppStorage& storage, const TranslationPort& texts, NetworkConnectivity& connectivity,
                   PhysicalNetworkStatus& physicalNetworkStatus, base::Clock& clock,
                   AppSettingController::SystemLocale systemLocale = {});

    AppSettingController appSetting;
    UserController user;
    DeviceConnectivityController deviceConnectivity;
};

}  // namespace lumvale
