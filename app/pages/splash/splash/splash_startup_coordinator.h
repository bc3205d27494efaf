#pragma once
// The splash's fixed life: it navigates once, at the deadline, with the decision it
// holds then, and one cancel token aborts every request the splash started.
#include "app/network/_dio/base/http_cancel_token.h"
#include "app/pages/splash/splash/launch_decision.h"
#include "base/async/clock.h"

#include <functional>
#include <optional>

namespace lumvale {

// Thread rule: UI thread. Armed by `start`, finished by the deadline (navigation) or
// by `dispose` (none); once finished, nothing changes. It does not wait for requests to
// end: cancelling the token is all it does to them.
class SplashStartupCoordinator {
public:
    static constexpr base::Duration kBudget{3000};
    using Navigate = std::function<void(SplashLaunchDecision)>;

    SplashStartupCoordinator(Navigate navigate, base::Clock& clock);
    ~SplashStartupCoordinator() { dispose(); }
    SplashStartupCoordinator(const SplashStartupCoordinator&) = delete;
    SplashStartupCoordinator& operator=(const SplashStartupCoordinator&) = delete;

    // Arms the deadline, once.
    void start();
    // Unless finished.
    void updateDecision(SplashLaunchDecision decision);
    // Finishes without navigating.
    void dispose();

    bool finished() const { return _finished; }
    SplashLaunchDecision decision() const { return _decision; }
    base::Clock::MonotonicTime deadline() const { return _deadline; }
    const HttpCancelToken& cancelToken() const { return _cancelToken; }

private:
    void _finish();

    Navigate _navigate;
    base::Clock& _clock;
    HttpCancelToken _cancelToken;
    base::Clock::MonotonicTime _deadline{};
    SplashLaunchDecision _decision = SplashLaunchDecision::inputCodeHub;
    base::Timer _timer;
    bool _armed = false;
    bool _finished = false;
};

// The time left until `deadline` as a request time-out in whole milliseconds (at least
// 1), and as a wait (rounded up); none when less than a microsecond is left.
struct SplashTimeLeft {
    int requestTimeoutMs;
    base::Duration wait;
};
std::optional<SplashTimeLeft> splashTimeLeft(base::Clock::MonotonicTime deadline, base::Clock::MonotonicTime now);

}  // namespace lumvale
