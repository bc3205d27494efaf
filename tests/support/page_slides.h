#pragma once
// Waits out the navigator view's page slides on stepped animations. A page's slide
// starts on a frame drawn after the push, which may come a few event-loop turns later
// under load, and a stack view takes no presses while it slides: stepping the
// animations a fixed amount right after a push may end nothing. This steps them, the
// fake clock standing still, until no page stack says it is busy (or, on real-time
// animations, only waits for that).
#include "tests/support/run_loop.h"
#include "tests/support/stepped_animations.h"

#include <QQuickItem>
#include <QQuickWindow>

namespace test {

// The visible items named `name` in `item`'s visual tree (itself included), in tree
// order, going only into visible items.
inline void drawnItems(QQuickItem* item, const QString& name, QList<QQuickItem*>& found) {
    if (!item->isVisible()) return;
    if (item->objectName() == name) found.append(item);
    for (QQuickItem* child : item->childItems()) drawnItems(child, name, found);
}

// The first of them; null if none.
inline QQuickItem* drawnItem(QQuickItem* item, const QString& name) {
    QList<QQuickItem*> found;
    drawnItems(item, name, found);
    return found.isEmpty() ? nullptr : found.first();
}

// True once no page stack shown in `window` (a page opened over a dialog has a stack of
// its own) has a slide running; false (with a test failure) if there is no page stack
// or its slides do not end within the safety limit. Null `animations`: they run on
// real time.
inline bool untilPagesSettled(QQuickWindow& window, SteppedAnimations* animations) {
    const auto settled = [&window] {
        QList<QQuickItem*> stacks;
        drawnItems(window.contentItem(), QStringLiteral("pageStack"), stacks);
        for (QQuickItem* stack : stacks) {
            if (stack->property("busy").toBool()) return false;
        }
        return true;
    };
    if (!drawnItem(window.contentItem(), QStringLiteral("pageStack"))) {
        ADD_FAILURE() << "no page stack is shown";
        return false;
    }
    return runUntil([&] {
        if (settled()) return true;
        if (animations) animations->step(10);
        return settled();
    });
}

inline bool untilPagesSettled(QQuickWindow& window, SteppedAnimations& animations) {
    return untilPagesSettled(window, &animations);
}

}  // namespace test
