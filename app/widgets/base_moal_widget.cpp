/*
 * Maps a drawer's linear progress to eased progress with two cubic Bézier curves.
 */
#include "app/widgets/base_moal_widget.h"

#include <QEasingCurve>
#include <QPointF>

namespace lumvale {

namespace {

QEasingCurve cubic(QPointF first, QPointF second) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The curve starts at (0, 0) implicitly; ending at (1, 1) makes full progress give 1.
    curve.addCubicBezierSegment(first, second, QPointF(1, 1));
    return curve;
}

}  // namespace

double ModalDrawerCurves::fade(double progress) {
    // Built once, at the first call. It is symmetric, so 0.5 stays 0.5.
    static const QEasingCurve easeInOut = cubic(QPointF(0.42, 0), QPointF(0.58, 1));
    return easeInOut.valueForProgress(progress);
}

double ModalDrawerCurves::slide(double progress) {
    static const QEasingCurve easeOut = cubic(QPointF(0, 0), QPointF(0.58, 1));
    return easeOut.valueForProgress(progress);
}

}  // namespace lumvale
