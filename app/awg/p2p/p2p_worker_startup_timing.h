#pragma once
// How long the P2P control worker took to come up, for the worker event
// lines: lateness of the main loop (a 100 ms sampler), the delays of the
// entry and ready messages, and whether the wall clock jumped meanwhile.
//
// Thread rule: the main side's loop. Intervals between the two threads' wall
// clocks are approximate; a jump of more than 250 ms marks them discontinuous.
#include "base/async/clock.h"

#include <cstdint>
#include <optional>
#include <string>

namespace lumvale {

class P2PWorkerStartupTiming {
public:
    explicit P2PWorkerStartupTiming(base::Clock& clock) : _clock(clock) {}

    void start();
    void observeEntry(std::int64_t sentUs);
    void observeReady(std::int64_t sentUs, std::int64_t setupUs);
    void stop();
    // "rootStartupLagMs=... entryDelayMs=... ... startupWallClock=..."
    std::string fields() const;

private:
    void _sample();
    std::int64_t _wallUs() const;
    std::optional<std::int64_t> _interval(std::int64_t fromUs, std::int64_t toUs);

    base::Clock& _clock;
    bool _started = false;
    base::Clock::MonotonicTime _startMono{};
    std::int64_t _startWallUs = 0;
    base::Clock::MonotonicTime _nextSample{};
    base::Timer _sampler;
    std::int64_t _rootStartupLagMs = 0;
    std::optional<std::int64_t> _entryDelayMs;
    std::optional<std::int64_t> _entryDeliveryMs;
    std::optional<std::int64_t> _workerSetupMs;
    std::optional<std::int64_t> _readyDeliveryMs;
    bool _discontinuous = false;
};

}  // namespace lumvale
