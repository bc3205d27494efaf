#include "app/widgets/after_next_frame.h"

#include <QPointer>
#include <QQmlEngine>
#include <QQmlInfo>
#include <QQuickWindow>
#include <QTimer>

#include <memory>
#include <utility>

namespace lumvale {
namespace {

void runOnNextTurn(std::function<void()> task) {
    QTimer::singleShot(0, [task = std::move(task)] { task(); });
}

// One waiting task: whichever comes first, the swapped frame or the window going away,
// runs it; the other is then ignored.
struct FrameWait {
    std::function<void()> task;
    QMetaObject::Connection swapped;
    QMetaObject::Connection hidden;
    QMetaObject::Connection destroyed;

    void release() {
        QObject::disconnect(swapped);
        QObject::disconnect(hidden);
        QObject::disconnect(destroyed);
    }
};

}  // namespace

void runAfterNextFrame(QWindow* window, std::function<void()> task) {
    auto* quickWindow = qobject_cast<QQuickWindow*>(window);
    if (!quickWindow || !quickWindow->isExposed()) {
        runOnNextTurn(std::move(task));
        return;
    }
    auto wait = std::make_shared<FrameWait>();
    wait->task = std::move(task);
    // The frame's signal comes from the render thread with a threaded renderer: queue it.
    wait->swapped = QObject::connect(quickWindow, &QQuickWindow::frameSwapped, quickWindow, [wait] {
        if (!wait->task) return;
        wait->release();
        std::exchange(wait->task, nullptr)();
    }, Qt::QueuedConnection);
    const auto abandon = [wait] {
        if (!wait->task) return;
        wait->release();
        runOnNextTurn(std::exchange(wait->task, nullptr));
    };
    wait->hidden = QObject::connect(quickWindow, &QWindow::visibleChanged, quickWindow, [abandon](bool visible) {
        if (!visible) abandon();
    });
    wait->destroyed = QObject::connect(quickWindow, &QObject::destroyed, abandon);
    quickWindow->update();
}

void AfterNextFrame::run(QQuickItem* item, const QJSValue& callback) {
    if (!callback.isCallable()) return;
    QPointer<QObject> engineGuard = qmlEngine(this);
    QPointer<QObject> asker = item ? static_cast<QObject*>(item) : this;
    runAfterNextFrame(item ? item->window() : nullptr, [callback, engineGuard, asker, hadItem = item != nullptr]() mutable {
        if (!engineGuard || (hadItem && !asker)) return;
        const QJSValue result = callback.call();
        // As the engine's own warning, at the item that asked: it reaches the log with
        // the QML engine's other warnings.
        if (result.isError()) qmlWarning(asker) << "after the next frame: " << result.toString();
    });
}

void runAfterNextFrame(QWindow& window, QObject& context, std::function<void()> task) {
    runAfterNextFrame(&window, [alive = QPointer<QObject>(&context), task = std::move(task)] {
        if (alive) task();
    });
}

}  // namespace lumvale
