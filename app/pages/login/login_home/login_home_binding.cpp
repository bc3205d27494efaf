/*
 * Builds a new sign-in controller per call and starts its Apple availability check before handing
 * ownership to the caller.
 */
#include "app/pages/login/login_home/login_home_binding.h"

namespace lumvale {

AppRouter::ControllerFactory LoginHomeBinding::factory() const {
    return [services = _services](const QVariant& arguments) -> std::unique_ptr<QObject> {
        auto logic = std::make_unique<LoginHomeLogic>(services, arguments);
        logic->onInit();
        return logic;
    };
}

}  // namespace lumvale
