/*
 * Turns a redraw request into a rendered frame once the view has both content and a window. A
 * request made too early stays pending, and itemChange retries it. The swapped frame ends the
 * request and runs the waiting callback once.
 */
#include "engine/engine_view.h"

#include <QQuickWindow>

#include <utility>

namespace engine {

EngineView::EngineView(QSize size) { setSize(size); }

void EngineView::setNextFrameCallback(std::function<void()> callback) { _nextFrame = std::move(callback); }

void EngineView::forceRedraw() {
    _redrawRequested = true;
    renderWhenReady();
}

void EngineView::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (change == ItemChildAddedChange || change == ItemSceneChange) renderWhenReady();
}

void EngineView::renderWhenReady() {
    QQuickWindow* target = window();
    if (!_redrawRequested || !hasContent() || target == nullptr) return;
    // Repeated requests share one connection, so a single swap does not call onFrameSwapped twice.
    if (!_frameSwapped) {
        // Queued: the threaded render loop swaps frames on its own thread.
        _frameSwapped = connect(target, &QQuickWindow::frameSwapped, this, &EngineView::onFrameSwapped,
                                Qt::QueuedConnection);
    }
    if (!target->isVisible()) {
        target->setOpacity(0);
        target->show();
    }
    target->update();
}

void EngineView::onFrameSwapped() {
    _redrawRequested = false;
    disconnect(_frameSwapped);
    _frameSwapped = {};
    // Emptied before the call, so the callback can set its own successor.
    if (auto callback = std::exchange(_nextFrame, {})) callback();
}

}  // namespace engine
