#pragma once
// A soft shadow below an item's bottom edge, painted (the software renderer has no
// shader effects).
#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// Paints, from its top edge down, the part of a blurred box shadow that shows below the
// box: `offsetY` down, grown by `spread`, blurred by `blurRadius`. Thread rule: the
// scene graph's (as every painted item).
class BoxShadow : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY changed)
    Q_PROPERTY(double offsetY MEMBER _offsetY NOTIFY changed)
    Q_PROPERTY(double blurRadius MEMBER _blurRadius NOTIFY changed)
    Q_PROPERTY(double spread MEMBER _spread NOTIFY changed)

public:
    explicit BoxShadow(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

    QColor color() const { return _color; }
    void setColor(const QColor& color);

signals:
    void changed();

private:
    QColor _color;
    double _offsetY = 0;
    double _blurRadius = 0;
    double _spread = 0;
};

}  // namespace lumvale
