#pragma once
// Gives a route's keyboard back to where it was when something above took it away.
#include "app/widgets/keyboard/keyboard_guard.h"
#include "app/widgets/keyboard/keyboard_place.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace lumvale {

// Watches a route's view (its fence). When the keyboard leaves it (a route above opens,
// the window goes to the background) the control that had it is remembered with its
// place; when the keyboard comes back (the route above has closed) that control takes
// it again, or, where it has gone meanwhile (a list laid out anew, stops rebuilt while
// the view was hidden), the control now at its place in its list: the row now in its
// place, else the one before, else the list's fallback (see RowKeyboardKeeper). The
// return goes through a KeyboardGuard, once the list has settled. A control still shown
// is left to the scopes, which give it back themselves. It does not choose a control
// where none had the keyboard, nor bring back a control that lay in no list.
// Thread rule: the GUI thread.
class KeyboardReturn : public QObject {
    Q_OBJECT
    QML_ELEMENT
    // The focus scope whose keyboard is given back: a route's view.
    Q_PROPERTY(QQuickItem* fence READ fence WRITE setFence NOTIFY fenceChanged)

public:
    using QObject::QObject;

    QQuickItem* fence() const { return _fence; }
    void setFence(QQuickItem* fence);

signals:
    void fenceChanged();

private:
    void _activeFocusChanged(bool active);
    void _giveBack();

    QPointer<QQuickItem> _fence;
    // What had the keyboard when it left, and its place.
    QPointer<QQuickItem> _had;
    std::optional<KeyboardPlace> _left;
    KeyboardGuard _guard;
};

}  // namespace lumvale
