#pragma once
// A focus scope that closes the keyboard's Tab chain around its own content.
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// A focus scope whose content is a ring of its own in the window's Tab chain: while the
// active focus lies inside it, Tab and Shift+Tab (and `nextItemInFocusChain`) go round
// its own stops only, and a stop outside it never reaches one inside. A Tab that no
// item inside takes (the focus on the fence itself, or on an item that is no stop) moves
// on to its next stop inside, never out to the window's first one. A route's view and a
// modal panel over a page are fences, so the keys of what is on top never walk into what
// it covers. Thread rule: the GUI thread. It does not move the focus in: whoever opens it
// gives it the active focus, as to any focus scope.
class TabFence : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit TabFence(QQuickItem* parent = nullptr);

    // Whether the window's keyboard lies inside the fence: now, or once the window is
    // active again. What gives the keyboard back as the fence closes asks this, not the
    // fence's active focus, which another window takes for a while.
    Q_INVOKABLE bool holdsKeyboard() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

// Whether the keyboard of `item`'s window lies behind the same fence as `item` (also
// while the window is inactive: where the keyboard goes once it is active again): then
// nothing fenced off over `item` (a route above its route, a dialog, an open drawer) has
// it, and `item` may take it without taking it from what covers it. An item in no window
// may always take it. Thread rule: the GUI thread.
bool keyboardWithinFenceOf(const QQuickItem& item);

// Whether `item`, or an item inside it, has the keyboard of the page behind whose fence it
// lies: now, or once the keyboard comes back behind that fence (what covers the page has
// closed, the window is active again), as the focus scopes give it back. A hand-over that
// goes on from a control asks this, not the control's active focus, which a cover or
// another window takes for a while. An item in no window has none. Thread rule: the GUI
// thread.
bool holdsPageKeyboard(const QQuickItem& item);

}  // namespace lumvale
