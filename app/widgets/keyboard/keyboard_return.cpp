#include "app/widgets/keyboard/keyboard_return.h"

#include "app/widgets/keyboard/row_keyboard_keeper.h"

#include <utility>

namespace lumvale {

void KeyboardReturn::setFence(QQuickItem* fence) {
    if (_fence == fence) return;
    if (_fence) disconnect(_fence, nullptr, this, nullptr);
    _fence = fence;
    _left.reset();
    if (_fence) connect(_fence, &QQuickItem::activeFocusChanged, this, &KeyboardReturn::_activeFocusChanged);
    emit fenceChanged();
}

void KeyboardReturn::_activeFocusChanged(bool active) {
    if (active) {
        // Not inside the focus change: the keyboard is still being handed down the scopes.
        if (_left) QMetaObject::invokeMethod(this, &KeyboardReturn::_giveBack, Qt::QueuedConnection);
        return;
    }
    // The scopes keep their chain while the keyboard is away: its end is what had it.
    QQuickItem* had = _fence;
    while (had && had->isFocusScope() && had->scopedFocusItem()) had = had->scopedFocusItem();
    _had = had != _fence ? had : nullptr;
    if (_had) {
        _left = RowKeyboardKeeper::placeOf(*_had);
    } else {
        _left.reset();
    }
}

void KeyboardReturn::_giveBack() {
    const std::optional<KeyboardPlace> left = std::exchange(_left, std::nullopt);
    // A control still shown got the keyboard back with its scopes' chain: the page may
    // have moved it on since, which stands.
    if (!left || !_fence || !_fence->hasActiveFocus() || (_had && _had->window())) return;
    _guard.handTo(*left);
}

}  // namespace lumvale
