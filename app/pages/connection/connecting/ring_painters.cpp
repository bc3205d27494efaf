/*
 * Strokes the button's rings as round-capped arcs, or as a closed ellipse for a full turn. A
 * setter that gets a new value stores it, calls update() to schedule a repaint and then emits its
 * signal; paint() later draws from the stored fields. For the inner ring, effectiveState first
 * merges the displayed state with the VPN status, and both the arc's length and its colour are
 * chosen from that merged state, so the two stay in agreement.
 */
#include "app/pages/connection/connecting/ring_painters.h"

#include "app/theme/base_color.h"

#include <QPainter>
#include <QPainterPath>

namespace lumvale {

namespace {

// Colours compare by their components and their colour space.
bool sameColor(const QColor& a, const QColor& b) { return a == b && a.spec() == b.spec(); }

// An arc from 12 o'clock sweeping `turns` of a full turn clockwise (1: the whole circle).
void paintArc(QPainter* painter, const QSizeF& area, double radius, double turns, const QColor& color) {
    const QPointF centre(area.width() / 2, area.height() / 2);
    const QRectF circle(centre.x() - radius, centre.y() - radius, radius * 2, radius * 2);
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(color, kRingStrokeWidth, Qt::SolidLine, Qt::RoundCap));
    painter->setBrush(Qt::NoBrush);
    // A full turn is a closed outline, so no round caps overlap at 12 o'clock.
    if (turns >= 1) {
        painter->drawEllipse(circle);
        return;
    }
    QPainterPath arc;
    // Qt's angles turn counter-clockwise from 3 o'clock: from 90 (top), negative is clockwise.
    arc.arcMoveTo(circle, 90);
    // For 0.25 turns the sweep is -90 degrees, ending at 3 o'clock; 0.75 gives -270 and ends at 9
    // o'clock. The round caps reach half a stroke past both ends.
    arc.arcTo(circle, 90, -360 * turns);
    painter->drawPath(arc);
}

}  // namespace

QuarterRingPainter::QuarterRingPainter(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void QuarterRingPainter::setColor(const QColor& color) {
    if (sameColor(color, _color)) return;
    _color = color;
    update();
    emit colorChanged();
}

void QuarterRingPainter::paint(QPainter* painter) {
    // The stroke straddles the circle and a painted item cannot draw outside itself: the
    // view gives this item half a stroke more on every side than the spinner's area.
    paintArc(painter, size(), width() / 2 - kRingStrokeWidth / 2, 0.25, _color);
}

InnerRingPainter::InnerRingPainter(QQuickItem* parent) : QQuickPaintedItem(parent) { setAntialiasing(true); }

void InnerRingPainter::setConnectionState(int state) {
    if (state == _state) return;
    _state = static_cast<ConnectionState::Value>(state);
    update();
    emit inputsChanged();
}

void InnerRingPainter::setVpnStatus(int status) {
    if (status == static_cast<int>(_status)) return;
    _status = static_cast<VpnConnectStatus>(status);
    update();
    emit inputsChanged();
}

void InnerRingPainter::setAccentColor(const QColor& color) {
    if (sameColor(color, _accent)) return;
    _accent = color;
    update();
    emit inputsChanged();
}

// A settled status wins over a display that lags behind: shown connecting with status disconnected
// gives disconnected, a full ring. Under other statuses the displayed state stands.
ConnectionState::Value InnerRingPainter::effectiveState(ConnectionState::Value shown, VpnConnectStatus status) {
    if (status == VpnConnectStatus::disconnected) return ConnectionState::disconnected;
    if (status == VpnConnectStatus::connected) return ConnectionState::connected;
    return shown;
}

QColor InnerRingPainter::ringColor(ConnectionState::Value shown, VpnConnectStatus status, const QColor& accent) {
    switch (effectiveState(shown, status)) {
        case ConnectionState::connected:
            return isSuspendedVpnStatus(status) ? BaseColor::warning() : BaseColor::primary();
        case ConnectionState::disconnected:
            return isSuspendedVpnStatus(status) ? BaseColor::warning() : BaseColor::CircleGray1();
        case ConnectionState::connecting:
        case ConnectionState::disconnecting:
            return accent;
    }
    // Reached only by a value outside the enum, which the setter's plain cast lets through;
    // paint() then keeps its full turn.
    return accent;
}

void InnerRingPainter::paint(QPainter* painter) {
    double turns = 1;
    switch (effectiveState(_state, _status)) {
        case ConnectionState::connecting:
            turns = 0.75;
            break;
        case ConnectionState::disconnecting:
            turns = 0.25;
            break;
        case ConnectionState::connected:
        case ConnectionState::disconnected:
            break;
    }
    // The 5 is half of kRingStrokeWidth and must change with it: at width 100 the radius is 45,
    // and the stroke covers 40 to 50, just reaching the item's edge.
    paintArc(painter, size(), width() / 2 - 5, turns, ringColor(_state, _status, _accent));
}

}  // namespace lumvale
