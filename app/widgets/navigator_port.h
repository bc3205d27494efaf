#pragma once
// The services' navigator port over the application's route table.
#include "app/network/_dio/lumvale/app_shell_ports.h"
#include "app/routes/app_router.h"

#include <QVariant>

namespace lumvale {

// A JSON value as the views read route arguments: objects as maps (keyed, so their
// order is not kept), arrays as lists, numbers, strings, booleans, null as null.
QVariant jsonToVariant(const base::Json& value);

// Thread rule: UI thread. Routes open through the route table, so each gets its view
// and its controller; the navigation is done when a call returns and the futures
// complete at once, failed when the route refused its arguments (the stack unchanged).
class NavigatorPort : public AppNavigatorPort {
public:
    explicit NavigatorPort(AppRouter& router) : _router(router) {}

    std::string currentRoute() const override { return _router.navigator().currentName().toStdString(); }
    // A first route exists: dialogs have a stack to open on.
    bool hasBuildContext() const override { return _router.navigator().top() != nullptr; }
    base::Future<void> replaceAllRoutes(std::string route, std::optional<base::Json> arguments) override;
    base::Future<void> pushRoute(std::string route, std::optional<base::Json> arguments) override;

private:
    AppRouter& _router;
};

}  // namespace lumvale
