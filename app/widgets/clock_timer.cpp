/*
 * Runs a QML timer on an injected clock. Property changes and restarts lead to arm(), which
 * replaces the pending wait with a full new one. Nothing is armed until QML has set all properties
 * and the clock has been looked up.
 */
#include "app/widgets/clock_timer.h"

#include "app/widgets/view_clock.h"

#include <QQmlEngine>

#include <algorithm>
#include <chrono>

namespace lumvale {

void ClockTimer::componentComplete() {
    _complete = true;
    if (ViewClock* clock = providedQmlSingleton<ViewClock>(qmlEngine(this))) _clock = &clock->clock();
    // `running: true` set during creation was only recorded; the wait starts here.
    if (_running) arm();
}

void ClockTimer::setInterval(int ms) {
    if (ms == _interval) return;
    _interval = ms;
    if (_running) arm();
    emit intervalChanged();
}

void ClockTimer::setRepeat(bool repeat) {
    if (repeat == _repeat) return;
    _repeat = repeat;
    if (_running) arm();
    emit repeatChanged();
}

void ClockTimer::setRunning(bool running) {
    if (running == _running) return;
    _running = running;
    if (running) {
        arm();
    } else {
        _timer.cancel();
    }
    emit runningChanged();
}

void ClockTimer::restart() {
    if (_running) {
        arm();
    } else {
        setRunning(true);
    }
}

void ClockTimer::arm() {
    _timer.cancel();
    if (!_complete || !_clock) return;
    // A negative interval counts as 0.
    _timer = _clock->startTimer(std::chrono::milliseconds(std::max(_interval, 0)), [this] { fire(); }, _repeat);
}

void ClockTimer::fire() {
    if (!_repeat) {
        // Cleared before `triggered`, so a handler that calls restart() arms a new wait that stays
        // running.
        _running = false;
        emit runningChanged();
    }
    emit triggered();
}

}  // namespace lumvale
