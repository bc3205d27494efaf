#pragma once
// Keeps the keyboard in a list whose row goes away while the keyboard is on it.
#include "app/widgets/keyboard/keyboard_guard.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lumvale {

// Watches the rows a Repeater lays out. When a row goes away (withdrawn, removed, a list
// laid out anew after a reply) while it holds its page's keyboard, also under a cover such
// as the dialog that confirmed the removal, the keyboard lands on the row now at its place
// (the next one), else on the last row, else on `fallback` (the list's add control), on
// the control at the same place in that row as the one it was on. Without it the keyboard
// would be nowhere to be seen and the next Tab would start at the top of the page. It
// holds the place, not a row: the place is found again when the keyboard is taken, by a
// KeyboardGuard, so it waits for a cover to close and, while a request leaves no control
// there that can act, for one that can. A row that goes away while the keyboard is
// elsewhere (a pointer's removal) moves nothing. Thread rule: the GUI thread.
class RowKeyboardKeeper : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The Repeater whose delegates are the rows.
    Q_PROPERTY(QQuickItem* rows READ rows WRITE setRows NOTIFY rowsChanged)
    // Where the keyboard lands when no row is left: this control, or the first inside it.
    Q_PROPERTY(QQuickItem* fallback READ fallback WRITE setFallback NOTIFY fallbackChanged)

public:
    using QObject::QObject;

    QQuickItem* rows() const { return _rows; }
    void setRows(QQuickItem* rows);
    QQuickItem* fallback() const { return _fallback; }
    void setFallback(QQuickItem* fallback);

    // `control`, and once it is gone its place in the list it lies in, with that list's
    // fallback where a keeper watches the list.
    static KeyboardPlace placeOf(QQuickItem& control);

signals:
    void rowsChanged();
    void fallbackChanged();

private slots:
    void _rowRemoved(int index, QQuickItem* row);

private:
    // What the keeper of `rows` names for an empty list; nothing without a keeper.
    static KeyboardPlace::Fallback _fallbackOf(QQuickItem& rows);
    void _land();

    QPointer<QQuickItem> _rows;
    QPointer<QQuickItem> _fallback;
    std::optional<KeyboardPlace> _left;
    KeyboardGuard _guard;
};

}  // namespace lumvale
