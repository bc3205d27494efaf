#pragma once
// The binding of "/bindingCodePage": registers one BindingCodeLogic, lazily, with the
// opener's "fromPage" (a text, else none) and the real services as its outside calls;
// it is closed when the route goes.
#include "app/pages/device/binding_code/binding_code_logic.h"
#include "app/routes/app_router.h"

namespace lumvale {

// Thread rule: UI thread. The services must outlive every controller made.
class BindingCodeBinding {
public:
    explicit BindingCodeBinding(BindingCodeServices services) : _services(std::move(services)) {}

    // The factory the router registers under `BindingCodeLogic::registration`; the
    // controller it makes has started.
    AppRouter::ControllerFactory dependencies() const;

private:
    BindingCodeServices _services;
};

}  // namespace lumvale
