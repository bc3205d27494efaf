#pragma once
// The route table: every route name of the application, the screen it shows, how its
// controller is registered and how its screen reads the caller's arguments. The table
// is data; AppRouter opens its rows on the navigator.
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <span>
#include <stdexcept>
#include <string_view>

namespace lumvale {

// How a route registers its controller: none, made when the route opens (eager), or
// made at the first lookup (lazy). Either way it goes when the route leaves the stack.
enum class RouteRegistration { none, eager, lazy };

// A strictly typed argument of the wrong type: a fault of the caller. The opening fails
// and the stack stays as it was.
class InvalidRouteArgument : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a screen reads besides the caller's arguments.
struct RouteScreenMetrics {
    double width = 0;  // the screen width
};

// Reads a route's arguments (a map, or anything else) into the values its screen gets,
// by property name; throws InvalidRouteArgument for a strict argument of the wrong type.
using RouteArgumentReader = QVariantMap (*)(const QVariant& arguments, const RouteScreenMetrics& screen);

struct AppPage {
    std::string_view name;
    // The screen the route shows, and the QML view that draws it: a screen not built
    // yet is drawn by "RouteStubPage" with the route's name and read values.
    std::string_view screen;
    std::string_view view;
    RouteRegistration registration = RouteRegistration::none;
    // The name the controller is registered (and found) under; empty without one.
    std::string_view controller;
    // Null: the screen takes no arguments.
    RouteArgumentReader readArguments = nullptr;
};

// The view that stands for a screen not built yet.
inline constexpr std::string_view kRouteStubView = "RouteStubPage";

// The 32 routes, in order.
std::span<const AppPage> appPages();
// What every name that is not in the table opens.
const AppPage& unknownRoute();
// The row of `name`, else the fallback.
const AppPage& appPageFor(const QString& name);

// The read values as one line for the stub page and logs: "key=value, ..." in key order.
QString describeRouteValues(const QVariantMap& values);

}  // namespace lumvale
