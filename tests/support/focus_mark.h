#pragma once
// Whether the keyboard's mark of a focused control shows whole.
#include <QQuickItem>
#include <QQuickWindow>
#include <QRectF>

#include <gtest/gtest.h>

namespace test {

// The mark of `focused`, where it has one (a text field marks itself), is shown and lies
// whole inside every item that clips it and, for a control at rest, inside the window: a
// panel or the window's edge that cuts it leaves a stray line that tells nothing of which
// control has the keyboard. `atRest` is false for a control that may still slide in.
inline ::testing::AssertionResult focusMarkDrawnWhole(const QQuickItem* focused, bool atRest = false) {
    const QQuickItem* ring = focused ? focused->findChild<QQuickItem*>(QStringLiteral("keyboardFocusRing")) : nullptr;
    if (!ring) return ::testing::AssertionSuccess();
    if (!ring->isVisible()) return ::testing::AssertionFailure() << "the mark is hidden";
    for (const QQuickItem* clip = ring->parentItem(); clip; clip = clip->parentItem()) {
        if (!clip->clip()) continue;
        const QRectF drawn = ring->mapRectToItem(clip, QRectF(0, 0, ring->width(), ring->height()));
        if (!QRectF(0, 0, clip->width(), clip->height()).contains(drawn)) {
            return ::testing::AssertionFailure() << "\"" << clip->objectName().toStdString() << "\" cuts the mark";
        }
    }
    if (const QQuickWindow* window = ring->window(); atRest && window) {
        const QRectF drawn = ring->mapRectToScene(QRectF(0, 0, ring->width(), ring->height()));
        if (!QRectF(0, 0, window->width(), window->height()).contains(drawn)) {
            return ::testing::AssertionFailure() << "the window's edge cuts the mark";
        }
    }
    return ::testing::AssertionSuccess();
}

// How far the mark's line stays from the lines of a text inside the control: closer, it
// reads as a box drawn on the letters rather than as a mark around the control.
inline constexpr qreal kMarkTextClearance = 4;

// The mark of `focused`, where it has one, keeps `kMarkTextClearance` clear of every text
// shown inside the control.
inline ::testing::AssertionResult focusMarkClearOfText(const QQuickItem* focused) {
    const QQuickItem* ring = focused ? focused->findChild<QQuickItem*>(QStringLiteral("keyboardFocusRing")) : nullptr;
    if (!ring) return ::testing::AssertionSuccess();
    const qreal line = ring->property("border").value<QObject*>()->property("width").toReal();
    const QRectF inside = QRectF(0, 0, ring->width(), ring->height()).adjusted(line, line, -line, -line);
    for (const QQuickItem* text : focused->findChildren<QQuickItem*>()) {
        if (!text->inherits("QQuickText") || !text->isVisible() || text->opacity() == 0 ||
            text->property("text").toString().isEmpty()) {
            continue;
        }
        const QRectF lines = text->mapRectToItem(ring, text->boundingRect());
        if (!inside.contains(lines.adjusted(-kMarkTextClearance, -kMarkTextClearance, kMarkTextClearance, kMarkTextClearance))) {
            return ::testing::AssertionFailure() << "the mark touches the text \"" << text->property("text").toString().toStdString() << "\"";
        }
    }
    return ::testing::AssertionSuccess();
}

}  // namespace test
