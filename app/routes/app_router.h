#pragma once
// Opens the route table's rows on the application's navigator: each route's view with
// the values its arguments were read into, and its controller made as its row
// registers it, by the factory the owner supplies for that registration.
#include "app/routes/app_routes.h"
#include "app/widgets/app_navigator.h"
#include "base/async/future.h"

#include <QObject>

#include <functional>
#include <map>
#include <memory>

namespace lumvale {

// Thread rule: UI thread. An opening whose arguments break a strict type fails its
// future with InvalidRouteArgument, logged, and leaves the stack untouched. Not
// guaranteed: a row whose screen is not built yet gets the stub view, and without a
// factory for its registration an empty controller named after it.
class AppRouter {
public:
    // Makes the controller of a route from the route's arguments.
    using ControllerFactory = std::function<std::unique_ptr<QObject>(const QVariant& arguments)>;
    // By registration name ("SplashLogic").
    using ControllerFactories = std::map<QString, ControllerFactory>;

    AppRouter(AppNavigator& navigator, ControllerFactories factories, std::function<double()> screenWidth);

    // The route `name` opens with `arguments`; throws InvalidRouteArgument.
    NewRoute newRoute(const QString& name, const QVariant& arguments = {}) const;

    // Puts the route on top; completes with its result.
    base::Future<QVariant> push(const QString& name, const QVariant& arguments = {});
    // Puts the route in place of the top one.
    base::Future<QVariant> pushReplacement(const QString& name, const QVariant& arguments = {});
    // Removes every route and opens this one.
    base::Future<QVariant> pushAndRemoveAll(const QString& name, const QVariant& arguments = {});

    // The controller registered under `registration` while its route is on the stack.
    QObject* find(const QString& registration) const { return _navigator.findController(registration); }
    AppNavigator& navigator() const { return _navigator; }

private:
    using Open = std::function<base::Future<QVariant>(NewRoute)>;
    base::Future<QVariant> open(const QString& name, const QVariant& arguments, const Open& how);
    std::function<std::unique_ptr<QObject>()> controllerMaker(const AppPage& page, const QVariant& arguments) const;

    AppNavigator& _navigator;
    ControllerFactories _factories;
    std::function<double()> _screenWidth;
};

}  // namespace lumvale
