#pragma once
// Where the keyboard is to go back to: a control, or its place in a list.
#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>

#include <functional>
#include <optional>
#include <vector>

namespace lumvale {

// Whether `item` can take the keyboard now: shown, enabled, and a stop that acts (a
// pressable's `keyRunnable`, else the item's own `activeFocusOnTab`). A pressable that
// holds the keyboard keeps `activeFocusOnTab` while its keys do nothing; it cannot.
// Thread rule: the GUI thread.
bool canTakeKeyboard(const QQuickItem& item);

// A place for the keyboard, found again when the keyboard is given to it: a control
// while it is still shown, else its place in a list whose rows a Repeater lays out (the
// row's index and the control's place inside the row), which may hold other rows by
// then: the row now at that index, else the last row, else what the list names for an
// empty list. Inside the row the same control is chosen where it can take the keyboard
// now, else the row's first one that can. While nothing at the place can take it (the
// list is laid out anew, a request has made its controls no stops) it finds nothing, and
// `watched` names what to watch for a change. A value, copied freely; it owns nothing
// and tells nobody. Thread rule: the GUI thread. It does not promise a ListView's rows:
// only a Repeater's.
class KeyboardPlace {
public:
    // What takes the keyboard when the list has no row (the list's add control, or the
    // first control inside it); asked each time, as it may change with the list.
    using Fallback = std::function<QQuickItem*()>;

    // `control` itself, and nothing once it is gone. With `stop`, the control is part of
    // that one Tab stop (a row of cells), which is the place as a whole (see `holds`).
    static KeyboardPlace of(QQuickItem& control, QQuickItem* stop = nullptr);
    // Row `row` of the Repeater `rows`, the control at `path` (child indexes from the row
    // down) inside it.
    static KeyboardPlace inList(QQuickItem& rows, int row, QList<int> path, Fallback fallback);
    // `control`, and once it is gone its place in the list laid out by the nearest Repeater
    // among its parents, with `fallback`; only `control` when it lies in no such list.
    static KeyboardPlace ofInList(QQuickItem& control, const std::function<Fallback(QQuickItem& rows)>& fallbackOf);

    // The item whose fence the place lies behind; null once the place is gone.
    QQuickItem* anchor() const;
    // The control the keyboard goes to now; null while none at the place can take it.
    QQuickItem* resolve() const;
    // Whether the keyboard on `item` is already at the place: on the control it resolves
    // to, or anywhere inside the stop that control is part of.
    bool holds(const QQuickItem& item) const;
    // Calls `changed` (in `context`) on what may let `resolve` find a control: a row laid
    // out or taken away, a control of the place that becomes a stop, is shown or enabled.
    // The connections cover the rows laid out now: watch again after a change.
    std::vector<QMetaObject::Connection> watch(QObject& context, const std::function<void()>& changed) const;

private:
    struct Row {
        QPointer<QQuickItem> rows;
        int index = 0;
        QList<int> path;
        Fallback fallback;
    };
    QQuickItem* _resolveInList(const Row& place) const;
    QQuickItem* _fallback(const Row& place) const;
    QQuickItem* _rowAt(const Row& place) const;

    QPointer<QQuickItem> _control;
    QPointer<QQuickItem> _stop;
    std::optional<Row> _row;
};

}  // namespace lumvale
