#pragma once
// The services' navigator port over the application's navigator.
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/widgets/app_navigator.h"

#include <QVariant>

namespace lumvale {

// A JSON value as the views read route arguments: objects as maps (keyed, so their
// order is not kept), arrays as lists, numbers, strings, booleans, null as null.
QVariant jsonToVariant(const base::Json& value);

// Thread rule: UI thread. The navigation is done when a call returns; the futures
// complete at once. Not guaranteed: a view for the route (the route table supplies it).
class NavigatorPort : public AppNavigatorPort {
public:
    explicit NavigatorPort(AppNavigator& navigator) : _navigator(navigator) {}

    std::string currentRoute() const override { return _navigator.currentName().toStdString(); }
    // A first route exists: dialogs have a stack to open on.
    bool hasBuildContext() const override { return _navigator.top() != nullptr; }
    base::Future<void> replaceAllRoutes(std::string route, std::optional<base::Json> arguments) override;
    base::Future<void> pushRoute(std::string route, std::optional<base::Json> arguments) override;

private:
    AppNavigator& _navigator;
};

}  // namespace lumvale
