/*
 * Hands each controller the router by reference, so the router must outlive the factory and its
 * controllers.
 */
#include "app/pages/login/enter_code/enter_code_binding.h"

namespace lumvale {

AppRouter::ControllerFactory EnterCodeBinding::factory() const {
    return [&router = _router](const QVariant& arguments) -> std::unique_ptr<QObject> {
        return std::make_unique<EnterCodeLogic>(router, arguments);
    };
}

}  // namespace lumvale
