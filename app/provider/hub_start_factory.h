#pragma once
// Builds the hub's controller for the route that registers it as "StartLogic", over
// the application's objects: the network controller, the host's connectivity, the
// stores, the shell's toasts and texts, the clock, the lifecycle and the window's
// frames. Thread rule: UI thread only; everything referenced outlives the routes.
#include "app/controller/network_controller.h"
#include "app/pages/connection/hub/logic.h"
#include "app/routes/app_router.h"
#include "app/storage/lifecycle/app_storage.h"

#include <QQuickWindow>

#include <array>
#include <string>

namespace lumvale {

class AppToast;

struct StartLogicWiring {
    NetworkController& network;
    AppStorage& storage;
    const AccessModeScope& accessModeScope;
    // The exit-IP lookup's services, in probing order, and the log of its exchanges.
    std::array<std::string, 3> publicAddressHosts;
    LoganHttpRecorder& httpLog;
    // The host's connectivity; null: the device counts as online.
    DeviceConnectivityController* connectivity;
    AppToastPort& toasts;
    const TranslationPort& texts;
    base::Clock& clock;
    // Null without views: nothing reports the lifecycle.
    AppLifecycle* lifecycle = nullptr;
    // Null without a window: the next frame is the next turn of the event loop.
    QQuickWindow* window = nullptr;
    // Empty: no update check.
    HubUpdateCheck updateCheck;
    // The DNS-leak test and the speed test, told when the tunnel's state changes; null: none.
    ConnectionTestInvalidation* dnsLeakTest = nullptr;
    ConnectionTestInvalidation* speedTest = nullptr;
    // Null without views: no navigator context, no alerts and no warning toasts.
    const AppNavigatorPort* navigator = nullptr;
    OxAlertDialog* alerts = nullptr;
    AppToast* toast = nullptr;
};

// The factory for `AppRouter::ControllerFactories` under kStartLogicRegistration.
AppRouter::ControllerFactory makeStartLogicFactory(StartLogicWiring wiring);

// Completes once `window` has shown its next frame; at the next turn when no window is
// shown, or when it is hidden or destroyed before that frame.
HubNextFrame nextFrameOf(QQuickWindow* window);

}  // namespace lumvale
