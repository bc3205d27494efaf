#include "app/pages/connection/hub/binding.h"

#include "app/pages/connection/hub/logic.h"

#include <QQmlInfo>

namespace lumvale {

StartPageState* StartBinding::attach(QQuickItem* view, QObject* controller) {
    auto* logic = qobject_cast<StartLogic*>(controller);
    // The arguments as the route read them, typed: through QML a PageStatus would
    // arrive as a bare number.
    const Route* route = nullptr;
    for (const std::unique_ptr<Route>& candidate : _services.navigator.stack()) {
        if (candidate->hasController() && candidate->controller() == controller) route = candidate.get();
    }
    if (!view || !logic || !route) {
        qmlWarning(view ? static_cast<QObject*>(view) : this) << "the hub view needs its view and the controller of its route";
        return nullptr;
    }
    auto* state = new StartPageState(_services, *logic, view, route->viewProperties());
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    return state;
}

}  // namespace lumvale
