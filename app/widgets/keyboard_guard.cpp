#include "app/widgets/keyboard_guard.h"

#include "app/widgets/tab_fence.h"

#include <QQuickWindow>

#include <utility>

namespace lumvale {

void KeyboardGuard::handTo(QQuickItem* item) {
    release();
    if (!item) return;
    if (keyboardWithinFenceOf(*item)) {
        item->forceActiveFocus();
        return;
    }
    _held = item;
    _watch = connect(item->window(), &QQuickWindow::activeFocusItemChanged, this, &KeyboardGuard::_keyboardMoved);
}

void KeyboardGuard::release() {
    _held = nullptr;
    disconnect(std::exchange(_watch, {}));
}

void KeyboardGuard::_keyboardMoved() {
    // Once the change has settled: a closing cover hands the keyboard back before it goes.
    QMetaObject::invokeMethod(this, &KeyboardGuard::_takeIfReturned, Qt::QueuedConnection);
}

void KeyboardGuard::_takeIfReturned() {
    if (!_held) {
        release();
        return;
    }
    if (!keyboardWithinFenceOf(*_held)) return;
    QQuickItem* item = _held;
    release();
    // Back on a stop of the page (the control the cover was opened from, for instance) the
    // keyboard is where the person put it: the page's own move gives way.
    const QQuickItem* now = item->window() ? item->window()->activeFocusItem() : nullptr;
    if (now && now != item && now->activeFocusOnTab()) return;
    item->forceActiveFocus();
}

}  // namespace lumvale
