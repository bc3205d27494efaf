#pragma once
// The binding of the route "/connectionSpeedTestPage": the page's content state
// over the application's one speed-test controller, made when the route's
// controller is first looked up. Thread rule: UI thread only; the controller and
// the navigator outlive the route.
#include "app/pages/connection/speed_test/speed_test_content_state.h"

#include <memory>

namespace lumvale {

class ConnectionSpeedTestBinding {
public:
    ConnectionSpeedTestBinding(ConnectionSpeedTestLogic& logic, AppNavigator& navigator)
        : _logic(logic), _navigator(navigator) {}

    std::unique_ptr<QObject> controller() const {
        return std::make_unique<SpeedTestContentState>(_logic, _navigator);
    }

private:
    ConnectionSpeedTestLogic& _logic;
    AppNavigator& _navigator;
};

}  // namespace lumvale
