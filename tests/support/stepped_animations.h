#pragma once
// Qt Quick animations on a clock the test moves: while one of these lives, animations
// advance only by `step`, never by real time.
#include <QAnimationDriver>
#include <QCoreApplication>

namespace test {

class SteppedAnimations : public QAnimationDriver {
public:
    SteppedAnimations() { install(); }
    ~SteppedAnimations() override { uninstall(); }

    // Moves the animations' time on by `ms` and lets them advance.
    void step(int ms) {
        // Animations started since the last step register with the timer on a posted call.
        QCoreApplication::processEvents();
        _elapsed += ms;
        advance();
    }

    qint64 elapsed() const override { return _elapsed; }

private:
    qint64 _elapsed = 0;
};

}  // namespace test
