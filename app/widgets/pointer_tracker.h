#pragma once
// Watches the pointers pressed on a view and its children without taking them.
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// Place it around the watched content (its children). It reports each pointer that goes
// down (a mouse button, a finger, the start of a trackpad scroll gesture) and comes up
// again (release, cancel, the gesture's end), and each discrete wheel turn; every event
// goes on to the children as if it were not there. A press that no child takes stops at
// the tracker: nothing beneath the watched area receives it. Pointer ids: a finger's own id, a
// mouse button's value, -1 for a trackpad gesture.
// Thread rule: UI thread. Not guaranteed: a pointer whose release the window never
// delivers (the window lost the pointer) stays reported down.
class PointerTracker : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

public:
    explicit PointerTracker(QQuickItem* parent = nullptr);

signals:
    void pointerDown(int pointId);
    void pointerUp(int pointId);
    // A mouse wheel turn (not part of a trackpad gesture).
    void pointerSignal();

protected:
    bool childMouseEventFilter(QQuickItem* item, QEvent* event) override;
    // Presses that no child takes end here: the tracker keeps them, so their release
    // comes back to it.
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseUngrabEvent() override;
    void touchEvent(QTouchEvent* event) override;
    void touchUngrabEvent() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    // Wheel events are watched on the window: the scroll view below takes them first.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void observe(QEvent* event);
    void observeWheel(const QWheelEvent& wheel);

    QPointer<QQuickWindow> _window;
    // The buttons and fingers whose press the tracker itself holds.
    QSet<int> _ownButtons;
    QSet<int> _ownTouches;
};

}  // namespace lumvale
