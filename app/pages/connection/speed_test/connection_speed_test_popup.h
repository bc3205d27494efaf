#pragma once
// The speed test as a modal dialog over the hub: a dialog route over a black
// barrier at 35 % that a tap outside closes, its content given a content state of
// its own. While the dialog is on the stack its close operation is registered with
// the connection-test dismisser, so that acknowledging a hub status alert closes it.
//
// Thread rule: UI thread only. The navigator, the dismisser and the controller
// outlive it; a dialog still open when it goes is left to its navigator.
#include "app/pages/connection/registered_dismiss_scope.h"
#include "app/pages/connection/speed_test/logic.h"
#include "base/async/future.h"

namespace lumvale {

class ConnectionSpeedTestPopup {
public:
    static constexpr const char* kView = "ConnectionSpeedTestPopup";

    ConnectionSpeedTestPopup(AppNavigator& navigator, ConnectionTestPopupDismisser& dismisser,
                             ConnectionSpeedTestLogic& logic)
        : _navigator(navigator), _scope(navigator, dismisser), _logic(logic) {}
    ConnectionSpeedTestPopup(const ConnectionSpeedTestPopup&) = delete;
    ConnectionSpeedTestPopup& operator=(const ConnectionSpeedTestPopup&) = delete;

    // Opens the dialog; completes when it has closed.
    base::Future<void> show();

private:
    AppNavigator& _navigator;
    RegisteredDismissScope _scope;
    ConnectionSpeedTestLogic& _logic;
};

}  // namespace lumvale
