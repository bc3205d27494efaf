/*
 * Arms one timer for the splash and brings its life to a single end, by the deadline or by
 * disposal. Both paths set the finished flag before they cancel the token, so whichever comes
 * second returns at its first test. Decisions are merely stored until the deadline hands the
 * latest one to the navigation callback.
 */
#include "app/pages/splash/splash/splash_startup_coordinator.h"

#include <algorithm>

namespace lumvale {

SplashStartupCoordinator::SplashStartupCoordinator(Navigate navigate, base::Clock& clock)
    : _navigate(std::move(navigate)), _clock(clock) {}

void SplashStartupCoordinator::start() {
    if (_armed || _finished) return;
    _armed = true;
    _deadline = _clock.monotonicNow() + kBudget;
    _timer = _clock.oneShot(kBudget, [this] { _finish(); });
}

void SplashStartupCoordinator::updateDecision(SplashLaunchDecision decision) {
    if (!_finished) _decision = decision;
}

void SplashStartupCoordinator::_finish() {
    if (_finished) return;
    _finished = true;
    if (!_cancelToken.isCancelled()) _cancelToken.cancel("Splash startup deadline reached");
    // Navigating replaces the splash, which may end this coordinator: nothing of it is
    // touched afterwards.
    const Navigate navigate = _navigate;
    navigate(_decision);
}

void SplashStartupCoordinator::dispose() {
    if (_finished) return;
    _finished = true;
    _timer.cancel();
    if (!_cancelToken.isCancelled()) _cancelToken.cancel("Splash disposed");
}

std::optional<SplashTimeLeft> splashTimeLeft(base::Clock::MonotonicTime deadline, base::Clock::MonotonicTime now) {
    const auto remaining = deadline - now;
    if (remaining < std::chrono::microseconds(1)) return std::nullopt;
    const auto whole = std::chrono::duration_cast<std::chrono::milliseconds>(remaining);
    // With 2500 µs left the request gets 2 ms and the wait is 3 ms; with 400 µs left both are 1
    // ms, because the truncated 0 is raised to 1.
    return SplashTimeLeft{.requestTimeoutMs = static_cast<int>(std::max<std::int64_t>(1, whole.count())),
                          .wait = std::chrono::ceil<std::chrono::milliseconds>(remaining)};
}

}  // namespace lumvale
