#include "app/widgets/after_next_frame.h"

namespace lumvale {

void runAfterNextFrame(QQuickWindow& window, QObject& context, std::function<void()> task) {
    // The frame may end on the render thread: the task is queued to the context's.
    QObject::connect(&window, &QQuickWindow::frameSwapped, &context, std::move(task),
                     static_cast<Qt::ConnectionType>(Qt::QueuedConnection | Qt::SingleShotConnection));
    window.requestUpdate();
}

}  // namespace lumvale
