#pragma once
// The connected-state poll: a periodic tick that runs only while its gate holds.
// A tick does not wait for the previous poll; a tick that finds the gate closed
// stops the timer.
//
// Thread rule: UI thread only; the clock outlives it. Dropping it stops the timer.
#include "base/async/clock.h"

#include <functional>

namespace lumvale {

class HubPollingCoordinator {
public:
    using Gate = std::function<bool()>;

    HubPollingCoordinator(base::Clock& clock, std::function<void()> tick, base::Duration interval)
        : _clock(clock), _tick(std::move(tick)), _interval(interval) {}

    // Stops when the gate is closed; otherwise starts the timer unless it runs.
    void start(const Gate& gate);
    // `start`, then one tick at once when the gate holds.
    void resume(const Gate& gate);
    void stop() { _timer.cancel(); }
    bool isRunning() const { return _timer.isActive(); }

private:
    base::Clock& _clock;
    std::function<void()> _tick;
    base::Duration _interval;
    base::Timer _timer;
};

}  // namespace lumvale
