#pragma once
// The binding of "/resetPasswordSecondPage": the route's controller, made when the page
// first asks for it and deleted with the route.
#include "app/pages/login/reset_password/reset_password_second_logic.h"
#include "app/routes/app_router.h"

namespace lumvale {

class ResetPasswordSecondBinding {
public:
    static constexpr const char* kRegistration = "ResetPasswordSecondLogic";

    explicit ResetPasswordSecondBinding(ResetPasswordSecondServices services) : _services(services) {}

    // Makes the route's controller from its arguments, with the default operations.
    AppRouter::ControllerFactory factory() const;

private:
    ResetPasswordSecondServices _services;
};

}  // namespace lumvale
