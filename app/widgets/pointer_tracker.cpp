/*
 * Reports pointer activity from three inlets: the child filter sees mouse and touch events bound
 * for children, the item's own handlers get presses no child accepted, and a filter on the window
 * sees wheel events. The first two share one translation into signals. The tracker also remembers
 * the presses it holds itself, so that losing the grab still produces the up signals that no
 * release event would bring.
 */
#include "app/widgets/pointer_tracker.h"

#include <QEventPoint>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QWheelEvent>

#include <utility>

namespace lumvale {

namespace {
constexpr int kTrackpadGesture = -1;
}

PointerTracker::PointerTracker(QQuickItem* parent) : QQuickItem(parent) {
    // A QQuickItem starts with child filtering, mouse buttons and touch all switched off, so the
    // handlers below depend on these three calls.
    setFiltersChildMouseEvents(true);
    setAcceptedMouseButtons(Qt::AllButtons);
    setAcceptTouchEvents(true);
}

bool PointerTracker::childMouseEventFilter(QQuickItem*, QEvent* event) {
    observe(event);
    // Returning true would withhold the event from the child.
    return false;
}

void PointerTracker::mousePressEvent(QMouseEvent* event) {
    observe(event);
    _ownButtons.insert(int(event->button()));
}

void PointerTracker::mouseReleaseEvent(QMouseEvent* event) {
    observe(event);
    _ownButtons.remove(int(event->button()));
}

void PointerTracker::mouseUngrabEvent() {
    // The set is emptied before the signals go out, so a slot that leads back here cannot report a
    // button twice. After an ordinary release the button is already gone from the set, and an
    // ungrab adds no second up.
    for (const int button : std::exchange(_ownButtons, {})) emit pointerUp(button);
}

void PointerTracker::itemChange(ItemChange change, const ItemChangeData& data) {
    if (change == ItemSceneChange) {
        // The filter moves with the item from window to window; a null window means the item left
        // the scene.
        if (_window) _window->removeEventFilter(this);
        _window = data.window;
        if (_window) _window->installEventFilter(this);
    }
    QQuickItem::itemChange(change, data);
}

bool PointerTracker::eventFilter(QObject*, QEvent* event) {
    if (event->type() == QEvent::Wheel && isVisible()) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        // The window filter sees wheel turns anywhere, so the scene position is mapped to the item
        // and turns outside it are dropped.
        if (contains(mapFromScene(wheel->position()))) observeWheel(*wheel);
    }
    return false;
}

void PointerTracker::observeWheel(const QWheelEvent& wheel) {
    // Updates and momentum match no branch: begin, update, update, end gives one down and one up,
    // both with id -1.
    if (wheel.phase() == Qt::ScrollBegin) {
        emit pointerDown(kTrackpadGesture);
    } else if (wheel.phase() == Qt::ScrollEnd) {
        emit pointerUp(kTrackpadGesture);
    } else if (wheel.phase() == Qt::NoScrollPhase) {
        emit pointerSignal();
    }
}

void PointerTracker::touchEvent(QTouchEvent* event) {
    observe(event);
    for (const QEventPoint& point : event->points()) {
        if (point.state() == QEventPoint::Pressed) _ownTouches.insert(point.id());
        if (point.state() == QEventPoint::Released) _ownTouches.remove(point.id());
    }
    // The ups for the points in a cancel were emitted by observe just above; keeping their ids
    // would let a later ungrab repeat them.
    if (event->type() == QEvent::TouchCancel) _ownTouches.clear();
}

void PointerTracker::touchUngrabEvent() {
    for (const int touch : std::exchange(_ownTouches, {})) emit pointerUp(touch);
}

void PointerTracker::observe(QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        emit pointerDown(int(static_cast<QMouseEvent*>(event)->button()));
        break;
    case QEvent::MouseButtonRelease:
        emit pointerUp(int(static_cast<QMouseEvent*>(event)->button()));
        break;
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TouchCancel:
        for (const QEventPoint& point : static_cast<QTouchEvent*>(event)->points()) {
            if (point.state() == QEventPoint::Pressed) emit pointerDown(point.id());
            if (point.state() == QEventPoint::Released || event->type() == QEvent::TouchCancel) emit pointerUp(point.id());
        }
        break;
    default:
        break;
    }
}

}  // namespace lumvale
