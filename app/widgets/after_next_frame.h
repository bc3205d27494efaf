#pragma once
// Running work once the next frame has been drawn.
#include <QJSValue>
#include <QObject>
#include <QQuickItem>
#include <QWindow>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace lumvale {

// Runs `task` once, after the next frame that `window` swaps when the window is exposed
// (a frame is requested for it); otherwise, a hidden window (one in the tray) drawing no
// frame, on the next turn of the event loop. A window hidden or destroyed before its
// frame also runs the task on the next turn, so the task is never lost.
// Thread rule: UI thread. Not guaranteed: that the frame showed anything new.
void runAfterNextFrame(QWindow* window, std::function<void()> task);

// The same, dropping the task when `context` has gone by then.
void runAfterNextFrame(QWindow& window, QObject& context, std::function<void()> task);

// Runs a task after the next frame has been drawn: `runAfterNextFrame` over the
// application's window, or a test's own frames.
using AfterNextFrameScheduler = std::function<void(std::function<void()>)>;

// `runAfterNextFrame` for views, over the window that shows an item.
// Thread rule: UI thread. A callback whose item or engine has gone by then is dropped.
class AfterNextFrame : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;

    // Calls `callback` (a function) after the next frame of the window showing `item`;
    // on the next turn when the item is shown in none.
    Q_INVOKABLE void run(QQuickItem* item, const QJSValue& callback);
};

}  // namespace lumvale
