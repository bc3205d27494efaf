/*
 * Turns a route name and its arguments into a NewRoute and hands it to the navigator. The route's
 * table row picks the view, reads the arguments into values and says whether a controller is made
 * at once, later or not at all. The three opening methods share `open`, which builds the whole
 * route before it calls the navigator. Bad arguments thus reach their callers as a failed future,
 * while a direct call of `newRoute` throws.
 */
#include "app/routes/app_router.h"

#include "app/utils/logan/logan.h"

namespace lumvale {

namespace {

QString fromView(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }

}  // namespace

AppRouter::AppRouter(AppNavigator& navigator, ControllerFactories factories, std::function<double()> screenWidth)
    : _navigator(navigator), _factories(std::move(factories)), _screenWidth(std::move(screenWidth)) {}

// The returned function holds its own copies of the factory and arguments, so a lazy controller
// can be made after the caller's variant is gone.
std::function<std::unique_ptr<QObject>()> AppRouter::controllerMaker(const AppPage& page,
                                                                      const QVariant& arguments) const {
    const QString registration = fromView(page.controller);
    const auto factory = _factories.find(registration);
    if (factory == _factories.end()) {
        return [registration] {
            auto controller = std::make_unique<QObject>();
            controller->setObjectName(registration);
            return controller;
        };
    }
    return [make = factory->second, arguments] { return make(arguments); };
}

NewRoute AppRouter::newRoute(const QString& name, const QVariant& arguments) const {
    const AppPage& page = appPageFor(name);
    const RouteScreenMetrics screen{.width = _screenWidth ? _screenWidth() : 0};
    // A row without a reader gives the view no values; the raw arguments still travel in the
    // route.
    const QVariantMap values = page.readArguments ? page.readArguments(arguments, screen) : QVariantMap();

    NewRoute route{.name = name, .arguments = arguments, .view = fromView(page.view)};
    // The stub gets the values as one map beside the route's name, a built view gets them as its
    // properties: {id: 7} becomes values = {id: 7} for the stub and id = 7 otherwise.
    if (page.view == kRouteStubView) {
        route.viewProperties = {
            {QStringLiteral("routeName"), name},
            {QStringLiteral("screen"), fromView(page.screen)},
            {QStringLiteral("values"), values},
            {QStringLiteral("valuesText"), describeRouteValues(values)},
        };
    } else {
        route.viewProperties = values;
    }
    if (page.registration != RouteRegistration::none) {
        route.registration = fromView(page.controller);
        auto make = controllerMaker(page, arguments);
        // An eager controller is made before the navigator sees the route, so a factory that
        // throws stops the opening; a lazy one only hands its maker on.
        if (page.registration == RouteRegistration::eager) {
            route.controller = make();
        } else {
            route.lazyController = std::move(make);
        }
    }
    return route;
}

base::Future<QVariant> AppRouter::open(const QString& name, const QVariant& arguments, const Open& how) {
    NewRoute route;
    try {
        route = newRoute(name, arguments);
    } catch (const InvalidRouteArgument& error) {
        Logan::error("Route " + name.toStdString() + " not opened: argument error: " + error.what(), std::string("App"),
                     /*isWrite=*/true);
        return base::Future<QVariant>::error(std::current_exception());
    }
    // Called outside the try block, so an exception from the navigator is not reported as an
    // argument error.
    return how(std::move(route));
}

base::Future<QVariant> AppRouter::push(const QString& name, const QVariant& arguments) {
    return open(name, arguments, [this](NewRoute route) { return _navigator.push(std::move(route)); });
}

base::Future<QVariant> AppRouter::pushReplacement(const QString& name, const QVariant& arguments) {
    return open(name, arguments, [this](NewRoute route) { return _navigator.pushReplacement(std::move(route)); });
}

base::Future<QVariant> AppRouter::pushAndRemoveAll(const QString& name, const QVariant& arguments) {
    return open(name, arguments, [this](NewRoute route) { return _navigator.pushAndRemoveAll(std::move(route)); });
}

}  // namespace lumvale
