#pragma once
// Gives a page's item the keyboard on the page's own account, never from what covers it.
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// Gives an item the keyboard for a page whose focus moves may come by themselves (after a
// frame, on a reply, once a paste is read), not only from the person's own key or click.
// With nothing over the item, it takes the keyboard at once. While something fenced off
// covers it (a sheet, the side menu, a route above its route such as the log viewer, an
// alert) the item is only held: the keys stay with the cover, and the item takes them
// once the keyboard comes back behind its fence (the cover has closed), unless it comes
// back to a Tab stop of the page other than the item: the person's own place (the control
// the cover was opened from) keeps it, and the hold ends. One item is held at a time; a
// later hand-over or `release` replaces it. Every move a page makes by itself goes through
// one: a lock's end, a refusal, a paste, the page opening, a row gone. Thread rule: the GUI
// thread. Not promised: an item that has gone by then takes nothing, and a hold outlives
// no guard.
class KeyboardGuard : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool holding READ holding)

public:
    using QObject::QObject;

    // `item` takes the keyboard now if nothing covers it, else once the keyboard returns.
    Q_INVOKABLE void handTo(QQuickItem* item);
    // The page drops the keyboard itself: what is held takes nothing any more.
    Q_INVOKABLE void release();
    // An item waits for the keyboard to come back.
    bool holding() const { return _held != nullptr; }

private:
    void _keyboardMoved();
    void _takeIfReturned();

    QPointer<QQuickItem> _held;
    QMetaObject::Connection _watch;
};

}  // namespace lumvale
