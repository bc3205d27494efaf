/*
 * Builds the route's controller from a captured copy of the service references, so the factory can
 * outlive the binding.
 */
#include "app/pages/login/reset_password/reset_password_first_binding.h"

namespace lumvale {

AppRouter::ControllerFactory ResetPasswordFirstBinding::factory() const {
    return [services = _services](const QVariant& arguments) -> std::unique_ptr<QObject> {
        return std::make_unique<ResetPasswordFirstLogic>(services, arguments);
    };
}

}  // namespace lumvale
