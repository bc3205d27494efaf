#include "app/pages/connection/speed_test/connection_speed_test_popup.h"

#include "app/pages/connection/speed_test/speed_test_content_state.h"

namespace lumvale {

base::Future<void> ConnectionSpeedTestPopup::show() {
    NewRoute route{.name = QString::fromLatin1(kView),
                   .view = QString::fromLatin1(kView),
                   .kind = RouteKind::dialog,
                   .barrierColor = kBarrier,
                   .barrierDismissible = true};
    route.controller = std::make_unique<SpeedTestContentState>(_logic, _navigator);
    const base::Future<QVariant> closed = _navigator.push(std::move(route));
    const int routeId = _navigator.top()->id();
    AppNavigator& navigator = _navigator;
    // Does nothing once the dialog is off the stack.
    const std::function<void()> unregister =
        _dismisser.registerDismiss([&navigator, routeId] { navigator.removeRoute(routeId); });
    const base::LifetimeWatch alive = _lifetime.watch();
    co_await closed;
    if (alive) unregister();
}

}  // namespace lumvale
