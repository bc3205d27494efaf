/*
 * Makes a controller without a parent, so the returned unique_ptr is its owner.
 */
#include "app/pages/login/enter_account/enter_account_binding.h"

namespace lumvale {

AppRouter::ControllerFactory EnterAccountBinding::factory() {
    return [](const QVariant&) -> std::unique_ptr<QObject> { return std::make_unique<EnterAccountLogic>(); };
}

}  // namespace lumvale
