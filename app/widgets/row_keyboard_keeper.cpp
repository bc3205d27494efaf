#include "app/widgets/row_keyboard_keeper.h"

#include <algorithm>
#include <utility>
#include <vector>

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

// Whether `item` is a Tab stop; a pressable that holds the keyboard stays one until it
// has lost it, so `keyboardStop` says what it will be.
bool isControl(const QQuickItem& item) {
    const QVariant stop = item.property("keyboardStop");
    return stop.isValid() ? stop.toBool() : item.activeFocusOnTab();
}

// The shown controls of `row`, in reading order.
void collectControls(QQuickItem& item, std::vector<QQuickItem*>& controls) {
    for (QQuickItem* child : item.childItems()) {
        if (!child->isVisible()) continue;
        if (isControl(*child)) {
            controls.push_back(child);
        } else {
            collectControls(*child, controls);
        }
    }
}

std::vector<QQuickItem*> controlsOf(QQuickItem& row) {
    std::vector<QQuickItem*> controls;
    collectControls(row, controls);
    return controls;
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

void RowKeyboardKeeper::_rowRemoved(int index, QQuickItem* row) {
    const QQuickItem* keyboard = row ? scopeKeyboardItem(*row) : nullptr;
    if (!keyboard || (keyboard != row && !row->isAncestorOf(keyboard))) return;
    const std::vector<QQuickItem*> controls = controlsOf(*row);
    const auto on = std::find_if(controls.begin(), controls.end(),
                                 [&](const QQuickItem* control) { return control == keyboard || control->isAncestorOf(keyboard); });
    const bool landing = _left.has_value();
    _left = Left{index, on == controls.end() ? 0 : on - controls.begin()};
    // Once the Repeater has laid out the rows that replace it (a list laid out anew
    // removes every row before it adds the new ones).
    if (!landing) QMetaObject::invokeMethod(this, &RowKeyboardKeeper::_land, Qt::QueuedConnection);
}

void RowKeyboardKeeper::_land() {
    const Left left = *std::exchange(_left, std::nullopt);
    const int count = _rows ? _rows->property("count").toInt() : 0;
    QQuickItem* target = nullptr;
    if (QQuickItem* row = count > 0 ? _rowAt(std::min(left.row, count - 1)) : nullptr) {
        const std::vector<QQuickItem*> controls = controlsOf(*row);
        if (!controls.empty()) target = controls[std::min<std::size_t>(left.control, controls.size() - 1)];
    }
    if (!target && _fallback && _fallback->isVisible()) {
        const std::vector<QQuickItem*> controls = isControl(*_fallback) ? std::vector{_fallback.data()} : controlsOf(*_fallback);
        if (!controls.empty()) target = controls.front();
    }
    if (target) _guard.handTo(target);
}

QQuickItem* RowKeyboardKeeper::_rowAt(int index) const {
    QQuickItem* row = nullptr;
    QMetaObject::invokeMethod(_rows, "itemAt", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
    return row;
}

}  // namespace lumvale
