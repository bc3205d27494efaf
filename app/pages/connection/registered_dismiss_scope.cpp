/*
 * Shows a dialog route, registers its close operation for the time it is open, and passes on its
 * result.
 */
#include "app/pages/connection/registered_dismiss_scope.h"

namespace lumvale {

base::Future<QVariant> RegisteredDismissScope::show(const char* view, std::unique_ptr<QObject> controller) {
    NewRoute route{.name = QString::fromLatin1(view),
                   .view = QString::fromLatin1(view),
                   .kind = RouteKind::dialog,
                   .barrierColor = kBarrier,
                   .barrierDismissible = true};
    route.controller = std::move(controller);
    const base::Future<QVariant> closed = _navigator.push(std::move(route));
    // Read straight after the push, since top() would name another route once one more is pushed.
    const int routeId = _navigator.top()->id();
    AppNavigator& navigator = _navigator;
    // Does nothing once the dialog is off the stack.
    const std::function<void()> unregister =
        _dismisser.registerDismiss([&navigator, routeId] { navigator.removeRoute(routeId); });
    const base::LifetimeWatch alive = _lifetime.watch();
    const QVariant result = co_await closed;
    // The scope may have gone during the wait; its registration is then left alone.
    if (alive) unregister();
    co_return result;
}

}  // namespace lumvale
