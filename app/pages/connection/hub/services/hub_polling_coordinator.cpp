/*
 * Polls on a repeating timer, testing the gate at the start and again before each tick.
 */
#include "app/pages/connection/hub/services/hub_polling_coordinator.h"

namespace lumvale {

void HubPollingCoordinator::start(const Gate& gate) {
    if (!gate()) {
        stop();
        return;
    }
    // A repeated start keeps the running timer and the gate it captured.
    if (_timer.isActive()) return;
    _timer = _clock.periodic(_interval, [this, gate] {
        if (gate()) {
            _tick();
        } else {
            stop();
        }
    });
}

void HubPollingCoordinator::resume(const Gate& gate) {
    start(gate);
    if (gate()) _tick();
}

}  // namespace lumvale
