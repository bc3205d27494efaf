/*
 * Remembers where keyboard focus was and looks up the item to give it to later. A place holds a
 * control, a row of a Repeater with a path of child indexes, or both. The path is recorded by
 * climbing from the control to its row, and followed down again in whatever row is there at lookup
 * time. Lookups cache nothing, so two calls may give different items as the list changes.
 */
#include "app/widgets/keyboard/keyboard_place.h"

#include <QMetaObject>
#include <QVariant>

#include <algorithm>
#include <utility>

namespace lumvale {

namespace {

// The Repeater is no public type; its rows are siblings of it, which it names by index.
bool isRepeater(const QQuickItem& item) { return item.inherits("QQuickRepeater"); }

// A missing `count` property reads as 0, the same as an empty list.
int rowCount(const QQuickItem& rows) { return rows.property("count").toInt(); }

// `itemAt` is called by name; `row` stays null if the call fails or the Repeater has no item at
// `index`.
QQuickItem* rowOf(QQuickItem& rows, int index) {
    QQuickItem* row = nullptr;
    QMetaObject::invokeMethod(&rows, "itemAt", Q_RETURN_ARG(QQuickItem*, row), Q_ARG(int, index));
    return row;
}

// The first shown control inside `item` (or `item` itself) that can take the keyboard
// now, in reading order.
QQuickItem* firstControlIn(QQuickItem& item) {
    // A hidden item hides its children too, so the whole branch is skipped.
    if (!item.isVisible()) return nullptr;
    if (canTakeKeyboard(item)) return &item;
    for (QQuickItem* child : item.childItems()) {
        if (QQuickItem* control = firstControlIn(*child)) return control;
    }
    return nullptr;
}

// `item` and everything inside it, where a stop may appear.
void collectAll(QQuickItem& item, std::vector<QQuickItem*>& items) {
    items.push_back(&item);
    for (QQuickItem* child : item.childItems()) collectAll(*child, items);
}

// An empty path gives the row itself. The row may have a different shape from the one the path was
// recorded in, so an index out of range gives null.
QQuickItem* atPath(QQuickItem& row, const QList<int>& path) {
    QQuickItem* item = &row;
    for (int index : path) {
        const QList<QQuickItem*> children = item->childItems();
        if (index < 0 || index >= children.size()) return nullptr;
        item = children[index];
    }
    return item;
}

// Whether `item` is still laid out where a person sees it.
bool shown(const QQuickItem* item) { return item && item->window() && item->isVisible(); }

}  // namespace

bool canTakeKeyboard(const QQuickItem& item) {
    if (!item.isVisible() || !item.isEnabled()) return false;
    const QVariant runnable = item.property("keyRunnable");
    // `keyRunnable` decides alone wherever it exists, even when `activeFocusOnTab` says otherwise.
    return runnable.isValid() ? runnable.toBool() : item.activeFocusOnTab();
}

KeyboardPlace KeyboardPlace::of(QQuickItem& control, QQuickItem* stop) {
    KeyboardPlace place;
    place._control = &control;
    place._stop = stop;
    return place;
}

KeyboardPlace KeyboardPlace::inList(QQuickItem& rows, int row, QList<int> path, Fallback fallback) {
    KeyboardPlace place;
    place._row = Row{&rows, row, std::move(path), std::move(fallback)};
    return place;
}

KeyboardPlace KeyboardPlace::ofInList(QQuickItem& control,
                                      const std::function<Fallback(QQuickItem& rows)>& fallbackOf) {
    KeyboardPlace place = of(control);
    QList<int> path;
    // Climbs one parent at a time until `item` is a Repeater's row, so the innermost list wins. At
    // the root the loop ends with no row set.
    for (QQuickItem* item = &control; QQuickItem* parent = item->parentItem(); item = parent) {
        for (QQuickItem* sibling : parent->childItems()) {
            if (!isRepeater(*sibling)) continue;
            for (int index = 0, count = rowCount(*sibling); index < count; ++index) {
                if (rowOf(*sibling, index) != item) continue;
                place._row = Row{sibling, index, path, fallbackOf(*sibling)};
                return place;
            }
        }
        // Prepending keeps the path in order from the top down: a control that is child 2 of the
        // row's child 0 gives [2], then [0, 2]. The row's own index among its siblings is never
        // added, as the match returns first.
        path.prepend(static_cast<int>(parent->childItems().indexOf(item)));
    }
    return place;
}

QQuickItem* KeyboardPlace::anchor() const {
    // Once a listed control is no longer shown, the Repeater stands in for it, since it outlives
    // its rows.
    if (_control && (!_row || !_row->rows || shown(_control))) return _control;
    return _row ? _row->rows.data() : nullptr;
}

QQuickItem* KeyboardPlace::resolve() const {
    // A control alone is given the keyboard as it stands; one in a list only while shown.
    if (_control && (!_row || shown(_control))) return _control;
    return _row && _row->rows ? _resolveInList(*_row) : nullptr;
}

bool KeyboardPlace::holds(const QQuickItem& item) const {
    // With nothing to resolve to, the comparison is with null and fails, leaving only the stop to
    // decide.
    return &item == resolve() || (_stop && (&item == _stop || _stop->isAncestorOf(&item)));
}

std::vector<QMetaObject::Connection> KeyboardPlace::watch(QObject& context, const std::function<void()>& changed) const {
    std::vector<QMetaObject::Connection> connections;
    if (!_row || !_row->rows) return connections;
    // A Repeater lays its rows out beside itself, in its parent.
    if (QQuickItem* parent = _row->rows->parentItem()) {
        connections.push_back(QObject::connect(parent, &QQuickItem::childrenChanged, &context, changed));
    }
    std::vector<QQuickItem*> items;
    if (QQuickItem* row = _rowAt(*_row)) collectAll(*row, items);
    // The fallback is watched even while rows exist.
    if (QQuickItem* fallback = _row->fallback ? _row->fallback() : nullptr) collectAll(*fallback, items);
    for (QQuickItem* item : items) {
        connections.push_back(QObject::connect(item, &QQuickItem::activeFocusOnTabChanged, &context, changed));
        connections.push_back(QObject::connect(item, &QQuickItem::visibleChanged, &context, changed));
        connections.push_back(QObject::connect(item, &QQuickItem::enabledChanged, &context, changed));
    }
    return connections;
}

QQuickItem* KeyboardPlace::_rowAt(const Row& place) const {
    const int count = rowCount(*place.rows);
    // With index 3 and three rows left, this takes row 2, the last.
    return count > 0 ? rowOf(*place.rows, std::min(place.index, count - 1)) : nullptr;
}

QQuickItem* KeyboardPlace::_resolveInList(const Row& place) const {
    QQuickItem* row = _rowAt(place);
    // The fallback serves only when there is no row; a row whose controls all refuse the keyboard
    // gives null, so the caller can wait for a change.
    if (!row) return _fallback(place);
    QQuickItem* same = atPath(*row, place.path);
    if (same && canTakeKeyboard(*same)) return same;
    return firstControlIn(*row);
}

QQuickItem* KeyboardPlace::_fallback(const Row& place) const {
    QQuickItem* fallback = place.fallback ? place.fallback() : nullptr;
    return fallback ? firstControlIn(*fallback) : nullptr;
}

}  // namespace lumvale
