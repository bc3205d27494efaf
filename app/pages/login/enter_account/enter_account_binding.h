#pragma once
// The binding of "/enterAccountPage": the route's controller, made when the page first
// asks for it and deleted with the route.
#include "app/pages/login/enter_account/enter_account_logic.h"
#include "app/routes/app_router.h"

namespace lumvale {

class EnterAccountBinding {
public:
    static constexpr const char* kRegistration = "EnterAccountLogic";

    // Makes the route's controller; it keeps none of the route's arguments.
    static AppRouter::ControllerFactory factory();
};

}  // namespace lumvale
