#pragma once
// The "defer to the content" hit-test rule of a tappable area.
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// A containment mask that holds a point only where a visible item of `content` that draws
// something lies under it; empty space between or around the content's pieces lets the
// press through. Points are in the coordinates of the item the mask is set on, which
// must share its origin with `content` (content fills it). Thread rule: the GUI thread.
// It does not look at clipping or at items' own masks: bounding rectangles count.
class ContentHitMask : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QQuickItem* content READ content WRITE setContent NOTIFY contentChanged)

public:
    using QObject::QObject;

    QQuickItem* content() const { return _content; }
    void setContent(QQuickItem* content);

    Q_INVOKABLE bool contains(const QPointF& point) const;

signals:
    void contentChanged();

private:
    QPointer<QQuickItem> _content;
};

}  // namespace lumvale
