#include "app/widgets/keyboard/row_keyboard_keeper.h"

#include <utility>

namespace lumvale {

namespace {

// The item that has the keyboard within `item`'s focus scope, or will have it again once
// what covers the scope (a dialog) has closed: the end of the scope's focus chain.
const QQuickItem* scopeKeyboardItem(const QQuickItem& item) {
    const QQuickItem* scope = item.parentItem();
    while (scope && !scope->isFocusScope()) scope = scope->parentItem();
    while (scope && scope->isFocusScope() && scope->scopedFocusItem()) scope = scope->scopedFocusItem();
    return scope;
}

// Child indexes from `row` down to `item`, which lies inside it.
QList<int> pathWithin(const QQuickItem& row, const QQuickItem* item) {
    QList<int> path;
    for (; item && item != &row; item = item->parentItem()) {
        path.prepend(static_cast<int>(item->parentItem()->childItems().indexOf(const_cast<QQuickItem*>(item))));
    }
    return path;
}

}  // namespace

void RowKeyboardKeeper::setRows(QQuickItem* rows) {
    if (_rows == rows) return;
    if (_rows) disconnect(_rows, nullptr, this, nullptr);
    _rows = rows;
    // Repeater is no public type; its signal is reached by name.
    if (_rows) connect(_rows, SIGNAL(itemRemoved(int, QQuickItem*)), this, SLOT(_rowRemoved(int, QQuickItem*)));
    emit rowsChanged();
}

void RowKeyboardKeeper::setFallback(QQuickItem* fallback) {
    if (_fallback == fallback) return;
    _fallback = fallback;
    emit fallbackChanged();
}

KeyboardPlace::Fallback RowKeyboardKeeper::_fallbackOf(QQuickItem& rows) {
    QObject* list = rows.parentItem();
    for (QObject* child : list ? list->children() : QObjectList()) {
        auto* keeper = qobject_cast<RowKeyboardKeeper*>(child);
        if (!keeper || keeper->rows() != &rows) continue;
        return [keeper = QPointer<RowKeyboardKeeper>(keeper)] { return keeper ? keeper->fallback() : nullptr; };
    }
    return {};
}

KeyboardPlace RowKeyboardKeeper::placeOf(QQuickItem& control) { return KeyboardPlace::ofInList(control, &_fallbackOf); }

void RowKeyboardKeeper::_rowRemoved(int index, QQuickItem* row) {
    const QQuickItem* keyboard = row && _rows ? scopeKeyboardItem(*row) : nullptr;
    if (!keyboard || (keyboard != row && !row->isAncestorOf(keyboard))) return;
    const bool landing = _left.has_value();
    _left = KeyboardPlace::inList(*_rows, index, pathWithin(*row, keyboard), _fallbackOf(*_rows));
    // Once the Repeater has laid out the rows that replace it (a list laid out anew
    // removes every row before it adds the new ones).
    if (!landing) QMetaObject::invokeMethod(this, &RowKeyboardKeeper::_land, Qt::QueuedConnection);
}

void RowKeyboardKeeper::_land() { _guard.handTo(*std::exchange(_left, std::nullopt)); }

}  // namespace lumvale
