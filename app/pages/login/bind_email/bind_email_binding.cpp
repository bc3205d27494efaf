/*
 * Copies the services into the factory, which can therefore outlive the binding; the objects they
 * refer to must live on.
 */
#include "app/pages/login/bind_email/bind_email_binding.h"

namespace lumvale {

AppRouter::ControllerFactory BindEmailBinding::factory() const {
    return [services = _services](const QVariant& arguments) -> std::unique_ptr<QObject> {
        return std::make_unique<BindEmailLogic>(services, arguments);
    };
}

}  // namespace lumvale
