/*
 * Keeps lists of views by route id and turns navigator pushes and pops into calls on them. A push
 * tells the views of the route beneath; a pop tells those views and the popped route's own.
 */
#include "app/widgets/route_aware_observer.h"

#include <algorithm>

namespace lumvale {

void RouteAwareObserver::subscribe(RouteAware& view, const Route& route) {
    if (!watches(route)) return;
    std::vector<RouteAware*>& views = _subscribers[route.id()];
    // Subscribing again for the same route is ignored, so didPush is not repeated.
    if (std::find(views.begin(), views.end(), &view) != views.end()) return;
    views.push_back(&view);
    view.didPush();
}

void RouteAwareObserver::unsubscribe(RouteAware& view) {
    for (auto it = _subscribers.begin(); it != _subscribers.end();) {
        std::erase(it->second, &view);
        // Emptied lists are dropped; erase returns the next iterator, which keeps the loop valid.
        it = it->second.empty() ? _subscribers.erase(it) : std::next(it);
    }
}

std::vector<RouteAware*> RouteAwareObserver::subscribersOf(const Route& route) const {
    // A copy: a view may unsubscribe while it is told.
    const auto found = _subscribers.find(route.id());
    return found == _subscribers.end() ? std::vector<RouteAware*>{} : found->second;
}

void RouteAwareObserver::didPush(const Route& route, const Route* previous) {
    if (!previous || !watches(route) || !watches(*previous)) return;
    for (RouteAware* view : subscribersOf(*previous)) view->didPushNext();
}

void RouteAwareObserver::didPop(const Route& route, const Route* previous) {
    if (previous && watches(route) && watches(*previous)) {
        for (RouteAware* view : subscribersOf(*previous)) view->didPopNext();
    }
    // No watches check here: subscribe registers nothing for an unwatched route.
    for (RouteAware* view : subscribersOf(route)) view->didPop();
}

}  // namespace lumvale
