#pragma once
// The binding of "/forgetPasswordPage": the route's controller, made when the page first
// asks for it and deleted with the route.
#include "app/pages/login/forget_password/forget_password_logic.h"
#include "app/routes/app_router.h"

namespace lumvale {

class ForgetPasswordBinding {
public:
    static constexpr const char* kRegistration = "ForgetPasswordLogic";

    explicit ForgetPasswordBinding(ForgetPasswordServices services) : _services(services) {}

    // Makes the route's controller with the default operations; the route takes no arguments.
    AppRouter::ControllerFactory factory() const;

private:
    ForgetPasswordServices _services;
};

}  // namespace lumvale
