/*
 * Drives and paints a repeating cycle of circles and a dash. Delayed steps on the view's clock
 * decide when a phase begins, while the animation clocks supply the values between phases and
 * request a repaint on each tick. A cycle schedules its circle steps and its own reset up front;
 * the reset then starts the next cycle. The current index and the all-shown flag link the two
 * sides: painting reads the index, and the fade checks run while the flag is set.
 */
#include "app/pages/connection/connecting/connecting_animation.h"

#include "app/theme/base_color.h"
#include "app/widgets/ease_curves.h"
#include "app/widgets/view_clock.h"
#include "ox_uikit/on_screen.h"

#include <QPainter>
#include <QQmlEngine>

#include <algorithm>

namespace lumvale {

namespace {

constexpr double kArea = 200;
constexpr double kDashWidth = 5;
constexpr double kDashHeight = 2;
// Centres the dash vertically: (200 - 2) / 2 = 99.
constexpr double kDashTop = 99;

}  // namespace

CircleAnimation::CircleAnimation(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    setImplicitSize(kArea, kArea);
    for (std::size_t i = 0; i < kCircleRadii.size(); ++i) {
        _showControllers[i] = std::make_unique<AnimationClock>(kShowMs);
        _hideControllers[i] = std::make_unique<AnimationClock>(kHideMs);
        connect(_showControllers[i].get(), &AnimationClock::ticked, this, [this] { update(); });
        connect(_hideControllers[i].get(), &AnimationClock::ticked, this, [this] { update(); });
    }
    connect(&_redDotController, &AnimationClock::ticked, this, [this] { update(); });
    auto* onScreen = new OnScreen(this);
    connect(onScreen, &OnScreen::shownChanged, this, [this](bool shown) { holdClocks(!shown); });
    // Sets the starting state; the connection above reports later changes.
    holdClocks(!onScreen->shown());
}

void CircleAnimation::holdClocks(bool held) {
    for (auto& show : _showControllers) show->setHeld(held);
    for (auto& hide : _hideControllers) hide->setHeld(held);
    _redDotController.setHeld(held);
}

CircleAnimation::~CircleAnimation() = default;

void CircleAnimation::componentComplete() {
    QQuickPaintedItem::componentComplete();
    if (ViewClock* clock = providedQmlSingleton<ViewClock>(qmlEngine(this))) _clock = &clock->clock();
    _redDotController.repeat();
    _startAnimation();
}

void CircleAnimation::later(base::Duration delay, std::function<void()> step) {
    if (!_clock) return;
    _clock->runAfter(delay, [alive = _lifetime.watch(), this, step = std::move(step)] {
        // `alive` is tested first because isOnScreen() reads `this`, which may be gone by the time
        // the clock runs the step.
        if (alive && isOnScreen()) step();
    });
}

void CircleAnimation::setStep(int currentIndex, bool allShown) {
    _currentCircleIndex = currentIndex;
    _allCirclesShown = allShown;
    update();
    emit stepped();
}

// Circles start at 0, 1000, 2000 and 3000 ms, so the last is fully shown at 3800. The dash reaches
// 0.99 at about 3960 ms, the 600 ms fade follows, and the reset comes at 5000. Longer times must
// still leave the fade room before the reset.
void CircleAnimation::_startAnimation() {
    _allCirclesShown = false;
    const int last = static_cast<int>(kCircleRadii.size()) - 1;
    for (int i = 0; i <= last; ++i) {
        later(kCircleInterval * i, [this, i, last] {
            _showControllers[i]->forward();
            setStep(i, _allCirclesShown);
            if (i != last) return;
            later(base::Duration::zero(), [this] {
                setStep(_currentCircleIndex, true);
                // The lap count is taken when checking begins, so that an earlier wrap of the dash
                // is not mistaken for its end.
                _lapsAtLastCheck = _redDotController.laps();
                _checkAndHideCircles();
            });
        });
    }
    later(kCycle, [this] { _resetAnimation(); });
}

void CircleAnimation::_checkAndHideCircles() {
    // A check every 50 ms can step over the dash's last hundredth on its 4-s run: a lap
    // gone by since the last check counts as reaching it.
    const bool passedEnd = _redDotController.value() >= kHideAtDash || _redDotController.laps() != _lapsAtLastCheck;
    _lapsAtLastCheck = _redDotController.laps();
    if (passedEnd && _allCirclesShown) {
        _hideAllCircles();
        return;
    }
    if (!_allCirclesShown) return;
    later(kHideCheckInterval, [this] {
        // A fade or a reset clears the flag, so a check still waiting ends here and no second
        // chain of checks runs beside the next cycle's.
        if (_allCirclesShown) _checkAndHideCircles();
    });
}

void CircleAnimation::_hideAllCircles() {
    for (auto& hide : _hideControllers) hide->forward();
    setStep(-1, false);
}

void CircleAnimation::_resetAnimation() {
    for (auto& show : _showControllers) show->set(0);
    // The hide clocks must return to 0 too: left at 1 they would keep overriding the show clocks
    // in circleOpacity() and the circles would stay invisible.
    for (auto& hide : _hideControllers) hide->set(0);
    _redDotController.set(0);
    setStep(-1, false);
    later(base::Duration::zero(), [this] {
        _redDotController.repeat();
        _startAnimation();
    });
}

double CircleAnimation::circleOpacity(int i) const {
    const AnimationClock& hide = *_hideControllers[i];
    // Once the fade runs or has finished it replaces the show value; a hide clock resting at 0
    // leaves the show clock in charge.
    if (hide.isRunning() || hide.value() >= 1) return 1 - easeOut(hide.value());
    return easeIn(_showControllers[i]->value());
}

std::optional<double> CircleAnimation::dashLeft() const {
    if (_currentCircleIndex < 0) return std::nullopt;
    const double r = kCircleRadii[0];
    // With r = 23 the dash's left edge goes from 110 - 23 - 2.5 = 84.5 to 23 + 80 - 2.5 = 100.5,
    // and is at 92.5 when t is 0.5. A first radius below 15 would put start after end, which
    // std::clamp does not allow.
    const double start = 110 - r - 2.5;
    const double end = r + 80 - 2.5;
    const double t = _redDotController.value();
    const bool lastShown = _currentCircleIndex == static_cast<int>(kCircleRadii.size()) - 1;
    // While the last circle is current the dash rests at its end from 0.95 on, instead of covering
    // the last 5 percent of its run.
    const double x = lastShown && t >= 0.95 ? end : start + (end - start) * t;
    return std::clamp(x, start, end);
}

void CircleAnimation::paint(QPainter* painter) {
    painter->setRenderHint(QPainter::Antialiasing);
    const QPointF centre(kArea / 2, kArea / 2);
    for (std::size_t i = 0; i < kCircleRadii.size(); ++i) {
        const double opacity = circleOpacity(static_cast<int>(i));
        if (opacity <= 0) continue;
        painter->setOpacity(opacity);
        painter->setPen(QPen(BaseColor::primaryTint(), kBorderWidth));
        painter->setBrush(Qt::NoBrush);
        // The border lies inside the circle's diameter.
        const double r = kCircleRadii[i] - kBorderWidth / 2;
        // For the largest circle r is 100 - 3 = 97, so its stroke spans 94 to 100 and just fits
        // the 200-unit area.
        painter->drawEllipse(centre, r, r);
    }
    // The dash would otherwise take on the opacity of the last circle drawn.
    painter->setOpacity(1);
    if (const std::optional<double> x = dashLeft()) {
        painter->fillRect(QRectF(*x, kDashTop, kDashWidth, kDashHeight), Qt::white);
    }
}

}  // namespace lumvale
