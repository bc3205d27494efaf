/*
 * Builds the controllers over open storage and starts following connectivity in the constructor's
 * body, when all of them exist and the references passed in are already bound.
 */
#include "app/provider/app_controllers.h"

namespace lumvale {

AppControllers::AppControllers(AppStorage& storage, const TranslationPort& texts, NetworkConnectivity& connectivity,
                               PhysicalNetworkStatus& physicalNetworkStatus, base::Clock& clock,
                               AppSettingController::SystemLocale systemLocale)
    : appSetting(texts, &storage.settings(), std::move(systemLocale)),
      user(&storage.auth()),
      deviceConnectivity(connectivity, physicalNetworkStatus, clock) {
    deviceConnectivity.onInit();
}

}  // namespace lumvale
