/*
 * Turns elapsed animation time into a value from 0 to 1. Each run restarts Qt's timer and records
 * the current value as its starting phase; a tick then computes the value from that phase and the
 * elapsed time alone, so late ticks add no drift. Holding pauses the timer, so the elapsed time
 * stands still with it.
 */
#include "app/widgets/animation_clock.h"

#include <algorithm>
#include <cmath>

namespace lumvale {

AnimationClock::AnimationClock(int periodMs, QObject* parent) : QAbstractAnimation(parent), _period(std::max(periodMs, 1)) {}

void AnimationClock::forward() { run(Mode::once); }

void AnimationClock::repeat() { run(Mode::repeat); }

void AnimationClock::repeatReverse() { run(Mode::repeatReverse); }

void AnimationClock::run(Mode mode) {
    stop();
    _mode = mode;
    _startPhase = _value;
    _laps = 0;
    start();
    // Only a running animation can be paused, so this comes after start().
    if (_held) pause();
}

void AnimationClock::stopHere() { stop(); }

void AnimationClock::set(double value) {
    stop();
    _value = std::clamp(value, 0.0, 1.0);
    _laps = 0;
    emit ticked();
}

void AnimationClock::setHeld(bool held) {
    _held = held;
    if (held && state() == QAbstractAnimation::Running) pause();
    if (!held && state() == QAbstractAnimation::Paused) resume();
}

void AnimationClock::updateCurrentTime(int currentTime) {
    const double phase = _startPhase + static_cast<double>(currentTime) / _period;
    switch (_mode) {
        case Mode::once:
            _value = std::min(phase, 1.0);
            break;
        case Mode::repeat:
            _laps = static_cast<int>(std::floor(phase));
            _value = phase - std::floor(phase);
            break;
        case Mode::repeatReverse: {
            const double within = std::fmod(phase, 2.0);
            _laps = static_cast<int>(std::floor(phase));
            // From 0.25 with a period of 200 ms, 250 ms gives phase 1.5: one lap, and 0.5 on the
            // way back.
            _value = within <= 1 ? within : 2 - within;
            break;
        }
    }
    emit ticked();
    if (_mode == Mode::once && _value >= 1) stop();
}

}  // namespace lumvale
