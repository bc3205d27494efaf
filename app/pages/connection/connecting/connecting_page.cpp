/*
 * Translates the VPN status into what a round button shows: a spinning ring while connecting or
 * disconnecting, a breathing ring while connected, and colours for failures. A new status goes
 * through `_applyExternalVpnState`, which begins or ends the spin, and `_syncBreathingAnimation`
 * then brings the breathing in line. Since the spin may be out of step with the status, for
 * instance just after creation, it is checked again after the next frame. Taps change nothing
 * here: they emit a request, and the button follows when the status does.
 */
#include "app/pages/connection/connecting/connecting_page.h"

#include "app/theme/base_color.h"
#include "app/widgets/ease_curves.h"
#include "ox_uikit/on_screen.h"

#include <QQuickWindow>

#include <optional>

namespace lumvale {

namespace {

// Whether a status turns the failure accent on (true), off (false) or leaves it (none).
std::optional<bool> failureAccentFor(VpnConnectStatus status) {
    switch (status) {
        case VpnConnectStatus::outOfData:
        case VpnConnectStatus::serverDown:
        case VpnConnectStatus::unavailable:
            return true;
        case VpnConnectStatus::disconnecting:
            // Disconnecting says nothing about failure, so the accent of the status before it
            // stays while the ring spins down.
            return std::nullopt;
        case VpnConnectStatus::connected:
        case VpnConnectStatus::connecting:
        case VpnConnectStatus::disconnected:
        case VpnConnectStatus::removedFromNetwork:
            return false;
    }
    return false;
}

}  // namespace

ConnectionState::Value initialConnectionState(VpnConnectStatus status) {
    switch (status) {
        case VpnConnectStatus::connecting:
            return ConnectionState::connecting;
        case VpnConnectStatus::disconnecting:
            return ConnectionState::disconnecting;
        case VpnConnectStatus::disconnected:
        case VpnConnectStatus::removedFromNetwork:
            return ConnectionState::disconnected;
        case VpnConnectStatus::connected:
        case VpnConnectStatus::outOfData:
        case VpnConnectStatus::serverDown:
        case VpnConnectStatus::unavailable:
            // The failure statuses count as connected, so a tap on the button asks to disconnect.
            return ConnectionState::connected;
    }
    return ConnectionState::connected;
}

DualRingButtonState::DualRingButtonState(QObject* parent)
    : DualRingButtonState(nullptr, nullptr, parent) {
    // Both callbacks look up `_view` when they are called, so the view may be set after
    // construction.
    _onScreen = [this] { return _view && _view->window() && _view->isVisible(); };
    _afterNextFrame = [this](std::function<void()> task) {
        if (_view && _view->window()) {
            runAfterNextFrame(*_view->window(), *this, std::move(task));
        } else {
            // Without a window there is no context object to pass, so the task carries its own
            // guard against the button being destroyed first.
            runAfterNextFrame(nullptr, [alive = QPointer<DualRingButtonState>(this), task = std::move(task)] {
                if (alive) task();
            });
        }
    };
}

DualRingButtonState::DualRingButtonState(std::function<bool()> onScreen, AfterNextFrameScheduler afterNextFrame,
                                         QObject* parent)
    : QObject(parent), _onScreen(std::move(onScreen)), _afterNextFrame(std::move(afterNextFrame)) {
    connect(&_animationController, &AnimationClock::ticked, this, &DualRingButtonState::spinTicked);
    connect(&_breathingController, &AnimationClock::ticked, this, &DualRingButtonState::breathTicked);
}

void DualRingButtonState::setView(QQuickItem* view) {
    _view = view;
    if (!view) return;
    // The view owns its watcher.
    auto* onScreen = new OnScreen(view);
    connect(onScreen, &OnScreen::shownChanged, this, [this](bool shown) { holdClocks(!shown); });
    // The watcher signals later changes; a view that is hidden at this point must have its clocks
    // held right away.
    holdClocks(!onScreen->shown());
}

void DualRingButtonState::holdClocks(bool held) {
    _animationController.setHeld(held);
    _breathingController.setHeld(held);
}

bool DualRingButtonState::isOnScreen() const { return _onScreen && _onScreen(); }

void DualRingButtonState::afterNextFrame(std::function<void()> task) {
    if (_afterNextFrame) _afterNextFrame(std::move(task));
}

void DualRingButtonState::componentComplete() {
    _complete = true;
    // Gives the first frame the right state without any animation. The spin flags are still false,
    // so a button created while connecting starts its spin in the task below.
    _connectionState = initialConnectionState(_vpnStatus);
    _useFailureRingAccent = failureAccentFor(_vpnStatus).value_or(false);
    emit changed();
    afterNextFrame([this] {
        // Tested when the task runs, not when it is queued, since the button may have been hidden
        // in between.
        if (!isOnScreen()) return;
        _applyExternalVpnState();
        // A button created connected has no spin to end: it starts breathing here.
        _syncBreathingAnimation();
    });
    keepSpinInStepAfterFrame();
}

void DualRingButtonState::setVpnStatus(VpnConnectStatus status) {
    // Before completion the status is just stored; componentComplete() builds the first state from
    // it.
    if (!_complete) {
        _vpnStatus = status;
        return;
    }
    if (status == _vpnStatus) {
        // The same status again starts no transition, but it restarts a spin that should be
        // running and is not.
        _ensureSpinMatchesVpnState();
    } else {
        _vpnStatus = status;
        _applyExternalVpnState();
    }
    _syncBreathingAnimation();
    emit changed();
    keepSpinInStepAfterFrame();
}

// Repeats the checks of setVpnStatus() for an unchanged status, without emitting changed() itself.
void DualRingButtonState::rebuild() {
    if (!_complete) return;
    _ensureSpinMatchesVpnState();
    _syncBreathingAnimation();
    keepSpinInStepAfterFrame();
}

bool DualRingButtonState::tapToggles() const {
    if (_disabled || _connectionState == ConnectionState::disconnecting) return false;
    // A block applies just to starting a connection; a connected or connecting button can still be
    // tapped to end it.
    return !(_connectBlocked && _connectionState == ConnectionState::disconnected);
}

void DualRingButtonState::tap() {
    if (!tapToggles()) return;
    switch (_connectionState) {
        case ConnectionState::connected:
        case ConnectionState::connecting:
            // Tapping while connecting asks for disconnected, which makes it a cancel.
            emit toggleRequested(ConnectionState::disconnected);
            return;
        case ConnectionState::disconnected:
            emit toggleRequested(ConnectionState::connected);
            return;
        case ConnectionState::disconnecting:
            return;
    }
}

void DualRingButtonState::_applyExternalVpnState() {
    _syncFailureRingAccent();
    switch (_vpnStatus) {
        case VpnConnectStatus::connecting:
            _beginIndeterminateSpin(false, ConnectionState::connecting);
            break;
        case VpnConnectStatus::disconnecting:
            _beginIndeterminateSpin(true, ConnectionState::disconnecting);
            break;
        case VpnConnectStatus::disconnected:
        case VpnConnectStatus::removedFromNetwork:
            _endIndeterminateSpin(ConnectionState::disconnected);
            break;
        case VpnConnectStatus::connected:
        case VpnConnectStatus::outOfData:
        case VpnConnectStatus::serverDown:
        case VpnConnectStatus::unavailable:
            _endIndeterminateSpin(ConnectionState::connected);
            break;
    }
}

void DualRingButtonState::_syncFailureRingAccent() {
    const std::optional<bool> accent = failureAccentFor(_vpnStatus);
    // No accent means leave it alone: going from unavailable to disconnecting keeps the warning
    // colour, and reaching disconnected then clears it. The comparison avoids a needless
    // changed().
    if (accent && *accent != _useFailureRingAccent) {
        _useFailureRingAccent = *accent;
        emit changed();
    }
}

void DualRingButtonState::_beginIndeterminateSpin(bool clockwise, ConnectionState::Value target) {
    // A spin already running with the same target and direction is left as it is, so repeated
    // calls emit nothing.
    if (_indeterminateSpinActive && _showIndeterminateSpin && target == _connectionState && clockwise == _spinClockwise &&
        _animationController.isRunning()) {
        return;
    }
    _spinClockwise = clockwise;
    _indeterminateSpinActive = true;
    // Off screen the fields change all the same; nothing is drawn until the button shows.
    _connectionState = target;
    _showIndeterminateSpin = true;
    emit changed();
    // A running clock is not restarted: going from connecting to disconnecting turns the direction
    // round while the clock carries on from its value.
    if (!_animationController.isRunning()) _animationController.repeat();
    _syncBreathingAnimation();
}

void DualRingButtonState::_endIndeterminateSpin(ConnectionState::Value target) {
    // Nothing to end and the state already fits, so no signal is sent and the clock is not
    // touched.
    if (!_indeterminateSpinActive && !_showIndeterminateSpin && _connectionState == target) return;
    _indeterminateSpinActive = false;
    _animationController.set(0);
    if (!isOnScreen()) return;
    _showIndeterminateSpin = false;
    _connectionState = target;
    emit changed();
    _syncBreathingAnimation();
}

bool DualRingButtonState::isSpinInStep() const {
    // All three are needed: the flags can be set while the clock stands still, and the clock alone
    // does not tell whether the ring is shown.
    return _indeterminateSpinActive && _showIndeterminateSpin && _animationController.isRunning();
}

void DualRingButtonState::_ensureSpinMatchesVpnState() {
    // These two statuses are the ones that spin; for the rest there is nothing to repair.
    if (_vpnStatus != VpnConnectStatus::connecting && _vpnStatus != VpnConnectStatus::disconnecting) return;
    if (!isSpinInStep()) _applyExternalVpnState();
}

void DualRingButtonState::keepSpinInStepAfterFrame() {
    if (_vpnStatus != VpnConnectStatus::connecting && _vpnStatus != VpnConnectStatus::disconnecting) return;
    if (isSpinInStep()) return;
    // Queues one task and does not requeue itself. The task tests the status again, because it may
    // have changed before the frame.
    afterNextFrame([this] {
        if (isOnScreen()) _ensureSpinMatchesVpnState();
    });
}

bool DualRingButtonState::shouldShowBreathingRing() const {
    // Both tests are needed: outOfData, serverDown and unavailable also map to the connected
    // state, but must not breathe.
    return !_showIndeterminateSpin && _connectionState == ConnectionState::connected &&
           _vpnStatus == VpnConnectStatus::connected;
}

void DualRingButtonState::_syncBreathingAnimation() {
    if (shouldShowBreathingRing()) {
        // This method is called after many changes; starting again each time would make the ring
        // jump back to the start of its breath.
        if (!_breathingController.isRunning()) _breathingController.repeatReverse();
        return;
    }
    if (_breathingController.isRunning()) _breathingController.stopHere();
    // Stopping can leave the value midway, which would keep the ring enlarged, so it goes back to
    // 0. The test skips the call when it is there already.
    if (_breathingController.value() != 0) _breathingController.set(0);
}

QColor DualRingButtonState::accentColor() const {
    return _useFailureRingAccent ? BaseColor::warning() : BaseColor::primary();
}

QColor DualRingButtonState::outerRingColor() const {
    // Follows the current status alone, unlike accentColor(), which uses the remembered accent and
    // can outlast the status that set it.
    return isSuspendedVpnStatus(_vpnStatus) ? BaseColor::warningTint() : BaseColor::primaryTint();
}

QString DualRingButtonState::centreIcon() const {
    return QString::fromLatin1(isSuspendedVpnStatus(_vpnStatus) ? kOutPicture : kConnectingPicture);
}

double DualRingButtonState::spinnerRotation() const {
    const double value = _animationController.value();
    // The clock runs from 0 to 1 in both cases and is mirrored for the other direction: a value of
    // 0.25 gives 90 degrees clockwise, else 270, falling towards 0.
    return (_spinClockwise ? value : 1 - value) * 360;
}

// Scale and opacity share the breathing value, so they move together: from 1.0 and 0.78 at rest to
// 1.06 and 1.0 at the peak.
double DualRingButtonState::outerRingScale() const { return 1.0 + 0.06 * easeInOut(_breathingController.value()); }

double DualRingButtonState::outerRingOpacity() const { return 0.78 + 0.22 * easeInOut(_breathingController.value()); }

}  // namespace lumvale
