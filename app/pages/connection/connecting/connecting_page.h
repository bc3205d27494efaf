#pragma once
// The hub's power button: its display state, the spin while a connection is made or
// taken down, the failure accent, the outer ring's breathing, and what a tap asks for.
// The view (DualRingButtonPage.qml) draws what this state says.
#include "app/pages/connection/hub/enums.h"
#include "app/widgets/after_next_frame.h"
#include "app/widgets/animation_clock.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace lumvale {

namespace ConnectionState {
Q_NAMESPACE
QML_NAMED_ELEMENT(ConnectionState)

// The button's display state. QML reads enum keys only when they start upper-case:
// views write ConnectionState.Connected.
enum Value {
    connected,
    connecting,
    disconnecting,
    disconnected,
    Connected = connected,
    Connecting = connecting,
    Disconnecting = disconnecting,
    Disconnected = disconnected,
};
Q_ENUM_NS(Value)

}  // namespace ConnectionState

// The button's state, alive while the button is. The owner sets the VPN status (a new
// configuration) and calls `rebuild` when another of its inputs changed; the state
// follows only what the owner passes, never its own taps.
//
// Thread rule: UI thread. The spin and breathing clocks run on Qt's animation timer, and
// only while the view is on screen.
// Not guaranteed: that a status set while the button is off screen shows at once (an
// ended spin keeps its look until the next status on screen).
class DualRingButtonState : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT
    // The button's item: the button is on screen while it is visible in a window.
    Q_PROPERTY(QQuickItem* view READ view WRITE setView)
    // The hub's VpnConnectStatus (as its number).
    Q_PROPERTY(int vpnStatus READ vpnStatusValue WRITE setVpnStatusValue NOTIFY changed)
    Q_PROPERTY(bool connectBlocked MEMBER _connectBlocked NOTIFY changed)
    Q_PROPERTY(bool disabled MEMBER _disabled NOTIFY changed)
    Q_PROPERTY(int connectionState READ connectionStateValue NOTIFY changed)
    // Whether a tap asks for anything now; the keyboard passes the button by otherwise.
    Q_PROPERTY(bool tapToggles READ tapToggles NOTIFY changed)
    Q_PROPERTY(bool spinClockwise READ spinClockwise NOTIFY changed)
    Q_PROPERTY(bool showIndeterminateSpin READ showIndeterminateSpin NOTIFY changed)
    Q_PROPERTY(bool useFailureRingAccent READ useFailureRingAccent NOTIFY changed)
    Q_PROPERTY(bool breathing READ shouldShowBreathingRing NOTIFY changed)
    Q_PROPERTY(QColor accentColor READ accentColor NOTIFY changed)
    Q_PROPERTY(QColor outerRingColor READ outerRingColor NOTIFY changed)
    Q_PROPERTY(QString centreIcon READ centreIcon NOTIFY changed)
    // The spinner's turn in degrees clockwise from 12 o'clock.
    Q_PROPERTY(double spinnerRotation READ spinnerRotation NOTIFY spinTicked)
    Q_PROPERTY(double outerRingScale READ outerRingScale NOTIFY breathTicked)
    Q_PROPERTY(double outerRingOpacity READ outerRingOpacity NOTIFY breathTicked)

public:
    static constexpr int kSpinPeriodMs = 1000;
    static constexpr int kBreathPeriodMs = 2000;
    static constexpr const char* kConnectingPicture = "qrc:/asset/png/icons/connecting.png";
    static constexpr const char* kOutPicture = "qrc:/asset/png/icons/vpn_out.png";

    // For QML: on screen while `view` is visible in a window; frames are the view's window's.
    explicit DualRingButtonState(QObject* parent = nullptr);
    // For tests: `onScreen` says whether the button is shown, `afterNextFrame` runs a task after the next frame.
    DualRingButtonState(std::function<bool()> onScreen, AfterNextFrameScheduler afterNextFrame, QObject* parent = nullptr);

    QQuickItem* view() const { return _view; }
    // The clocks stand still while the view is off screen (see OnScreen).
    void setView(QQuickItem* view);
    VpnConnectStatus vpnStatus() const { return _vpnStatus; }
    // Before the component is complete: the creation status. After: a new configuration.
    void setVpnStatus(VpnConnectStatus status);
    // The owner rebuilt the button with its status unchanged.
    Q_INVOKABLE void rebuild();
    // The tap: asks the owner through `toggleRequested`, changes nothing here.
    Q_INVOKABLE void tap();
    bool tapToggles() const;

    ConnectionState::Value connectionState() const { return _connectionState; }
    bool spinClockwise() const { return _spinClockwise; }
    bool showIndeterminateSpin() const { return _showIndeterminateSpin; }
    bool indeterminateSpinActive() const { return _indeterminateSpinActive; }
    bool useFailureRingAccent() const { return _useFailureRingAccent; }
    bool shouldShowBreathingRing() const;
    const AnimationClock& spinClock() const { return _animationController; }
    const AnimationClock& breathingClock() const { return _breathingController; }
    QColor accentColor() const;
    QColor outerRingColor() const;
    QString centreIcon() const;
    double spinnerRotation() const;
    double outerRingScale() const;
    double outerRingOpacity() const;

    void classBegin() override {}
    void componentComplete() override;

signals:
    void changed();
    void spinTicked();
    void breathTicked();
    // A ConnectionState: connected (connect) or disconnected (disconnect).
    void toggleRequested(int target);

private:
    int vpnStatusValue() const { return static_cast<int>(_vpnStatus); }
    void setVpnStatusValue(int status) { setVpnStatus(static_cast<VpnConnectStatus>(status)); }
    int connectionStateValue() const { return _connectionState; }

    bool isOnScreen() const;
    void afterNextFrame(std::function<void()> task);
    void _applyExternalVpnState();
    void _syncFailureRingAccent();
    void _beginIndeterminateSpin(bool clockwise, ConnectionState::Value target);
    void _endIndeterminateSpin(ConnectionState::Value target);
    bool isSpinInStep() const;
    void _ensureSpinMatchesVpnState();
    // After a build: keeps the spin in step after the frame, while on screen.
    void keepSpinInStepAfterFrame();
    void _syncBreathingAnimation();
    void holdClocks(bool held);

    std::function<bool()> _onScreen;
    AfterNextFrameScheduler _afterNextFrame;
    QPointer<QQuickItem> _view;
    bool _complete = false;
    VpnConnectStatus _vpnStatus = VpnConnectStatus::connected;
    bool _connectBlocked = false;
    bool _disabled = false;

    ConnectionState::Value _connectionState = ConnectionState::connected;
    bool _spinClockwise = true;
    bool _showIndeterminateSpin = false;
    bool _indeterminateSpinActive = false;
    bool _useFailureRingAccent = false;
    AnimationClock _animationController{kSpinPeriodMs};
    AnimationClock _breathingController{kBreathPeriodMs};
};

// The display state a button created with `status` shows before the status is applied.
ConnectionState::Value initialConnectionState(VpnConnectStatus status);

}  // namespace lumvale
