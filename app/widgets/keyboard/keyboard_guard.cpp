#include "app/widgets/keyboard/keyboard_guard.h"

#include "app/widgets/keyboard/tab_fence.h"

#include <QQuickWindow>

#include <utility>

namespace lumvale {

void KeyboardGuard::handTo(QQuickItem* item, QQuickItem* stop) {
    if (!item) {
        release();
        return;
    }
    handTo(KeyboardPlace::of(*item, stop));
}

void KeyboardGuard::handTo(KeyboardPlace place) {
    release();
    _held = std::move(place);
    _take();
}

bool KeyboardGuard::keyboardOn(QQuickItem* item) const { return item && holdsPageKeyboard(*item); }

void KeyboardGuard::release() {
    _held.reset();
    _covered = false;
    disconnect(std::exchange(_watch, {}));
    for (const QMetaObject::Connection& connection : std::exchange(_placeWatch, {})) disconnect(connection);
}

void KeyboardGuard::_take() {
    _retryQueued = false;
    QQuickItem* anchor = _held ? _held->anchor() : nullptr;
    if (!anchor) {
        release();
        return;
    }
    // An inactive window still has its keyboard's place, but the person is in another
    // window: taking that place now would move what they come back to, as a cover would.
    const QQuickWindow* window = anchor->window();
    _covered = (window && !window->isActive()) || !keyboardWithinFenceOf(*anchor);
    if (QQuickItem* target = _covered ? nullptr : _held->resolve()) {
        release();
        target->forceActiveFocus();
        return;
    }
    if (!_watch && anchor->window()) {
        _watch = connect(anchor->window(), &QQuickWindow::activeFocusItemChanged, this, &KeyboardGuard::_keyboardMoved);
    }
    for (const QMetaObject::Connection& connection : std::exchange(_placeWatch, {})) disconnect(connection);
    _placeWatch = _held->watch(*this, [this] { _placeChanged(); });
}

void KeyboardGuard::_keyboardMoved() {
    // Once the change has settled: a closing cover hands the keyboard back before it goes.
    QMetaObject::invokeMethod(this, &KeyboardGuard::_keyboardSettled, Qt::QueuedConnection);
}

void KeyboardGuard::_keyboardSettled() {
    if (!_held) return;
    // Behind its fence, on a stop of the page other than the place's (one the person took
    // it to while the place waited, or the control a closed cover was opened from), the
    // keyboard is where the person put it: the page's own move gives way.
    const QQuickItem* anchor = _held->anchor();
    const QQuickItem* focused = anchor && anchor->window() ? anchor->window()->activeFocusItem() : nullptr;
    if (focused && keyboardWithinFenceOf(*anchor) && canTakeKeyboard(*focused) && !_held->holds(*focused)) {
        release();
        return;
    }
    _take();
}

void KeyboardGuard::_placeChanged() {
    // Once the list has settled: a row is laid out, then its bindings are set.
    if (std::exchange(_retryQueued, true)) return;
    QMetaObject::invokeMethod(this, &KeyboardGuard::_take, Qt::QueuedConnection);
}

}  // namespace lumvale
