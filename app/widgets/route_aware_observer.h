#pragma once
// Route-aware registries: views subscribe for their route and hear when another route
// covers it or uncovers it again.
#include "app/widgets/app_navigator.h"

#include <map>
#include <vector>

namespace lumvale {

// A view that wants to know what happens around its route.
class RouteAware {
public:
    virtual ~RouteAware() = default;
    // Its route was pushed (told once, on subscribing).
    virtual void didPush() {}
    // Its route was popped.
    virtual void didPop() {}
    // A route was pushed above its route.
    virtual void didPushNext() {}
    // The route above its route was popped: it shows again.
    virtual void didPopNext() {}
};

// Reports pushes and pops of the routes it watches, to the views subscribed for the
// route beneath or the route itself; a route it does not watch, above or beneath, sends
// nothing. Thread rule: UI thread. A view unsubscribes before it goes; the registry
// does not notice a deleted view.
class RouteAwareObserver : public RouteObserver {
public:
    void subscribe(RouteAware& view, const Route& route);
    void unsubscribe(RouteAware& view);

    void didPush(const Route& route, const Route* previous) override;
    void didPop(const Route& route, const Route* previous) override;

protected:
    virtual bool watches(const Route& route) const = 0;

private:
    std::vector<RouteAware*> subscribersOf(const Route& route) const;
    std::map<int, std::vector<RouteAware*>> _subscribers;  // by route id
};

// Page routes only: dialogs and sheets above the hub send nothing.
class HubPageRouteObserver : public RouteAwareObserver {
protected:
    bool watches(const Route& route) const override { return route.kind() == RouteKind::page; }
};

// Every modal route, pages and dialogs.
class ModalRouteObserver : public RouteAwareObserver {
protected:
    bool watches(const Route&) const override { return true; }
};

// The application's registry of route-aware views.
class MyRouteObserver : public ModalRouteObserver {};

}  // namespace lumvale
