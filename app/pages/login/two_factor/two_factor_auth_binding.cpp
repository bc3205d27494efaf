/*
 * Builds a new controller on each call from a copied service bundle, so the factory can outlive
 * the binding.
 */
#include "app/pages/login/two_factor/two_factor_auth_binding.h"

namespace lumvale {

AppRouter::ControllerFactory TwoFactorAuthBinding::factory() const {
    return [services = _services](const QVariant& arguments) -> std::unique_ptr<QObject> {
        return std::make_unique<TwoFactorAuthLogic>(services, arguments);
    };
}

}  // namespace lumvale
