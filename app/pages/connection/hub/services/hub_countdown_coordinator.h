#pragma once
// The access-code lock's countdown: a 1 s tick that reads the remaining time from
// the clock each time, so that it never drifts.
//
// Thread rule: UI thread only; the clock outlives it. Dropping it stops the timer.
#include "base/async/clock.h"

#include <functional>

namespace lumvale {

class HubCountdownCoordinator {
public:
    static constexpr base::Duration kTick{1000};

    explicit HubCountdownCoordinator(base::Clock& clock) : _clock(clock) {}

    // Reports the remaining seconds at once and then every second; runs `finish` once
    // they are gone (at once when there are none).
    void start(std::function<void()> finish, std::function<void(int)> tick, std::function<int()> remainingSeconds);
    void stop() { _timer.cancel(); }
    bool isRunning() const { return _timer.isActive(); }

private:
    base::Clock& _clock;
    base::Timer _timer;
};

}  // namespace lumvale
