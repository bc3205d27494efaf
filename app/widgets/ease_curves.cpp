/*
 * Samples three cubic Bezier easing curves, each built once on its function's first call.
 */
#include "app/widgets/ease_curves.h"

#include <QEasingCurve>
#include <QPointF>

namespace lumvale {

namespace {

// The spline starts at (0, 0) by itself and the segment ends at (1, 1), so c1 and c2 shape only
// the way between.
QEasingCurve cubic(QPointF c1, QPointF c2) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(c1, c2, QPointF(1, 1));
    return curve;
}

}  // namespace

double easeIn(double t) {
    static const QEasingCurve curve = cubic(QPointF(0.42, 0), QPointF(1, 1));
    return curve.valueForProgress(t);
}

double easeOut(double t) {
    static const QEasingCurve curve = cubic(QPointF(0, 0), QPointF(0.58, 1));
    return curve.valueForProgress(t);
}

double easeInOut(double t) {
    static const QEasingCurve curve = cubic(QPointF(0.42, 0), QPointF(0.58, 1));
    return curve.valueForProgress(t);
}

}  // namespace lumvale
