#pragma once
// The arc of HalfRingSpinner, painted (exact in the software renderer).
#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// A half circle from 12 o'clock clockwise to 6 o'clock, with round caps, on a circle
// whose diameter is the item's side less the stroke width. Thread rule: the scene
// graph's (as every painted item); it does not turn by itself.
class HalfRingArc : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color MEMBER _color NOTIFY changed)
    Q_PROPERTY(double strokeWidth MEMBER _strokeWidth NOTIFY changed)

public:
    explicit HalfRingArc(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

signals:
    void changed();

private:
    QColor _color;
    double _strokeWidth = 2;
};

}  // namespace lumvale
