#pragma once
// The binding of "/enterCodePage": the route's controller, made when the page first asks
// for it and deleted with the route.
#include "app/pages/login/enter_code/enter_code_logic.h"
#include "app/routes/app_router.h"

namespace lumvale {

class EnterCodeBinding {
public:
    static constexpr const char* kRegistration = "EnterCodeLogic";

    explicit EnterCodeBinding(AppRouter& router) : _router(router) {}

    // Makes the route's controller from its arguments; it navigates on `router`.
    AppRouter::ControllerFactory factory() const;

private:
    AppRouter& _router;
};

}  // namespace lumvale
