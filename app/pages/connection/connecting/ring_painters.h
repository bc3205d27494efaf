#pragma once
// The two painted rings of the power button: the spinner's quarter ring and the inner
// ring by state. Each repaints only when one of its inputs changes.
#include "app/pages/connection/connecting/connecting_page.h"

#include <QColor>
#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

namespace lumvale {

// The stroke of both rings.
inline constexpr double kRingStrokeWidth = 10;

// A quarter ring from 12 o'clock clockwise (stroke 10, round caps), on the circle whose
// radius is half the spinner's area: the item is that area grown by half a stroke on
// every side, so that the stroke is not cut off. Thread rule: the scene graph's, as every painted
// item; it does not turn by itself.
class QuarterRingPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor color READ color WRITE setColor NOTIFY colorChanged)

public:
    explicit QuarterRingPainter(QQuickItem* parent = nullptr);

    QColor color() const { return _color; }
    void setColor(const QColor& color);
    void paint(QPainter* painter) override;

signals:
    void colorChanged();

private:
    QColor _color;
};

// The inner ring: a full circle, three quarters or one quarter from 12 o'clock, by the
// displayed state and the VPN status, on the circle whose radius is half the item's
// width less 5. Thread rule: as QuarterRingPainter.
class InnerRingPainter : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int connectionState READ connectionState WRITE setConnectionState NOTIFY inputsChanged)
    Q_PROPERTY(int vpnStatus READ vpnStatus WRITE setVpnStatus NOTIFY inputsChanged)
    Q_PROPERTY(QColor accentColor READ accentColor WRITE setAccentColor NOTIFY inputsChanged)

public:
    explicit InnerRingPainter(QQuickItem* parent = nullptr);

    int connectionState() const { return _state; }
    void setConnectionState(int state);
    int vpnStatus() const { return static_cast<int>(_status); }
    void setVpnStatus(int status);
    QColor accentColor() const { return _accent; }
    void setAccentColor(const QColor& color);

    // The state drawn: disconnected or connected when the status says so, else the displayed one.
    static ConnectionState::Value effectiveState(ConnectionState::Value shown, VpnConnectStatus status);
    // The ring's colour for those inputs.
    static QColor ringColor(ConnectionState::Value shown, VpnConnectStatus status, const QColor& accent);

    void paint(QPainter* painter) override;

signals:
    void inputsChanged();

private:
    ConnectionState::Value _state = ConnectionState::connected;
    VpnConnectStatus _status = VpnConnectStatus::connected;
    QColor _accent;
};

}  // namespace lumvale
