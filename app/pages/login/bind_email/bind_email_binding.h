#pragma once
// The binding of "/bindEmailPage": the route's controller, made when the page first asks
// for it and deleted with the route.
#include "app/pages/login/bind_email/bind_email_logic.h"
#include "app/routes/app_router.h"

namespace lumvale {

class BindEmailBinding {
public:
    static constexpr const char* kRegistration = "BindEmailLogic";

    explicit BindEmailBinding(BindEmailServices services) : _services(std::move(services)) {}

    // Makes the route's controller from its arguments, with the default operations.
    AppRouter::ControllerFactory factory() const;

private:
    BindEmailServices _services;
};

}  // namespace lumvale
