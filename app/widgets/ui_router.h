#pragma once
// The UI kit's router holder: the handle of the application's navigator and the kit's
// route observer.
#include "app/widgets/app_navigator.h"
#include "app/widgets/route_aware_observer.h"

namespace lumvale {

// Filled by the owner of the view objects, which registers `observer` among the
// navigator's observers; nothing in the application subscribes to it yet. Thread rule: UI
// thread.
struct UIRouter {
    explicit UIRouter(AppNavigator& navigator) : navigatorKey(navigator) {}

    AppNavigator& navigatorKey;
    // Route-aware views of any route, keyed by route; empty at creation.
    ModalRouteObserver observer;
};

}  // namespace lumvale
