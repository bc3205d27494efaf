/*
 * Paints a ring of eight rounded ticks whose alphas depend on the value. Each setter ignores an
 * equal value and otherwise emits changed, which the constructor connects to update() for a
 * repaint.
 */
#include "ox_uikit/activity_indicator.h"

#include <QPainter>

#include <array>
#include <cmath>
#include <numbers>

namespace lumvale {

int activityTickAlpha(int i, int k) {
    static constexpr std::array<int, 8> kAlphas{47, 47, 47, 47, 72, 122, 180, 255};
    // C++ gives a negative remainder when i < k, so 8 is added before the second %: i = 0, k = 3
    // gives -3, then index 5, alpha 122.
    return kAlphas[std::size_t(((i - k) % 8 + 8) % 8)];
}

ActivityIndicatorTicks::ActivityIndicatorTicks(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &ActivityIndicatorTicks::changed, this, [this] { update(); });
}

void ActivityIndicatorTicks::setValue(double value) {
    if (value == _value) return;
    _value = value;
    emit changed();
}

void ActivityIndicatorTicks::setTickColor(const QColor& color) {
    if (color == _color) return;
    _color = color;
    emit changed();
}

void ActivityIndicatorTicks::setRadius(double radius) {
    if (radius == _radius) return;
    _radius = radius;
    emit changed();
}

void ActivityIndicatorTicks::paint(QPainter* painter) {
    // The tick's proportions are those of radius 26: 5.2 wide, from the rim to radius ÷ 2.2.
    const double halfWidth = _radius / 10;
    const QRectF tick(-halfWidth, -_radius, 2 * halfWidth, _radius - _radius / 2.2);
    // A value of 1 gives 8, which the clamp brings back to 7.
    const int k = std::clamp(int(std::floor(8 * _value)), 0, 7);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->translate(width() / 2, height() / 2);
    for (int i = 0; i < 8; ++i) {
        QColor c = _color;
        c.setAlpha(activityTickAlpha(i, k));
        painter->setBrush(c);
        painter->drawRoundedRect(tick, halfWidth, halfWidth);
        // Rotations add up around the translated centre, so one rectangle serves all eight ticks.
        painter->rotate(45);
    }
}

}  // namespace lumvale
