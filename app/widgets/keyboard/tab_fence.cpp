#include "app/widgets/keyboard/tab_fence.h"

#include <QKeyEvent>
#include <QQuickWindow>

// Qt Quick's own Tab walk honours a fence flag that only its private item data carries
// (its popups set it). The public API has no other way to close the chain for every kind
// of stop at once: a stop walks the chain itself, before its parents see the Tab.
#include <QtQuick/private/qquickitem_p.h>

namespace lumvale {

namespace {

// The end of the focus chain from `scope`: the item that has its keyboard, or will have
// it once the keyboard comes back to the scope.
const QQuickItem* chainEnd(const QQuickItem* scope) {
    while (scope && scope->isFocusScope() && scope->scopedFocusItem()) scope = scope->scopedFocusItem();
    return scope;
}

// The item that has the window's keyboard, or will have it once the window is active
// again.
const QQuickItem* keyboardItem(const QQuickWindow& window) { return chainEnd(window.contentItem()); }

const TabFence* nearestFence(const QQuickItem* item) {
    for (; item; item = item->parentItem()) {
        if (const auto* fence = qobject_cast<const TabFence*>(item)) return fence;
    }
    return nullptr;
}

}  // namespace

TabFence::TabFence(QQuickItem* parent) : QQuickItem(parent) {
    setFlag(ItemIsFocusScope);
    QQuickItemPrivate::get(this)->isTabFence = true;
}

bool TabFence::holdsKeyboard() const {
    const QQuickItem* keyboard = window() ? keyboardItem(*window()) : nullptr;
    return keyboard && (keyboard == this || isAncestorOf(keyboard));
}

void TabFence::keyPressEvent(QKeyEvent* event) {
    // Unhandled here, the Tab would reach the window's content item, which walks the
    // chain from the top of the window: past every fence, to nothing or to what lies under.
    const bool backward = event->key() == Qt::Key_Backtab ||
                          (event->key() == Qt::Key_Tab && event->modifiers().testFlag(Qt::ShiftModifier));
    const bool tab = event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab;
    if (!tab || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        event->ignore();
        return;
    }
    QQuickItem* from = window() ? window()->activeFocusItem() : nullptr;
    if (!from || (from != this && !isAncestorOf(from))) from = this;
    QQuickItem* next = from->nextItemInFocusChain(!backward);
    if (next && next != from) next->forceActiveFocus(backward ? Qt::BacktabFocusReason : Qt::TabFocusReason);
    event->accept();
}

bool keyboardWithinFenceOf(const QQuickItem& item) {
    const QQuickWindow* window = item.window();
    return !window || nearestFence(keyboardItem(*window)) == nearestFence(&item);
}

bool holdsPageKeyboard(const QQuickItem& item) {
    const QQuickWindow* window = item.window();
    if (!window) return false;
    // The fence the item lies behind, not one it is itself.
    const QQuickItem* fence = nearestFence(item.parentItem());
    const QQuickItem* keyboard = chainEnd(fence ? fence : window->contentItem());
    return keyboard && (keyboard == &item || item.isAncestorOf(keyboard));
}

}  // namespace lumvale
