#pragma once
// Waits out the navigator view's page slides on stepped animations. A page's slide
// starts on a frame drawn after the push, which may come a few event-loop turns later
// under load, and a stack view takes no presses while it slides: stepping the
// animations a fixed amount right after a push may end nothing. This steps them, the
// fake clock standing still, until the page stack says it is no longer busy.
#include "tests/support/run_loop.h"
#include "tests/support/stepped_animations.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace test {

// The first visible item named `name` in `item`'s visual tree (itself included), going
// only into visible items; null if none.
inline QQuickItem* drawnItem(QQuickItem* item, const QString& name) {
    if (!item->isVisible()) return nullptr;
    if (item->objectName() == name) return item;
    for (QQuickItem* child : item->childItems()) {
        if (QQuickItem* found = drawnItem(child, name)) return found;
    }
    return nullptr;
}

// True once the page stack shown in `window` has no slide running; false (with a test
// failure) if there is no page stack or its slides do not end within the safety limit.
inline bool untilPagesSettled(QQuickWindow& window, SteppedAnimations& animations) {
    QQuickItem* stack = drawnItem(window.contentItem(), QStringLiteral("pageStack"));
    if (!stack) {
        ADD_FAILURE() << "no page stack is shown";
        return false;
    }
    const auto settled = [stack] { return !stack->property("busy").toBool(); };
    return runUntil([&] {
        if (settled()) return true;
        animations.step(10);
        return settled();
    });
}

}  // namespace test
