#include "ox_uikit/box_shadow.h"

#include <QPainter>

#include <cmath>

namespace lumvale {

BoxShadow::BoxShadow(QQuickItem* parent) : QQuickPaintedItem(parent) {
    connect(this, &BoxShadow::changed, this, [this] { update(); });
}

void BoxShadow::setColor(const QColor& color) {
    if (color == _color) return;
    _color = color;
    emit changed();
}

void BoxShadow::paint(QPainter* painter) {
    // The blur is a Gaussian of sigma = radius / 2; each row gets the share of the
    // shadow's box that the blur spreads to it.
    const double edge = _offsetY + _spread;
    const double sigma = std::max(_blurRadius / 2, 0.01);
    for (int row = 0; row < int(std::ceil(height())); ++row) {
        const double coverage = 0.5 * std::erfc((row + 0.5 - edge) / (sigma * std::sqrt(2.0)));
        QColor c = _color;
        c.setAlphaF(float(_color.alphaF() * coverage));
        painter->fillRect(QRectF(0, row, width(), 1), c);
    }
}

}  // namespace lumvale
