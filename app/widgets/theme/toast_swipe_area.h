#pragma once
// Swiping the notification away while its clicks go through to the page beneath.
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// Watches the window's mouse for a press on its own area. A press, and a release without
// a drag, go on to whatever lies beneath, so a click reaches the page; once the pointer
// has moved past the drag distance the area takes the gesture from the page (which then
// sees no click) and reports how far it has moved, upwards or sideways. On release it
// emits `swipedAway` when the swipe went up by more than 20 or sideways by more than a
// quarter of its width, else `offset` returns to zero. Thread rule: UI thread. Not
// guaranteed: touch input, which the desktop window does not get.
class ToastSwipeArea : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QPointF offset READ offset NOTIFY offsetChanged)
    Q_PROPERTY(bool swiping READ swiping NOTIFY swipingChanged)

public:
    static constexpr double kUpDistance = 20;
    static constexpr double kDragDistance = 10;

    explicit ToastSwipeArea(QQuickItem* parent = nullptr);
    ~ToastSwipeArea() override;

    QPointF offset() const { return _offset; }
    bool swiping() const { return _swiping; }

signals:
    void offsetChanged();
    void swipingChanged();
    // -1 to the left, 1 to the right, 0 upwards.
    void swipedAway(int direction);

protected:
    void itemChange(ItemChange change, const ItemChangeData& data) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watch(QQuickWindow* window);
    void finish();
    void setOffset(QPointF offset);

    QPointer<QQuickWindow> _window;
    bool _tracking = false;
    bool _swiping = false;
    QPointF _pressAt;
    QPointF _offset;
};

}  // namespace lumvale
