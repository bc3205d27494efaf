#pragma once
// The binding of "/twoFactorAuthPage": the route's controller, made when the page first
// asks for it and deleted with the route.
#include "app/pages/login/two_factor/two_factor_auth_logic.h"
#include "app/routes/app_router.h"

namespace lumvale {

class TwoFactorAuthBinding {
public:
    // The name the router finds the controller under.
    static constexpr const char* kRegistration = "TwoFactorAuthLogic";

    explicit TwoFactorAuthBinding(TwoFactorAuthServices services) : _services(std::move(services)) {}

    // Makes the controller of one route from its arguments, with the default operations.
    AppRouter::ControllerFactory factory() const;

private:
    TwoFactorAuthServices _services;
};

}  // namespace lumvale
