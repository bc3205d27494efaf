#pragma once
// Qt Quick animations on a clock the test moves: while one of these lives, animations
// advance only by `step`, never by real time.
#include <QAnimationDriver>
#include <QCoreApplication>
#include <QVariantAnimation>

namespace test {

// Qt's animation timer stops its driver whenever no animation runs and, on the next
// start, carries over the real time that passed meanwhile: the first step would hand
// every animation those stray milliseconds. An endless animation of our own keeps the
// driver running from construction to destruction, and the one step taken here spends
// that real-time gap before any animation of the test exists.
class SteppedAnimations : public QAnimationDriver {
public:
    SteppedAnimations() {
        install();
        // Not a pause animation: those hand the timer back to a real-time pause timer.
        _keepRunning.setStartValue(0);
        _keepRunning.setEndValue(1);
        _keepRunning.setDuration(1000);
        _keepRunning.setLoopCount(-1);
        _keepRunning.start();
        // Starting an animation reaches the driver through posted calls.
        for (int turn = 0; turn < 100 && !isRunning(); ++turn) QCoreApplication::processEvents();
        advance();
    }
    ~SteppedAnimations() override {
        _keepRunning.stop();
        uninstall();
    }

    // Moves the animations' time on by `ms` and lets them advance.
    void step(int ms) {
        // A Qt Quick animation started since the last step reaches the driver through two
        // posted calls when none of its kind was running (its own timer's start, then the
        // driver's): two turns, so that this step moves it instead of only starting it.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        _elapsed += ms;
        advance();
    }

    qint64 elapsed() const override { return _elapsed; }

private:
    QVariantAnimation _keepRunning;
    qint64 _elapsed = 0;
};

}  // namespace test
