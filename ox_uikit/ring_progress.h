#pragma once
// The kit's ring progress, painted (exact in the software renderer).
#include <QColor>
#include <QPainter>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// Paints a track circle and, from 12 o'clock clockwise, an arc of `value` × 2π with
// square ends, both stroked `strokeWidth` wide and inset by half of it in `box`.
// Throws std::invalid_argument("progress value must be a double between 0.0 and 1.0")
// for a value outside 0..1 (NaN included): callers clamp.
void paintRingProgress(QPainter& painter, const QRectF& box, double value, double strokeWidth,
                       const QColor& progressColor, const QColor& trackColor);

// The ring of a UIRingProgress; its value is clamped to 0..1 before painting, so any
// value draws. Thread rule: the scene graph's (as every painted item).
class RingProgressPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY changed)
    Q_PROPERTY(double strokeWidth MEMBER _strokeWidth NOTIFY changed)
    Q_PROPERTY(QColor progressColor MEMBER _progressColor NOTIFY changed)
    Q_PROPERTY(QColor trackColor MEMBER _trackColor NOTIFY changed)

public:
    explicit RingProgressPainter(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    double value() const { return _value; }
    void setValue(double value);

signals:
    void changed();

private:
    double _value = 0;
    double _strokeWidth = 8;
    QColor _progressColor;
    QColor _trackColor;
};

}  // namespace lumvale
