#pragma once
// The looping animation of the hub's connecting content: four concentric circles appear
// one a second, a small dash slides across the centre, the circles fade out together,
// and the cycle starts again every 5 s.
#include "app/widgets/animation_clock.h"
#include "base/async/clock.h"
#include "base/async/lifetime.h"

#include <QQuickPaintedItem>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace lumvale {

// Draws in a 200 by 200 area. The delayed steps run on the clock of the engine's
// `ViewClock` (without one the animation stays still); they are never cancelled, and a
// step that finds the animation destroyed or off screen does nothing. The fade and show
// clocks run on Qt's animation timer, and stand still while the item is not drawn (see
// OnScreen).
// Thread rule: UI thread. Not guaranteed: that the fade starts on the very tick the dash
// reaches its end (it starts on the first check after the dash reached 0.99 or wrapped).
class CircleAnimation : public QQuickPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int currentCircleIndex READ currentCircleIndex NOTIFY stepped)
    Q_PROPERTY(bool allCirclesShown READ allCirclesShown NOTIFY stepped)

public:
    static constexpr std::array<double, 4> kCircleRadii{23, 45, 74, 100};
    static constexpr int kShowMs = 800;
    static constexpr int kHideMs = 600;
    static constexpr int kDashMs = 4000;
    static constexpr base::Duration kCircleInterval{1000};
    static constexpr base::Duration kCycle{5000};
    static constexpr base::Duration kHideCheckInterval{50};
    static constexpr double kHideAtDash = 0.99;
    static constexpr double kBorderWidth = 6;

    explicit CircleAnimation(QQuickItem* parent = nullptr);
    ~CircleAnimation() override;

    int currentCircleIndex() const { return _currentCircleIndex; }
    bool allCirclesShown() const { return _allCirclesShown; }
    // Circle i's opacity now.
    double circleOpacity(int i) const;
    // The dash's left edge now; none while no circle is current.
    std::optional<double> dashLeft() const;
    double dashValue() const { return _redDotController.value(); }

    void paint(QPainter* painter) override;

signals:
    void stepped();

protected:
    void componentComplete() override;

private:
    bool isOnScreen() const { return window() != nullptr; }
    // Runs `step` after `delay` when the animation is still there and on screen.
    void later(base::Duration delay, std::function<void()> step);
    void _startAnimation();
    void _checkAndHideCircles();
    void _hideAllCircles();
    void _resetAnimation();
    void setStep(int currentIndex, bool allShown);
    void holdClocks(bool held);

    base::Clock* _clock = nullptr;
    std::array<std::unique_ptr<AnimationClock>, 4> _showControllers;
    std::array<std::unique_ptr<AnimationClock>, 4> _hideControllers;
    AnimationClock _redDotController{kDashMs};
    int _currentCircleIndex = -1;
    bool _allCirclesShown = false;
    // The dash's laps at the last check: a lap gone by means it passed its end.
    int _lapsAtLastCheck = 0;
    base::Lifetime _lifetime;
};

}  // namespace lumvale
