#pragma once
// Running a task once the window has drawn its next frame.
#include <QObject>
#include <QQuickWindow>

#include <functional>

namespace lumvale {

// Runs `task` on the UI thread after `window` has shown its next frame, unless `context`
// has gone by then, and asks the window for that frame. Thread rule: UI thread. Not
// guaranteed: a hidden window draws nothing, so the task waits until it shows again.
void runAfterNextFrame(QQuickWindow& window, QObject& context, std::function<void()> task);

}  // namespace lumvale
