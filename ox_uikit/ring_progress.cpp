/*
 * Draws a full track circle and the progress arc over it. The item stores the properties,
 * schedules a repaint whenever one changes, and brings the value into range only in paint, because
 * the free function rejects what lies outside it.
 */
#include "ox_uikit/ring_progress.h"

#include <QPainterPath>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace lumvale {

void paintRingProgress(QPainter& painter, const QRectF& box, double value, double strokeWidth,
                       const QColor& progressColor, const QColor& trackColor) {
    // Written as a negated range test so that NaN, which fails both comparisons, is rejected too.
    if (!(value >= 0.0 && value <= 1.0)) throw std::invalid_argument("progress value must be a double between 0.0 and 1.0");
    const double inset = strokeWidth / 2;
    const QRectF ring = box.adjusted(inset, inset, -inset, -inset);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(trackColor, strokeWidth));
    painter.drawEllipse(QPointF(box.center()), box.width() / 2 - inset, box.width() / 2 - inset);
    if (value == 0.0) return;
    QPainterPath arc;
    // Qt's angles turn counter-clockwise from 3 o'clock: 90 is 12 o'clock, negative spans clockwise.
    arc.arcMoveTo(ring, 90);
    // A value of 0.25 spans -90 degrees and ends at 3 o'clock.
    arc.arcTo(ring, 90, -360 * value);
    painter.setPen(QPen(progressColor, strokeWidth, Qt::SolidLine, Qt::SquareCap));
    painter.drawPath(arc);
}

RingProgressPainter::RingProgressPainter(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &RingProgressPainter::changed, this, [this] { update(); });
}

void RingProgressPainter::setValue(double value) {
    if (value == _value) return;
    _value = value;
    emit changed();
}

void RingProgressPainter::paint(QPainter* painter) {
    // std::clamp would pass NaN through and paintRingProgress would throw, so NaN draws as an
    // empty ring.
    const double value = std::isnan(_value) ? 0.0 : std::clamp(_value, 0.0, 1.0);
    paintRingProgress(*painter, QRectF(0, 0, width(), height()), value, _strokeWidth, _progressColor, _trackColor);
}

}  // namespace lumvale
