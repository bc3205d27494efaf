/*
 * Filters the mouse events of the window it sits in, so presses still reach the page beneath. A
 * left press on its area starts tracking, a long enough move turns that into a swipe, and from
 * then on moves and the release are consumed here. The release either reports the swipe or sends
 * the offset back to zero.
 */
#include "app/widgets/theme/toast_swipe_area.h"

#include <QMouseEvent>

#include <cmath>

namespace lumvale {

ToastSwipeArea::ToastSwipeArea(QQuickItem* parent) : QQuickItem(parent) {}

ToastSwipeArea::~ToastSwipeArea() { watch(nullptr); }

void ToastSwipeArea::itemChange(ItemChange change, const ItemChangeData& data) {
    // The window is null when the item leaves its scene; watch then only removes the old filter.
    if (change == ItemSceneChange) watch(data.window);
    QQuickItem::itemChange(change, data);
}

void ToastSwipeArea::watch(QQuickWindow* window) {
    if (_window) _window->removeEventFilter(this);
    _window = window;
    if (_window) _window->installEventFilter(this);
}

bool ToastSwipeArea::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _window) return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        _tracking = mouse->button() == Qt::LeftButton && isEnabled() && isVisible() &&
                    contains(mapFromScene(mouse->scenePosition()));
        _pressAt = mouse->scenePosition();
        return false;
    }
    case QEvent::MouseMove: {
        if (!_tracking) return false;
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QPointF moved = mouse->scenePosition() - _pressAt;
        if (!_swiping) {
            // A move of (6, 8) is exactly 10 long and still a click; (8, 8), about 11.3, starts
            // the swipe.
            if (std::hypot(moved.x(), moved.y()) <= kDragDistance) return false;
            _swiping = true;
            // The page's press ends here, cancelled, without a click.
            if (!mouse->points().isEmpty()) mouse->setExclusiveGrabber(mouse->points().first(), this);
            emit swipingChanged();
        }
        // Downward movement is cut off: (30, 12) gives (30, 0).
        setOffset(QPointF(moved.x(), std::min(0.0, moved.y())));
        return true;
    }
    case QEvent::MouseButtonRelease: {
        if (!_swiping) {
            _tracking = false;
            return false;
        }
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!mouse->points().isEmpty()) mouse->setExclusiveGrabber(mouse->points().first(), nullptr);
        finish();
        return true;
    }
    default:
        return false;
    }
}

void ToastSwipeArea::finish() {
    // At a width of 400 the limit is 100, so (120, -30) passes both tests; sideways wins and 1 is
    // reported.
    const bool aside = std::abs(_offset.x()) > width() / 4;
    const bool up = _offset.y() < -kUpDistance;
    _tracking = false;
    _swiping = false;
    emit swipingChanged();
    if (aside || up) {
        // The offset keeps its last value here; only a swipe that falls short resets it.
        emit swipedAway(aside ? (_offset.x() > 0 ? 1 : -1) : 0);
    } else {
        setOffset(QPointF());
    }
}

void ToastSwipeArea::setOffset(QPointF offset) {
    if (offset == _offset) return;
    _offset = offset;
    emit offsetChanged();
}

}  // namespace lumvale
