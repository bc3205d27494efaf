#pragma once
// Gives a page's item the keyboard on the page's own account, never from what covers it.
#include "app/widgets/keyboard/keyboard_place.h"

#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <vector>

namespace lumvale {

// Gives an item the keyboard for a page whose focus moves may come by themselves (after a
// frame, on a reply, once a paste is read), not only from the person's own key or click.
// With nothing over the item, it takes the keyboard at once. While something fenced off
// covers it (a sheet, the side menu, a route above its route such as the log viewer, an
// alert), or another window is active (the person has turned to it, and the window keeps
// its keyboard where they left it), the item is only held: the keys stay with the cover,
// and the item takes them once the keyboard comes back behind its fence (the cover has
// closed, the window is active again), unless it comes back to a Tab stop of the page
// other than the item: the person's own place (the control the cover was opened from, or
// the one they left for the other window) keeps it, and the hold ends. An item that is
// part of a stop (a cell of a row of cells, which is one stop) names it: the keyboard
// coming back anywhere in that stop is at the item's place, and the item takes it. A
// place (see KeyboardPlace) is found again when it takes the keyboard; while nothing
// there can take it, the place is held until something can, unless the person has taken
// the keyboard to a stop meanwhile. One place is held at a time; a later hand-over or
// `release` replaces it, and a hold ends when its place is gone. Every move a page makes
// by itself goes through one: a lock's end, a refusal, a paste, the page opening, a row
// gone, a control that hands on once it does nothing (see `keyboardOn`). Thread rule: the
// GUI thread. Not promised: a hold outlives no guard.
class KeyboardGuard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool holding READ holding)

public:
    using QObject::QObject;

    // `item` takes the keyboard now if nothing covers it, else once the keyboard returns;
    // `stop` is the one Tab stop `item` is part of, if any.
    Q_INVOKABLE void handTo(QQuickItem* item, QQuickItem* stop = nullptr);
    // The control found at `place` takes the keyboard now if nothing covers it and one
    // can take it, else once both hold.
    void handTo(KeyboardPlace place);
    // The page drops the keyboard itself: what is held takes nothing any more.
    Q_INVOKABLE void release();
    // An item waits for the keyboard to come back.
    bool holding() const { return _held.has_value(); }
    // Whether `item` has its page's keyboard: now, or once what covers the page has
    // closed or the window is active again (see holdsPageKeyboard).
    Q_INVOKABLE bool keyboardOn(QQuickItem* item) const;

private:
    void _take();
    void _keyboardMoved();
    void _keyboardSettled();
    void _placeChanged();

    std::optional<KeyboardPlace> _held;
    QMetaObject::Connection _watch;
    std::vector<QMetaObject::Connection> _placeWatch;
    // Whether the hold waits for a cover to close or the window to be active again, not
    // for a control to take it.
    bool _covered = false;
    bool _retryQueued = false;
};

}  // namespace lumvale
