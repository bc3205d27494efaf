/*
 * Builds the second page's controller from a captured copy of the service references, so the
 * factory can outlive the binding.
 */
#include "app/pages/login/reset_password/reset_password_second_binding.h"

namespace lumvale {

AppRouter::ControllerFactory ResetPasswordSecondBinding::factory() const {
    return [services = _services](const QVariant& arguments) -> std::unique_ptr<QObject> {
        return std::make_unique<ResetPasswordSecondLogic>(services, arguments);
    };
}

}  // namespace lumvale
