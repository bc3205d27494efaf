#include "app/widgets/view_clock.h"

#include <chrono>

namespace lumvale {

double ViewClock::monotonicMs() const {
    const auto sinceEpoch = _clock.monotonicNow().time_since_epoch();
    return double(std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count()) / 1000.0;
}

}  // namespace lumvale
