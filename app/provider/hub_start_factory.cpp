#include "app/provider/hub_start_factory.h"

#include "base/async/combinators.h"

namespace lumvale {

HubNextFrame nextFrameOf(QQuickWindow* window) {
    QPointer<QQuickWindow> target = window;
    return [target]() -> base::Future<void> {
        // A window that draws no frame (none, or hidden in the tray) ends its frame at the next turn.
        if (!target || !target->isExposed()) return base::completed();
        base::Completer<void> shown;
        // The render loop may swap on its own thread: the completion comes back to this one.
        QObject::connect(
            target.data(), &QQuickWindow::frameSwapped, target.data(), [shown]() mutable { shown.complete(); },
            static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
        target->update();
        return shown.future();
    };
}

AppRouter::ControllerFactory makeStartLogicFactory(StartLogicWiring wiring) {
    return [wiring](const QVariant&) -> std::unique_ptr<QObject> {
        return std::make_unique<StartLogic>(HubStartServices{
            .network = wiring.network,
            .connectivity = wiring.connectivity,
            .settings = wiring.storage.settings(),
            .networkStore = wiring.storage.network(),
            .security = wiring.storage.security(),
            .toasts = wiring.toasts,
            .texts = wiring.texts,
            .clock = wiring.clock,
            .lifecycle = wiring.lifecycle,
            .nextFrame = nextFrameOf(wiring.window),
        });
    };
}

}  // namespace lumvale
