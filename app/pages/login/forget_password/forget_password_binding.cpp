/*
 * Drops the route's arguments and gives each controller a copy of the same services.
 */
#include "app/pages/login/forget_password/forget_password_binding.h"

namespace lumvale {

AppRouter::ControllerFactory ForgetPasswordBinding::factory() const {
    return [services = _services](const QVariant&) -> std::unique_ptr<QObject> {
        return std::make_unique<ForgetPasswordLogic>(services);
    };
}

}  // namespace lumvale
