/*
 * Ties one shown speed test to its controller and the network session. Construction opens the test
 * and subscribes to network changes; destruction cancels whatever run is left. Each change first
 * refreshes the device model, then looks for a removal, which cancels the run and queues the
 * closing of the route.
 */
#include "app/pages/connection/speed_test/speed_test_content_state.h"

#include "base/async/combinators.h"

namespace lumvale {

SpeedTestContentState::SpeedTestContentState(ConnectionSpeedTestLogic& logic, AppNavigator& navigator)
    : _logic(&logic), _navigator(navigator) {
    base::spawn(logic.handleDialogOpened());
    if (SpeedTestNetwork* network = logic.network()) {
        network->listen(this, [this] {
            emit deviceModelChanged();
            _onNetworkStatusChanged();
        });
    }
}

SpeedTestContentState::~SpeedTestContentState() {
    if (_logic) _logic->cancelSpeedTest();
}

QVariant SpeedTestContentState::deviceModel() const {
    SpeedTestNetwork* network = _logic ? _logic->network() : nullptr;
    const std::optional<std::string> model = network ? network->selectedDeviceModel() : std::nullopt;
    return model ? QVariant(QString::fromStdString(*model)) : QVariant();
}

void SpeedTestContentState::_onNetworkStatusChanged() {
    if (_removalHandled || !_logic || !_logic->network()) return;
    if (_logic->network()->status() != NetworkStatus::remove) return;
    // Set before the queued close, so further changes with the same status cannot cancel or close
    // again.
    _removalHandled = true;
    _logic->cancelSpeedTest();
    close();
}

void SpeedTestContentState::close() {
    // On a later turn: removing the route deletes this state, and the view that
    // asked may still be handling its tap.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // The route is looked up only when the queued call runs; one that has gone by then is
            // not found. Return at once after removing, since the stack being walked has changed.
            for (const std::unique_ptr<Route>& route : _navigator.stack()) {
                if (route->hasController() && route->controller() == this) {
                    _navigator.removeRoute(route->id());
                    return;
                }
            }
        },
        Qt::QueuedConnection);
}

}  // namespace lumvale
