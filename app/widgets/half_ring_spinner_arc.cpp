/*
 * Paints a half circle that fits the item's smaller side and repaints whenever a property changes.
 */
#include "app/widgets/half_ring_spinner_arc.h"

#include <QPainter>
#include <QPainterPath>

namespace lumvale {

HalfRingArc::HalfRingArc(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &HalfRingArc::changed, this, [this] { update(); });
}

void HalfRingArc::paint(QPainter* painter) {
    const double side = std::min(width(), height());
    // The pen is centred on the path: with side 20 and stroke 2, the circle starts at 1 and is 18
    // across, so the stroke stays within 0 to 20.
    const double inset = _strokeWidth / 2;
    const QRectF circle(inset, inset, side - _strokeWidth, side - _strokeWidth);
    QPainterPath arc;
    // Qt's angles turn counter-clockwise from 3 o'clock: from 90 (top), -180 is clockwise.
    arc.arcMoveTo(circle, 90);
    arc.arcTo(circle, 90, -180);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(_color, _strokeWidth, Qt::SolidLine, Qt::RoundCap));
    painter->drawPath(arc);
}

}  // namespace lumvale
