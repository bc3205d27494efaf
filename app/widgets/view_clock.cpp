/*
 * Converts the injected clock's time points into a plain number and a QDateTime for the views.
 */
#include "app/widgets/view_clock.h"

#include <chrono>

namespace lumvale {

double ViewClock::monotonicMs() const {
    const auto sinceEpoch = _clock.monotonicNow().time_since_epoch();
    // Casting to microseconds before dividing keeps the fraction: 1500 microseconds give 1.5, not
    // 1.
    return double(std::chrono::duration_cast<std::chrono::microseconds>(sinceEpoch).count()) / 1000.0;
}

QDateTime ViewClock::now() const {
    const auto sinceEpoch = _clock.now().time_since_epoch();
    return QDateTime::fromMSecsSinceEpoch(std::chrono::duration_cast<std::chrono::milliseconds>(sinceEpoch).count());
}

}  // namespace lumvale
