/*
 * Turns the application's wiring into a route factory that builds a new StartLogic, with a freshly
 * filled set of services, each time it runs. Stores are fetched from the storage object at that
 * moment, while the window and the toast are wrapped in small functions the logic can call later.
 */
#include "app/provider/hub_start_factory.h"

#include "app/widgets/after_next_frame.h"
#include "app/widgets/theme/ox_app_toast.h"

#include <QPointer>

namespace lumvale {

// The QPointer turns null once the window is destroyed, so a later call passes null instead of a
// dangling pointer. Each call makes its own completer, so one wait cannot finish another.
HubNextFrame nextFrameOf(QQuickWindow* window) {
    QPointer<QQuickWindow> target = window;
    return [target]() -> base::Future<void> {
        base::Completer<void> shown;
        runAfterNextFrame(target.data(), [shown]() mutable { shown.complete(); });
        return shown.future();
    };
}

namespace {

HubWarningToast warningsOf(AppToast* toast) {
    // An empty function stands for "no toasts"; test it before calling, since an empty
    // std::function throws.
    if (!toast) return {};
    return [toast](const std::string& text) { toast->showWarning(QString::fromStdString(text)); };
}

}  // namespace

AppRouter::ControllerFactory makeStartLogicFactory(StartLogicWiring wiring) {
    // The wiring is captured by value, so the factory may outlive the caller's copy, though not
    // the objects it refers to.
    return [wiring](const QVariant&) -> std::unique_ptr<QObject> {
        return std::make_unique<StartLogic>(HubStartServices{
            .network = wiring.network,
            .connectivity = wiring.connectivity,
            .settings = wiring.storage.settings(),
            .networkStore = wiring.storage.network(),
            .accessModeScope = wiring.accessModeScope,
            .security = wiring.storage.security(),
            .toasts = wiring.toasts,
            .texts = wiring.texts,
            .clock = wiring.clock,
            .lifecycle = wiring.lifecycle,
            .nextFrame = nextFrameOf(wiring.window),
            .updateCheck = wiring.updateCheck,
            .publicAddressHosts = wiring.publicAddressHosts,
            .httpLog = wiring.httpLog,
            .dnsLeakTest = wiring.dnsLeakTest,
            .speedTest = wiring.speedTest,
            .navigator = wiring.navigator,
            .alerts = wiring.alerts,
            .showWarning = warningsOf(wiring.toast),
        });
    };
}

}  // namespace lumvale
