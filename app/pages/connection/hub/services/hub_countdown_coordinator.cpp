#include "app/pages/connection/hub/services/hub_countdown_coordinator.h"

namespace lumvale {

void HubCountdownCoordinator::start(std::function<void()> finish, std::function<void(int)> tick,
                                    std::function<int()> remainingSeconds) {
    stop();
    const int remaining = remainingSeconds();
    tick(remaining);
    if (remaining <= 0) {
        finish();
        return;
    }
    _timer = _clock.periodic(kTick, [this, finish, tick, remainingSeconds] {
        const int left = remainingSeconds();
        tick(left);
        if (left < 1) {
            // The finish action may start a new countdown: nothing of this tick is touched after it.
            const std::function<void()> done = finish;
            stop();
            done();
        }
    });
}

}  // namespace lumvale
