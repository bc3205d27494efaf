#pragma once
// The binding of "/resetPasswordFirstPage": the route's controller, made when the page
// first asks for it and deleted with the route.
#include "app/pages/login/reset_password/reset_password_first_logic.h"
#include "app/routes/app_router.h"

namespace lumvale {

class ResetPasswordFirstBinding {
public:
    static constexpr const char* kRegistration = "ResetPasswordFirstLogic";

    explicit ResetPasswordFirstBinding(ResetPasswordFirstServices services) : _services(services) {}

    // Makes the route's controller from its arguments, with the default operations.
    AppRouter::ControllerFactory factory() const;

private:
    ResetPasswordFirstServices _services;
};

}  // namespace lumvale
