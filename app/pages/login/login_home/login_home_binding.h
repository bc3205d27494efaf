#pragma once
// The binding of "/loginPage" and "/loginUserNamePage": each route instance gets its
// own sign-in controller, made when the route opens and deleted with it.
#include "app/pages/login/login_home/login_home_logic.h"
#include "app/routes/app_router.h"

namespace lumvale {

class LoginHomeBinding {
public:
    // The name the router finds the controller under.
    static constexpr const char* kRegistration = "LoginHomeLogic";

    explicit LoginHomeBinding(LoginHomeServices services) : _services(services) {}

    // Makes the controller of one route from that route's arguments, with the default operations.
    AppRouter::ControllerFactory factory() const;

private:
    LoginHomeServices _services;
};

}  // namespace lumvale
