#pragma once
// The ticks of the kit's activity indicator, painted (exact in the software renderer).
#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// Alpha of tick `i` when the brightest tick is `k` (both 0..7): the tail fades behind it.
int activityTickAlpha(int i, int k);

// Eight ticks round the centre, the first pointing up, each one step of π/4 clockwise
// from the one before; `value` (0..1) picks the brightest: tick ⌊8 × value⌋. Each tick is
// `color` with its alpha replaced. Thread rule: the scene graph's (as every painted
// item); it does not animate by itself.
class ActivityIndicatorTicks : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(double value READ value WRITE setValue NOTIFY changed)
    Q_PROPERTY(QColor tickColor READ tickColor WRITE setTickColor NOTIFY changed)
    Q_PROPERTY(double radius READ radius WRITE setRadius NOTIFY changed)

public:
    explicit ActivityIndicatorTicks(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    double value() const { return _value; }
    void setValue(double value);
    QColor tickColor() const { return _color; }
    void setTickColor(const QColor& color);
    double radius() const { return _radius; }
    void setRadius(double radius);

signals:
    void changed();

private:
    double _value = 0;
    QColor _color = Qt::white;
    double _radius = 26;
};

}  // namespace lumvale
