/*
 * Adapts the hub's controller to the narrow access-mode interface. It holds the controller weakly,
 * so each call first checks that the hub still exists.
 */
#include "app/pages/connection/hub/hub_access_mode_switch.h"

#include "app/pages/connection/hub/logic.h"
#include "app/widgets/app_navigator.h"
#include "base/async/combinators.h"

namespace lumvale {

std::unique_ptr<HubAccessModeSwitch> HubStartAccessModes::find(const AppNavigator& navigator) {
    // The cast gives null both when nothing is registered and when the object is of another type.
    auto* hub = qobject_cast<HubStartController*>(navigator.findController(QString::fromLatin1(kStartLogicRegistration)));
    if (!hub) return nullptr;
    return std::make_unique<HubStartAccessModes>(*hub);
}

base::Future<void> HubStartAccessModes::updateAccessMode(AccessMode mode) {
    if (!_hub) return base::completed();
    return _hub->updateAccessMode(mode);
}

void HubStartAccessModes::followAccessMode(QObject* context, std::function<void()> changed) {
    if (!_hub) return;
    // The callback is copied into the first two connections and moved into the last. Qt clears
    // weak pointers before it emits destroyed, so a callback run then already reads the fallback
    // values.
    QObject::connect(_hub, &HubStartController::accessModeChanged, context, changed);
    QObject::connect(_hub, &HubStartController::accessModeUpdatingTargetChanged, context, changed);
    // The hub's route may go first: the switch then shows full access.
    QObject::connect(_hub, &QObject::destroyed, context, std::move(changed));
}

}  // namespace lumvale
